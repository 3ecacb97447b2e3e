// Look-up-table calibration: 100 raw phase samples from the extended frames, their trimmed
// mean written into the row being calibrated. Anchors only.

#include "config/uwbconfigpagecontroller.h"

#include "config/configfiles.h"
#include "link/configkeys.h"

#include <QBrush>
#include <QColor>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using uwb::config::Group;

namespace {

// addCalibrationSample finishes a row at this count, and the button and progress texts show it.
// The result texts in textsFor spell out 100 themselves, so they must change with it.
constexpr int kSamplesPerCalibration = 100;
constexpr int kStartStatusMs = 2500;
constexpr int kRefusalStatusMs = 2500;
constexpr int kProgressStatusMs = 1000;
constexpr int kResultStatusMs = 4000;
constexpr int kCancelStatusMs = 2000;

// What differs between the two tables, so that one set of calibration methods serves both. Where a
// text has placeholders, %1 is the row counted from 1.
struct CalibrationTexts
{
    QLatin1String tableKey;
    QLatin1String countKey;
    QColor highlight;
    const char *start;
    const char *refusal;
    const char *progress;
    const char *result;
    const char *cancel;
};

// A group other than AoaLut gets the elevation entry, the same split as in calibrationOf; the two
// must agree, or samples would end up in the wrong table.
CalibrationTexts textsFor(Group table)
{
    if (table == Group::AoaLut)
        return {uwb::key::aoaLut, uwb::key::nAoaLutEntryCnt, QColor(224, 242, 254),
                "开始采集第 %1 行 AOA 校准数据，请保持姿态稳定", "AOA LUT 校准仅基站可用",
                "第 %1 行 AOA 校准采集中：%2/%3", "第 %1 行 AOA 校准完成，平均 deltaPhase=%2（100 点去极值均值）",
                "已取消 AOA LUT 校准"};
    return {uwb::key::eleLut, uwb::key::nEleLutEntryCnt, QColor(255, 248, 220),
            "开始采集第 %1 行俯仰校准数据，请保持姿态稳定", "俯仰角 LUT 校准仅基站可用",
            "第 %1 行俯仰校准采集中：%2/%3", "第 %1 行俯仰校准完成，平均 deltaPhase=%2（100 点去极值均值）",
            "已取消俯仰角 LUT 校准"};
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

UwbConfigPageController::LutCalibration &UwbConfigPageController::calibrationOf(Group table)
{
    return table == Group::AoaLut ? m_aoaCalibration : m_eleCalibration;
}

// Idle is row -1, which matches no button. While either table is calibrating, only the button of
// this table's own running row stays enabled; it shows the progress, such as 37/100.
void UwbConfigPageController::refreshCalibrateButtons(Group table)
{
    const LutCalibration &c = calibrationOf(table);
    const bool anyRunning = m_aoaCalibration.row >= 0 || m_eleCalibration.row >= 0;
    const QList<QPushButton *> buttons = m_form.calibrateButtons(table);
    for (int row = 0; row < buttons.size(); ++row) {
        QPushButton *b = buttons.at(row);
        if (row == c.row) {
            b->setText(QStringLiteral("取消 %1/%2").arg(c.samples.size()).arg(kSamplesPerCalibration));
            // startCalibration takes a second call for the running row as a cancel, so this button
            // has to stay clickable.
            b->setEnabled(true);
        } else {
            b->setText(QStringLiteral("采集"));
            b->setEnabled(!anyRunning);
        }
    }
}

void UwbConfigPageController::highlightCalibrationRow(Group table, int row, bool on)
{
    QTableWidget *t = m_form.table(textsFor(table).tableKey);
    if (!t || row < 0 || row >= t->rowCount())
        return;
    const QBrush brush(on ? textsFor(table).highlight : QColor(Qt::white));
    for (int column = 0; column < 2; ++column) {
        if (QTableWidgetItem *item = t->item(row, column))
            item->setBackground(brush);
    }
}

// Checks the row first, then the cancel case, then the role. Running calibrations are replaced
// only after all of these pass, so a refusal leaves them going, and a cancel works even if the
// role has changed since.
void UwbConfigPageController::startCalibration(Group table, int row)
{
    const CalibrationTexts texts = textsFor(table);
    const QTableWidget *t = m_form.table(texts.tableKey);
    if (!t || row < 0 || row >= t->rowCount())
        return;
    LutCalibration &c = calibrationOf(table);
    if (row == c.row) {
        stopCalibration(table, true);
        return;
    }
    int role = -1;
    if (!m_form.currentRole(&role) || role != 0) {
        showStatus(utf8(texts.refusal), kRefusalStatusMs);
        return;
    }
    // An azimuth calibration takes the stream from both tables; an elevation one only from its own.
    if (table == Group::AoaLut)
        stopCalibration(Group::AoaLut, false);
    // Has to come before c.row is set, because stopCalibration resets the row to -1 and drops the
    // samples. For an elevation start this also clears the highlight of the row it replaces.
    stopCalibration(Group::EleLut, false);
    c.row = row;
    c.samples.clear();
    highlightCalibrationRow(table, row, true);
    refreshCalibrateButtons(table);
    showStatus(utf8(texts.start).arg(row + 1), kStartStatusMs);
}

void UwbConfigPageController::stopCalibration(Group table, bool announce)
{
    LutCalibration &c = calibrationOf(table);
    // The highlight goes first, while c.row still tells which row carries it.
    if (c.row >= 0)
        highlightCalibrationRow(table, c.row, false);
    c.row = -1;
    c.samples.clear();
    refreshCalibrateButtons(table);
    if (announce)
        showStatus(utf8(textsFor(table).cancel), kCancelStatusMs);
}

void UwbConfigPageController::addCalibrationSample(Group table, int deltaPhase)
{
    LutCalibration &c = calibrationOf(table);
    if (c.row < 0)
        return;
    c.samples.append(deltaPhase);
    refreshCalibrateButtons(table);
    const int n = int(c.samples.size());
    // Reports at samples 1, 10, 20 and so on up to 100, not at each one.
    if (n == 1 || n % 10 == 0)
        showStatus(utf8(textsFor(table).progress).arg(c.row + 1).arg(n).arg(kSamplesPerCalibration), kProgressStatusMs);
    if (n >= kSamplesPerCalibration)
        finishCalibration(table);
}

void UwbConfigPageController::finishCalibration(Group table)
{
    const CalibrationTexts texts = textsFor(table);
    const LutCalibration &c = calibrationOf(table);
    // Copied because c refers to the live state: stopCalibration sets its row to -1 before the
    // final message uses the number.
    const int row = c.row;
    const QVector<qint32> samples = c.samples;
    QTableWidget *t = m_form.table(texts.tableKey);
    if (row < 0 || samples.isEmpty() || !t)
        return;
    const qint32 mean = uwb::config::trimmedMean(samples);
    uwb::config::writeCellInt(t, row, 1, mean);
    // Raises the entry count just enough to include this row: with a count of 5, finishing row
    // index 7 makes it 8, and rows 5 and 6 then count as entries too. A count of 8 or more stays.
    if (QSpinBox *count = m_form.spinBox(texts.countKey); count && count->value() <= row)
        count->setValue(row + 1);
    stopCalibration(table, false);
    showStatus(utf8(texts.result).arg(row + 1).arg(mean), kResultStatusMs);
}

void UwbConfigPageController::startAoaCalibration(int row)
{
    startCalibration(Group::AoaLut, row);
}

void UwbConfigPageController::startEleCalibration(int row)
{
    startCalibration(Group::EleLut, row);
}

void UwbConfigPageController::stopAoaCalibration(bool announce)
{
    stopCalibration(Group::AoaLut, announce);
}

void UwbConfigPageController::stopEleCalibration(bool announce)
{
    stopCalibration(Group::EleLut, announce);
}

void UwbConfigPageController::finishAoaCalibration()
{
    finishCalibration(Group::AoaLut);
}

void UwbConfigPageController::finishEleCalibration()
{
    finishCalibration(Group::EleLut);
}

// Samples may arrive with no calibration running; addCalibrationSample drops them when no azimuth
// row is active.
void UwbConfigPageController::onUwbExtAoaRawSample(int deltaPhase)
{
    addCalibrationSample(Group::AoaLut, deltaPhase);
}

void UwbConfigPageController::onUwbExtPitchRawSample(int deltaPhase)
{
    addCalibrationSample(Group::EleLut, deltaPhase);
}
