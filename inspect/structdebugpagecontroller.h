#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;

// The struct debug page: keeps the newest frames the serial link cut from the stream, lists them
// in a tab "全部" and in one tab per structure, and shows the selected one field by field.
class StructDebugPageController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxFrames = 300;
    static constexpr int kDisplayIntervalMs = 80;

    using TimeSource = std::function<QTime()>;

    explicit StructDebugPageController(QStatusBar *statusBar, QObject *parent = nullptr);

    // Builds the page once, parented to container; later calls return the same widget.
    QWidget *buildUi(QWidget *container);

    // Source of the receive time shown with each frame; the local wall clock when none is set.
    void setTimeSource(TimeSource source);

public slots:
    void onStructFrameReceived(QVariantMap frameInfo);

private:
    void buildHeaderRow(QWidget *root);
    void buildBody(QWidget *root);
    void connectPage();
    QListWidget *createList(const QString &structType);
    QListWidget *listForType(const QString &type);
    QListWidget *currentList() const;

    QString receiveTimeText();
    void trim();
    void removeItemOf(QListWidget *list, qint64 id);
    bool selectItem(QListWidget *list, qint64 id);
    void scheduleDisplay(qint64 id);
    void showPendingFrame();
    void showFrame(qint64 id);
    void updateSummary();

    void onClearClicked();
    void onFollowToggled(bool checked);
    void onDisplayModeChanged(int index);
    void onTabChanged(int index);
    void onCurrentItemChanged(QListWidgetItem *current);

    QStatusBar *statusBar = nullptr;
    QTimer *displayTimer = nullptr;
    TimeSource timeSource;
    qint64 cachedSecond = 0;
    QString cachedSecondText;

    QWidget *root = nullptr;
    QLabel *summaryLabel = nullptr;
    QComboBox *displayModeCombo = nullptr;
    QCheckBox *followCheck = nullptr;
    QPushButton *clearButton = nullptr;
    QTabWidget *typeTabs = nullptr;
    QListWidget *allList = nullptr;
    QLabel *headerLabel = nullptr;
    QTableWidget *fieldTable = nullptr;
    QPlainTextEdit *rawHexEdit = nullptr;

    QList<qint64> frameIds;
    // The receive time is kept beside the map: inserting it would copy the map the link still shares.
    struct StoredFrame {
        QVariantMap info;
        QString timeText;
    };
    QHash<qint64, StoredFrame> frames;
    qint64 nextId = 1;
    qint64 pendingId = -1;
    QListWidget *followList = nullptr; // the list whose newest item the next display tick selects
    int total = 0;
    int crcErrors = 0;
    QHash<QString, QListWidget *> typeLists;
    bool selecting = false;
};
