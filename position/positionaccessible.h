#pragma once

// The position page's painted parts for accessibility clients: the map and the pitch gauge are
// named and described with what they show now. Descriptions are put together when a client
// asks, so the sample path does no work for them.

#include <QAccessibleWidget>
#include <QObject>

class PitchIndicatorWidget;
class PositionMap;
class QGraphicsView;

// Attached to the map view (as its child) to give it its description.
class PositionMapDescription : public QObject
{
    Q_OBJECT

public:
    PositionMapDescription(QGraphicsView *view, const PositionMap *map);
    QString name() const;
    QString description() const;

private:
    const PositionMap *m_map;
};

class PositionMapAccessible : public QAccessibleWidget
{
public:
    PositionMapAccessible(QGraphicsView *view, const PositionMapDescription *description);
    QString text(QAccessible::Text t) const override;

private:
    const PositionMapDescription *m_description;
};

class PitchGaugeAccessible : public QAccessibleWidget
{
public:
    explicit PitchGaugeAccessible(PitchIndicatorWidget *gauge);
    QString text(QAccessible::Text t) const override;
};

// "俯仰角: +12.34° (Resp)", or "俯仰角: 等待数据" before a value.
QString pitchGaugeDescription(bool hasValue, double degrees, const QString &source);

QAccessibleInterface *positionAccessibleFactory(const QString &className, QObject *object);
