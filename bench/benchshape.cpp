/*
 * Turns command-line text into window sizes and stream shapes, and shapes into simulator
 * arguments. Parsing, naming and listing share one table, so a new row serves all three, while the
 * simulator arguments need a case of their own.
 */
#include "benchshape.h"

#include <QRegularExpression>

namespace bench {
namespace {

struct ShapeEntry
{
    Shape shape;
    const char *name;
};
// The row order is the order of the listed names: zigzag|dense|single|flat.
constexpr ShapeEntry kShapes[] = {
    {Shape::Zigzag, "zigzag"},
    {Shape::Dense, "dense"},
    {Shape::Single, "single"},
    {Shape::Flat, "flat"},
};

} // namespace

QSize parseWindowSize(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{3,5})[xX](\\d{3,5})$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QSize();
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    // The pattern counts digits, not value: "099x500" matches but is refused here for its width of
    // 99.
    return size.width() >= 100 && size.height() >= 100 ? size : QSize();
}

// Matching is case-sensitive, and on failure shape keeps its previous value.
bool parseShape(const QString &text, Shape &shape)
{
    for (const ShapeEntry &entry : kShapes) {
        if (text == QLatin1String(entry.name)) {
            shape = entry.shape;
            return true;
        }
    }
    return false;
}

QString shapeName(Shape shape)
{
    for (const ShapeEntry &entry : kShapes) {
        if (entry.shape == shape)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

QString shapeNames()
{
    QStringList names;
    for (const ShapeEntry &entry : kShapes)
        names << QString::fromLatin1(entry.name);
    return names.join(QLatin1Char('|'));
}

QStringList simulatorArguments(Shape shape, int peers)
{
    switch (shape) {
    // Only these two shapes use peers; the others fix it at 1.
    case Shape::Zigzag:
    case Shape::Single:
        return {QStringLiteral("--peers"), QString::number(peers)};
    case Shape::Dense:
        return {QStringLiteral("--peers"), QStringLiteral("1")};
    case Shape::Flat:
        return {QStringLiteral("--peers"), QStringLiteral("1"), QStringLiteral("--still")};
    }
    return {};
}

} // namespace bench
