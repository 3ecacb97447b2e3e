#pragma once

// One module on one serial port, for the window and the command line alike. It owns the module's
// uwb::SerialLink on a thread of its own (port, daily log, reading, the configuration protocol's
// command queue and the full apply's paced packets) and runs, on the thread it was made on, the
// sequences that wait for the module: the configuration read with its two time-outs and the full
// apply with each packet's answer. It also holds the rules for a configuration file laid over a
// module and for comparing what the module reports back.
//
// Several clients may live in one process, one per module: each has its own thread, link and
// state, and nothing is shared between them.
//
//     uwb::ModuleClient client(logBaseDirectory);     // empty: the shared temporary folder
//     client.link()->setSampleSink(...);               // set-up: before start()
//     QObject::connect(&client, &uwb::ModuleClient::batchReady, receiver, &Receiver::take,
//                      Qt::QueuedConnection);          // emitted on the link's thread
//     client.start(false);
//     client.open(settings);                           // returns at once; an OpenState event follows
//     ... receiver: client.takeEvents(events); for (uwb::LinkEvent &e : events) ...
//     client.readConfig();                             // readFinished() follows, once
//     client.applyConfig(wanted);                      // packetAnswered() for each packet, then
//                                                      // applyFinished(), once
//     client.applyConfigPacket(configMap, 0x06);       // packetFinished() follows, once
//
// The sequences follow the events as they pass through takeEvents(): whoever shows the link's
// events takes them here, not from the link, and on the client's thread. A caller without a
// display (the command line) takes them as they come and drops what it does not need.
//
// Nothing here waits on the caller's thread: requests are queued for the link and time-outs
// are timers. openNow() is the one exception, for callers that may wait (not the GUI thread).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

#include "link/linkevent.h"
#include "link/moduledefaults.h"

#include <functional>
#include <memory>
#include <vector>

namespace uwb {

class SerialLink;
class SerialLinkThread;
struct SerialSettings;

class ModuleClient : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Ok, Failed, TimedOut, PortLost };
    Q_ENUM(Outcome)

    struct ReadResult
    {
        Outcome outcome = Outcome::TimedOut;
        QVariantMap map; // the module's whole configuration, the STS key included
        QString message; // why not, for everything but Ok
        // The read result's own text as the link reported it ("Read config success", the
        // module's refusal, "port lost: ..."); empty when none came.
        QString answer;
    };

    struct PacketAnswer
    {
        quint8 command = 0;
        QString name; // the packet's, e.g. "SET_MAC_ADDR(0x04)"
        Outcome outcome = Outcome::TimedOut;
        quint8 responseCmd = 0;
        quint8 status = 0;
        QString message;
    };

    // `logBaseDirectory`: the folder that gets "logs" (see uwb::logBaseDirectory).
    explicit ModuleClient(const QString &logBaseDirectory, QObject *parent = nullptr);
    ~ModuleClient() override;

    // ---- set-up
    // The link itself, for its seams and its sample sink; set up before start().
    SerialLink *link() const;
    // Before start(): the link stays on this thread and every request runs within the call (for
    // drivers without an event loop, such as fuzzers).
    void keepLinkOnThisThread() { m_ownThreadWanted = false; }
    // Starts the link's thread (unless kept on this one), then the link's one-second tick;
    // `announce` writes "[SYS] RX ready".
    void start(bool announce);
    // The thread alone, for a caller that has set-up to do on it before the tick starts.
    void startThread();
    bool runsOnOwnThread() const;
    // Runs `function` on the link's thread: call() returns once it ran (set-up, tests and
    // callers that may wait), post() at once (in order with every other request).
    void call(const std::function<void()> &function);
    void post(std::function<void()> function);

    // ---- requests, queued for the link
    void open(const SerialSettings &settings);
    void close();
    void clear();
    void refreshPorts();
    void requestConfig();
    void applyPacket(const QVariantMap &override, quint8 configCmd);
    void applyAll(const QVariantMap &override);
    // Opens and waits for the outcome; false with the port's reason in `error`.
    bool openNow(const SerialSettings &settings, QString *error);

    // ---- events
    // Everything the link produced since the last take, oldest first, into `events` (emptied
    // first; its storage is reused). On the client's thread.
    void takeEvents(std::vector<LinkEvent> &events);

    // ---- sequences, one at a time
    // How far a read goes before readFinished().
    enum class ReadEnd {
        // The read result within kReadTimeoutMs, then (the pairing succeeded) the elevation
        // table's answer within as long again: a copy without it would write zeros over another
        // module's table.
        ElevationTable,
        // The read result within kReadTimeoutMs, as the configuration page reports it; the
        // identifier and the elevation table that follow come as read data to whoever shows the
        // events. The request goes out whatever the port's state: a closed port is the link's to
        // log, and its silence ends in the time-out.
        Answer,
    };
    // GET_CONFIG, read as far as `end` says.
    void readConfig(ReadEnd end = ReadEnd::ElevationTable);
    // Ends a read in progress without a word (a new read replaces it); what answers it later is
    // dropped.
    void cancelRead();
    // The full apply of `wanted` over the configuration last read, as the window sends it: the
    // nine packets with kApplyPauseMs between them, then each packet's answer within
    // kSetTimeoutMs of the one before. Answers are reported in packet order.
    void applyConfig(const QVariantMap &wanted);
    bool isBusy() const { return m_sequence != Sequence::None; }
    // What is left of the sequence's present wait, -1 when it waits for nothing timed.
    int sequenceTimeLeftMs() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

    // ---- one SET packet, beside the sequences
    // SET command `configCmd` built from `configMap` over the configuration last read, as the
    // configuration page sends it one at a time; its answer (or the link's refusal) within
    // kSetTimeoutMs, then packetFinished(). A read may run meanwhile. A packet asked for while
    // another one waits replaces it: only the newest one's answer is waited for.
    void applyConfigPacket(const QVariantMap &configMap, quint8 configCmd);
    // Stops waiting for the packet's answer; when it comes, it is dropped.
    void dropPacket();
    bool isPacketPending() const { return m_packetPending; }
    int packetTimeLeftMs() const { return m_packetTimer.isActive() ? m_packetTimer.remainingTime() : -1; }
    // As the last events taken told. A sequence asked for after the port went away ends at once
    // as PortLost, with the reason.
    bool isOpen() const { return m_open; }
    quint32 crcErrorCount() const { return m_crcErrors; }

    // ---- rules
    // The override the four-text apply builds: channel, preamble-length and data-rate codes.
    static QVariantMap editableConfigOverride(const QString &channelText, const QString &prfText,
                                              const QString &dataRateText, const QString &preambleText);
    // A configuration file's map made ready to lay over a module: the module keeps its own STS
    // key, identifier and firmware texts, whatever the file says.
    static QVariantMap withoutModuleOwnKeys(QVariantMap fileMap);
    // Keys of `wanted` that the SET packets write for its role, in key order, whose value differs
    // in `readBack` (both as collected from a form).
    static QStringList differingWrittenKeys(const QVariantMap &wanted, const QVariantMap &readBack);

signals:
    // Events wait for takeEvents(); emitted on the link's thread, not again until they are taken.
    void batchReady();
    void readFinished(const uwb::ModuleClient::ReadResult &result);
    void packetAnswered(const uwb::ModuleClient::PacketAnswer &answer);
    // Ok once every packet was answered (a refusal is an answer); otherwise why not.
    void applyFinished(uwb::ModuleClient::Outcome outcome, const QString &message);
    // The answer to applyConfigPacket(): Ok, Failed (refused by the module or the link, the
    // port lost) or TimedOut.
    void packetFinished(const uwb::ModuleClient::PacketAnswer &answer);
    // The port went away by itself (unplugged, closed at the other end).
    void portLost(const QString &reason);

private:
    enum class Sequence { None, Reading, ReadingEleLut, Applying, AwaitingAnswers };
    bool isReading() const { return m_sequence == Sequence::Reading || m_sequence == Sequence::ReadingEleLut; }

    void observe(const LinkEvent &event);
    void onReadResult(bool ok, const QString &message);
    void onReadData(const QVariantMap &map);
    void onSetResult(const LinkEvent &event);
    void onApplyDone(const LinkEvent &event);
    void onPortClosed(bool lost, const QString &reason);
    void onTimeout();
    void finishRead(Outcome outcome, const QString &message);
    void finishApply(Outcome outcome, const QString &message);
    void onPacketResult(const LinkEvent &event);
    void onPacketTimeout();
    void finishPacket(const PacketAnswer &answer);
    // Reports the answered packets at the head, in order; true when all are.
    bool reportAnsweredHead();

    std::unique_ptr<SerialLinkThread> m_thread;
    bool m_ownThreadWanted = true;
    bool m_open = false;
    QString m_lostReason; // the port went away since it was last opened
    quint32 m_crcErrors = 0;

    Sequence m_sequence = Sequence::None;
    QTimer m_timer;
    ReadEnd m_readEnd = ReadEnd::ElevationTable;
    QVariantMap m_readMap;
    QString m_readMessage;
    QString m_readAnswer;

    QVector<PacketAnswer> m_answers; // of the apply's packets, in packet order
    QVector<bool> m_answered;
    int m_sent = 0;
    int m_reported = 0;

    bool m_packetPending = false;
    quint8 m_packetCommand = 0;
    QTimer m_packetTimer;
};

} // namespace uwb

Q_DECLARE_METATYPE(uwb::ModuleClient::ReadResult)
Q_DECLARE_METATYPE(uwb::ModuleClient::PacketAnswer)
