#include "position/positionrecordingcontrol.h"

#include "position/positionrecorder.h"

#include <QDateTime>
#include "link/lastfolder.h"

#include <QFileDialog>
#include <QPushButton>

namespace {
QString defaultSaveFileName(QWidget *parent, const QString &caption, const QString &initialPath,
                            const QString &filters)
{
    const QString chosen = QFileDialog::getSaveFileName(
        parent, caption, uwb::dialogStartPath(QStringLiteral("recording"), initialPath), filters);
    uwb::rememberDialogChoice(QStringLiteral("recording"), chosen);
    return chosen;
}
} // namespace

PositionRecordingControl::PositionRecordingControl(QPushButton *button, Clock clock, QObject *parent)
    : QObject(parent)
    , m_button(button)
    , m_recorder(new PositionRecorder(this))
    , m_clock(std::move(clock))
    , m_saveFileName(&defaultSaveFileName)
{
    if (m_button)
        connect(m_button, &QPushButton::clicked, this, &PositionRecordingControl::onClicked);
    connect(m_recorder, &PositionRecorder::recordingChanged, this, &PositionRecordingControl::onRecordingChanged);
    connect(m_recorder, &PositionRecorder::statusMessage, this, &PositionRecordingControl::statusMessage);
}

void PositionRecordingControl::setSaveFileNameProvider(SaveFileNameProvider provider)
{
    m_saveFileName = provider ? std::move(provider) : SaveFileNameProvider(&defaultSaveFileName);
}

void PositionRecordingControl::attachToHub(uwb::SampleHub *hub)
{
    m_recorder->attachToHub(hub);
}

bool PositionRecordingControl::isRecording() const
{
    return m_recorder->isRecording();
}

QString PositionRecordingControl::path() const
{
    return m_recorder->path();
}

void PositionRecordingControl::flush()
{
    m_recorder->flushRecordBuffer();
}

void PositionRecordingControl::setPlaybackMode(bool active)
{
    if (active && m_recorder->isRecording())
        m_recorder->stopRecording(QStringLiteral("进入回放模式，定位录制已停止"));
    if (m_button)
        m_button->setEnabled(!active);
}

void PositionRecordingControl::onClicked()
{
    if (m_recorder->isRecording()) {
        m_recorder->stopRecording(QStringLiteral("定位帧录制已停止"));
        return;
    }
    const qint64 now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    const QString defaultName = QStringLiteral("uwb_position_frames_%1.csv")
                                    .arg(QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QWidget *dialogParent = m_button ? m_button->window() : nullptr;
    const QString path = m_saveFileName(dialogParent, QStringLiteral("保存定位帧录制文件"), defaultName,
                                        QStringLiteral("CSV Files (*.csv);;Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty())
        return;
    m_recorder->start(path);
}

void PositionRecordingControl::onRecordingChanged(bool recording)
{
    if (m_button)
        m_button->setText(recording ? QStringLiteral("停止录制") : QStringLiteral("录制定位帧"));
}
