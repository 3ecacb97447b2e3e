#include "cli/modulelink.h"

#include "link/configkeys.h"
#include "link/frame.h"
#include "link/portopenfailure.h"
#include "link/portpermission.h"
#include "link/setpackets.h"

#include <QTimer>

namespace uwb::cli {

ModuleLink::ModuleLink(QObject *parent)
    : QObject(parent)
    , m_session(*this)
{
    connect(&m_port, &QSerialPort::readyRead, this, &ModuleLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ModuleLink::onPortError);
    connect(&m_session, &LinkSession::uwbConfigReadResult, this, &ModuleLink::onReadResult);
    connect(&m_session, &LinkSession::uwbConfigReadData, this, &ModuleLink::onReadData);
    connect(&m_session, &LinkSession::uwbConfigSetResult, this, &ModuleLink::onSetResult);
}

ModuleLink::~ModuleLink()
{
    close();
}

bool ModuleLink::open(const QString &portName, int baud, QString *error)
{
    m_port.setPortName(portName);
    m_port.setBaudRate(baud, QSerialPort::AllDirections);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (m_port.open(QIODevice::ReadWrite))
        return true;
    QString text = QStringLiteral("cannot open %1: %2")
                       .arg(portName, portOpenFailureText(portName, m_port.error(), m_port.errorString()));
    // The serial page's hint, without its log tag.
    QString hint = portPermissionHint(portName);
    if (hint.startsWith(QLatin1String("[SYS] ")))
        hint.remove(0, 6);
    if (!hint.isEmpty())
        text += QLatin1Char('\n') + hint;
    if (error)
        *error = text;
    return false;
}

void ModuleLink::close()
{
    if (m_port.isOpen())
        m_port.close();
}

void ModuleLink::onReadyRead()
{
    m_session.feed(m_port.readAll());
}

void ModuleLink::onPortError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
        return;
    ++m_portErrors;
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        // The port's error text after an unplug comes from an unrelated system call; the error
        // kind is what it reports about this moment.
        const QString text = error == QSerialPort::ResourceError
            ? QStringLiteral("device removed or no longer available (resource error)")
            : QStringLiteral("device removed or closed at the other end (read error)");
        m_lostReason = text;
        m_port.close();
        emit portLost(text);
        wake();
    }
}

bool ModuleLink::write(const QByteArray &bytes)
{
    return m_port.isOpen() && m_port.write(bytes) == bytes.size();
}

bool ModuleLink::lost(QString *message) const
{
    if (m_lostReason.isEmpty())
        return false;
    *message = QStringLiteral("port lost: %1").arg(m_lostReason);
    return true;
}

void ModuleLink::wake()
{
    if (m_loop)
        m_loop->quit();
}

// `done` refers to a flag that the slots change while the loop runs; passed by value it would
// never turn true here. The result is false after a time-out and also when the port closes first.
bool ModuleLink::waitFor(const bool &done, int timeoutMs)
{
    if (done)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    QEventLoop *outer = m_loop;
    m_loop = &loop;
    // wake() may come for an answer other than the awaited one, so the loop is entered again until
    // the flag, the timer or the port ends the wait.
    while (!done && timer.isActive() && m_port.isOpen())
        loop.exec();
    // Without this, m_loop would keep the address of a local loop after the return and the next
    // wake() would use it.
    m_loop = outer;
    return done;
}

// Waits on a flag that stays false, so the whole time passes unless the port is closed, which ends
// the pause early.
void ModuleLink::pause(int ms)
{
    const bool never = false;
    waitFor(never, ms);
}

// The write results are dropped, so an elevation request that fails to go out shows only as a
// missing answer.
void ModuleLink::requestEuiAndEleLut()
{
    write(getEuiRequest());
    write(getEleLutRequest());
}

Outcome ModuleLink::readConfig(QVariantMap *configMap, QString *message)
{
    m_readDone = m_readOk = m_eleLutDone = false;
    m_readMessage.clear();
    m_readMap.clear();
    if (lost(message))
        return Outcome::PortLost;
    if (!write(getConfigRequest())) {
        *message = QStringLiteral("GET_CONFIG send failed: %1").arg(m_port.errorString());
        return Outcome::Failed;
    }
    m_session.startRead();
    // A wait ends early when the port goes away; that is no time-out.
    if (!waitFor(m_readDone, kReadTimeoutMs)) {
        if (lost(message))
            return Outcome::PortLost;
        *message = QStringLiteral("Read config timeout (1s no response)");
        return Outcome::TimedOut;
    }
    if (!m_readOk) {
        *message = QStringLiteral("Read config failed: %1").arg(m_readMessage);
        return Outcome::Failed;
    }
    // The elevation table comes in its own answer after the pairing; a clone without it would
    // write zeros over the other module's table.
    if (!waitFor(m_eleLutDone, kReadTimeoutMs)) {
        if (lost(message))
            return Outcome::PortLost;
        *message = QStringLiteral("Read config timeout (1s no elevation table answer)");
        return Outcome::TimedOut;
    }
    *configMap = m_readMap;
    *message = m_readMessage;
    return Outcome::Ok;
}

// The elevation table may already be in m_readMap when the result arrives, or come later through
// onReadData. Both slots test for it, so either order completes the read; after a failed result
// neither sets m_eleLutDone.
void ModuleLink::onReadResult(bool ok, const QString &message)
{
    m_readDone = true;
    m_readOk = ok;
    m_readMessage = message;
    m_eleLutDone = ok && m_readMap.contains(key::eleLut);
    wake();
}

void ModuleLink::onReadData(const QVariantMap &configMap)
{
    m_readMap = configMap;
    if (m_readDone && m_readOk && configMap.contains(key::eleLut))
        m_eleLutDone = true;
    wake();
}

SetAnswer ModuleLink::sendSet(const SetPacket &packet)
{
    m_setDone = false;
    m_setAnswer = SetAnswer{};
    SetAnswer gone;
    gone.outcome = Outcome::PortLost;
    if (lost(&gone.message))
        return gone;
    if (!write(packet.bytes)) {
        SetAnswer failed;
        failed.outcome = Outcome::Failed;
        failed.message = QStringLiteral("%1 send failed").arg(packet.name);
        return failed;
    }
    if (!waitFor(m_setDone, kSetTimeoutMs)) {
        if (lost(&gone.message))
            return gone;
        SetAnswer late;
        late.message = QStringLiteral("Set config timeout (3s no response)");
        return late;
    }
    return m_setAnswer;
}

void ModuleLink::onSetResult(bool ok, uchar responseCmd, uchar status, const QString &message)
{
    m_setDone = true;
    m_setAnswer.outcome = ok ? Outcome::Ok : Outcome::Failed;
    m_setAnswer.responseCmd = responseCmd;
    m_setAnswer.status = status;
    m_setAnswer.message = message;
    wake();
}

} // namespace uwb::cli
