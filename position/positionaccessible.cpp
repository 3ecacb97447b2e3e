/*
 * Gives screen readers a name and a description of the map view and the pitch gauge. Qt calls the
 * factory with an object and its class name; it returns an interface for the gauge, or for a
 * graphics view that has a map description as a direct child. The interfaces build their text when
 * asked, so the answer follows the state at that moment.
 */
#include "position/positionaccessible.h"

#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"

#include <QChar>
#include <QGraphicsView>

namespace {
const char *const kMapName = "定位地图";
const char *const kPitchName = "俯仰角";
} // namespace

// The view becomes the QObject parent, which both deletes this object and lets the factory find
// it.
PositionMapDescription::PositionMapDescription(QGraphicsView *view, const PositionMap *map)
    : QObject(view)
    , m_map(map)
{
    setObjectName(QStringLiteral("positionMapDescription"));
    QAccessible::installFactory(&positionAccessibleFactory);
}

QString PositionMapDescription::name() const
{
    return QString::fromUtf8(kMapName);
}

QString PositionMapDescription::description() const
{
    const QStringList labels = m_map->shownLabels();
    return QStringLiteral("%1: %2").arg(name(), labels.isEmpty() ? QStringLiteral("暂无数据")
                                                                : labels.join(QStringLiteral("; ")));
}

PositionMapAccessible::PositionMapAccessible(QGraphicsView *view, const PositionMapDescription *description)
    : QAccessibleWidget(view, QAccessible::Graphic)
    , m_description(description)
{
}

QString PositionMapAccessible::text(QAccessible::Text t) const
{
    // A name or description set on the widget itself wins; the built text is only a fallback.
    const QString own = QAccessibleWidget::text(t);
    if (!own.isEmpty())
        return own;
    if (t == QAccessible::Name)
        return m_description->name();
    if (t == QAccessible::Description)
        return m_description->description();
    return own;
}

// For -12.3 and "Init" the number part reads -12.30° and (Init) follows; without a value the
// degrees and source are ignored.
QString pitchGaugeDescription(bool hasValue, double degrees, const QString &source)
{
    const QString name = QString::fromUtf8(kPitchName);
    if (!hasValue)
        return QStringLiteral("%1: 等待数据").arg(name);
    return QStringLiteral("%1: %2%3%4 (%5)")
        .arg(name, degrees >= 0.0 ? QStringLiteral("+") : QString(), QString::number(degrees, 'f', 2),
             QString(QChar(0x00B0)), source);
}

PitchGaugeAccessible::PitchGaugeAccessible(PitchIndicatorWidget *gauge)
    : QAccessibleWidget(gauge, QAccessible::Indicator)
{
}

QString PitchGaugeAccessible::text(QAccessible::Text t) const
{
    const QString own = QAccessibleWidget::text(t);
    if (!own.isEmpty())
        return own;
    // The constructor takes only a PitchIndicatorWidget, so the cast holds.
    const auto *gauge = static_cast<const PitchIndicatorWidget *>(widget());
    if (t == QAccessible::Name)
        return QString::fromUtf8(kPitchName);
    if (t == QAccessible::Description)
        return pitchGaugeDescription(gauge->hasValue(), gauge->valueDeg(), gauge->source());
    return own;
}

QAccessibleInterface *positionAccessibleFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("PitchIndicatorWidget"))
        return new PitchGaugeAccessible(static_cast<PitchIndicatorWidget *>(object));
    if (className == QLatin1String("QGraphicsView")) {
        // Only the map view carries a description; other views keep Qt's own interface.
        if (auto *description = object->findChild<PositionMapDescription *>(QString(), Qt::FindDirectChildrenOnly))
            return new PositionMapAccessible(static_cast<QGraphicsView *>(object), description);
    }
    // A null result tells Qt to go on with its other factories and its own interfaces.
    return nullptr;
}
