#include "output/liveoutputs.h"

#include "link/checkedwrite.h"
#include "link/samplehub.h"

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
    if (m_subscription)
        m_hub.unsubscribe(m_subscription);
    for (auto &o : m_running) {
        if (o)
            retire(std::move(o));
    }
    for (QThread *t : std::as_const(m_retiring)) {
        t->wait();
        delete t;
    }
}

bool LiveOutputs::setEntries(const QList<OutputEntry> &entries, QString *error)
{
    std::vector<std::unique_ptr<SampleOutput>> next;
    for (const OutputEntry &e : entries) {
        if (!e.enabled) {
            next.emplace_back();
            continue;
        }
        std::unique_ptr<SampleOutput> output = SampleOutput::create(e.settings, error);
        if (!output)
            return false;
        connect(output.get(), &SampleOutput::stateChanged, this, &LiveOutputs::stateChanged);
        next.push_back(std::move(output));
    }
    // No sample is offered while the list changes hands.
    if (m_subscription)
        m_hub.unsubscribe(m_subscription);
    m_subscription = 0;
    for (auto &o : m_running) {
        if (o)
            retire(std::move(o));
    }
    m_running = std::move(next);
    m_entries = entries;
    bool any = false;
    for (auto &o : m_running) {
        if (o) {
            o->start();
            any = true;
        }
    }
    if (any)
        m_subscription = m_hub.subscribeDirect(UseRecording, std::bind(&LiveOutputs::offer, this, std::placeholders::_1));
    emit stateChanged();
    return true;
}

void LiveOutputs::offer(const HubSample &sample)
{
    for (auto &o : m_running) {
        if (o)
            o->offer(sample);
    }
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
    if (index < 0 || index >= int(m_running.size()) || !m_running[size_t(index)]) {
        OutputState s;
        s.link = OutputState::Stopped;
        return s;
    }
    return m_running[size_t(index)]->state();
}

QString LiveOutputs::summaryText() const
{
    int enabled = 0;
    int connected = 0;
    quint64 sent = 0;
    quint64 dropped = 0;
    for (const auto &o : m_running) {
        if (!o)
            continue;
        const OutputState s = o->state();
        ++enabled;
        connected += s.link == OutputState::Connected ? 1 : 0;
        sent += s.sent;
        dropped += s.dropped;
    }
    if (enabled == 0)
        return {};
    return QStringLiteral("输出: %1/%2 已连接, 已发送 %3, 已丢弃 %4").arg(connected).arg(enabled).arg(sent).arg(dropped);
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
