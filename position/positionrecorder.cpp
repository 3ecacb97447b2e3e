#include "position/positionrecorder.h"

#include <QTimer>

namespace {
constexpr int kFlushIntervalMs = 200;
constexpr int kEarlyFlushCharacters = 65535;
constexpr int kStatusMs = 4000;
} // namespace

PositionRecorder::PositionRecorder(QObject *parent)
    : QObject(parent)
    , m_flushTimer(new QTimer(this))
{
    m_flushTimer->setInterval(kFlushIntervalMs);
    connect(m_flushTimer, &QTimer::timeout, this, &PositionRecorder::flushRecordBuffer);
}

PositionRecorder::~PositionRecorder()
{
    // Nobody is left to tell of a failure here; the file still ends in a whole row.
    if (m_file && m_file->isOpen())
        writeBuffer();
    closeFile();
}

void PositionRecorder::start(const QString &path)
{
    auto opened = std::make_unique<uwb::AppendFile>();
    uwb::RegularFileOptions options;
    options.create = true;
    options.truncate = true;
    QString error;
    // A FIFO or a device at the chosen name would block the first write (or take samples away
    // into nowhere): only a regular file is recorded to.
    if (!opened->open(path, options, &error)) {
        m_failure = error;
        emit statusMessage(QStringLiteral("录制文件打开失败：%1").arg(error), kStatusMs);
        return;
    }
    startOn(std::move(opened), path);
}

void PositionRecorder::startOn(std::unique_ptr<uwb::AppendFile> opened, const QString &path)
{
    QString error;
    const QByteArray header = (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8();
    if (!opened->appendLines(header, &error)) {
        m_failure = error;
        emit statusMessage(QStringLiteral("录制文件写入失败：%1").arg(error), kStatusMs);
        return;
    }
    m_file = std::move(opened);
    m_filePath = path;
    m_recordBuffer.clear();
    m_rows = 0;
    m_failure.clear();
    m_recording = true;
    m_flushTimer->start();
    emit recordingChanged(true);
    emit statusMessage(QStringLiteral("开始录制定位帧：%1").arg(path), kStatusMs);
}

void PositionRecorder::appendRecordLine(const uwb::RangingSample &sample, qint64 t)
{
    if (!m_recording || !m_file || !m_file->isOpen())
        return;
    uwb::appendRecordFields(m_recordBuffer, sample, t, m_times);
    m_recordBuffer += QLatin1Char('\n');
    if (m_recordBuffer.size() > kEarlyFlushCharacters)
        flushRecordBuffer();
}

bool PositionRecorder::writeBuffer()
{
    if (m_recordBuffer.isEmpty())
        return true;
    const QByteArray bytes = m_recordBuffer.toUtf8();
    m_recordBuffer.clear();
    qint64 kept = 0;
    QString reason;
    const bool ok = m_file->appendLines(bytes, &reason, &kept);
    m_rows += QByteArrayView(bytes).first(kept).count('\n');
    if (!ok)
        m_failure = reason;
    return ok;
}

void PositionRecorder::flushRecordBuffer()
{
    if (m_recordBuffer.isEmpty())
        return;
    if (!m_recording || !m_file || !m_file->isOpen()) {
        m_recordBuffer.clear();
        return;
    }
    if (writeBuffer())
        return;
    stopRecording(QString());
}

bool PositionRecorder::closeFile()
{
    if (!m_file)
        return true;
    QString reason;
    const bool closed = m_file->close(&reason);
    if (!closed && m_failure.isEmpty())
        m_failure = reason;
    m_file.reset();
    return closed;
}

bool PositionRecorder::stopRecording(const QString &text)
{
    m_flushTimer->stop();
    const bool hadFailure = !m_failure.isEmpty();
    if (m_file && m_file->isOpen() && !hadFailure)
        writeBuffer();
    const bool wasRecording = m_recording;
    m_recording = false;
    closeFile();
    m_filePath.clear();
    m_recordBuffer.clear();
    if (wasRecording)
        emit recordingChanged(false);
    if (!m_failure.isEmpty()) {
        // Never shown as a normal stop: the user learns what the file holds.
        const QString format = hadFailure ? QStringLiteral("定位帧录制失败，已自动停止：%1，文件保留 %2 行")
                                          : QStringLiteral("定位帧录制停止时写入失败：%1，文件保留 %2 行");
        if (wasRecording)
            emit statusMessage(format.arg(m_failure).arg(m_rows), kStatusMs);
        return false;
    }
    if (!text.isEmpty())
        emit statusMessage(text, kStatusMs);
    return true;
}
