#include "curves/accuracytestpanel.h"

#include "curves/accuracyplotwidget.h"
#include "curves/rangingstatspanel.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char *kHeaders[AccuracyTestPanel::ColumnCount] = {
    "点", "项目", "参考值", "样本数", "均值", "偏差", "σ", "RMSE", "P50", "P95", "RSSI均值",
};
constexpr const char *kItems[uwb::kStatsItemCount] = {"距离", "Resp方位角", "Resp俯仰角", "Init方位角", "Init俯仰角"};
constexpr int kDefaultSamples = 200;
constexpr int kDefaultSeconds = 10;

QLineEdit *referenceField(QWidget *parent, const QString &name, const QString &objectName)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    auto *validator = new QDoubleValidator(-1e9, 1e9, 6, field);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    field->setValidator(validator);
    field->setClearButtonEnabled(true);
    field->setAccessibleName(name);
    return field;
}

std::optional<double> fieldValue(const QLineEdit *field)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(field->text().trimmed(), &ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

AccuracyTestPanel::AccuracyTestPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widgetAccuracyTest"));
    setWindowTitle(QStringLiteral("精度测试"));
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout();
    m_distance = referenceField(this, QStringLiteral("参考距离 (m)"), QStringLiteral("lineEditAccuracyDistance"));
    m_azimuth = referenceField(this, QStringLiteral("参考方位角 (°)"), QStringLiteral("lineEditAccuracyAzimuth"));
    m_elevation = referenceField(this, QStringLiteral("参考俯仰角 (°)"), QStringLiteral("lineEditAccuracyElevation"));
    form->addRow(QStringLiteral("参考距离 (m)"), m_distance);
    form->addRow(QStringLiteral("参考方位角 (°)"), m_azimuth);
    form->addRow(QStringLiteral("参考俯仰角 (°)"), m_elevation);
    auto *amountRow = new QHBoxLayout();
    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("spinBoxAccuracyAmount"));
    m_amount->setRange(1, 1000000);
    m_amount->setValue(kDefaultSamples);
    m_amount->setAccessibleName(QStringLiteral("取样数量"));
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("comboBoxAccuracyMode"));
    m_mode->addItem(QStringLiteral("个样本"));
    m_mode->addItem(QStringLiteral("秒"));
    m_mode->setAccessibleName(QStringLiteral("取样方式"));
    amountRow->addWidget(m_amount);
    amountRow->addWidget(m_mode);
    amountRow->addStretch(1);
    form->addRow(QStringLiteral("取样"), amountRow);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout();
    m_record = new QPushButton(QStringLiteral("记录此点"), this);
    m_record->setObjectName(QStringLiteral("pushButtonRecordPoint"));
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancelPoint"));
    m_cancel->setEnabled(false);
    m_finish = new QPushButton(QStringLiteral("结束此点"), this);
    m_finish->setObjectName(QStringLiteral("pushButtonFinishPoint"));
    m_finish->setEnabled(false);
    auto *remove = new QPushButton(QStringLiteral("删除此点"), this);
    remove->setObjectName(QStringLiteral("pushButtonRemovePoint"));
    auto *exportTable = new QPushButton(QStringLiteral("导出表格"), this);
    exportTable->setObjectName(QStringLiteral("pushButtonExportAccuracyTable"));
    auto *exportPlot = new QPushButton(QStringLiteral("导出图"), this);
    exportPlot->setObjectName(QStringLiteral("pushButtonExportAccuracyPlot"));
    auto *exportPoints = new QPushButton(QStringLiteral("导出测试点"), this);
    exportPoints->setObjectName(QStringLiteral("pushButtonExportAccuracyPoints"));
    for (QPushButton *b : {m_record, m_finish, m_cancel, remove, exportTable, exportPlot, exportPoints})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("labelAccuracyStatus"));
    layout->addWidget(m_status);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tableWidgetAccuracyPoints"));
    m_table->setAccessibleName(QStringLiteral("测试点"));
    QStringList headers;
    for (int c = 0; c < ColumnCount; ++c)
        headers << headerText(Column(c));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_table, 1);
    m_plot = new AccuracyPlotWidget(this);
    layout->addWidget(m_plot, 1);

    connect(m_record, &QPushButton::clicked, this, &AccuracyTestPanel::recordClicked);
    connect(m_cancel, &QPushButton::clicked, this, &AccuracyTestPanel::cancelClicked);
    connect(m_finish, &QPushButton::clicked, this, &AccuracyTestPanel::finishClicked);
    connect(remove, &QPushButton::clicked, this, &AccuracyTestPanel::removeClicked);
    connect(exportTable, &QPushButton::clicked, this, &AccuracyTestPanel::exportTableClicked);
    connect(exportPlot, &QPushButton::clicked, this, &AccuracyTestPanel::exportPlotClicked);
    connect(exportPoints, &QPushButton::clicked, this, &AccuracyTestPanel::exportPointsClicked);
    connect(m_mode, &QComboBox::currentIndexChanged, m_amount,
            [this](int mode) { m_amount->setValue(mode == 0 ? kDefaultSamples : kDefaultSeconds); });
}

QString AccuracyTestPanel::headerText(Column column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kHeaders[column]) : QString();
}

QString AccuracyTestPanel::itemText(int item)
{
    return item >= 0 && item < uwb::kStatsItemCount ? QString::fromUtf8(kItems[item]) : QString();
}

QString AccuracyTestPanel::unitOf(int item)
{
    return item == uwb::StatsDistance ? QStringLiteral("m") : QStringLiteral("°");
}

uwb::AccuracyPoint AccuracyTestPanel::references() const
{
    uwb::AccuracyPoint p;
    p.referenceM = fieldValue(m_distance);
    p.referenceAzimuthDeg = fieldValue(m_azimuth);
    p.referenceElevationDeg = fieldValue(m_elevation);
    return p;
}

int AccuracyTestPanel::sampleCount() const
{
    return m_mode->currentIndex() == 0 ? m_amount->value() : 0;
}

qint64 AccuracyTestPanel::durationMs() const
{
    return m_mode->currentIndex() == 0 ? 0 : qint64(m_amount->value()) * 1000;
}

void AccuracyTestPanel::setTaking(bool taking)
{
    m_record->setEnabled(!taking);
    m_cancel->setEnabled(taking);
    m_finish->setEnabled(taking);
}

void AccuracyTestPanel::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString AccuracyTestPanel::status() const
{
    return m_status->text();
}

int AccuracyTestPanel::currentPoint() const
{
    const int row = m_table->currentRow();
    const QTableWidgetItem *cell = row >= 0 ? m_table->item(row, Point) : nullptr;
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

void AccuracyTestPanel::setRows(const QList<uwb::AccuracyTableRow> &rows)
{
    m_table->setRowCount(int(rows.size()));
    AccuracyPlotWidget::Series distance;
    QVector<AccuracyPlotWidget::Series> angles;
    int angleOf[uwb::kStatsItemCount] = {-1, -1, -1, -1, -1};
    for (int r = 0; r < rows.size(); ++r) {
        const uwb::AccuracyTableRow &row = rows.at(r);
        const QString unit = unitOf(row.item);
        const uwb::SummaryStats &s = row.stats;
        const auto value = [&unit](double v) { return RangingStatsPanel::valueText(v, unit); };
        const QString texts[ColumnCount] = {
            QString::number(row.point + 1),
            itemText(row.item),
            row.reference ? value(*row.reference) : QStringLiteral("--"),
            QString::number(s.count),
            value(s.mean),
            s.hasReference ? value(s.bias) : QStringLiteral("--"),
            value(s.stdDev),
            s.hasReference ? value(s.rmse) : QStringLiteral("--"),
            value(s.p50),
            value(s.p95),
            RangingStatsPanel::valueText(row.rssiMeanDbm, QStringLiteral("dBm")),
        };
        for (int c = 0; c < ColumnCount; ++c) {
            auto *cell = new QTableWidgetItem(texts[c]);
            if (c == Point)
                cell->setData(Qt::UserRole, row.point);
            m_table->setItem(r, c, cell);
        }
        if (!row.reference || !std::isfinite(s.bias))
            continue;
        const AccuracyPlotWidget::Point point{*row.reference, s.bias, s.stdDev};
        if (row.item == uwb::StatsDistance) {
            distance.points.append(point);
            continue;
        }
        if (angleOf[row.item] < 0) {
            angleOf[row.item] = int(angles.size());
            angles.append({itemText(row.item), {}});
        }
        angles[angleOf[row.item]].points.append(point);
    }
    m_plot->setData(distance, angles);
}
