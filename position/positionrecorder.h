#pragma once

#include "position/positioncore.h"

#include <QObject>
#include <QString>

class QFile;
class QTimer;

// Writes accepted live samples to a CSV file: lines are formatted at intake, collected in a
// buffer and written every 200 ms (or early once the buffer grows large), never per sample.
class PositionRecorder : public QObject
{
    Q_OBJECT

public:
    explicit PositionRecorder(QObject *parent = nullptr);
    // Writes what is still buffered and closes the file, so a recording running when the program
    // ends keeps every sample it accepted.
    ~PositionRecorder() override;

    // Opens `path`, writes the header and starts recording; failures are reported through
    // statusMessage and leave the recorder idle.
    void start(const QString &path);
    // The same on a file opened by the caller (standard output), which the recorder then owns;
    // `name` stands for it in messages.
    void startOn(QFile *opened, const QString &name);
    // The samples a recording keeps: the accepted ones (good CRC, no error code, a distance),
    // written as received.
    static bool takesSample(const uwb::RangingSample &sample) { return uwb::isCurveSample(sample); }
    void appendRecordLine(const uwb::RangingSample &sample, qint64 t);
    void stopRecording(const QString &text);

    bool isRecording() const { return m_recording; }
    QString path() const { return m_filePath; }
    // Why the last start or write failed, as the file system said it (for the command line,
    // which prints its own words around it); empty after a clean start.
    QString lastError() const { return m_lastError; }
    int bufferedCharacters() const { return m_recordBuffer.size(); }

public slots:
    void flushRecordBuffer();

signals:
    void recordingChanged(bool recording);
    void statusMessage(const QString &text, int timeoutMs);

private:
    void closeFile();

    bool m_recording = false;
    QFile *m_file = nullptr;
    QString m_filePath;
    QString m_lastError;
    QString m_recordBuffer;
    QTimer *m_flushTimer = nullptr;
    uwb::LocalTimeTexts m_times;
};
