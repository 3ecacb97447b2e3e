/*
 * Compares configuration values that may hold the same number in different integer types, and
 * supports tests with a readable form of a value and an edited copy of a list. Comparison descends
 * through lists and maps until it reaches plain values. Only there does the integer rule apply;
 * other values must agree in type too.
 */
#pragma once

// Comparing configMap values across the widths the form and the serial side use.

#include <QJsonDocument>
#include <QLatin1String>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace configtest {

// Floating-point types are not included, so a double never equals an integer here.
inline bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// Numbers compare by value whatever their width; lists and maps element by element.
inline bool sameValue(const QVariant &a, const QVariant &b)
{
    // Decimal text keeps an int -1 apart from an unsigned 4294967295.
    if (isNumber(a) && isNumber(b))
        return a.toString() == b.toString();
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!sameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap && b.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            if (!sameValue(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    return a.typeId() == b.typeId() && a == b;
}

inline QString describe(const QVariant &v)
{
    // The one-element list gives the JSON document the array root it needs.
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QVariantMap)
        return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact));
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName()), v.toString());
}

inline QVariantList withEntry(QVariantList list, int index, QLatin1String key, const QVariant &value)
{
    // Works on copies; `index` must exist in the list.
    QVariantMap e = list.at(index).toMap();
    e.insert(key, value);
    list[index] = e;
    return list;
}

} // namespace configtest
