#include "serial/modulelist.h"

#include "link/moduleclient.h"
#include "link/moduledefaults.h"
#include "link/receivelines.h"
#include "link/samplehub.h"
#include "link/seriallink.h"
#include "serial/serialconfigpagecontroller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kTickMs = 1000;
constexpr int kStatusMs = 3000;

enum Column { ColPort, ColRole, ColMac, ColState, ColRate, ColCrc, ColumnCount };

// A port's name as a file name may carry it: "/dev/pts/3" gives "dev_pts_3".
QString portTag(const QString &port)
{
    QString tag = port;
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    while (tag.startsWith(QLatin1Char('_')))
        tag.remove(0, 1);
    return tag;
}
} // namespace

struct SerialModuleList::Module {
    std::unique_ptr<uwb::ModuleClient> client;
    quint16 id = 0;
    QString port;
    QString state;
    bool open = false;
    quint32 crcErrors = 0;
    // Its newest receive lines while another module has the view, so selecting it shows its
    // recent traffic; bounded as the view is.
    uwb::ReceiveLines lines{uwb::kReceiveViewMaxLines};
};

SerialModuleList::SerialModuleList(SerialConfigPageController *page, uwb::SampleHub *hub,
                                   const QString &logDirectory, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_hub(hub)
    , m_logDirectory(logDirectory)
    , m_widget(new QWidget)
    , m_table(new QTableWidget(0, ColumnCount, m_widget.data()))
    , m_close(new QPushButton(QStringLiteral("关闭所选模块"), m_widget.data()))
{
    m_widget->setObjectName(QStringLiteral("widgetModules"));
    m_table->setObjectName(QStringLiteral("tableWidgetModules"));
    m_close->setObjectName(QStringLiteral("pushButtonCloseModule"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("端口"), QStringLiteral("角色"), QStringLiteral("MAC"),
                                        QStringLiteral("状态"), QStringLiteral("帧/秒"), QStringLiteral("CRC错误")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMaximumHeight(m_table->fontMetrics().height() * 6);
    auto *layout = new QHBoxLayout(m_widget.data());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    // One module shows the page as it always was; the list appears with the second.
    m_widget->hide();

    connect(m_close, &QPushButton::clicked, this, &SerialModuleList::closeSelected);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &SerialModuleList::showSelected);
    connect(&m_tick, &QTimer::timeout, this, &SerialModuleList::refresh);
    m_tick.start(kTickMs);
    m_hub->subscribe(uwb::UseReceived, this, [this](const uwb::HubSample &s) { onSample(s); });
    m_page->setOpenHandler([this](const uwb::SerialSettings &settings, bool pageOpen) {
        return takeOpenRequest(settings, pageOpen);
    });
}

SerialModuleList::~SerialModuleList()
{
    // The links stop (each its thread and port) before the hub they feed goes.
    m_page->setOpenHandler({});
    m_page->showModule(nullptr);
    m_modules.clear();
    delete m_widget.data();
}

void SerialModuleList::setAutoReconnectCheckBox(QCheckBox *autoReconnect)
{
    if (!autoReconnect)
        return;
    m_autoReconnect = autoReconnect->isChecked();
    connect(autoReconnect, &QCheckBox::toggled, this, [this](bool on) {
        m_autoReconnect = on;
        for (const auto &m : m_modules)
            m->client->link()->setAutoReconnect(on);
    });
}

QStringList SerialModuleList::openPorts() const
{
    QStringList ports;
    for (const uwb::HubModule &m : openModules())
        ports.append(m.port);
    return ports;
}

QVector<uwb::HubModule> SerialModuleList::openModules() const
{
    QVector<uwb::HubModule> modules;
    if (m_page->isPortOpen())
        modules.append({m_page->moduleId(), m_page->openPortName()});
    for (const auto &m : m_modules)
        modules.append({m->id, m->port});
    return modules;
}

int SerialModuleList::moduleCount() const
{
    return int(m_modules.size()) + (m_page->isPortOpen() ? 1 : 0);
}

void SerialModuleList::refuse(const QString &text)
{
    emit statusMessage(text, kStatusMs);
}

bool SerialModuleList::takeOpenRequest(const uwb::SerialSettings &settings, bool pageOpen)
{
    // The page opens and closes its own module as it always did, unless another module has the port.
    const QString port = settings.portName.trimmed();
    if (pageOpen ? port == m_page->openPortName() : !openPorts().contains(port))
        return false;
    openAnother(settings); // refuses a port some module has open
    return true;
}

bool SerialModuleList::openAnother(const uwb::SerialSettings &settings)
{
    const QString port = settings.portName.trimmed();
    if (port.isEmpty()) {
        refuse(QStringLiteral("Open failed: no port"));
        return false;
    }
    if (openPorts().contains(port)) {
        refuse(QStringLiteral("端口 %1 已打开").arg(port));
        return false;
    }
    if (moduleCount() >= kMaxModules) {
        refuse(QStringLiteral("最多同时打开 %1 个模块").arg(kMaxModules));
        return false;
    }
    auto module = std::make_unique<Module>();
    module->client = std::make_unique<uwb::ModuleClient>(
        m_logDirectory.isEmpty() ? SerialConfigPageController::programLogBaseDirectory() : QString());
    module->port = port;
    module->state = QStringLiteral("Opening");
    module->id = m_hub->addModule(port);
    uwb::SerialLink *link = module->client->link();
    if (!m_logDirectory.isEmpty())
        link->setLogApplicationDirectory(m_logDirectory);
    link->setLogNameTag(portTag(port));
    link->setSampleHub(m_hub, module->id);
    link->setAutoReconnect(m_autoReconnect);
    link->setInspectionWanted(m_page->framesWanted());
    Module *raw = module.get();
    connect(module->client.get(), &uwb::ModuleClient::batchReady, this, [this, raw] { take(raw); },
            Qt::QueuedConnection);
    module->client->start(true);
    uwb::SerialSettings opened = settings;
    opened.portName = port;
    module->client->open(opened);
    m_modules.push_back(std::move(module));
    refresh();
    return true;
}

void SerialModuleList::take(Module *module)
{
    // A batch queued before the module was closed finds it gone.
    if (std::none_of(m_modules.cbegin(), m_modules.cend(), [module](const auto &m) { return m.get() == module; }))
        return;
    module->client->takeEvents(m_events);
    // The list shows its state and counters; its lines wait for the view while it is not shown.
    const bool shown = m_page->shownModule() == module->client.get();
    for (const uwb::LinkEvent &e : m_events) {
        if (e.kind == uwb::LinkEvent::OpenState) {
            module->open = e.ok;
            module->state = e.text;
            emit statusMessage(QStringLiteral("%1: %2").arg(module->port, e.text), kStatusMs);
        } else if (e.kind == uwb::LinkEvent::CrcCount) {
            module->crcErrors = quint32(e.value);
        } else if (e.kind == uwb::LinkEvent::Frame) {
            m_page->passFrame(e.frame); // the struct page takes every module's frames
        } else if (shown) {
            continue;
        } else if (e.kind == uwb::LinkEvent::Line) {
            module->lines.append(e.text);
        } else if (e.kind == uwb::LinkEvent::ClearView) {
            module->lines.clear();
        }
    }
    if (shown)
        m_page->showModuleEvents(m_events);
    m_events.clear();
}

void SerialModuleList::onSample(const uwb::HubSample &sample)
{
    // Every sample of every module passes here: the ids are small and dense, so a vector, not a hash.
    if (sample.module >= m_seen.size())
        m_seen.resize(size_t(sample.module) + 1);
    Seen &seen = m_seen[sample.module];
    ++seen.frames;
    if (sample.sample.crcOk) {
        seen.mac = sample.ownMac();
        seen.responder = sample.isResponder();
        seen.known = true;
    }
}

void SerialModuleList::closeSelected()
{
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    const bool pageRow = m_page->isPortOpen();
    if (pageRow && row == 0) {
        m_page->toggleOpenPort(); // the page's own module closes as from its button
        return;
    }
    const size_t index = size_t(row - (pageRow ? 1 : 0));
    if (index >= m_modules.size())
        return;
    const QString port = m_modules[index]->port;
    if (m_page->shownModule() == m_modules[index]->client.get())
        m_page->showModule(nullptr);
    // Its thread closes the port and ends; the others go on.
    m_modules.erase(m_modules.begin() + qptrdiff(index));
    emit statusMessage(QStringLiteral("%1: Serial: closed").arg(port), kStatusMs);
    refresh();
}

void SerialModuleList::refresh()
{
    // The struct page may come (or go) after a module opened.
    for (const auto &m : m_modules)
        m->client->link()->setInspectionWanted(m_page->framesWanted());
    for (Seen &seen : m_seen) {
        seen.rate = seen.frames * 1000.0 / kTickMs;
        seen.frames = 0;
    }
    struct Row {
        quint16 id;
        QString port, state;
        quint32 crc;
    };
    std::vector<Row> rows;
    if (m_page->isPortOpen())
        rows.push_back({m_page->moduleId(), m_page->openPortName(), QStringLiteral("Serial opened"),
                        m_page->crcErrorCount()});
    for (const auto &m : m_modules)
        rows.push_back({m->id, m->port, m->state, m->crcErrors});
    if (m_widget)
        m_widget->setVisible(!m_modules.empty());
    const int selected = m_table->currentRow();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const Row &row = rows[size_t(r)];
        const Seen seen = row.id < m_seen.size() ? m_seen[row.id] : Seen();
        const QString texts[ColumnCount] = {
            row.port,
            seen.known ? (seen.responder ? QStringLiteral("RESP") : QStringLiteral("INIT")) : QStringLiteral("-"),
            seen.known ? QStringLiteral("%1").arg(seen.mac, 4, 16, QLatin1Char('0')).toUpper() : QStringLiteral("-"),
            row.state,
            QString::number(seen.rate, 'f', 1),
            QString::number(row.crc),
        };
        for (int c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem *item = m_table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(r, c, item);
            }
            if (item->text() != texts[c])
                item->setText(texts[c]);
        }
    }
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
    showSelected();
    QVector<quint16> ids;
    for (const Row &row : rows)
        ids.append(row.id);
    if (ids != m_listedIds) {
        m_listedIds = ids;
        emit modulesChanged();
    }
}

void SerialModuleList::showSelected()
{
    const int row = m_table->currentRow();
    const int first = m_page->isPortOpen() ? 1 : 0;
    const size_t index = size_t(row - first);
    if (row < first || index >= m_modules.size() || !m_table->selectionModel()->hasSelection()) {
        m_page->showModule(nullptr);
        return;
    }
    m_page->showModule(m_modules[index]->client.get(), &m_modules[index]->lines);
}
