#pragma once

#include <QMainWindow>

class QLabel;
class SerialConfigPageController;
class StructDebugPageController;
class UwbConfigPageController;
class UwbCurveDataPageController;
class UwbPlaybackController;
class UwbPositionDataPageController;
class QWidget;

namespace Ui {
class MainWindow;
}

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
    ~MainWindow() override;

    // The size the window opens at on a screen with this much free area.
    static QSize startSize(const QSize &available);

private:
    void applyTexts();
    void applyPositionPageLayout();
    void buildCornerWidget();
    void createSerialController(const QString &logDirectory);
    void createPositionController();
    void createCurveAndPlaybackControllers();
    void scrollWhenShort(QWidget *container);
    void connectDataPaths();
    void connectLivePath();
    void connectPlaybackPath();
    void createStructDebugController();
    void createConfigController();
    void connectPageActions();
    void showPage(int index, const QString &message);

    Ui::MainWindow *ui = nullptr;
    QLabel *serialStatusLabel = nullptr;
    QLabel *serialIndicator = nullptr;
    QWidget *cornerWidget = nullptr;
    SerialConfigPageController *serial = nullptr;
    UwbPositionDataPageController *position = nullptr;
    UwbCurveDataPageController *curves = nullptr;
    UwbPlaybackController *playback = nullptr;
    StructDebugPageController *structDebug = nullptr;
    UwbConfigPageController *config = nullptr;
    bool playbackActive = false;
};
