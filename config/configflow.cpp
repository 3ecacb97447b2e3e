#include "config/configflow.h"

#include "link/configkeys.h"
#include "link/moduleclient.h"
#include "link/moduledefaults.h"

#include <utility>

namespace uwb::config {
namespace {
constexpr int kReadStatusMs = 2500;
constexpr int kSetStatusMs = 3000;
constexpr int kBlockedStatusMs = 2500;
const char *const kReadTitle = "Read Config";
const char *const kSetTitle = "Set Config";
// The word the result texts put in front of "config success" and the like.
const char *const kSendWord = "Send";

// Two lower-case digits without prefix: 10 gives "0a". The "0x" stands in the callers' patterns.
QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}
} // namespace

ConfigFlow::ConfigFlow(QObject *parent)
    : QObject(parent)
{
}

void ConfigFlow::startRead(uwb::ModuleClient *module)
{
    m_setPending = false;
    m_configReady = false;
    m_readPending = true;
    // What the read replaces or gives up may still answer: not this read's.
    ++m_readToken;
    ++m_packetToken;
    if (m_packetModule)
        std::exchange(m_packetModule, nullptr)->dropPacket();
    if (m_readModule)
        std::exchange(m_readModule, nullptr)->cancelRead();
    if (!module)
        return;
    attach(module);
    m_readModule = module;
    module->readConfig(uwb::ModuleClient::ReadEnd::Answer);
}

void ConfigFlow::sendPacket(uwb::ModuleClient *module, const QVariantMap &configMap, quint8 configCmd)
{
    ++m_packetToken;
    if (m_packetModule && m_packetModule != module)
        m_packetModule->dropPacket();
    m_packetModule = nullptr;
    if (!module)
        return;
    attach(module);
    m_packetModule = module;
    module->applyConfigPacket(configMap, configCmd);
}

void ConfigFlow::attach(uwb::ModuleClient *module)
{
    if (m_attached.contains(module))
        return;
    m_attached.insert(module);
    using Client = uwb::ModuleClient;
    connect(module, &QObject::destroyed, this, [this, module] { detach(module); });
    // The client learns an outcome as the serial side takes the link's events, before they are
    // shown: handled queued, the read's data has filled the form and its lines are in the receive
    // view before a box holds the display, and no box opens while those events are being taken.
    connect(module, &Client::readFinished, this, [this, module](const Client::ReadResult &r) {
        if (module != m_readModule)
            return;
        m_readModule = nullptr;
        QMetaObject::invokeMethod(
            this, [this, token = m_readToken, outcome = r.outcome, answer = r.answer] {
                if (token != m_readToken)
                    return;
                if (outcome == Client::Outcome::TimedOut)
                    onReadTimeout();
                else
                    onReadResult(outcome == Client::Outcome::Ok, answer);
            },
            Qt::QueuedConnection);
    });
    connect(module, &Client::packetFinished, this, [this, module](const Client::PacketAnswer &a) {
        if (module != m_packetModule)
            return;
        m_packetModule = nullptr;
        QMetaObject::invokeMethod(
            this, [this, token = m_packetToken, a] {
                if (token != m_packetToken)
                    return;
                if (a.outcome == Client::Outcome::TimedOut)
                    onSetTimeout();
                else
                    onSetResult(a.outcome == Client::Outcome::Ok, a.responseCmd, a.status, a.message);
            },
            Qt::QueuedConnection);
    });
}

void ConfigFlow::detach(uwb::ModuleClient *module)
{
    m_attached.remove(module);
    // A module closed while it is waited for will not answer.
    if (module == m_readModule) {
        m_readModule = nullptr;
        QMetaObject::invokeMethod(
            this, [this, token = m_readToken] {
                if (token == m_readToken)
                    onReadTimeout();
            },
            Qt::QueuedConnection);
    }
    if (module == m_packetModule) {
        m_packetModule = nullptr;
        QMetaObject::invokeMethod(
            this, [this, token = m_packetToken] {
                if (token == m_packetToken)
                    onSetTimeout();
            },
            Qt::QueuedConnection);
    }
}

bool ConfigFlow::beginApply()
{
    if (!m_configReady) {
        emit logLine(QStringLiteral("full_apply blocked: read/import prerequisite not satisfied"));
        emit statusMessage(QStringLiteral("Read or import config first, then apply"), kBlockedStatusMs);
        return false;
    }
    m_setPending = true;
    return true;
}

void ConfigFlow::onReadResult(bool ok, const QString &message)
{
    if (!m_readPending)
        return;
    m_readPending = false;
    emit logLine(QStringLiteral("read_config result: ok=%1 message=%2").arg(ok ? 1 : 0).arg(message));
    m_configReady = ok;
    if (ok) {
        emit statusMessage(QStringLiteral("Read config success, ready to apply"), kReadStatusMs);
        emit messageBox(BoxIcon::Information, QLatin1String(kReadTitle), QStringLiteral("Read config success"));
    } else {
        const QString text = QStringLiteral("Read config failed: %1").arg(message);
        emit statusMessage(text, kReadStatusMs);
        emit messageBox(BoxIcon::Warning, QLatin1String(kReadTitle), text);
    }
}

void ConfigFlow::onSetResult(bool ok, quint8 responseCmd, quint8 status, const QString &message)
{
    if (!m_setPending)
        return;
    m_setPending = false;
    emit logLine(QStringLiteral("set_config result: ok=%1 responseCmd=0x%2 status=%3 message=%4")
                     .arg(ok ? 1 : 0)
                     .arg(hex2(responseCmd))
                     .arg(status)
                     .arg(message));
    const QString word = QLatin1String(kSendWord);
    if (ok) {
        emit statusMessage(QStringLiteral("%1 config success").arg(word), kSetStatusMs);
        emit messageBox(BoxIcon::Information, QLatin1String(kSetTitle),
                        QStringLiteral("%1 success\nResponseCmd: 0x%2\nStatus: %3").arg(word, hex2(responseCmd)).arg(status));
    } else {
        emit statusMessage(QStringLiteral("%1 config failed: %2").arg(word, message), kSetStatusMs);
        emit messageBox(BoxIcon::Warning, QLatin1String(kSetTitle), QStringLiteral("%1 failed\n%2").arg(word, message));
    }
}

void ConfigFlow::onReadTimeout()
{
    if (!m_readPending)
        return;
    m_readPending = false;
    m_configReady = false;
    const QString text = uwb::readTimeoutText();
    emit statusMessage(text, kReadStatusMs);
    emit messageBox(BoxIcon::Warning, QLatin1String(kReadTitle), text);
}

void ConfigFlow::onSetTimeout()
{
    if (!m_setPending)
        return;
    m_setPending = false;
    emit logLine(QStringLiteral("set_config timeout: pending request got no response within 3s"));
    const QString text = uwb::setTimeoutText();
    emit statusMessage(text, kSetStatusMs);
    emit messageBox(BoxIcon::Warning, QLatin1String(kSetTitle), text);
}

// A key missing from the map is logged as 0. Addresses are hexadecimal without padding: 26 gives
// "0x1a".
QString ConfigFlow::applyEmitLogLine(const QVariantMap &configMap)
{
    return QStringLiteral("full_apply emit: flash=%1 deviceType=%2 initMac=0x%3 respMac=0x%4")
        .arg(configMap.value(uwb::key::flashConfigEnable).toInt())
        .arg(configMap.value(uwb::key::deviceType).toInt())
        .arg(configMap.value(uwb::key::initMacAddr).toInt(), 0, 16)
        .arg(configMap.value(uwb::key::respMacAddr).toInt(), 0, 16);
}

} // namespace uwb::config
