#pragma once

#include "link/checkedwrite.h"
#include "position/positioncore.h"

#include <QObject>
#include <QString>

#include <memory>

class QTimer;

// Writes accepted live samples to a CSV file: lines are formatted at intake, collected in a
// buffer and written every 200 ms (or early once the buffer grows large), never per sample.
// The file holds whole rows only: a write that fails is cut back to the last complete row, and
// the recording stops with the reason and the number of rows the file holds.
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
    // The same on a file opened by the caller (standard output); `name` stands for it.
    void startOn(std::unique_ptr<uwb::AppendFile> opened, const QString &name);
    // The samples a recording keeps: the accepted ones (good CRC, no error code, a distance),
    // written as received.
    static bool takesSample(const uwb::RangingSample &sample) { return uwb::isCurveSample(sample); }
    void appendRecordLine(const uwb::RangingSample &sample, qint64 t);
    // Writes what is buffered and closes the file; `text` is shown when every row reached the
    // file. False when a write or the close failed: the failure is shown instead of `text`.
    bool stopRecording(const QString &text);

    bool isRecording() const { return m_recording; }
    QString path() const { return m_filePath; }
    int bufferedCharacters() const { return m_recordBuffer.size(); }
    // The sample rows (after the header) the file holds.
    qint64 rowsInFile() const { return m_rows; }
    // Why the last recording could not start or lost rows, in the system's words (for the
    // command line, which puts its own words around them); empty when neither happened.
    QString failureReason() const { return m_failure; }

public slots:
    void flushRecordBuffer();

signals:
    void recordingChanged(bool recording);
    void statusMessage(const QString &text, int timeoutMs);

private:
    // Writes the buffer; false (the file cut to its last whole row) when not all of it went.
    bool writeBuffer();
    bool closeFile();

    bool m_recording = false;
    std::unique_ptr<uwb::AppendFile> m_file;
    QString m_filePath;
    qint64 m_rows = 0;
    QString m_failure;
    QString m_recordBuffer;
    QTimer *m_flushTimer = nullptr;
    uwb::LocalTimeTexts m_times;
};
