#include "position/positionrecorder.h"

#include "link/samplehub.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

namespace {
// Compared with the buffer's length in UTF-16 units, not bytes: the line that brings it to 65536
// or more is flushed at once.
constexpr int kEarlyFlushCharacters = 65535;
constexpr int kStatusMs = 4000;
} // namespace

PositionRecorder::PositionRecorder(QObject *parent)
    : QObject(parent)
{
}

PositionRecorder::~PositionRecorder()
{
    // The link stops calling here first; nobody is left to tell of a failure, and the file still
    // ends in a whole row.
    if (m_hub && m_subscription)
        m_hub->unsubscribe(m_subscription);
    stopWriter();
    m_accepting = false;
    if (failureReason().isEmpty())
        writeBuffer();
    closeFile();
}

void PositionRecorder::attachToHub(uwb::SampleHub *hub, quint16 module)
{
    if (m_hub && m_subscription)
        m_hub->unsubscribe(m_subscription);
    m_hub = hub;
    m_subscription = 0;
    if (hub) {
        m_subscription = hub->subscribeDirect(uwb::UseRecording, [this, module](const uwb::HubSample &s) {
            if (module == 0 || s.module == module)
                appendRecordLine(s.sample, s.receivedMs);
        });
    }
}

bool PositionRecorder::takesSample(const uwb::RangingSample &sample)
{
    return uwb::SampleHub::usesOf(sample, true) & uwb::UseRecording;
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
        QMutexLocker fileLock(&m_fileLock);
        m_failure = error;
        fileLock.unlock();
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
        QMutexLocker fileLock(&m_fileLock);
        m_failure = error;
        fileLock.unlock();
        emit statusMessage(QStringLiteral("录制文件写入失败：%1").arg(error), kStatusMs);
        return;
    }
    stopWriter();
    {
        QMutexLocker fileLock(&m_fileLock);
        m_file = std::move(opened);
        m_rows = 0;
        m_failure.clear();
    }
    {
        QMutexLocker lock(&m_bufferLock);
        m_recordBuffer.clear();
        m_writerStop = false;
    }
    m_filePath = path;
    m_active = true;
    m_accepting = true;
    m_writer = QThread::create([this] { writerLoop(); });
    m_writer->setObjectName(QStringLiteral("recording"));
    m_writer->start();
    emit recordingChanged(true);
    emit statusMessage(QStringLiteral("开始录制定位帧：%1").arg(path), kStatusMs);
}

void PositionRecorder::appendRecordLine(const uwb::RangingSample &sample, qint64 t)
{
    if (!m_accepting)
        return;
    QMutexLocker lock(&m_bufferLock);
    if (!m_accepting)
        return;
    uwb::appendRecordFields(m_recordBuffer, sample, t, m_times);
    m_recordBuffer += QLatin1Char('\n');
    // The writer thread takes a large buffer at once; the caller (the link) never waits for it.
    if (m_recordBuffer.size() > kEarlyFlushCharacters)
        m_wake.wakeOne();
}

int PositionRecorder::bufferedCharacters() const
{
    QMutexLocker lock(&m_bufferLock);
    return int(m_recordBuffer.size());
}

qint64 PositionRecorder::rowsInFile() const
{
    QMutexLocker lock(&m_fileLock);
    return m_rows;
}

QString PositionRecorder::failureReason() const
{
    QMutexLocker lock(&m_fileLock);
    return m_failure;
}

bool PositionRecorder::writeBuffer()
{
    // Whoever writes holds the file until the rows it took are in it, so rows keep their order.
    QMutexLocker fileLock(&m_fileLock);
    QString rows;
    {
        QMutexLocker lock(&m_bufferLock);
        rows.swap(m_recordBuffer);
    }
    if (rows.isEmpty() || !m_file || !m_file->isOpen())
        return m_failure.isEmpty();
    if (!m_failure.isEmpty())
        return false;
    const QByteArray bytes = rows.toUtf8();
    qint64 kept = 0;
    QString reason;
    const bool ok = m_file->appendLines(bytes, &reason, &kept);
    m_rows += QByteArrayView(bytes).first(kept).count('\n');
    if (!ok)
        m_failure = reason;
    return ok;
}

void PositionRecorder::writerLoop()
{
    QMutexLocker lock(&m_bufferLock);
    QElapsedTimer since;
    since.start();
    while (!m_writerStop) {
        const qint64 left = m_flushIntervalMs - since.elapsed();
        if (left > 0 && m_recordBuffer.size() <= kEarlyFlushCharacters) {
            m_wake.wait(&m_bufferLock, QDeadlineTimer(left));
            continue;
        }
        since.restart();
        if (m_recordBuffer.isEmpty())
            continue;
        lock.unlock();
        const bool ok = writeBuffer();
        lock.relock();
        if (!ok) {
            m_accepting = false;
            m_recordBuffer.clear();
            QMetaObject::invokeMethod(this, &PositionRecorder::stopAfterFailure, Qt::QueuedConnection);
            return;
        }
    }
}

void PositionRecorder::stopWriter()
{
    if (!m_writer)
        return;
    {
        QMutexLocker lock(&m_bufferLock);
        m_writerStop = true;
        m_wake.wakeAll();
    }
    m_writer->wait();
    delete m_writer;
    m_writer = nullptr;
}

void PositionRecorder::flushRecordBuffer()
{
    if (m_accepting && writeBuffer())
        return;
    m_accepting = false;
    {
        QMutexLocker lock(&m_bufferLock);
        m_recordBuffer.clear();
    }
    if (failureReason().isEmpty())
        return;
    if (QThread::currentThread() == thread())
        stopAfterFailure();
    else
        QMetaObject::invokeMethod(this, &PositionRecorder::stopAfterFailure, Qt::QueuedConnection);
}

void PositionRecorder::stopAfterFailure()
{
    if (m_active)
        stopRecording(QString());
}

bool PositionRecorder::closeFile()
{
    QMutexLocker fileLock(&m_fileLock);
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
    m_accepting = false;
    stopWriter();
    const bool hadFailure = !failureReason().isEmpty();
    if (!hadFailure)
        writeBuffer();
    const bool wasRecording = m_active;
    m_active = false;
    closeFile();
    m_filePath.clear();
    {
        QMutexLocker lock(&m_bufferLock);
        m_recordBuffer.clear();
    }
    if (wasRecording)
        emit recordingChanged(false);
    const QString failure = failureReason();
    if (!failure.isEmpty()) {
        // Never shown as a normal stop: the user learns what the file holds.
        const QString format = hadFailure ? QStringLiteral("定位帧录制失败，已自动停止：%1，文件保留 %2 行")
                                          : QStringLiteral("定位帧录制停止时写入失败：%1，文件保留 %2 行");
        if (wasRecording)
            emit statusMessage(format.arg(failure).arg(rowsInFile()), kStatusMs);
        return false;
    }
    if (!text.isEmpty())
        emit statusMessage(text, kStatusMs);
    return true;
}
