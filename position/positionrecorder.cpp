#include "position/positionrecorder.h"

#include "link/regularfile.h"

#include <QFile>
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
    if (m_file && m_file->isOpen()) {
        if (!m_recordBuffer.isEmpty())
            m_file->write(m_recordBuffer.toUtf8());
        m_file->flush();
        m_file->close();
    }
    delete m_file;
    m_file = nullptr;
}

void PositionRecorder::start(const QString &path)
{
    auto *opened = new QFile(this);
    uwb::RegularFileOptions options;
    options.create = true;
    options.truncate = true;
    QString error;
    // A FIFO or a device at the chosen name would block the first write (or take samples away
    // into nowhere): only a regular file is recorded to.
    if (!uwb::openRegularFile(*opened, path, QIODevice::WriteOnly | QIODevice::Text, &error, options)) {
        m_lastError = error;
        emit statusMessage(QStringLiteral("录制文件打开失败：%1").arg(error), kStatusMs);
        delete opened;
        return;
    }
    startOn(opened, path);
}

void PositionRecorder::startOn(QFile *opened, const QString &path)
{
    opened->setParent(this);
    const QByteArray header = (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8();
    if (opened->write(header) != header.size() || !opened->flush()) {
        m_lastError = opened->errorString();
        emit statusMessage(QStringLiteral("录制文件写入失败：%1").arg(opened->errorString()), kStatusMs);
        opened->close();
        delete opened;
        return;
    }
    m_file = opened;
    m_filePath = path;
    m_lastError.clear();
    m_recordBuffer.clear();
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

void PositionRecorder::flushRecordBuffer()
{
    if (m_recordBuffer.isEmpty())
        return;
    if (!m_recording || !m_file || !m_file->isOpen()) {
        m_recordBuffer.clear();
        return;
    }
    const QByteArray bytes = m_recordBuffer.toUtf8();
    if (m_file->write(bytes) == bytes.size() && m_file->flush()) {
        m_recordBuffer.clear();
        return;
    }
    m_lastError = m_file->errorString();
    stopRecording(QStringLiteral("定位帧录制失败，已自动停止：%1").arg(m_lastError));
}

void PositionRecorder::closeFile()
{
    if (!m_file)
        return;
    if (m_file->isOpen()) {
        m_file->flush();
        m_file->close();
    }
    m_file->deleteLater();
    m_file = nullptr;
    m_filePath.clear();
}

void PositionRecorder::stopRecording(const QString &text)
{
    m_flushTimer->stop();
    if (m_file && m_file->isOpen() && !m_recordBuffer.isEmpty()) {
        m_file->write(m_recordBuffer.toUtf8());
        m_file->flush();
    }
    const bool wasRecording = m_recording;
    m_recording = false;
    closeFile();
    m_recordBuffer.clear();
    if (wasRecording)
        emit recordingChanged(false);
    if (!text.isEmpty())
        emit statusMessage(text, kStatusMs);
}
