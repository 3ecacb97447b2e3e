#include "cli/modulefront.h"

#include "link/portpermission.h"
#include "link/seriallink.h"

#include <QEventLoop>

namespace uwb::cli {

ModuleFront::ModuleFront(SampleHub *hub, QObject *parent)
    : QObject(parent)
    , m_ownHub(hub ? nullptr : std::make_unique<SampleHub>())
    , m_hub(hub ? hub : m_ownHub.get())
    , m_module(m_hub->addModule())
    , m_client(QString())
{
    // The command line keeps no log file and lists no ports: the link's tick is not started.
    m_client.link()->setLogFileWanted(false);
    m_client.link()->setSampleHub(m_hub, m_module);
    m_hub->subscribe(UseReceived, this, [this](const HubSample &s) {
        if (s.module == m_module)
            emit rangingSample(s.sample, s.receivedMs);
    });
    connect(&m_client, &ModuleClient::batchReady, this, &ModuleFront::take, Qt::QueuedConnection);
    // The samples read before the line went are all passed on before it is said to be gone.
    connect(&m_client, &ModuleClient::portLost, this, [this](const QString &reason) {
        m_hub->deliverPending();
        emit portLost(reason);
    });
    m_client.startThread();
}

ModuleFront::~ModuleFront() = default;

bool ModuleFront::open(const QString &portName, int baud, QString *error)
{
    SerialSettings settings;
    settings.portName = portName;
    settings.baudRate = baud;
    QString reason;
    if (m_client.openNow(settings, &reason))
        return true;
    QString text = QStringLiteral("cannot open %1: %2").arg(portName, reason);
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

void ModuleFront::stopSamples()
{
    m_client.call([link = m_client.link()] { link->setSampleHub(nullptr, 0); });
    m_hub->deliverPending();
}

void ModuleFront::take()
{
    // The sequences follow the events; nothing else of them is wanted here.
    m_client.takeEvents(m_events);
    m_events.clear();
}

ModuleClient::ReadResult ModuleFront::readConfig()
{
    ModuleClient::ReadResult result;
    QEventLoop loop;
    const QMetaObject::Connection done =
        connect(&m_client, &ModuleClient::readFinished, &loop, [&](const ModuleClient::ReadResult &r) {
            result = r;
            loop.quit();
        });
    m_client.readConfig();
    if (m_client.isBusy())
        loop.exec();
    disconnect(done);
    return result;
}

ModuleFront::Outcome ModuleFront::applyConfig(const QVariantMap &wanted,
                                              const std::function<void(const ModuleClient::PacketAnswer &)> &answered,
                                              QString *message)
{
    Outcome outcome = Outcome::Failed;
    QEventLoop loop;
    const QMetaObject::Connection each = connect(&m_client, &ModuleClient::packetAnswered, &loop, answered);
    const QMetaObject::Connection done =
        connect(&m_client, &ModuleClient::applyFinished, &loop, [&](Outcome o, const QString &text) {
            outcome = o;
            if (message)
                *message = text;
            loop.quit();
        });
    m_client.applyConfig(wanted);
    if (m_client.isBusy())
        loop.exec();
    disconnect(each);
    disconnect(done);
    return outcome;
}

} // namespace uwb::cli
