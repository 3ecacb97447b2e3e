#pragma once

#include "inspect/heldframes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariantMap>

#include <functional>

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QListView;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;

namespace uwb::inspect {
class FieldColumns;
class FrameListModel;
class HeaderLabel;
}

// The struct debug page: keeps the newest frames the serial link cut from the stream, lists them
// in a tab "全部" and in one tab per structure, and shows the selected one field by field.
class StructDebugPageController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxFrames = 300;
    static constexpr int kDisplayIntervalMs = 80;
    // The lists and counts take the frames that came in at most once per display interval, and
    // only while the page is shown (at once when it is shown again).
    static constexpr int kListPaintIntervalMs = kDisplayIntervalMs;
    // Rows a list paints per interval, about, when every row it shows is new at every tick.
    static constexpr int kRowsPerTick = 40;
    // While frames keep coming, ticks are at least this far apart (a frame after a quiet spell is
    // still shown one display interval later).
    static constexpr int kStreamTickMs = 2 * kDisplayIntervalMs;
    // The page size (device pixels) up to which that holds; a larger page waits longer.
    static constexpr qreal kStreamReferencePixels = 1400.0 * 700.0;

    using TimeSource = std::function<QTime()>;
    // The name of the module with that id (its port), for frames of several modules.
    using ModuleNamer = std::function<QString(quint16 module)>;

    explicit StructDebugPageController(QStatusBar *statusBar, QObject *parent = nullptr);

    // Builds the page once, parented to container; later calls return the same widget.
    QWidget *buildUi(QWidget *container);

    // Source of the receive time shown with each frame; the local wall clock when none is set.
    void setTimeSource(TimeSource source);

    // Once frames of more than one module came in, the selected frame's header names its module
    // by this; frames of one module are shown without it.
    void setModuleNamer(ModuleNamer namer);

    // Least time between two ticks while frames keep coming, for the page's present size.
    int streamTickMs() const;

signals:
    // Every message this page shows in the window's status bar goes out here; the bar it was
    // given is connected to it.
    void statusMessage(const QString &text, int timeoutMs);

public slots:
    void onStructFrameReceived(QVariantMap frameInfo);
    // The same for a frame as the link cut it: held as its bytes, its map built only to be shown.
    void onFrameCut(const uwb::InspectableFrame &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildHeaderRow(QWidget *root);
    void buildBody(QWidget *root);
    void connectPage();
    QListView *createList(const QString &structType);
    QListView *listForType(const QString &type);
    QListView *currentList() const;
    static uwb::inspect::FrameListModel *modelOf(const QListView *list);
    static qint64 currentIdOf(const QListView *list);
    static qint64 lastIdOf(const QListView *list);

    uwb::inspect::HeldFrame &holdNext();
    void frameHeld(uwb::inspect::HeldFrame &frame);
    QTime receiveTime();
    bool pageShown() const;
    bool selectItem(QListView *list, qint64 id);
    bool selectNewest();
    void publishLists();
    void scheduleListTick();
    void startTick(QTimer *timer);
    void onPageShown();
    void showPendingFrame();
    void showFrame(qint64 id);
    void updateSummary();

    void onClearClicked();
    void onFollowToggled(bool checked);
    void onDisplayModeChanged(int index);
    void onTabChanged(int index);
    void onCurrentChanged(const QModelIndex &current);

    QStatusBar *m_statusBar = nullptr;
    QTimer *m_displayTimer = nullptr;
    QTimer *m_listTimer = nullptr;
    TimeSource m_timeSource;
    ModuleNamer m_moduleNamer;
    quint16 m_firstModule = 0; // of the frames since the last clear
    bool m_severalModules = false;
    qint64 m_cachedSecond = 0;
    QTime m_cachedSecondTime;

    QWidget *m_root = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QComboBox *m_displayModeCombo = nullptr;
    QCheckBox *m_followCheck = nullptr;
    QPushButton *m_clearButton = nullptr;
    QTabWidget *m_typeTabs = nullptr;
    QListView *m_allList = nullptr;
    uwb::inspect::HeaderLabel *m_headerLabel = nullptr;
    QTableWidget *m_fieldTable = nullptr;
    uwb::inspect::FieldColumns *m_fieldColumns = nullptr;
    QSet<QString> m_fittedTypes; // structures whose names the name column was fitted to
    QPlainTextEdit *m_rawHexEdit = nullptr;

    uwb::inspect::HeldFrames m_frames{kMaxFrames};
    qint64 m_nextId = 1;
    qint64 m_publishedId = 0; // the newest frame the lists were given
    int m_tickInterval = kDisplayIntervalMs;
    QElapsedTimer m_sinceTick; // since the lists were last given their frames
    void spaceTicks(int fresh);
    QString m_shownType; // the structure of the current tab's list, empty for "全部"
    qint64 m_shownId = -1; // the frame in the table, and how it was shown
    int m_shownMode = -1;
    QString m_shownRawHex;
    int m_total = 0;
    int m_crcErrors = 0;
    QHash<QString, QListView *> m_typeLists;
    bool m_selecting = false;
};
