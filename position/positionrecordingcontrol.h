#pragma once

// The position page's recording control: the record button, the file dialog behind it and the
// recorder it starts and stops. The rows themselves come from the sample hub on the link's side
// (PositionRecorder); this class only starts, stops and shows the recording.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PositionRecorder;
class QPushButton;
class QWidget;

namespace uwb {
class SampleHub;
}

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

    void setSaveFileNameProvider(SaveFileNameProvider provider);
    void attachToHub(uwb::SampleHub *hub);
    // Playback mode stops a recording and holds the button.
    void setPlaybackMode(bool active);
    bool isRecording() const;
    QString path() const;
    // Writes the buffered rows now; the recorder's writer does it every 200 ms.
    void flush();

signals:
    void statusMessage(const QString &text, int timeoutMs);

private:
    void onClicked();
    void onRecordingChanged(bool recording);

    QPointer<QPushButton> m_button;
    PositionRecorder *m_recorder = nullptr;
    Clock m_clock;
    SaveFileNameProvider m_saveFileName;
};
