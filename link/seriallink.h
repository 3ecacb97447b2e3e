#pragma once

// The serial link without a widget: the one serial port (open, close, reopening after an unplug,
// the one-second port list), reading it, cutting frames and running the configuration protocol
// through uwb::LinkSession, the CRC and rate counters, the daily log file, and the GET requests and
// SET packets. The pauses between the packets of a full apply are timers, so the port is read
// meanwhile; what arrives during a send or an apply is handled after it, in arrival order.
//
// It runs on whichever thread it lives on; uwb::SerialLinkThread gives it one of its own. What a
// display needs leaves as LinkEvents in their original order: batchReady() says some are waiting
// (at most once every kHandOverMs, and only once until they are taken) and takeEvents() takes
// them from any thread. Bytes that come after a quiet spell of kQuietMs are read at once, so
// a slow stream costs one wakeup per line; bytes that follow others closely are gathered for
// kReadGatherMs and handled together. Nothing the link writes waits for the taker: the log file is written here
// and the sample sink is called here, so a stalled display delays only what it shows.
//
// With a sample hub (setSampleHub()) every ranging sample goes to the hub as it is read, with the
// time it was received, and the hub is handed its samples together with the events; without one
// the samples are Sample events among the others.
//
// Whoever starts the link takes its events: they are kept until taken.
//
// Thread rules: takeEvents(), setInspectionWanted() and setAutoReconnect() may be called from any
// thread; everything else on the link's own thread (a blocking or queued call from another one),
// or from anywhere before the link is started on a thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

#include "link/linkevent.h"
#include "link/linksession.h"
#include "link/moduledefaults.h"
#include "link/pacegate.h"
#include "link/seriallogfile.h"
#include "link/serialports.h"
#include "link/setpackets.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace uwb {

class LogTimeStamp;
class SampleHub;

// How a port is opened; the numbers are QSerialPort's.
struct SerialSettings
{
    QString portName;
    int baudRate = kDefaultBaud;
    int dataBits = QSerialPort::Data8;
    int parity = QSerialPort::NoParity;
    int stopBits = QSerialPort::OneStop;
};

class SerialLink : public QObject, private LinkSessionOutput
{
    Q_OBJECT

public:
    // Milliseconds since the Unix epoch; replaceable so tests control log stamps and rates.
    using Clock = std::function<qint64()>;
    // The system's serial ports, and a cheap fingerprint of the set of serial devices: while it
    // stays the same, the silent refresh does not ask the lister.
    using PortInfoLister = std::function<QList<ListedPort>()>;
    using DeviceProbe = std::function<QByteArray()>;
    // Called on the link's thread for every ranging sample, before the display gets it.
    using SampleSink = std::function<void(const RangingSample &sample, qint64 receivedMs)>;

    static constexpr int kTickMs = 1000;
    // Silent refreshes in a row that may skip the system's scan.
    static constexpr int kQuietTicksBetweenScans = 9;
    // Events are handed over at most this often, and at most this long after the read they came
    // in ends.
    static constexpr int kHandOverMs = 30;
    // Bytes that come this close after others are gathered this long and handled together: a
    // frame at a time would cost a log write and a hand-over check for every 40 bytes.
    static constexpr int kReadGatherMs = 5;
    // Bytes that come after this long without any are read at once. Longer than the gather
    // interval: a stream whose bytes come in bursts that far apart is gathered as before.
    static constexpr int kQuietMs = 2 * kReadGatherMs;

    // Reads of the port that found bytes: taken as they came, or gathered after a wait.
    struct ReadCounts {
        quint64 atOnce = 0;
        quint64 gathered = 0;
    };

    // `logBaseDirectory`: the folder that gets "logs" (see uwb::logBaseDirectory); empty: unknown.
    explicit SerialLink(const QString &logBaseDirectory, QObject *parent = nullptr);
    ~SerialLink() override;

    // ---- seams and set-up
    void setClock(Clock clock);
    void setPortInfoLister(PortInfoLister lister, DeviceProbe probe);
    void setLogApplicationDirectory(const QString &dir);
    void setLogTemporaryDirectory(const QString &dir);
    void setLogNameTag(const QString &tag);
    void setLogSpaceQuery(SerialLogFile::SpaceQuery query, int checkIntervalMs);
    // Off: no daily log file is opened or written (the command line keeps none); on by default.
    void setLogFileWanted(bool wanted) { m_logFileWanted = wanted; }
    void setSampleSink(SampleSink sink);
    // The hub that takes this link's samples as module `module` (see uwb::SampleHub); it must
    // outlive the link. Null: samples are Sample events.
    void setSampleHub(SampleHub *hub, quint16 module);
    // Monotonic milliseconds that pace the reads and the hand-overs; tests hold it still.
    void setPaceClock(Clock clock);

    // ---- any thread
    // Inspection maps are the dearest step per frame; they are built only while wanted, and by
    // whoever takes the events (a Frame event carries the frame, not its map): a map held in the
    // queue would make the next frame's map a full copy.
    void setInspectionWanted(bool wanted) { m_inspectionWanted = wanted; }
    // A port that went away while open is reopened with the same name and settings once it is
    // back, checked on the one-second tick.
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    // Everything produced since the last call, oldest first.
    std::vector<LinkEvent> takeEvents();
    // The same into `events`, which must be empty: its storage becomes the link's next queue,
    // so a taker that hands back the same emptied vector each time costs no allocation.
    void takeEvents(std::vector<LinkEvent> &events);

    // ---- the link's thread
    // Starts the one-second tick and reports the closed port; `announce` writes "[SYS] RX ready".
    void start(bool announce);
    // Stops the tick and closes the port without a line (the program ends).
    void shutdown();
    // The system's ports; `full` always scans (an explicit refresh).
    QList<ListedPort> listPorts(bool full);
    // The explicit refresh: a full scan, handed over as a Ports event that asks to be reported.
    void refreshPorts();
    // Opens the port as the user asked; false (with its lines) when it cannot be opened.
    bool open(const SerialSettings &settings);
    // Closes the port as the user asked ("[SYS] Serial closed"); ends any wait for a lost port.
    void close();
    // "清空接收": the receive view, the buffered bytes and the counters.
    void clear();
    void requestConfig();
    void applyPacket(const QVariantMap &override, uchar configCmd);
    void applyAll(const QVariantMap &override);
    // As a read of the port, with the configuration results it queued.
    void processBytes(const QByteArray &bytes);

    bool isOpen() const { return m_port.isOpen(); }
    bool isApplying() const { return m_applying; }
    // Why the last open() failed, as the port said; empty after a successful one.
    QString openError() const { return m_openError; }
    QString logFilePath();
    quint32 crcErrorCount() const { return m_session.crcErrorCount(); }
    ReadCounts readCounts() const { return m_readCounts; }

signals:
    // Events are waiting for takeEvents(); not emitted again until they are taken.
    void batchReady();

private:
    // events
    void push(LinkEvent &&event);
    void pushSimple(LinkEvent::Kind kind, bool ok, const QString &text);
    void handOver();
    // Hands over, now or by the timer, what is waiting; `afterRead`: at the end of a read.
    void scheduleHandOver(bool afterRead);
    qint64 paceNow() const;
    void deferResult(LinkEvent &&event);
    void flushDeferredResults();

    // port
    void onReadyRead();
    void onReadTimer();
    void readAndHandOver(bool gathered);
    bool handleReadBytes();
    void onPortError(QSerialPort::SerialPortError error);
    void onPortOpened(const QString &name, const QString &verb);
    void reportOpenState(bool opened, const QString &statusText, bool lost = false);
    void closePort();
    void tick();
    void rateTick();
    void reconnectTick();
    void resetRate();
    qint64 now() const;

    // the session's output
    void appendLogLine(const QString &text) override;
    void writeLogFile(const QString &text) override;
    void showLogNotices();
    void beginLogBatch() override;
    void endLogBatch() override;
    void requestEuiAndEleLut() override;
    bool wantsInspection() const override;
    void frameInspected(const QVariantMap &frameInfo) override;
    bool takeFrameForInspection(const InspectableFrame &frame) override;
    void rangingSampleParsed(const RangingSample &s) override;

    // sending
    bool deferWhileApplying(std::function<void()> command);
    struct WriteTexts {
        QString writeTimeout; // no byte out in time
        QString flushTimeout; // the rest not out in time; empty: the first bytes out are enough
    };
    // Starts writing `bytes`; `done` gets an empty text once they are out, else the failure's
    // line. Returns what the port took: less than all means `done` is never called.
    qint64 writeThen(const QByteArray &bytes, const WriteTexts &texts, int timeoutMs,
                     std::function<void(const QString &failure)> done);
    void onBytesWritten();
    void onWriteTimeout();
    void finishWrite(const QString &failure);
    void sendGetRequest(const QByteArray &request, const QString &name, const QString &closedLine,
                        std::function<void(bool sent)> then);
    void sendPacket(const SetPacket &packet, std::function<void(bool sent)> then);
    void sendNextApplyPacket();
    void finishApply(const QString &failure);
    // The ApplyDone event: `sent` of the apply's packets went out; `failure` why the rest did not.
    void reportApplyDone(int sent, const QString &failure);
    void runDeferredCommands();
    void setFailed(uchar cmd, const QString &message);

    QSerialPort m_port;
    QTimer m_tickTimer;
    QTimer m_handOverTimer;
    QTimer m_applyTimer;
    QTimer m_readTimer;
    QTimer m_writeTimer;
    QElapsedTimer m_monotonic;
    Clock m_paceClock; // replaces m_monotonic when set
    PaceGate m_arrivalGate{kQuietMs};      // taken when bytes come
    PaceGate m_readGate{kReadGatherMs};    // taken when they are read
    PaceGate m_handOverGate{kHandOverMs};
    ReadCounts m_readCounts;
    bool m_inRead = false; // a read is being handled: its events go over together at its end
    Clock m_clock;
    PortInfoLister m_portLister;
    DeviceProbe m_deviceProbe;
    SampleSink m_sampleSink;
    SampleHub *m_hub = nullptr;
    quint16 m_hubModule = 0;
    bool m_samplesWaiting = false; // published to the hub since its last hand-over
    QByteArray m_deviceFingerprint;
    QList<ListedPort> m_lastListed;
    int m_quietTicks = 0;
    bool m_listedOnce = false;
    std::unique_ptr<LogTimeStamp> m_stamp;
    std::unique_ptr<SerialLogFile> m_logFile;
    LinkSession m_session;
    bool m_showingLogNotices = false;
    bool m_logFileWanted = true;
    QString m_openError;
    QString m_openName;             // the name the open port was opened under
    QString m_reconnectName;        // the port that went away; empty when none is awaited
    QString m_lastReconnectFailure; // reported once until the reason changes
    qint64 m_rateWindowStartMs = 0;

    // a read result or a SET answer is due: a port lost meanwhile reports it as lost
    bool m_readAwaited = false;
    bool m_setAwaited = false;

    // a full apply: the packets, the next one, and the commands that came meanwhile
    bool m_applying = false;
    QVector<SetPacket> m_applyPackets;
    int m_applyNext = 0;
    std::vector<std::function<void()>> m_deferredCommands;
    bool m_runningDeferred = false; // the one taken off m_deferredCommands runs now

    // the write going out: one at a time, what follows waits in m_deferredCommands
    bool m_writing = false;
    bool m_writeFlushing = false; // the first bytes are out, the rest awaited
    WriteTexts m_writeTexts;
    std::function<void(const QString &)> m_writeDone;

    std::vector<LinkEvent> m_deferredResults; // configuration results of the read being handled
    std::atomic<bool> m_inspectionWanted{false};
    std::atomic<bool> m_autoReconnect{false};

    QMutex m_eventsLock;
    std::vector<LinkEvent> m_events; // guarded by m_eventsLock
    bool m_announced = false;        // batchReady() sent and not yet answered; guarded too
};

} // namespace uwb
