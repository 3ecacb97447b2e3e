#pragma once

// Turns one decoded field row (name, type, value, note) into the value and note texts of the
// struct debug table, either as hexadecimal raw values or as unit-converted values.
// Widget-free: used by the page controller, tests and benchmarks alike.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace uwb::inspect {

enum class DisplayMode {
    Hexadecimal = 0, // "16进制原始值"
    UnitConverted = 1 // "单位换算值"
};

struct PresentedField
{
    QString value;
    QString note;
};

// Reads a leading "0x…" (unsigned 64-bit) or, failing that, a leading decimal (signed 64-bit)
// number; anything after the number is ignored. Empty when there is no number or it overflows.
std::optional<qint64> readInteger(const QString &text);

// A comma-separated list of integers; only texts containing ',' are lists.
std::optional<QList<qint64>> readIntegerList(const QString &text);

// 8, 16 or 32 from the type word ("quint8[16]" gives 8), 0 when it names no width.
int elementWidth(const QString &typeWord);

// "0x" and the low `width` bits in upper-case hexadecimal, width/4 digits; decimal when the
// width is 0 or above 32.
QString hexText(qint64 value, int width);

// value / divisor with a fixed number of decimals, followed by " unit" when a unit is given.
QString scaledNumber(qint64 value, double divisor, int decimals, const QString &unit = QString());

// The row's own note and an added explanation, joined by a full-width semicolon.
QString joinNotes(const QString &rowNote, const QString &addedNote);

PresentedField presentHexadecimal(const QString &name, const QString &type, const QString &value,
                                  const QString &note);
PresentedField presentUnitConverted(const QString &name, const QString &type, const QString &value,
                                    const QString &note);

// One field row map (keys name, type, value, note) in the given mode.
PresentedField presentField(const QVariantMap &row, DisplayMode mode);

} // namespace uwb::inspect
