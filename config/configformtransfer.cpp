// Reset, fill and collect: the form against a configMap, field by field from the table.

#include "config/configform.h"

#include "config/configtext.h"
#include "link/configkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

namespace uwb::config {
namespace {

namespace k = uwb::key;

void writeCellText(QTableWidget *t, int row, int column, const QString &text)
{
    if (QTableWidgetItem *item = t->item(row, column))
        item->setText(text);
    else
        t->setItem(row, column, new QTableWidgetItem(text));
}

// Selects the item with exactly this text, added at the end when missing.
void selectTextAdding(QComboBox *combo, const QString &text)
{
    int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void selectData(QComboBox *combo, int data)
{
    const int index = combo->findData(data);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

QLatin1String lutAngleKey(const Field &f)
{
    return f.table->column0Key;
}

} // namespace

int readCellInt(const QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t ? t->item(row, column) : nullptr;
    return item ? parseCellInt(item->text()) : 0;
}

void writeCellInt(QTableWidget *t, int row, int column, int value)
{
    writeCellText(t, row, column, QString::number(value));
}

void ConfigForm::resetField(int index)
{
    const Field &f = field(index);
    FieldWidgets &fw = m_fields[index];
    QWidget *w = fw.widget;
    switch (f.kind) {
    case Kind::Check:
        if (auto *box = qobject_cast<QCheckBox *>(w))
            box->setChecked(f.defaultValue != 0);
        break;
    case Kind::Combo:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int i = combo->findData(f.defaultValue);
            combo->setCurrentIndex(i >= 0 ? i : 0);
        }
        break;
    case Kind::Spin:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(f.defaultValue);
        break;
    case Kind::SpinList:
        for (QSpinBox *spin : fw.spins)
            spin->setValue(f.defaultValue);
        break;
    case Kind::UIntText:
    case Kind::HexText:
    case Kind::TagId:
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(QString::fromUtf8(f.defaultText));
        break;
    case Kind::Frequency:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int i = combo->findData(f.defaultValue);
            if (i >= 0)
                combo->setCurrentIndex(i);
        }
        break;
    case Kind::Channel:
    case Kind::Prf:
    case Kind::DataRate:
    case Kind::PreambleLen:
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectTextAdding(combo, QString::fromUtf8(f.defaultText));
        break;
    case Kind::TargetTable:
    case Kind::LutTable:
    case Kind::RowTable:
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            for (int r = 0; r < t->rowCount(); ++r) {
                for (int c = 0; c < t->columnCount(); ++c) {
                    const bool mac = f.kind == Kind::TargetTable && c == 0;
                    writeCellText(t, r, c, mac ? macCellText(0) : QStringLiteral("0"));
                }
            }
        }
        break;
    }
}

void ConfigForm::reset()
{
    for (int i = 0; i < fieldCount(); ++i)
        resetField(i);
    if (m_summaryRole) {
        m_summaryRole->setText(QStringLiteral("-"));
        m_summaryRoleReadback->setText(roleSummaryText(-1));
        m_summaryFirmware->setText(QStringLiteral("-"));
        m_summaryBuildDate->setText(QStringLiteral("-"));
        m_summaryEui->setText(QStringLiteral("-"));
    }
    applyRoleEditability(-1);
}

void ConfigForm::fillField(int index, const QVariant &value, bool present)
{
    const Field &f = field(index);
    FieldWidgets &fw = m_fields[index];
    QWidget *w = fw.widget;
    switch (f.kind) {
    case Kind::Check:
        if (auto *box = qobject_cast<QCheckBox *>(w))
            box->setChecked(value.toInt() != 0);
        break;
    case Kind::Combo:
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectData(combo, value.toInt());
        if (f.key == k::deviceType)
            applyRoleEditability(value.toInt());
        break;
    case Kind::Spin:
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(value.toInt());
        break;
    case Kind::SpinList: {
        const QVariantList list = value.toList();
        if (value.canConvert<QVariantList>() && list.size() >= fw.spins.size()) {
            for (int s = 0; s < fw.spins.size(); ++s)
                fw.spins[s]->setValue(list.at(s).toInt());
        }
        break;
    }
    case Kind::UIntText:
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // A missing key shows the field's default (5 and 499200 for the two delays).
            const uint number = present ? value.toUInt() : QString::fromUtf8(f.defaultText).toUInt();
            edit->setText(QString::number(number));
        }
        break;
    case Kind::HexText:
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            const QString text = value.toString().trimmed();
            if (!text.isEmpty())
                edit->setText(text);
        }
        break;
    case Kind::Frequency:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const uint interval = value.toUInt();
            for (int i = 0; i < combo->count(); ++i) {
                if (intervalMsForHz(combo->itemData(i).toInt()) == interval) {
                    combo->setCurrentIndex(i);
                    break;
                }
            }
        }
        refreshCommunicationHzOptions();
        break;
    case Kind::Channel:
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectTextAdding(combo, QString::number(value.toInt()));
        break;
    case Kind::PreambleLen:
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            const int i = combo->findText(preambleLengthText(value.toInt()), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (i >= 0)
                combo->setCurrentIndex(i);
        }
        break;
    case Kind::DataRate: {
        const int code = value.toInt();
        const DataRateTexts texts = dataRateTexts(code);
        if (m_page.prf && !texts.prf.isEmpty())
            selectTextAdding(m_page.prf, texts.prf);
        if (auto *combo = qobject_cast<QComboBox *>(w))
            selectTextAdding(combo, texts.rate.isEmpty() ? QStringLiteral("enum=%1").arg(code) : texts.rate);
        break;
    }
    case Kind::Prf:
    case Kind::TagId:
        break;
    case Kind::TargetTable:
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            const QVariantList list = value.toList();
            for (int r = 0; r < t->rowCount() && r < list.size(); ++r) {
                const QVariantMap e = list.at(r).toMap();
                writeCellText(t, r, 0, macCellText(e.value(k::entry::mac).toUInt()));
                writeCellInt(t, r, 1, e.value(k::entry::preambleIndex).toInt());
                writeCellInt(t, r, 2, e.value(k::entry::reserved).toInt());
            }
        }
        break;
    case Kind::LutTable:
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            const QVariantList list = value.toList();
            for (int r = 0; r < t->rowCount() && r < list.size(); ++r) {
                const QVariantMap e = list.at(r).toMap();
                writeCellInt(t, r, 0, e.value(lutAngleKey(f)).toInt());
                writeCellInt(t, r, 1, e.value(k::entry::deltaPhase).toInt());
            }
        }
        break;
    case Kind::RowTable:
        if (auto *t = qobject_cast<QTableWidget *>(w)) {
            const QVariantList list = value.toList();
            for (int c = 0; c < t->columnCount() && c < list.size(); ++c)
                writeCellInt(t, 0, c, list.at(c).toInt());
        }
        break;
    }
}

void ConfigForm::fill(const QVariantMap &configMap)
{
    if (configMap.isEmpty())
        return;
    updateReadbackSummary(configMap);
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (f.key.isEmpty())
            continue;
        const auto it = configMap.constFind(f.key);
        const bool present = it != configMap.constEnd();
        fillField(i, present ? it.value() : QVariant(), present);
    }
}

QVariant ConfigForm::collectField(int index) const
{
    const Field &f = field(index);
    const FieldWidgets &fw = m_fields[index];
    const QWidget *w = fw.widget;
    switch (f.kind) {
    case Kind::Check: {
        const auto *box = qobject_cast<const QCheckBox *>(w);
        return int(box && box->isChecked() ? 1 : 0);
    }
    case Kind::Combo: {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        return combo ? combo->currentData().toInt() : 0;
    }
    case Kind::Spin: {
        const auto *spin = qobject_cast<const QSpinBox *>(w);
        return spin ? spin->value() : 0;
    }
    case Kind::SpinList: {
        QVariantList list;
        for (const QSpinBox *spin : fw.spins)
            list.append(spin->value());
        return list;
    }
    case Kind::UIntText: {
        const auto *edit = qobject_cast<const QLineEdit *>(w);
        bool ok = false;
        const qulonglong number = edit ? edit->text().toULongLong(&ok, 10) : 0;
        return qulonglong(ok ? number : 0);
    }
    case Kind::HexText: {
        const auto *edit = qobject_cast<const QLineEdit *>(w);
        return edit ? edit->text().trimmed() : QString();
    }
    case Kind::Frequency: {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        return uint(combo ? intervalMsForHz(combo->currentData().toInt()) : 0);
    }
    case Kind::Channel: {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        bool ok = false;
        const int channel = combo ? combo->currentText().toInt(&ok, 10) : 0;
        return ok ? channel : 0;
    }
    case Kind::PreambleLen: {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        return preambleLengthEnum(combo ? combo->currentText() : QString());
    }
    case Kind::DataRate: {
        const auto *combo = qobject_cast<const QComboBox *>(w);
        return dataRateEnum(combo ? combo->currentText() : QString());
    }
    case Kind::Prf:
    case Kind::TagId:
        return {};
    case Kind::TargetTable: {
        const auto *t = qobject_cast<const QTableWidget *>(w);
        QVariantList list;
        for (int r = 0; r < f.table->rows; ++r) {
            QVariantMap e;
            e.insert(k::entry::mac, t ? readCellInt(t, r, 0) : 0);
            e.insert(k::entry::preambleIndex, t ? readCellInt(t, r, 1) : 0);
            e.insert(k::entry::reserved, t ? readCellInt(t, r, 2) : 0);
            list.append(e);
        }
        return list;
    }
    case Kind::LutTable: {
        const auto *t = qobject_cast<const QTableWidget *>(w);
        QVariantList list;
        for (int r = 0; r < f.table->rows; ++r) {
            QVariantMap e;
            e.insert(lutAngleKey(f), t ? readCellInt(t, r, 0) : 0);
            e.insert(k::entry::reserved, 0);
            e.insert(k::entry::deltaPhase, t ? readCellInt(t, r, 1) : 0);
            list.append(e);
        }
        return list;
    }
    case Kind::RowTable: {
        const auto *t = qobject_cast<const QTableWidget *>(w);
        QVariantList list;
        for (int c = 0; c < f.table->columns; ++c)
            list.append(t ? readCellInt(t, 0, c) : 0);
        return list;
    }
    }
    return {};
}

QVariantMap ConfigForm::collect() const
{
    QVariantMap map;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (!f.key.isEmpty())
            map.insert(f.key, collectField(i));
    }
    map.insert(k::rxAntId, map.value(k::rxAntIdA));
    return map;
}

} // namespace uwb::config
