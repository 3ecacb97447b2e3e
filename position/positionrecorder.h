#pragma once

#include "link/checkedwrite.h"
#include "position/positioncore.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class QThread;

namespace uwb {
class SampleHub;
}

// Writes accepted live samples to a CSV file: lines are formatted at intake, collected in a
// buffer and written by a writer thread of its own every kFlushIntervalMs (or early once the
// buffer grows large), never per sample. Fed by the sample hub, rows are taken on the link's
// thread as the samples are read, so neither a stalled window nor a slow disk holds them up: the
// link only appends to the buffer, the writer thread alone waits for the disk.
// The file holds whole rows only: a write that fails is cut back to the last complete row, and
// the recording stops with the reason and the number of rows the file holds.
//
// start(), stopRecording() and the signals belong to the thread the recorder lives on (the
// window's); appendRecordLine() and flushRecordBuffer() may be called from any thread.
class PositionRecorder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFlushIntervalMs = 200;

    explicit PositionRecorder(QObject *parent = nullptr);
    // Writes what is still buffered and closes the file, so a recording running when the program
    // ends keeps every sample it accepted.
    ~PositionRecorder() override;

    // Takes the hub's live samples that a recording keeps from now on (on the link's thread),
    // of one module only when `module` is not 0 (a session's file per module); the hub must
    // outlive the recorder or be destroyed after the links feeding it stopped.
    void attachToHub(uwb::SampleHub *hub, quint16 module = 0);
    // Tests: how often the writer thread writes; before start().
    void setFlushIntervalMs(int ms) { m_flushIntervalMs = ms; }

    // Opens `path`, writes the header and starts recording; failures are reported through
    // statusMessage and leave the recorder idle.
    void start(const QString &path);
    // The same on a file opened by the caller (standard output); `name` stands for it.
    void startOn(std::unique_ptr<uwb::AppendFile> opened, const QString &name);
    // The samples a recording keeps: the accepted ones (good CRC, no error code, a distance),
    // written as received.
    static bool takesSample(const uwb::RangingSample &sample);
    void appendRecordLine(const uwb::RangingSample &sample, qint64 t);
    // Writes what is buffered and closes the file; `text` is shown when every row reached the
    // file. False when a write or the close failed: the failure is shown instead of `text`.
    bool stopRecording(const QString &text);

    bool isRecording() const { return m_accepting; }
    QString path() const { return m_filePath; }
    int bufferedCharacters() const;
    // The sample rows (after the header) the file holds.
    qint64 rowsInFile() const;
    // Why the last recording could not start or lost rows, in the system's words (for the
    // command line, which puts its own words around them); empty when neither happened.
    QString failureReason() const;

public slots:
    // Writes what is buffered now (any thread); a failure stops the recording.
    void flushRecordBuffer();

signals:
    void recordingChanged(bool recording);
    void statusMessage(const QString &text, int timeoutMs);

private:
    // Writes the buffer; false (the file cut to its last whole row) when not all of it went.
    bool writeBuffer();
    void writerLoop();
    void stopWriter();
    void stopAfterFailure();
    bool closeFile();

    // the recorder's own thread
    bool m_active = false; // started and not yet stopped
    QString m_filePath;
    QThread *m_writer = nullptr;
    int m_flushIntervalMs = kFlushIntervalMs;
    QPointer<uwb::SampleHub> m_hub;
    quint64 m_subscription = 0;

    // the rows waiting, taken on any thread
    mutable QMutex m_bufferLock;
    QWaitCondition m_wake;
    QString m_recordBuffer;        // guarded by m_bufferLock
    uwb::LocalTimeTexts m_times;   // guarded by m_bufferLock
    bool m_writerStop = false;     // guarded by m_bufferLock
    std::atomic<bool> m_accepting{false};

    // the file, written by whoever flushes (one at a time, in order)
    mutable QMutex m_fileLock;
    std::unique_ptr<uwb::AppendFile> m_file; // guarded by m_fileLock
    qint64 m_rows = 0;                       // guarded by m_fileLock
    QString m_failure;                       // guarded by m_fileLock
};
