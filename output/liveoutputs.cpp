#include "output/liveoutputs.h"

#include "link/checkedwrite.h"
#include "link/samplehub.h"
#include "output/outputurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QThread>

#include <functional>

#include <sys/stat.h>

namespace uwb {
namespace {
constexpr int kSignOffMs = 1000;
const QLatin1String kGroup("outputs");
} // namespace

LiveOutputs::LiveOutputs(SampleHub &hub, QObject *parent)
    : QObject(parent)
    , m_hub(hub)
{
}

LiveOutputs::~LiveOutputs()
{
    for (Slot &s : m_slots)
        stopSlot(s);
    for (QThread *t : std::as_const(m_retiring)) {
        t->wait();
        delete t;
    }
}

void LiveOutputs::setFallbackPassword(const QString &password)
{
    m_fallbackPassword = password;
}

bool LiveOutputs::wantsPassword(const OutputEntry &e) const
{
    if (!e.enabled || !e.settings.password.isEmpty() || !m_fallbackPassword.isEmpty())
        return false;
    OutputTarget target;
    QString error;
    return parseOutputUrl(e.settings.url, &target, &error) && target.kind == OutputTarget::Mqtt && !target.user.isEmpty();
}

std::unique_ptr<SampleOutput> LiveOutputs::makeOutput(const OutputEntry &e, QString *error) const
{
    OutputSettings settings = e.settings;
    if (settings.password.isEmpty())
        settings.password = m_fallbackPassword;
    return SampleOutput::create(settings, error);
}

void LiveOutputs::run(Slot &slot, std::unique_ptr<SampleOutput> output)
{
    connect(output.get(), &SampleOutput::stateChanged, this, &LiveOutputs::stateChanged);
    output->start();
    // Each output is a subscriber of its own: one starting or stopping leaves the others'
    // streams alone.
    slot.subscription = m_hub.subscribeDirect(UseRecording, std::bind(&SampleOutput::offer, output.get(), std::placeholders::_1));
    slot.output = std::move(output);
    slot.run = Run::Running;
}

void LiveOutputs::stopSlot(Slot &slot)
{
    // Not offered anything once this returns: then it can go.
    if (slot.subscription)
        m_hub.unsubscribe(slot.subscription);
    slot.subscription = 0;
    if (slot.output)
        retire(std::move(slot.output));
    slot.run = Run::Off;
}

bool LiveOutputs::setEntries(const QList<OutputEntry> &entries, QString *error)
{
    // Every enabled entry is made before anything stops: a wrong one changes nothing.
    std::vector<std::unique_ptr<SampleOutput>> made(size_t(entries.size()));
    std::vector<Slot> next(size_t(entries.size()));
    bool waiting = false;
    for (int i = 0; i < entries.size(); ++i) {
        const OutputEntry &e = entries.at(i);
        if (!e.enabled)
            continue;
        std::unique_ptr<SampleOutput> output = makeOutput(e, error);
        if (!output)
            return false;
        if (wantsPassword(e)) {
            next[size_t(i)].run = Run::WaitingForPassword; // made to check it, made again with the password
            waiting = true;
        } else {
            made[size_t(i)] = std::move(output);
        }
    }
    for (Slot &s : m_slots)
        stopSlot(s);
    m_slots = std::move(next);
    m_entries = entries;
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i])
            run(m_slots[i], std::move(made[i]));
    }
    emit stateChanged();
    if (waiting)
        emit passwordWanted();
    return true;
}

QList<int> LiveOutputs::waitingForPassword() const
{
    QList<int> out;
    for (int i = 0; i < int(m_slots.size()); ++i) {
        if (m_slots[size_t(i)].run == Run::WaitingForPassword)
            out.append(i);
    }
    return out;
}

void LiveOutputs::supplyPassword(int index, const QString &password, bool keep)
{
    if (index < 0 || index >= int(m_slots.size()) || m_slots[size_t(index)].run != Run::WaitingForPassword)
        return;
    OutputEntry &e = m_entries[index];
    e.settings.password = password;
    e.keepPassword = keep && !password.isEmpty();
    QString error;
    std::unique_ptr<SampleOutput> output = makeOutput(e, &error);
    if (output)
        run(m_slots[size_t(index)], std::move(output)); // made once already: it does not fail now
    emit stateChanged();
}

void LiveOutputs::declinePassword(int index)
{
    if (index < 0 || index >= int(m_slots.size()) || m_slots[size_t(index)].run != Run::WaitingForPassword)
        return;
    m_slots[size_t(index)].run = Run::Declined;
    emit stateChanged();
}

void LiveOutputs::retire(std::unique_ptr<SampleOutput> output)
{
    disconnect(output.get(), nullptr, this, nullptr);
    SampleOutput *o = output.release();
    QThread *t = QThread::create(
        [o] {
            o->stop(kSignOffMs);
            delete o;
        });
    t->start();
    m_retiring.append(t);
    // Threads that are done are let go at the next change.
    for (int i = m_retiring.size() - 1; i >= 0; --i) {
        if (m_retiring.at(i)->isFinished())
            delete m_retiring.takeAt(i);
    }
}

OutputState LiveOutputs::state(int index) const
{
    OutputState s;
    s.link = OutputState::Stopped;
    if (index < 0 || index >= int(m_slots.size()))
        return s;
    const Slot &slot = m_slots[size_t(index)];
    switch (slot.run) {
    case Run::Running:
        return slot.output->state();
    case Run::WaitingForPassword:
        s.message = QStringLiteral("等待输入密码");
        break;
    case Run::Declined:
        s.message = QStringLiteral("未输入密码, 本次不连接");
        break;
    case Run::Off:
        break;
    }
    return s;
}

QString LiveOutputs::summaryText() const
{
    int enabled = 0;
    int connected = 0;
    int withoutPassword = 0;
    quint64 sent = 0;
    quint64 dropped = 0;
    for (const Slot &slot : m_slots) {
        if (slot.run == Run::Off)
            continue;
        ++enabled;
        if (!slot.output) {
            ++withoutPassword;
            continue;
        }
        const OutputState s = slot.output->state();
        connected += s.link == OutputState::Connected ? 1 : 0;
        sent += s.sent;
        dropped += s.dropped;
    }
    if (enabled == 0)
        return {};
    QString text = QStringLiteral("输出: %1/%2 已连接, 已发送 %3, 已丢弃 %4").arg(connected).arg(enabled).arg(sent).arg(dropped);
    if (withoutPassword > 0)
        text += QStringLiteral(", %1 个未输入密码").arg(withoutPassword);
    return text;
}

QString outputPasswordFile(const QSettings &settings)
{
    return QFileInfo(settings.fileName()).dir().filePath(QStringLiteral("private/output-passwords.json"));
}

QList<OutputEntry> loadOutputEntries(QSettings &settings, const QString &passwordFile)
{
    QJsonObject passwords;
    QFile file(passwordFile);
    if (file.open(QIODevice::ReadOnly))
        passwords = QJsonDocument::fromJson(file.readAll()).object();
    QList<OutputEntry> entries;
    const int n = settings.beginReadArray(kGroup);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        OutputEntry e;
        e.settings.url = settings.value(QStringLiteral("url")).toString();
        e.settings.qos = settings.value(QStringLiteral("qos"), 0).toInt() == 1 ? 1 : 0;
        e.settings.caFile = settings.value(QStringLiteral("cafile")).toString();
        e.enabled = settings.value(QStringLiteral("enabled"), true).toBool();
        e.keepPassword = settings.value(QStringLiteral("keepPassword"), false).toBool();
        if (e.keepPassword)
            e.settings.password = passwords.value(e.settings.url).toString();
        if (!e.settings.url.isEmpty())
            entries.append(e);
    }
    settings.endArray();
    return entries;
}

bool saveOutputEntries(QSettings &settings, const QList<OutputEntry> &entries, const QString &passwordFile,
                       QString *error)
{
    QJsonObject passwords;
    settings.beginWriteArray(kGroup, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const OutputEntry &e = entries.at(i);
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("url"), e.settings.url);
        settings.setValue(QStringLiteral("qos"), e.settings.qos);
        settings.setValue(QStringLiteral("cafile"), e.settings.caFile);
        settings.setValue(QStringLiteral("enabled"), e.enabled);
        settings.setValue(QStringLiteral("keepPassword"), e.keepPassword);
        if (e.keepPassword && !e.settings.password.isEmpty())
            passwords.insert(e.settings.url, e.settings.password);
    }
    settings.endArray();
    settings.sync();
    if (passwords.isEmpty()) {
        QFile::remove(passwordFile);
        return true;
    }
    // The folder is the user's alone before anything is written in it, and so is the file.
    const QString folder = QFileInfo(passwordFile).absolutePath();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(folder, systemErrorText(errno));
        return false;
    }
    if (!saveWholeFile(passwordFile, QJsonDocument(passwords).toJson(QJsonDocument::Compact), error))
        return false;
    if (::chmod(QFile::encodeName(passwordFile).constData(), 0600) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(passwordFile, systemErrorText(errno));
        return false;
    }
    return true;
}

} // namespace uwb
