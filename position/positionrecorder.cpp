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
    , flushTimer(new QTimer(this))
{
    flushTimer->setInterval(kFlushIntervalMs);
    connect(flushTimer, &QTimer::timeout, this, &PositionRecorder::flushRecordBuffer);
}

PositionRecorder::~PositionRecorder()
{
    if (file && file->isOpen()) {
        if (!recordBuffer.isEmpty())
            file->write(recordBuffer.toUtf8());
        file->flush();
        file->close();
    }
    delete file;
    file = nullptr;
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
        emit statusMessage(QStringLiteral("录制文件打开失败：%1").arg(error), kStatusMs);
        delete opened;
        return;
    }
    const QByteArray header = (uwb::recordHeaderLine() + QLatin1Char('\n')).toUtf8();
    if (opened->write(header) != header.size() || !opened->flush()) {
        emit statusMessage(QStringLiteral("录制文件写入失败：%1").arg(opened->errorString()), kStatusMs);
        opened->close();
        delete opened;
        return;
    }
    file = opened;
    filePath = path;
    recordBuffer.clear();
    recording = true;
    flushTimer->start();
    emit recordingChanged(true);
    emit statusMessage(QStringLiteral("开始录制定位帧：%1").arg(path), kStatusMs);
}

void PositionRecorder::appendRecordLine(const uwb::RangingSample &sample, qint64 t)
{
    if (!recording || !file || !file->isOpen())
        return;
    uwb::appendRecordFields(recordBuffer, sample, t, times);
    recordBuffer += QLatin1Char('\n');
    if (recordBuffer.size() > kEarlyFlushCharacters)
        flushRecordBuffer();
}

void PositionRecorder::flushRecordBuffer()
{
    if (recordBuffer.isEmpty())
        return;
    if (!recording || !file || !file->isOpen()) {
        recordBuffer.clear();
        return;
    }
    const QByteArray bytes = recordBuffer.toUtf8();
    if (file->write(bytes) == bytes.size() && file->flush()) {
        recordBuffer.clear();
        return;
    }
    stopRecording(QStringLiteral("定位帧录制失败，已自动停止：%1").arg(file->errorString()));
}

void PositionRecorder::closeFile()
{
    if (!file)
        return;
    if (file->isOpen()) {
        file->flush();
        file->close();
    }
    file->deleteLater();
    file = nullptr;
    filePath.clear();
}

void PositionRecorder::stopRecording(const QString &text)
{
    flushTimer->stop();
    if (file && file->isOpen() && !recordBuffer.isEmpty()) {
        file->write(recordBuffer.toUtf8());
        file->flush();
    }
    const bool wasRecording = recording;
    recording = false;
    closeFile();
    recordBuffer.clear();
    if (wasRecording)
        emit recordingChanged(false);
    if (!text.isEmpty())
        emit statusMessage(text, kStatusMs);
}
