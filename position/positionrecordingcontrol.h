#pragma once

// The position page's recording control: the record button, the file dialog behind it and the
// recorder it starts and stops. The rows themselves come from the sample hub on the link's side
// (PositionRecorder); this class only starts, stops and shows the recording. While several
// modules are open the button records a session instead: a folder with one file per module
// (SessionRecorder), each file of the same columns as a single recording.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QVector>

#include <functional>

class PositionRecorder;
class SessionRecorder;
class QPushButton;
class QWidget;

namespace uwb {
class SampleHub;
struct HubModule;
} // namespace uwb

class PositionRecordingControl : public QObject
{
    Q_OBJECT

public:
    // Current time in ms since the epoch: names the default file.
    using Clock = std::function<qint64()>;
    // Asks for the recording's file name (parent, caption, initial path, filters); empty = cancelled.
    using SaveFileNameProvider =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;

    PositionRecordingControl(QPushButton *button, Clock clock, QObject *parent = nullptr);

    // The modules open now, by their hub ids and ports; more than one makes a session.
    using ModuleLister = std::function<QVector<uwb::HubModule>()>;

    void setSaveFileNameProvider(SaveFileNameProvider provider);
    void setModuleLister(ModuleLister lister);
    void attachToHub(uwb::SampleHub *hub);
    // Playback mode stops a recording and holds the button.
    void setPlaybackMode(bool active);
    bool isRecording() const;
    // The file, or the session's folder.
    QString path() const;
    // Writes the buffered rows now; the recorder's writer does it every 200 ms.
    void flush();

signals:
    void statusMessage(const QString &text, int timeoutMs);

private:
    void onClicked();
    void onRecordingChanged(bool recording);
    void startSession(const QVector<uwb::HubModule> &modules, qint64 now);
    void stopSession(const QString &text);
    void onSessionFailed(const QString &reason);

    QPointer<QPushButton> m_button;
    PositionRecorder *m_recorder = nullptr;
    uwb::SampleHub *m_hub = nullptr;
    SessionRecorder *m_session = nullptr; // made with the first session
    ModuleLister m_modules;
    Clock m_clock;
    SaveFileNameProvider m_saveFileName;
};
