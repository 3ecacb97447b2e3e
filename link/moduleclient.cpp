#include "link/moduleclient.h"

#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/radiocodes.h"
#include "link/seriallink.h"
#include "link/seriallinkthread.h"

#include <algorithm>
#include <iterator>

namespace uwb {

namespace {

// The length as typed on the page, -1 when it is no number or no length the module knows.
int preambleLengthCodeOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? preambleLengthCode(value) : -1;
}

bool writtenFor(const ConfigKeyDef &k, qint64 deviceType)
{
    if (std::none_of(std::begin(k.writes), std::end(k.writes), [](const ConfigWrite &w) { return w.command != 0; }))
        return false;
    switch (k.rule) {
    case WriteRule::Plain: return true;
    case WriteRule::OwnMacInit: return deviceType == 1;
    case WriteRule::OwnMacResp: return deviceType != 1;
    case WriteRule::BaseUnlessResponder: return deviceType == 0;
    case WriteRule::ReadBackOnly: return false;
    }
    return false;
}

// The reason in the texts of a port that went away: its status text, or the result of what
// waited for it.
QString lostReason(const QString &text)
{
    for (QLatin1String prefix : {QLatin1String("Serial error: "), QLatin1String("port lost: ")}) {
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return text;
}

} // namespace

ModuleClient::ModuleClient(const QString &logBaseDirectory, QObject *parent)
    : QObject(parent)
    , m_thread(std::make_unique<SerialLinkThread>(std::make_unique<SerialLink>(logBaseDirectory)))
{
    qRegisterMetaType<ReadResult>();
    qRegisterMetaType<PacketAnswer>();
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the module is promised whole seconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ModuleClient::onTimeout);
    m_packetTimer.setSingleShot(true);
    m_packetTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_packetTimer, &QTimer::timeout, this, &ModuleClient::onPacketTimeout);
    // Direct: passed on from the link's thread, so that a taker's queued connection costs one
    // hop, not two.
    connect(link(), &SerialLink::batchReady, this, &ModuleClient::batchReady, Qt::DirectConnection);
}

ModuleClient::~ModuleClient()
{
    // The link's thread closes the port and ends; what it had not handed over goes with it.
    m_thread.reset();
}

SerialLink *ModuleClient::link() const
{
    return m_thread->link();
}

void ModuleClient::start(bool announce)
{
    startThread();
    call([link = link(), announce] { link->start(announce); });
}

void ModuleClient::startThread()
{
    if (m_ownThreadWanted)
        m_thread->start();
}

bool ModuleClient::runsOnOwnThread() const
{
    return m_thread->isRunning();
}

void ModuleClient::call(const std::function<void()> &function)
{
    m_thread->call(function);
}

void ModuleClient::post(std::function<void()> function)
{
    m_thread->post(std::move(function));
}

// ---- requests

void ModuleClient::open(const SerialSettings &settings)
{
    post([link = link(), settings] { link->open(settings); });
}

bool ModuleClient::openNow(const SerialSettings &settings, QString *error)
{
    bool opened = false;
    QString reason;
    call([link = link(), &settings, &opened, &reason] {
        opened = link->open(settings);
        reason = link->openError();
    });
    if (opened) {
        m_open = true; // before its event is taken: a read may follow at once
        m_lostReason.clear();
    }
    else if (error)
        *error = reason;
    return opened;
}

void ModuleClient::close()
{
    post([link = link()] { link->close(); });
}

void ModuleClient::clear()
{
    post([link = link()] { link->clear(); });
}

void ModuleClient::refreshPorts()
{
    post([link = link()] { link->refreshPorts(); });
}

void ModuleClient::requestConfig()
{
    post([link = link()] { link->requestConfig(); });
}

void ModuleClient::applyPacket(const QVariantMap &override, quint8 configCmd)
{
    post([link = link(), override, configCmd] { link->applyPacket(override, configCmd); });
}

void ModuleClient::applyAll(const QVariantMap &override)
{
    post([link = link(), override] { link->applyAll(override); });
}

// ---- events

void ModuleClient::takeEvents(std::vector<LinkEvent> &events)
{
    link()->takeEvents(events);
    for (const LinkEvent &e : events) {
        // Samples and lines are nearly all of it; the sequences want none of them.
        if (e.kind != LinkEvent::Sample && e.kind != LinkEvent::Line && e.kind != LinkEvent::Frame)
            observe(e);
    }
}

void ModuleClient::observe(const LinkEvent &e)
{
    switch (e.kind) {
    case LinkEvent::ReadResult:
        if (isReading())
            m_readAnswer = e.text;
        if (e.value != 0 && isReading())
            finishRead(Outcome::PortLost, lostReason(e.text));
        else
            onReadResult(e.ok, e.text);
        break;
    case LinkEvent::ReadData:
        onReadData(e.map);
        break;
    case LinkEvent::SetResult:
        onSetResult(e);
        onPacketResult(e);
        break;
    case LinkEvent::ApplyDone:
        onApplyDone(e);
        break;
    case LinkEvent::CrcCount:
        m_crcErrors = quint32(e.value);
        break;
    case LinkEvent::OpenState:
        if (e.ok) {
            m_open = true;
            m_lostReason.clear();
        } else
            onPortClosed(e.value != 0, lostReason(e.text));
        break;
    default:
        break;
    }
}

void ModuleClient::onPortClosed(bool lost, const QString &reason)
{
    const bool wasOpen = m_open;
    m_open = false;
    if (!lost)
        return;
    m_lostReason = reason;
    // What waited for an answer ends now, and says so, rather than running into its time-out.
    // The texts are the link's own for an answer a lost port will not bring.
    const QString lostText = QStringLiteral("port lost: %1").arg(reason);
    if (isReading()) {
        if (m_readAnswer.isEmpty())
            m_readAnswer = lostText;
        finishRead(Outcome::PortLost, reason);
    } else if (m_sequence != Sequence::None) {
        finishApply(Outcome::PortLost, reason);
    }
    if (m_packetPending) {
        PacketAnswer lostAnswer;
        lostAnswer.command = m_packetCommand;
        lostAnswer.outcome = Outcome::Failed;
        lostAnswer.message = lostText;
        finishPacket(lostAnswer);
    }
    if (wasOpen)
        emit portLost(reason);
}

// ---- the read

void ModuleClient::readConfig(ReadEnd end)
{
    if (isBusy())
        return;
    m_readEnd = end;
    m_readMap.clear();
    m_readMessage.clear();
    m_readAnswer.clear();
    if (!m_open && end == ReadEnd::ElevationTable) {
        m_sequence = Sequence::Reading;
        if (m_lostReason.isEmpty())
            finishRead(Outcome::Failed, QStringLiteral("GET_CONFIG send failed: Serial not open"));
        else
            finishRead(Outcome::PortLost, m_lostReason);
        return;
    }
    m_sequence = Sequence::Reading;
    m_timer.start(kReadTimeoutMs);
    requestConfig();
}

void ModuleClient::cancelRead()
{
    if (!isReading())
        return;
    m_timer.stop();
    m_sequence = Sequence::None;
    m_readMap.clear();
    m_readAnswer.clear();
}

void ModuleClient::onReadResult(bool ok, const QString &message)
{
    if (m_sequence != Sequence::Reading)
        return;
    if (!ok) {
        finishRead(Outcome::Failed, QStringLiteral("Read config failed: %1").arg(message));
        return;
    }
    m_readMessage = message;
    if (m_readEnd == ReadEnd::Answer || m_readMap.contains(key::eleLut)) {
        finishRead(Outcome::Ok, message);
        return;
    }
    m_sequence = Sequence::ReadingEleLut;
    m_timer.start(kReadTimeoutMs);
}

void ModuleClient::onReadData(const QVariantMap &map)
{
    if (!isReading())
        return;
    m_readMap = map;
    if (m_sequence == Sequence::ReadingEleLut && map.contains(key::eleLut))
        finishRead(Outcome::Ok, m_readMessage);
}

void ModuleClient::finishRead(Outcome outcome, const QString &message)
{
    m_timer.stop();
    m_sequence = Sequence::None;
    ReadResult result;
    result.outcome = outcome;
    result.message = message;
    if (outcome == Outcome::Ok)
        result.map = m_readMap;
    result.answer = m_readAnswer;
    m_readMap.clear();
    m_readAnswer.clear();
    emit readFinished(result);
}

// ---- the full apply

void ModuleClient::applyConfig(const QVariantMap &wanted)
{
    if (isBusy())
        return;
    m_answers.clear();
    m_answered.clear();
    m_sent = 0;
    m_reported = 0;
    if (!m_open && !m_lostReason.isEmpty()) {
        m_sequence = Sequence::Applying;
        finishApply(Outcome::PortLost, m_lostReason);
        return;
    }
    // No time-out yet: the link ends every write within its own, and says when the apply is over.
    m_sequence = Sequence::Applying;
    applyAll(wanted);
}

void ModuleClient::onApplyDone(const LinkEvent &e)
{
    if (m_sequence != Sequence::Applying)
        return;
    const QVariantList commands = e.map.value(QStringLiteral("commands")).toList();
    const QStringList names = e.map.value(QStringLiteral("names")).toStringList();
    if (commands.isEmpty()) {
        finishApply(Outcome::Failed, e.text);
        return;
    }
    for (int i = 0; i < commands.size(); ++i) {
        PacketAnswer a;
        a.command = quint8(commands.at(i).toInt());
        a.name = names.value(i);
        m_answers.append(a);
        m_answered.append(false);
    }
    m_sent = qBound(0, e.value, int(m_answers.size()));
    if (m_sent < m_answers.size()) {
        // The packet that could not be sent is answered by its failure; the rest never went.
        PacketAnswer &failed = m_answers[m_sent];
        failed.outcome = Outcome::Failed;
        failed.message = e.text;
        m_answered[m_sent] = true;
    }
    m_sequence = Sequence::AwaitingAnswers;
    if (!reportAnsweredHead())
        m_timer.start(kSetTimeoutMs);
}

void ModuleClient::onSetResult(const LinkEvent &e)
{
    // Before the apply's end only the link's own refusals come, and the apply's end says them.
    if (m_sequence != Sequence::AwaitingAnswers)
        return;
    // Each packet is answered under its own command; an answer to none of them (a short or
    // broken frame) waits for nothing.
    for (int i = m_reported; i < m_sent; ++i) {
        if (m_answered.at(i) || m_answers.at(i).command != e.responseCmd)
            continue;
        PacketAnswer &a = m_answers[i];
        a.outcome = e.ok ? Outcome::Ok : Outcome::Failed;
        a.responseCmd = e.responseCmd;
        a.status = e.status;
        a.message = e.text;
        m_answered[i] = true;
        if (!reportAnsweredHead())
            m_timer.start(kSetTimeoutMs);
        return;
    }
}

bool ModuleClient::reportAnsweredHead()
{
    while (m_reported < m_answers.size() && m_answered.at(m_reported)) {
        const PacketAnswer answer = m_answers.at(m_reported++);
        emit packetAnswered(answer);
        if (m_sequence != Sequence::AwaitingAnswers)
            return true; // ended by a receiver
        if (answer.outcome == Outcome::Failed && answer.status == 0 && m_reported > m_sent) {
            finishApply(Outcome::Failed, answer.message); // the packet that could not be sent
            return true;
        }
    }
    if (m_reported < m_answers.size())
        return false;
    finishApply(Outcome::Ok, QString());
    return true;
}

void ModuleClient::finishApply(Outcome outcome, const QString &message)
{
    m_timer.stop();
    m_sequence = Sequence::None;
    emit applyFinished(outcome, message);
}

// ---- one SET packet

void ModuleClient::applyConfigPacket(const QVariantMap &configMap, quint8 configCmd)
{
    m_packetPending = true;
    m_packetCommand = configCmd;
    m_packetTimer.start(kSetTimeoutMs);
    applyPacket(configMap, configCmd);
}

void ModuleClient::dropPacket()
{
    m_packetTimer.stop();
    m_packetPending = false;
}

void ModuleClient::onPacketResult(const LinkEvent &e)
{
    // Whatever answer comes first is the packet's: the module answers one command at a time, and
    // the link's own refusals carry the command or none.
    if (!m_packetPending)
        return;
    PacketAnswer a;
    a.command = m_packetCommand;
    a.outcome = e.ok ? Outcome::Ok : Outcome::Failed;
    a.responseCmd = e.responseCmd;
    a.status = e.status;
    a.message = e.text;
    finishPacket(a);
}

void ModuleClient::onPacketTimeout()
{
    if (!m_packetPending)
        return;
    PacketAnswer late;
    late.command = m_packetCommand;
    late.outcome = Outcome::TimedOut;
    late.message = setTimeoutText();
    finishPacket(late);
}

void ModuleClient::finishPacket(const PacketAnswer &answer)
{
    m_packetTimer.stop();
    m_packetPending = false;
    emit packetFinished(answer);
}

void ModuleClient::onTimeout()
{
    switch (m_sequence) {
    case Sequence::Reading:
        finishRead(Outcome::TimedOut, readTimeoutText());
        break;
    case Sequence::ReadingEleLut:
        finishRead(Outcome::TimedOut, QStringLiteral("Read config timeout (1s no elevation table answer)"));
        break;
    case Sequence::AwaitingAnswers:
        if (m_reported < m_answers.size()) {
            PacketAnswer late = m_answers.at(m_reported);
            late.outcome = Outcome::TimedOut;
            late.message = setTimeoutText();
            emit packetAnswered(late);
        }
        finishApply(Outcome::TimedOut, setTimeoutText());
        break;
    case Sequence::Applying:
    case Sequence::None:
        break;
    }
}

// ---- rules

QVariantMap ModuleClient::editableConfigOverride(const QString &channelText, const QString &prfText,
                                                 const QString &dataRateText, const QString &preambleText)
{
    Q_UNUSED(prfText) // no SET packet carries the PRF
    QVariantMap override;
    override.insert(key::nChannel, channelText.trimmed().toInt());
    override.insert(key::nPreambleLen, preambleLengthCodeOf(preambleText));
    override.insert(key::dataRate, dataRateCodeForText(dataRateText));
    return override;
}

QVariantMap ModuleClient::withoutModuleOwnKeys(QVariantMap fileMap)
{
    for (QLatin1String own : {key::nStsKeyHex, key::euiHex, key::firmwareVersion, key::buildDateText})
        fileMap.remove(own);
    return fileMap;
}

QStringList ModuleClient::differingWrittenKeys(const QVariantMap &wanted, const QVariantMap &readBack)
{
    const qint64 deviceType = configInteger(wanted, key::deviceType);
    QStringList differing;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const ConfigKeyDef *k = configKeyDef(QLatin1String(it.key().toLatin1()));
        if (k && writtenFor(*k, deviceType) && readBack.value(it.key()) != it.value())
            differing.append(it.key());
    }
    return differing;
}

} // namespace uwb
