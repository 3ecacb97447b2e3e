#include "curves/curveplotaccessible.h"

#include "curves/curveplotwidget.h"
#include "curves/plotdescription.h"

CurvePlotAccessible::CurvePlotAccessible(CurvePlotWidget *plot)
    : QAccessibleWidget(plot, QAccessible::Chart)
{
}

QString CurvePlotAccessible::text(QAccessible::Text t) const
{
    const auto *plot = static_cast<const CurvePlotWidget *>(widget());
    if (t != QAccessible::Name && t != QAccessible::Description)
        return QAccessibleWidget::text(t);
    QString name = plot->accessibleName();
    if (name.isEmpty())
        name = uwb::plotAccessibleName(plot->title());
    if (t == QAccessible::Name)
        return name;
    if (!plot->accessibleDescription().isEmpty())
        return plot->accessibleDescription();
    const QString placeholder = plot->placeholderText();
    if (placeholder.isEmpty() && !plot->tagLines().isEmpty()) {
        QList<uwb::PlotLineValue> lines;
        for (const CurvePlotWidget::TagLine &line : plot->tagLines()) {
            if (!line.values.isEmpty())
                lines.append({line.name, line.values.constLast()});
        }
        return uwb::plotLinesDescription(name, lines, plot->unit());
    }
    return uwb::plotAccessibleDescription(name, placeholder.isEmpty() && plot->pointCount() > 0,
                                          plot->pointCount() > 0 ? plot->newestValue() : 0.0, plot->unit(),
                                          placeholder);
}

QAccessibleInterface *curvePlotAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("CurvePlotWidget") && object && object->isWidgetType())
        return new CurvePlotAccessible(static_cast<CurvePlotWidget *>(object));
    // Null lets Qt try its other factories.
    return nullptr;
}
