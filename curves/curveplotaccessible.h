#pragma once

#include <QAccessibleWidget>

class CurvePlotWidget;

// The curve plot for accessibility clients: named after what it plots, described with its newest
// value. Both are worked out when a client asks, never per sample.
class CurvePlotAccessible : public QAccessibleWidget
{
public:
    explicit CurvePlotAccessible(CurvePlotWidget *plot);
    QString text(QAccessible::Text t) const override;
};

QAccessibleInterface *curvePlotAccessibleFactory(const QString &className, QObject *object);
