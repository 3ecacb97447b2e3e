#include "config/configimport.h"

#include "config/configfields.h"
#include "link/configkeys.h"

#include <QVariantList>

#include <cmath>
#include <limits>

namespace uwb::config {
namespace {

namespace k = uwb::key;

// Both ends are inclusive. They are 64-bit because the unsigned maximum, 4294967295, does not fit
// a 32-bit int.
struct Range
{
    qint64 minimum;
    qint64 maximum;
};
constexpr Range kInt32{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
constexpr Range kUInt32{0, std::numeric_limits<quint32>::max()};

// A JSON number as the file carries it: whole numbers arrive as 64-bit integers, others as doubles.
QString numberProblem(const QVariant &v, Range range)
{
    qint64 n = 0;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        n = v.toLongLong();
        break;
    case QMetaType::ULongLong:
        // Compared as unsigned before the cast. 18446744073709551615 would become -1 as a signed
        // number and then pass the signed range.
        if (v.toULongLong() > quint64(range.maximum))
            return QStringLiteral("outside %1..%2").arg(range.minimum).arg(range.maximum);
        n = qint64(v.toULongLong());
        break;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Has to come first: NaN differs from itself, so the next test would report it as not
        // whole.
        if (!std::isfinite(d))
            return QStringLiteral("not a number");
        if (std::floor(d) != d)
            return QStringLiteral("not a whole number");
        // Both limits are exact as doubles, so the comparison does not round. 3.0 passes, 3.5 has
        // failed above, and 4294967296.0 is out of either range.
        if (d < double(range.minimum) || d > double(range.maximum))
            return QStringLiteral("outside %1..%2").arg(range.minimum).arg(range.maximum);
        return {};
    }
    default:
        return QStringLiteral("not a number");
    }
    if (n < range.minimum || n > range.maximum)
        return QStringLiteral("outside %1..%2").arg(range.minimum).arg(range.maximum);
    return {};
}

class Checker
{
public:
    void number(const QString &name, const QVariant &v, Range range)
    {
        add(name, numberProblem(v, range));
    }
    bool list(const QString &name, const QVariant &v)
    {
        // Tests the stored type, so a string list is refused although toList() would convert it.
        if (v.typeId() == QMetaType::QVariantList)
            return true;
        add(name, QStringLiteral("not a list"));
        return false;
    }
    // The first `count` elements are the ones the form takes.
    void numberList(const QString &name, const QVariant &v, int count)
    {
        if (!list(name, v))
            return;
        const QVariantList items = v.toList();
        // A list shorter than `count` is no problem here; what fill does with it depends on the
        // kind of field.
        for (int i = 0; i < count && i < items.size(); ++i)
            number(QStringLiteral("%1[%2]").arg(name).arg(i), items.at(i), kInt32);
    }
    void entryList(const QString &name, const QVariant &v, int count, const QVector<QPair<QLatin1String, Range>> &keys)
    {
        if (!list(name, v))
            return;
        const QVariantList items = v.toList();
        // With 4 rows and 6 entries, the last two are not looked at. An entry that is no object is
        // reported once and the check goes on with the next, so one bad entry does not hide the
        // others.
        for (int i = 0; i < count && i < items.size(); ++i) {
            const QString entry = QStringLiteral("%1[%2]").arg(name).arg(i);
            if (items.at(i).typeId() != QMetaType::QVariantMap) {
                add(entry, QStringLiteral("not an object"));
                continue;
            }
            const QVariantMap e = items.at(i).toMap();
            for (const auto &key : keys) {
                // A missing element key reads as 0, as it always has.
                const auto it = e.constFind(key.first);
                if (it != e.cend())
                    number(entry + QLatin1Char('.') + key.first, it.value(), key.second);
            }
        }
    }
    void text(const QString &name, const QVariant &v)
    {
        if (v.typeId() != QMetaType::QString)
            add(name, QStringLiteral("not a text"));
    }
    QStringList problems;

private:
    void add(const QString &name, const QString &problem)
    {
        // An empty problem means the value passed, which lets number() hand over its result
        // without a test.
        if (!problem.isEmpty())
            problems.append(QStringLiteral("%1: %2").arg(name, problem));
    }
};

} // namespace

QStringList overlongImportLists(const QVariantMap &map)
{
    QStringList notes;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        int size = 0;
        if (f.kind == Kind::SpinList)
            size = f.count;
        else if ((f.kind == Kind::RowTable) && f.table)
            size = f.table->columns;
        else if ((f.kind == Kind::TargetTable || f.kind == Kind::LutTable) && f.table)
            size = f.table->rows;
        if (size <= 0 || f.key.isEmpty())
            continue;
        const auto it = map.constFind(f.key);
        if (it == map.cend() || it.value().typeId() != QMetaType::QVariantList)
            continue;
        const qsizetype given = it.value().toList().size();
        if (given > size)
            notes.append(QStringLiteral("%1: %2 entries, the first %3 used, the rest ignored")
                             .arg(QString(f.key))
                             .arg(given)
                             .arg(size));
    }
    return notes;
}

QStringList invalidImportFields(const QVariantMap &map)
{
    Checker check;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (f.key.isEmpty())
            continue;
        const auto it = map.constFind(f.key);
        if (it == map.cend())
            continue;
        const QString name = f.key;
        const QVariant &v = it.value();
        switch (f.kind) {
        case Kind::Check:
        case Kind::Combo:
        case Kind::Spin:
        case Kind::Channel:
        case Kind::DataRate:
        case Kind::PreambleLen:
            check.number(name, v, kInt32);
            break;
        // The model reads these two kinds with toUInt(), so they get the unsigned range; the kinds
        // above are read with toInt().
        case Kind::UIntText:
        case Kind::Frequency:
            check.number(name, v, kUInt32);
            break;
        case Kind::HexText:
            check.text(name, v);
            break;
        case Kind::SpinList:
            check.numberList(name, v, f.count);
            break;
        case Kind::RowTable:
            check.numberList(name, v, f.table->columns);
            break;
        case Kind::TargetTable:
            check.entryList(name, v, f.table->rows,
                            {{k::entry::mac, kUInt32}, {k::entry::preambleIndex, kInt32}, {k::entry::reserved, kInt32}});
            break;
        case Kind::LutTable:
            check.entryList(name, v, f.table->rows, {{f.table->column0Key, kInt32}, {k::entry::deltaPhase, kInt32}});
            break;
        // Filling takes nothing from the map for these kinds, so there is nothing to check.
        case Kind::Prf:
        case Kind::TagId:
            break;
        }
    }
    return check.problems;
}

QString invalidImportStatus(const QStringList &fields)
{
    return QStringLiteral("配置文件字段无效，未导入: %1").arg(fields.join(QStringLiteral("; ")));
}

} // namespace uwb::config
