#include "output/outputsdialog.h"

#include "output/outputurl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace uwb {
namespace {
enum Column { ColumnEnabled, ColumnUrl, ColumnQos, ColumnState, ColumnCount };
constexpr int kRefreshMs = 500;

QString stateText(const OutputState &s, bool enabled)
{
    if (!enabled)
        return QStringLiteral("未启用");
    // Not started: waiting for its password, or left out for this run.
    if (s.link == OutputState::Stopped && !s.message.isEmpty())
        return s.message;
    QString text;
    switch (s.link) {
    case OutputState::Starting: text = QStringLiteral("连接中"); break;
    case OutputState::Connected: text = QStringLiteral("已连接"); break;
    case OutputState::Reconnecting: text = QStringLiteral("重连中"); break;
    case OutputState::Stopped: text = QStringLiteral("已停止"); break;
    }
    text += QStringLiteral("  已发送 %1  已丢弃 %2").arg(s.sent).arg(s.dropped);
    if (!s.message.isEmpty() && s.link != OutputState::Connected)
        text += QStringLiteral("  (%1)").arg(s.message);
    return text;
}
} // namespace

OutputsDialog::OutputsDialog(LiveOutputs &outputs, QWidget *parent)
    : QDialog(parent)
    , m_outputs(outputs)
{
    setWindowTitle(QStringLiteral("数据输出"));
    setObjectName(QStringLiteral("outputsDialog"));
    resize(820, 420);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tableOutputs"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("启用"), QStringLiteral("地址"), QStringLiteral("QoS"), QStringLiteral("状态")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(ColumnState, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();

    auto *add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("pushButtonAddOutput"));
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_remove->setObjectName(QStringLiteral("pushButtonRemoveOutput"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch();

    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("lineEditOutputUrl"));
    m_url->setPlaceholderText(QStringLiteral("mqtt://[用户@]主机[:端口]/前缀, mqtts://… 或 udp://主机:端口"));
    m_qos = new QComboBox(this);
    m_qos->setObjectName(QStringLiteral("comboBoxOutputQos"));
    m_qos->addItems({QStringLiteral("0"), QStringLiteral("1")});
    m_caFile = new QLineEdit(this);
    m_caFile->setObjectName(QStringLiteral("lineEditOutputCaFile"));
    m_caFile->setPlaceholderText(QStringLiteral("系统证书"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("lineEditOutputPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_keepPassword = new QCheckBox(QStringLiteral("保存密码（仅本用户可读的文件）"), this);
    m_keepPassword->setObjectName(QStringLiteral("checkBoxKeepPassword"));
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("labelOutputError"));
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #b91c1c; }"));
    m_error->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("地址"), m_url);
    form->addRow(QStringLiteral("QoS"), m_qos);
    form->addRow(QStringLiteral("CA 证书文件"), m_caFile);
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QString(), m_keepPassword);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("pushButtonOutputsOk"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(box);

    m_refresh = new QTimer(this);
    m_refresh->setInterval(kRefreshMs);

    connect(add, &QPushButton::clicked, this, &OutputsDialog::onAddClicked);
    connect(m_remove, &QPushButton::clicked, this, &OutputsDialog::onRemoveClicked);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &OutputsDialog::onRowChanged);
    connect(m_table, &QTableWidget::itemChanged, this, &OutputsDialog::onEnabledChanged);
    connect(m_url, &QLineEdit::textEdited, this, &OutputsDialog::onFieldsChanged);
    connect(m_caFile, &QLineEdit::textEdited, this, &OutputsDialog::onFieldsChanged);
    connect(m_password, &QLineEdit::textEdited, this, &OutputsDialog::onFieldsChanged);
    connect(m_qos, &QComboBox::currentIndexChanged, this, &OutputsDialog::onFieldsChanged);
    connect(m_keepPassword, &QCheckBox::toggled, this, &OutputsDialog::onFieldsChanged);
    connect(box, &QDialogButtonBox::accepted, this, &OutputsDialog::onAccepted);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_refresh, &QTimer::timeout, this, &OutputsDialog::refreshStates);
    connect(&m_outputs, &LiveOutputs::stateChanged, this, &OutputsDialog::refreshStates);
    reload();
}

void OutputsDialog::reload()
{
    m_entries = m_outputs.entries();
    fillTable();
    m_table->selectRow(m_entries.isEmpty() ? -1 : 0);
    showRow(m_table->currentRow());
    m_error->clear();
    m_refresh->start();
}

void OutputsDialog::fillTable()
{
    m_filling = true;
    m_table->setRowCount(int(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const OutputEntry &e = m_entries.at(row);
        auto *enabled = new QTableWidgetItem;
        enabled->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        enabled->setCheckState(e.enabled ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, ColumnEnabled, enabled);
        m_table->setItem(row, ColumnUrl, new QTableWidgetItem(e.settings.url));
        m_table->setItem(row, ColumnQos, new QTableWidgetItem(QString::number(e.settings.qos)));
        m_table->setItem(row, ColumnState, new QTableWidgetItem);
    }
    m_filling = false;
    refreshStates();
}

void OutputsDialog::refreshStates()
{
    const QList<OutputEntry> running = m_outputs.entries();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem *item = m_table->item(row, ColumnState);
        if (!item)
            continue;
        // The state belongs to the running list; a row changed here shows it once applied.
        const bool same = row < running.size() && running.at(row).settings.url == m_entries.at(row).settings.url;
        const QString text = same ? stateText(m_outputs.state(row), running.at(row).enabled) : QStringLiteral("未应用");
        if (item->text() != text) {
            m_filling = true;
            item->setText(text);
            item->setToolTip(text);
            m_filling = false;
        }
    }
}

void OutputsDialog::showRow(int row)
{
    const bool valid = row >= 0 && row < m_entries.size();
    const OutputEntry e = valid ? m_entries.at(row) : OutputEntry{};
    m_filling = true;
    for (QWidget *w : {static_cast<QWidget *>(m_url), static_cast<QWidget *>(m_qos), static_cast<QWidget *>(m_caFile),
                       static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_keepPassword),
                       static_cast<QWidget *>(m_remove)})
        w->setEnabled(valid);
    m_url->setText(e.settings.url);
    m_qos->setCurrentIndex(e.settings.qos);
    m_caFile->setText(e.settings.caFile);
    m_password->setText(e.settings.password);
    m_keepPassword->setChecked(e.keepPassword);
    m_filling = false;
}

void OutputsDialog::onAddClicked()
{
    OutputEntry e;
    e.settings.url = QStringLiteral("mqtt://localhost/lab");
    m_entries.append(e);
    fillTable();
    m_table->selectRow(int(m_entries.size()) - 1);
    m_url->setFocus();
    m_url->selectAll();
}

void OutputsDialog::onRemoveClicked()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    m_entries.removeAt(row);
    fillTable();
    m_table->selectRow(qMin(row, int(m_entries.size()) - 1));
    showRow(m_table->currentRow());
}

void OutputsDialog::onRowChanged()
{
    showRow(m_table->currentRow());
}

void OutputsDialog::onFieldsChanged()
{
    const int row = m_table->currentRow();
    if (m_filling || row < 0 || row >= m_entries.size())
        return;
    OutputEntry &e = m_entries[row];
    e.settings.url = m_url->text().trimmed();
    e.settings.qos = m_qos->currentIndex();
    e.settings.caFile = m_caFile->text().trimmed();
    e.settings.password = m_password->text();
    e.keepPassword = m_keepPassword->isChecked();
    m_filling = true;
    m_table->item(row, ColumnUrl)->setText(e.settings.url);
    m_table->item(row, ColumnQos)->setText(QString::number(e.settings.qos));
    m_filling = false;
    OutputTarget target;
    QString error;
    m_error->setText(parseOutputUrl(e.settings.url, &target, &error) ? QString() : error);
    refreshStates();
}

void OutputsDialog::onEnabledChanged()
{
    if (m_filling)
        return;
    for (int row = 0; row < m_table->rowCount() && row < m_entries.size(); ++row) {
        if (QTableWidgetItem *item = m_table->item(row, ColumnEnabled))
            m_entries[row].enabled = item->checkState() == Qt::Checked;
    }
}

void OutputsDialog::onAccepted()
{
    QString error;
    if (!m_outputs.setEntries(m_entries, &error)) {
        m_error->setText(error); // the dialog stays open with what was typed
        return;
    }
    emit entriesApplied();
    m_refresh->stop();
    accept();
}

} // namespace uwb
