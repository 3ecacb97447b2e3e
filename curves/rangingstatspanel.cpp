#include "curves/rangingstatspanel.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {
// Indexed by Column, so the order here has to follow that enum.
constexpr const char *kHeaders[RangingStatsPanel::ColumnCount] = {
    "标签", "样本数", "均值", "标准差", "最小值", "最大值", "P95", "偏差", "RMSE",
};
const QString kNoValue = QStringLiteral("--");
} // namespace

RangingStatsPanel::RangingStatsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widgetCurveStats"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *controls = new QGridLayout();
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setVerticalSpacing(4);
    auto *referenceLabel = new QLabel(QStringLiteral("参考值"), this);
    m_reference = new QLineEdit(this);
    m_reference->setObjectName(QStringLiteral("lineEditStatsReference"));
    auto *validator = new QDoubleValidator(-1e9, 1e9, 6, m_reference);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_reference->setValidator(validator);
    m_reference->setClearButtonEnabled(true);
    m_reference->setMaximumWidth(110);
    m_reference->setAccessibleName(QStringLiteral("参考值"));
    referenceLabel->setBuddy(m_reference);
    m_referenceUnit = new QLabel(this);
    m_referenceUnit->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("m°")));
    m_histogram = new QCheckBox(QStringLiteral("直方图"), this);
    m_histogram->setObjectName(QStringLiteral("checkBoxStatsHistogram"));
    m_export = new QPushButton(QStringLiteral("导出统计"), this);
    m_export->setObjectName(QStringLiteral("pushButtonExportStats"));
    auto *field = new QHBoxLayout();
    field->setSpacing(4);
    field->addWidget(m_reference);
    field->addWidget(m_referenceUnit);
    controls->addWidget(referenceLabel, 0, 0);
    controls->addLayout(field, 0, 1);
    controls->addWidget(m_histogram, 1, 0);
    controls->addWidget(m_export, 1, 1, Qt::AlignLeft);
    m_accuracy = new QPushButton(QStringLiteral("精度测试"), this);
    m_accuracy->setObjectName(QStringLiteral("pushButtonAccuracyTest"));
    controls->addWidget(m_accuracy, 2, 1, Qt::AlignLeft);
    controls->setRowStretch(3, 1);
    layout->addLayout(controls);

    // The figures scroll inside the height the page gives them, so many tags never push the plot.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollAreaCurveStats"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    scroll->setMinimumHeight(0);
    m_figures = new QWidget(scroll);
    m_grid = new QGridLayout(m_figures);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(14);
    m_grid->setVerticalSpacing(2);
    scroll->setWidget(m_figures);
    // On the page's own background, as the selectors beside them.
    scroll->viewport()->setAutoFillBackground(false);
    m_figures->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    std::array<QLabel *, ColumnCount> headers{};
    for (int c = 0; c < ColumnCount; ++c) {
        headers[std::size_t(c)] = new QLabel(headerText(Column(c)), m_figures);
        headers[std::size_t(c)]->setStyleSheet(QStringLiteral("QLabel{color:#475569;}"));
        m_grid->addWidget(headers[std::size_t(c)], 0, c);
    }
    m_cells.append(headers);
    m_grid->setColumnStretch(ColumnCount, 1);
    m_grid->setRowStretch(1, 1);
    m_figures->setFocusPolicy(Qt::StrongFocus);
    m_figures->setAccessibleName(QStringLiteral("统计"));
    m_figures->installEventFilter(this);
    headers[Bias]->hide();
    headers[Rmse]->hide();

    connect(m_reference, &QLineEdit::textChanged, this, &RangingStatsPanel::onReferenceEdited);
    connect(m_histogram, &QCheckBox::toggled, this, &RangingStatsPanel::histogramToggled);
    connect(m_export, &QPushButton::clicked, this, &RangingStatsPanel::exportClicked);
    connect(m_accuracy, &QPushButton::clicked, this, &RangingStatsPanel::accuracyTestClicked);
}

QString RangingStatsPanel::headerText(Column column)
{
    // ColumnCount itself is no column and gives an empty text, like any other value outside the
    // table.
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kHeaders[column]) : QString();
}

QString RangingStatsPanel::spokenText(Column column, const QString &shown)
{
    return headerText(column) + QLatin1Char(' ') + (shown == kNoValue ? QStringLiteral("暂无数据") : shown);
}

QString RangingStatsPanel::valueText(double value, const QString &unit)
{
    if (!std::isfinite(value))
        return kNoValue;
    QString number = QString::number(value, 'f', 2);
    // A value such as -0.004 rounds to "-0.00" and is shown as "0.00".
    if (number == QLatin1String("-0.00"))
        number.remove(0, 1);
    // Degrees follow the number directly, other units after a space.
    return unit == QStringLiteral("°") ? number + unit : number + QLatin1Char(' ') + unit;
}

void RangingStatsPanel::setItem(int item, const QString &unit)
{
    // The unit is taken over before the early return, so it changes even when the item stays the
    // same.
    m_unit = unit;
    m_referenceUnit->setText(unit);
    if (item == m_item || item < 0 || item >= uwb::kStatsItemCount)
        return;
    // The old text has to be stored under the old index before m_item moves on; the other way
    // round it would overwrite the new item's reference.
    m_referenceTexts[std::size_t(m_item)] = m_reference->text();
    m_item = item;
    // Each item keeps its own reference; showing it is no edit.
    const QSignalBlocker blocker(m_reference);
    m_reference->setText(m_referenceTexts[std::size_t(item)]);
}

std::optional<double> RangingStatsPanel::reference() const
{
    bool ok = false;
    // The validator lets unfinished input such as a lone "-" stand in the field. That and an empty
    // field fail to parse and count as no reference.
    const double value = QLocale::c().toDouble(m_reference->text().trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

uwb::StatsReferences RangingStatsPanel::references() const
{
    uwb::StatsReferences refs;
    for (int item = 0; item < uwb::kStatsItemCount; ++item) {
        bool ok = false;
        // The stored text of the shown item is brought up to date only when setItem switches away
        // from it, so until then the field holds the valid one.
        const QString text = item == m_item ? m_reference->text() : m_referenceTexts[std::size_t(item)];
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        if (ok && std::isfinite(value))
            refs[std::size_t(item)] = value;
    }
    return refs;
}

bool RangingStatsPanel::isHistogramChecked() const
{
    return m_histogram->isChecked();
}

void RangingStatsPanel::onReferenceEdited()
{
    emit referenceChanged();
}

void RangingStatsPanel::setRows(const QVector<Row> &rows)
{
    while (m_cells.size() <= rows.size()) {
        const int r = int(m_cells.size());
        std::array<QLabel *, ColumnCount> labels{};
        for (int c = 0; c < ColumnCount; ++c) {
            labels[std::size_t(c)] = new QLabel(m_figures);
            labels[std::size_t(c)]->installEventFilter(this);
            m_grid->addWidget(labels[std::size_t(c)], r, c);
        }
        m_cells.append(labels);
        m_grid->setRowStretch(r, 0);
        m_grid->setRowStretch(r + 1, 1);
    }
    const bool withReference = reference().has_value();
    for (int r = 0; r < rows.size(); ++r) {
        const uwb::SummaryStats &s = rows.at(r).stats;
        const auto &labels = m_cells.at(r + 1);
        const std::array<QString, ColumnCount> texts{
            rows.at(r).tag,
            QString::number(s.count),
            valueText(s.mean, m_unit),
            valueText(s.stdDev, m_unit),
            valueText(s.min, m_unit),
            valueText(s.max, m_unit),
            valueText(s.p95, m_unit),
            s.hasReference ? valueText(s.bias, m_unit) : kNoValue,
            s.hasReference ? valueText(s.rmse, m_unit) : kNoValue,
        };
        const QString tagName = spokenText(Tag, rows.at(r).tag);
        for (int c = 0; c < ColumnCount; ++c) {
            QLabel *label = labels[std::size_t(c)];
            const QString &text = texts[std::size_t(c)];
            if (label->text() != text) {
                label->setText(text);
                // A reader hears the figure with what it is and its unit, and whose it is.
                label->setAccessibleName(spokenText(Column(c), text));
            }
            label->setAccessibleDescription(c == Tag ? QString() : tagName);
            label->setVisible(withReference || (c != Bias && c != Rmse));
        }
    }
    for (int r = int(rows.size()) + 1; r < m_cells.size(); ++r) {
        for (QLabel *label : m_cells.at(r))
            label->hide();
    }
    m_rowCount = int(rows.size());
    showSelection();
    m_cells.at(0)[Bias]->setVisible(withReference);
    m_cells.at(0)[Rmse]->setVisible(withReference);
}

int RangingStatsPanel::selectedRow() const
{
    if (m_selectedTag.isEmpty())
        return -1;
    for (int r = 0; r < m_rowCount; ++r) {
        if (m_cells.at(r + 1)[Tag]->text() == m_selectedTag)
            return r;
    }
    return -1;
}

void RangingStatsPanel::selectRow(int row)
{
    const QString tag = row >= 0 && row < m_rowCount ? m_cells.at(row + 1)[Tag]->text() : QString();
    if (tag == m_selectedTag)
        return;
    m_selectedTag = tag;
    showSelection();
    emit selectedRowChanged();
}

void RangingStatsPanel::showSelection()
{
    const int selected = selectedRow();
    for (int r = 1; r < m_cells.size(); ++r) {
        const QString style = r - 1 == selected ? QStringLiteral("QLabel{background:#dbeafe;}") : QString();
        for (QLabel *label : m_cells.at(r)) {
            if (label->styleSheet() != style)
                label->setStyleSheet(style);
        }
    }
}

bool RangingStatsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int r = 1; r < m_cells.size(); ++r) {
            const auto &labels = m_cells.at(r);
            if (std::find(labels.cbegin(), labels.cend(), watched) != labels.cend()) {
                // A second click on the chosen row goes back to every tag.
                selectRow(r - 1 == selectedRow() ? -1 : r - 1);
                m_figures->setFocus(Qt::MouseFocusReason);
                return true;
            }
        }
    } else if (watched == m_figures && event->type() == QEvent::KeyPress && m_rowCount > 0) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int row = selectedRow();
        if (key == Qt::Key_Down) {
            selectRow(std::min(row + 1, m_rowCount - 1));
            return true;
        }
        if (key == Qt::Key_Up) {
            selectRow(std::max(row - 1, 0));
            return true;
        }
        if (key == Qt::Key_Escape && row >= 0) {
            selectRow(-1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString RangingStatsPanel::text(int row, Column column) const
{
    // Checked against the rows in use, not against m_cells, which may hold hidden labels with
    // texts from an earlier call.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= ColumnCount)
        return QString();
    return m_cells.at(row + 1)[std::size_t(column)]->text();
}
