#pragma once

#include <QMainWindow>

class QLabel;
class SerialConfigPageController;
class SerialModuleList;
class StructDebugPageController;
class UwbConfigPageController;
class UwbCurveDataPageController;
class UwbPlaybackController;
class UwbPositionDataPageController;
class QWidget;

namespace uwb {
class LiveOutputs;
class OutputsDialog;
class SampleHub;
}

struct MainWindowForm;

// The one top-level window: finishes the generated form, creates one controller per
// page and makes every connection between them. It does no protocol or display work.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // `logDirectory`: the folder that gets the serial page's "logs" instead of the program's
    // own, from the first line on (harnesses run from a build tree they must not write to).
    explicit MainWindow(const QString &logDirectory, QWidget *parent = nullptr);
    // Whether the pages behind the first are built in the constructor, or once the window is
    // first on screen (the program's own start: its first page appears sooner). Either way they
    // are built before one of them is shown, and built alike.
    enum class PageBuild { AtOnce, AfterFirstShow };
    MainWindow(const QString &logDirectory, PageBuild build, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens these ports, the first on the serial page's own module, the others beside it.
    void openPorts(const QStringList &ports);

    // Builds the pages a window made with AfterFirstShow has not built yet; nothing otherwise.
    void buildPages();
    bool pagesBuilt() const { return m_pagesBuilt; }

    // The size the window opens at on a screen with this much free area.
    static QSize startSize(const QSize &available);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void applyPositionPageLayout();
    void buildCornerWidget();
    void createSerialController(const QString &logDirectory, PageBuild build);
    void createPositionController();
    void createCurveAndPlaybackControllers();
    void scrollWhenShort(QWidget *container);
    void connectDataPaths();
    void connectLivePath();
    void connectPlaybackPath();
    void addStructDebugTab();
    void createStructDebugController();
    void createConfigController();
    void connectPageActions();
    void showPage(int index, const QString &message);
    void createOutputs();
    void openOutputsDialog();
    void saveOutputs();
    void refreshOutputsLabel();

    MainWindowForm *m_ui = nullptr;
    uwb::SampleHub *m_hub = nullptr;
    QLabel *m_serialStatusLabel = nullptr;
    QLabel *m_serialIndicator = nullptr;
    QWidget *m_cornerWidget = nullptr;
    SerialConfigPageController *m_serial = nullptr;
    SerialModuleList *m_modules = nullptr;
    UwbPositionDataPageController *m_position = nullptr;
    UwbCurveDataPageController *m_curves = nullptr;
    UwbPlaybackController *m_playback = nullptr;
    StructDebugPageController *m_structDebug = nullptr;
    UwbConfigPageController *m_config = nullptr;
    QWidget *m_structDebugTab = nullptr;
    bool m_playbackActive = false;
    uwb::LiveOutputs *m_outputs = nullptr;
    uwb::OutputsDialog *m_outputsDialog = nullptr;
    QLabel *m_outputsLabel = nullptr;
    bool m_pagesBuilt = false;
    bool m_buildAfterShow = false; // waits for the window's first exposure
    bool m_portsListedLater = false; // the first port listing waits for the pages built later
};
