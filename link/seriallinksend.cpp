// Sending side of the configuration protocol: the three GET requests and the SET packets,
// always built over the configuration last read from the module. A full apply sends its packets
// with a pause between them, on a timer: the port goes on being read meanwhile, and what arrives
// is handled once the last packet is out, in arrival order.

#include "link/seriallink.h"

#include "link/bytes.h"
#include "link/configkeys.h"
#include "link/frame.h"
#include "link/layouts.h"
#include "link/setpackets.h"

namespace uwb {

namespace {
constexpr int kGetRequestTimeoutMs = 200;
constexpr int kSetPacketTimeoutMs = 300;

QString hex2(quint32 v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

QString joinedKeys(const QVariantMap &map)
{
    // QVariantMap keys come sorted, case-sensitively.
    return map.keys().join(QLatin1Char(','));
}
} // namespace

bool SerialLink::deferWhileApplying(std::function<void()> command)
{
    // A full apply, or a write still going out, holds the line as a blocking one would have:
    // what the user asked meanwhile runs after it, in order. A command that arrives once the line
    // is free but before the waiting ones have run queues behind them, or it would jump ahead.
    const bool othersWaiting = !m_deferredCommands.empty() && !m_runningDeferred;
    if (!m_applying && !m_writing && !othersWaiting)
        return false;
    m_deferredCommands.push_back(std::move(command));
    return true;
}

qint64 SerialLink::writeThen(const QByteArray &bytes, const WriteTexts &texts, int timeoutMs,
                             std::function<void(const QString &)> done)
{
    // Not waited for: the port goes on being read while the bytes go out (the session holds what
    // comes until the write is over), and the outcome is taken up when the port says so.
    m_session.beginSend();
    const qint64 accepted = m_port.write(bytes);
    if (accepted < bytes.size()) {
        m_session.endSend();
        return accepted; // the caller reports it
    }
    m_writing = true;
    m_writeFlushing = false;
    m_writeTexts = texts;
    m_writeDone = std::move(done);
    m_writeTimer.start(timeoutMs);
    return accepted;
}

void SerialLink::onBytesWritten()
{
    if (!m_writing)
        return;
    // The first bytes out end the wait for the write; a packet then waits for the rest as well.
    if (m_writeTexts.flushTimeout.isEmpty() || m_port.bytesToWrite() == 0) {
        finishWrite(QString());
    } else if (!m_writeFlushing) {
        m_writeFlushing = true;
        m_writeTimer.start();
    }
}

void SerialLink::onWriteTimeout()
{
    if (m_writing)
        finishWrite(m_writeFlushing ? m_writeTexts.flushTimeout : m_writeTexts.writeTimeout);
}

void SerialLink::finishWrite(const QString &failure)
{
    m_writeTimer.stop();
    m_writing = false;
    const std::function<void(const QString &)> done = std::move(m_writeDone);
    m_writeDone = nullptr;
    m_session.endSend();
    if (done)
        done(failure);
    if (!m_writing && !m_applying && !m_deferredCommands.empty())
        QTimer::singleShot(0, this, &SerialLink::runDeferredCommands);
}

void SerialLink::setFailed(uchar cmd, const QString &message)
{
    m_setAwaited = false;
    LinkEvent e;
    e.kind = LinkEvent::SetResult;
    e.ok = false;
    e.responseCmd = cmd;
    e.text = message;
    push(std::move(e));
}

void SerialLink::sendGetRequest(const QByteArray &request, const QString &name, const QString &closedLine,
                                std::function<void(bool sent)> then)
{
    if (!m_port.isOpen()) {
        appendLogLine(closedLine);
        if (then)
            then(false);
        return;
    }
    WriteTexts texts;
    texts.writeTimeout = QStringLiteral("[SYS] %1 write timeout").arg(name);
    const auto done = [this, name, then](const QString &failure) {
        appendLogLine(failure.isEmpty() ? QStringLiteral("[SYS] %1 sent").arg(name) : failure);
        if (then)
            then(failure.isEmpty());
    };
    if (writeThen(request, texts, kGetRequestTimeoutMs, done) < request.size())
        done(QStringLiteral("[SYS] %1 send failed").arg(name));
}

void SerialLink::requestConfig()
{
    if (deferWhileApplying([this] { requestConfig(); }))
        return;
    m_readAwaited = true; // until a result, or the port is lost
    sendGetRequest(getConfigRequest(), QStringLiteral("GET_CONFIG"), QStringLiteral("[SYS] Serial not open"),
                   [this](bool sent) {
                       if (sent)
                           m_session.startRead();
                   });
}

void SerialLink::requestEuiAndEleLut()
{
    if (deferWhileApplying([this] { requestEuiAndEleLut(); }))
        return;
    // The second after the first one's outcome, as two blocking writes in a row went.
    sendGetRequest(getEuiRequest(), QStringLiteral("GET_EUI"), QStringLiteral("[SYS] GET_EUI skipped: serial not open"),
                   [this](bool) {
                       sendGetRequest(getEleLutRequest(), QStringLiteral("GET_ELE_LUT"),
                                      QStringLiteral("[SYS] GET_ELE_LUT skipped: serial not open"), nullptr);
                   });
}

void SerialLink::sendPacket(const SetPacket &packet, std::function<void(bool sent)> then)
{
    m_setAwaited = true; // until an answer or a failure is reported, or the port is lost
    const qint64 size = packet.bytes.size();
    const QString name = packet.name;
    WriteTexts texts;
    texts.writeTimeout = QStringLiteral("[SYS] %1 write timeout").arg(name);
    texts.flushTimeout = QStringLiteral("[SYS] %1 flush timeout").arg(name);
    // The STS key bytes of SET_STS_KEY_IV are masked in this dump.
    const QString sentLine = QStringLiteral("[CFG] %1 sent bytes=%2 lenField=%3")
                                  .arg(name, QString::number(size), QString::number(readU16(packet.bytes, kLengthOffset)));
    const QString hexLine = QStringLiteral("[CFG] %1 hex=%2").arg(name, setPacketHexForLog(packet));
    const qint64 accepted = writeThen(packet.bytes, texts, kSetPacketTimeoutMs,
                                      [this, sentLine, hexLine, then](const QString &failure) {
                                          if (!failure.isEmpty()) {
                                              appendLogLine(failure);
                                          } else {
                                              appendLogLine(sentLine);
                                              appendLogLine(hexLine);
                                          }
                                          then(failure.isEmpty());
                                      });
    if (accepted < size) {
        appendLogLine(QStringLiteral("[SYS] %1 send failed: sent=%2 expect=%3")
                          .arg(name, QString::number(accepted), QString::number(size)));
        then(false);
    }
}

void SerialLink::applyPacket(const QVariantMap &override, uchar configCmd)
{
    if (deferWhileApplying([this, override, configCmd] { applyPacket(override, configCmd); }))
        return;
    const QString cmdHex = hex2(configCmd);
    writeLogFile(QStringLiteral("[CFG_APPLY] single apply requested cmd=0x%1 open=%2 overrideKeys=%3")
                     .arg(cmdHex, QString::number(m_port.isOpen() ? 1 : 0), joinedKeys(override))
                     .toUpper());
    if (!m_port.isOpen()) {
        writeLogFile(QStringLiteral("[CFG_APPLY] single apply failed cmd=0x%1: serial not open").arg(cmdHex).toUpper());
        setFailed(configCmd, QStringLiteral("Serial not open"));
        return;
    }
    QVector<SetPacket> packets;
    QString error;
    if (!m_session.buildPackets(override, &packets, &error)) {
        writeLogFile(QStringLiteral("[CFG_APPLY] single apply build failed cmd=0x%1: %2").arg(cmdHex, error).toUpper());
        setFailed(configCmd, error);
        return;
    }
    const int index = setPacketIndexForCommand(configCmd);
    if (index < 0) {
        setFailed(configCmd, QStringLiteral("Unsupported config cmd=0x%1").arg(cmdHex).toUpper());
        return;
    }
    if (index >= packets.size()) {
        setFailed(configCmd, QStringLiteral("Packet build mismatch"));
        return;
    }
    const QString name = packets.at(index).name;
    sendPacket(packets.at(index), [this, name, configCmd](bool sent) {
        if (sent)
            appendLogLine(QStringLiteral("[SYS] %1 sent(single)").arg(name));
        else
            setFailed(configCmd, QStringLiteral("%1 send failed").arg(name));
    });
}

void SerialLink::applyAll(const QVariantMap &override)
{
    if (deferWhileApplying([this, override] { applyAll(override); }))
        return;
    writeLogFile(QStringLiteral("[CFG_APPLY] full apply requested open=%1 overrideKeys=%2")
                     .arg(QString::number(m_port.isOpen() ? 1 : 0), joinedKeys(override)));
    if (!m_port.isOpen()) {
        writeLogFile(QStringLiteral("[CFG_APPLY] full apply failed: serial not open"));
        setFailed(0, QStringLiteral("Serial not open"));
        reportApplyDone(0, QStringLiteral("Serial not open"));
        return;
    }
    QVector<SetPacket> packets;
    QString error;
    if (!m_session.buildPackets(override, &packets, &error)) {
        writeLogFile(QStringLiteral("[CFG_APPLY] full apply build failed: %1").arg(error));
        setFailed(0, error);
        reportApplyDone(0, error);
        return;
    }
    m_applying = true;
    m_applyPackets = packets;
    m_applyNext = 0;
    // Held for the whole apply: bytes read meanwhile are handled after its last line.
    m_session.beginSend();
    sendNextApplyPacket();
}

void SerialLink::sendNextApplyPacket()
{
    if (!m_applying)
        return;
    const QString name = m_applyPackets.at(m_applyNext).name;
    sendPacket(m_applyPackets.at(m_applyNext), [this, name](bool sent) {
        if (!m_applying)
            return;
        if (!sent) {
            const QString failure = QStringLiteral("%1 send failed").arg(name);
            setFailed(0, failure);
            finishApply(failure);
            return;
        }
        if (++m_applyNext < m_applyPackets.size()) {
            m_applyTimer.start(kApplyPauseMs);
            return;
        }
        appendLogLine(QStringLiteral("[SYS] SET_CONFIG sent (crc16 x%1)").arg(m_applyPackets.size()));
        finishApply(QString());
    });
}

void SerialLink::reportApplyDone(int sent, const QString &failure)
{
    LinkEvent e;
    e.kind = LinkEvent::ApplyDone;
    e.ok = failure.isEmpty();
    e.value = sent;
    e.text = failure;
    QVariantList commands;
    QStringList names;
    for (const SetPacket &p : std::as_const(m_applyPackets)) {
        commands.append(int(p.command));
        names.append(p.name);
    }
    e.map.insert(QStringLiteral("commands"), commands);
    e.map.insert(QStringLiteral("names"), names);
    push(std::move(e));
}

void SerialLink::finishApply(const QString &failure)
{
    // Before the answers held during the apply: whoever waits for them knows by then what went out.
    reportApplyDone(m_applyNext, failure);
    m_applying = false;
    m_applyPackets.clear();
    // The bytes held during the apply are handled first (the session queues that), then what the
    // user asked meanwhile.
    m_session.endSend();
    if (!m_deferredCommands.empty())
        QTimer::singleShot(0, this, &SerialLink::runDeferredCommands);
}

void SerialLink::runDeferredCommands()
{
    while (!m_deferredCommands.empty() && !m_applying && !m_writing) {
        const std::function<void()> command = std::move(m_deferredCommands.front());
        m_deferredCommands.erase(m_deferredCommands.begin());
        m_runningDeferred = true;
        command();
        m_runningDeferred = false;
    }
}

} // namespace uwb
