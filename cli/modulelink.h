#pragma once

// The module on a serial port for the command line: a QSerialPort read on this thread's event
// loop, fed into the widget-free link session. Every wait runs the event loop with a time-out,
// the page's own: 1000 ms for a configuration read, 3000 ms for a SET answer.

#include "link/linksession.h"
#include "link/rangingsample.h"

#include <QEventLoop>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QVariantMap>

namespace uwb {
struct SetPacket;
}

namespace uwb::cli {

constexpr int kDefaultBaud = 460800;
constexpr int kReadTimeoutMs = 1000;
constexpr int kSetTimeoutMs = 3000;
constexpr int kApplyPauseMs = 300;

// PortLost: the port went away while the answer was awaited ("port lost: <reason>").
enum class Outcome { Ok, Failed, TimedOut, PortLost };

struct SetAnswer
{
    Outcome outcome = Outcome::TimedOut;
    quint8 responseCmd = 0;
    quint8 status = 0;
    QString message;
};

class ModuleLink : public QObject, private LinkSessionOutput
{
    Q_OBJECT

public:
    explicit ModuleLink(QObject *parent = nullptr);
    ~ModuleLink() override;

    // Opens the port 8N1 without flow control; the error says why, with the permission hint.
    bool open(const QString &portName, int baud, QString *error);
    void close();

    // GET_CONFIG, paired within the read time-out, then the elevation table within another.
    // The map is the link's whole configuration, the STS key included.
    Outcome readConfig(QVariantMap *configMap, QString *message);
    // Writes one SET packet and waits for its answer.
    SetAnswer sendSet(const SetPacket &packet);
    // Runs the event loop for `ms` (bytes keep arriving meanwhile).
    void pause(int ms);

    LinkSession &session() { return m_session; }
    qint64 portErrorCount() const { return m_portErrors; }

signals:
    void rangingSample(const uwb::RangingSample &sample);
    // The port failed while open (unplugged): no more bytes will come.
    void portLost(const QString &error);

private slots:
    void onReadyRead();
    void onPortError(QSerialPort::SerialPortError error);
    void onReadResult(bool ok, const QString &message);
    void onReadData(const QVariantMap &configMap);
    void onSetResult(bool ok, uchar responseCmd, uchar status, const QString &message);

private:
    // LinkSessionOutput: the command line keeps no log; samples leave as a signal.
    void appendLogLine(const QString &) override {}
    void writeLogFile(const QString &) override {}
    void beginLogBatch() override {}
    void endLogBatch() override {}
    void requestEuiAndEleLut() override;
    bool wantsInspection() const override { return false; }
    void frameInspected(const QVariantMap &) override {}
    void rangingSampleParsed(const RangingSample &sample) override { emit rangingSample(sample); }

    bool write(const QByteArray &bytes);
    // True, with "port lost: <reason>" in `message`, once the port has gone away.
    bool lost(QString *message) const;
    // Runs the event loop until `done` is set or `timeoutMs` passed; true when it was set.
    bool waitFor(const bool &done, int timeoutMs);
    void wake();

    QSerialPort m_port;
    LinkSession m_session;
    QEventLoop *m_loop = nullptr;
    qint64 m_portErrors = 0;
    QString m_lostReason; // set when the port went away while open

    bool m_readDone = false;
    bool m_readOk = false;
    bool m_eleLutDone = false;
    QString m_readMessage;
    QVariantMap m_readMap;

    bool m_setDone = false;
    SetAnswer m_setAnswer;
};

} // namespace uwb::cli
