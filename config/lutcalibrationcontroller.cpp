#include "config/lutcalibrationcontroller.h"

#include "config/configfiles.h"
#include "config/configform.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using uwb::config::Group;

namespace {

constexpr int kSamplesPerCalibration = 100;
constexpr int kStartStatusMs = 2500;
constexpr int kRefusalStatusMs = 2500;
constexpr int kProgressStatusMs = 1000;
constexpr int kResultStatusMs = 4000;
constexpr int kCancelStatusMs = 2000;

struct CalibrationTexts
{
    QColor highlight;
    const char *start;
    const char *refusal;
    const char *progress;
    const char *result;
    const char *cancel;
};

CalibrationTexts textsFor(Group table)
{
    if (table == Group::AoaLut)
        return {QColor(224, 242, 254),
                "开始采集第 %1 行 AOA 校准数据，请保持姿态稳定", "AOA LUT 校准仅基站可用",
                "第 %1 行 AOA 校准采集中：%2/%3", "第 %1 行 AOA 校准完成，平均 deltaPhase=%2（100 点去极值均值）",
                "已取消 AOA LUT 校准"};
    return {QColor(255, 248, 220),
            "开始采集第 %1 行俯仰校准数据，请保持姿态稳定", "俯仰角 LUT 校准仅基站可用",
            "第 %1 行俯仰校准采集中：%2/%3", "第 %1 行俯仰校准完成，平均 deltaPhase=%2（100 点去极值均值）",
            "已取消俯仰角 LUT 校准"};
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

LutCalibrationController::LutCalibrationController(const Widgets &widgets, QObject *parent)
    : QObject(parent)
    , m_widgets(widgets)
{
    for (Group table : {Group::AoaLut, Group::EleLut}) {
        const QList<QPushButton *> &buttons = widgetsOf(table).calibrate;
        for (int row = 0; row < buttons.size(); ++row)
            connect(buttons.at(row), &QPushButton::clicked, this, [this, table, row] { start(table, row); });
        refreshButtons(table);
    }
}

LutCalibrationController::Run &LutCalibrationController::runOf(Group table)
{
    return table == Group::AoaLut ? m_aoa : m_ele;
}

const LutCalibrationController::Run &LutCalibrationController::runOf(Group table) const
{
    return table == Group::AoaLut ? m_aoa : m_ele;
}

const LutCalibrationController::Table &LutCalibrationController::widgetsOf(Group table) const
{
    return table == Group::AoaLut ? m_widgets.aoa : m_widgets.ele;
}

int LutCalibrationController::rowInProgress(Group table) const
{
    return runOf(table).row;
}

bool LutCalibrationController::isResponder() const
{
    return m_widgets.deviceType && m_widgets.deviceType->currentData().toInt() == 0;
}

void LutCalibrationController::refreshButtons(Group table)
{
    const Run &c = runOf(table);
    const bool anyRunning = m_aoa.row >= 0 || m_ele.row >= 0;
    const QList<QPushButton *> &buttons = widgetsOf(table).calibrate;
    for (int row = 0; row < buttons.size(); ++row) {
        QPushButton *b = buttons.at(row);
        if (row == c.row) {
            b->setText(QStringLiteral("取消 %1/%2").arg(c.samples.size()).arg(kSamplesPerCalibration));
            b->setEnabled(true);
        } else {
            b->setText(QStringLiteral("采集"));
            b->setEnabled(!anyRunning);
        }
    }
}

void LutCalibrationController::highlightRow(Group table, int row, bool on)
{
    QTableWidget *t = widgetsOf(table).table;
    if (!t || row < 0 || row >= t->rowCount())
        return;
    const QBrush brush(on ? textsFor(table).highlight : QColor(Qt::white));
    for (int column = 0; column < 2; ++column) {
        if (QTableWidgetItem *item = t->item(row, column))
            item->setBackground(brush);
    }
}

void LutCalibrationController::start(Group table, int row)
{
    const CalibrationTexts texts = textsFor(table);
    const QTableWidget *t = widgetsOf(table).table;
    if (!t || row < 0 || row >= t->rowCount())
        return;
    Run &c = runOf(table);
    if (row == c.row) {
        stop(table, true);
        return;
    }
    if (!isResponder()) {
        emit statusMessage(utf8(texts.refusal), kRefusalStatusMs);
        return;
    }
    // An azimuth calibration takes the stream from both tables; an elevation one only from its own.
    if (table == Group::AoaLut)
        stop(Group::AoaLut, false);
    stop(Group::EleLut, false);
    c.row = row;
    c.samples.clear();
    highlightRow(table, row, true);
    refreshButtons(table);
    emit statusMessage(utf8(texts.start).arg(row + 1), kStartStatusMs);
}

void LutCalibrationController::stop(Group table, bool announce)
{
    Run &c = runOf(table);
    if (c.row >= 0)
        highlightRow(table, c.row, false);
    c.row = -1;
    c.samples.clear();
    refreshButtons(table);
    if (announce)
        emit statusMessage(utf8(textsFor(table).cancel), kCancelStatusMs);
}

void LutCalibrationController::stopAll()
{
    stop(Group::AoaLut, false);
    stop(Group::EleLut, false);
}

void LutCalibrationController::addSample(Group table, int deltaPhase)
{
    Run &c = runOf(table);
    if (c.row < 0)
        return;
    c.samples.append(deltaPhase);
    refreshButtons(table);
    const int n = int(c.samples.size());
    if (n == 1 || n % 10 == 0)
        emit statusMessage(utf8(textsFor(table).progress).arg(c.row + 1).arg(n).arg(kSamplesPerCalibration),
                           kProgressStatusMs);
    if (n >= kSamplesPerCalibration)
        finish(table);
}

void LutCalibrationController::finish(Group table)
{
    const Table &w = widgetsOf(table);
    const Run &c = runOf(table);
    const int row = c.row;
    const QVector<qint32> samples = c.samples;
    if (row < 0 || samples.isEmpty() || !w.table)
        return;
    const qint32 mean = uwb::config::trimmedMean(samples);
    uwb::config::writeCellInt(w.table, row, 1, mean);
    if (w.entryCount && w.entryCount->value() <= row)
        w.entryCount->setValue(row + 1);
    stop(table, false);
    emit statusMessage(utf8(textsFor(table).result).arg(row + 1).arg(mean), kResultStatusMs);
}

void LutCalibrationController::onAoaRawSample(int deltaPhase)
{
    addSample(Group::AoaLut, deltaPhase);
}

void LutCalibrationController::onPitchRawSample(int deltaPhase)
{
    addSample(Group::EleLut, deltaPhase);
}
