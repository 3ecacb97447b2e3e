#include "position/positionrecordingcontrol.h"

#include "position/positionrecorder.h"
#include "position/sessionrecorder.h"

#include "link/lastfolder.h"
#include "link/samplehub.h"

#include <QDateTime>

#include <QFileDialog>
#include <QPushButton>

namespace {
constexpr int kStatusMs = 4000;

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

void PositionRecordingControl::setModuleLister(ModuleLister lister)
{
    m_modules = std::move(lister);
}

void PositionRecordingControl::attachToHub(uwb::SampleHub *hub)
{
    m_hub = hub;
    m_recorder->attachToHub(hub);
}

bool PositionRecordingControl::isRecording() const
{
    return m_recorder->isRecording() || (m_session && m_session->isRecording());
}

QString PositionRecordingControl::path() const
{
    return m_session && m_session->isRecording() ? m_session->folder() : m_recorder->path();
}

void PositionRecordingControl::flush()
{
    m_recorder->flushRecordBuffer();
    if (m_session) {
        for (int i = 0; i < m_session->moduleCount(); ++i)
            m_session->recorder(i)->flushRecordBuffer();
    }
}

void PositionRecordingControl::setPlaybackMode(bool active)
{
    if (active && m_recorder->isRecording())
        m_recorder->stopRecording(QStringLiteral("进入回放模式，定位录制已停止"));
    if (active && m_session && m_session->isRecording())
        stopSession(QStringLiteral("进入回放模式，定位录制已停止"));
    if (m_button)
        m_button->setEnabled(!active);
}

void PositionRecordingControl::onClicked()
{
    if (m_recorder->isRecording()) {
        m_recorder->stopRecording(QStringLiteral("定位帧录制已停止"));
        return;
    }
    if (m_session && m_session->isRecording()) {
        stopSession(QStringLiteral("定位帧录制已停止"));
        return;
    }
    const qint64 now = m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
    const QVector<uwb::HubModule> modules = m_modules ? m_modules() : QVector<uwb::HubModule>();
    if (modules.size() > 1 && m_hub) {
        startSession(modules, now);
        return;
    }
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

void PositionRecordingControl::startSession(const QVector<uwb::HubModule> &modules, qint64 now)
{
    QWidget *dialogParent = m_button ? m_button->window() : nullptr;
    const QString folder = m_saveFileName(dialogParent, QStringLiteral("保存定位会话文件夹"),
                                          SessionRecorder::defaultFolderName(now), QStringLiteral("All Files (*)"));
    if (folder.isEmpty())
        return;
    if (!m_session) {
        m_session = new SessionRecorder(m_hub, this);
        // Queued: the failing recorder is still emitting when the session would end it.
        connect(m_session, &SessionRecorder::failed, this, &PositionRecordingControl::onSessionFailed,
                Qt::QueuedConnection);
    }
    QVector<SessionRecorder::Module> recorded;
    recorded.reserve(modules.size());
    for (const uwb::HubModule &m : modules)
        recorded.append({m.id, m.port});
    QString error;
    // An earlier session's files are never replaced: the user picks another folder.
    if (!m_session->start(folder, recorded, false, &error)) {
        emit statusMessage(QStringLiteral("录制文件打开失败：%1").arg(error), kStatusMs);
        return;
    }
    onRecordingChanged(true);
    emit statusMessage(QStringLiteral("开始录制定位帧：%1").arg(folder), kStatusMs);
}

void PositionRecordingControl::stopSession(const QString &text)
{
    QString error;
    const bool ok = m_session->stop(&error);
    onRecordingChanged(false);
    if (!ok)
        emit statusMessage(QStringLiteral("定位帧录制停止时写入失败：%1").arg(error), kStatusMs);
    else if (!text.isEmpty())
        emit statusMessage(text, kStatusMs);
}

void PositionRecordingControl::onSessionFailed(const QString &reason)
{
    // One file could not take more: the whole session ends, the rows written stay.
    if (!m_session->isRecording())
        return;
    QString error;
    m_session->stop(&error);
    onRecordingChanged(false);
    emit statusMessage(QStringLiteral("定位帧录制失败，已自动停止：%1").arg(reason), kStatusMs);
}
