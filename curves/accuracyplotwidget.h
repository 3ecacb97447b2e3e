#pragma once

// The accuracy test's plot: bias against the reference distance, and angle error against the
// reference angle, each point with a bar of ±σ; one colour per angle item and a legend.

#include <QString>
#include <QVector>
#include <QWidget>

class AccuracyPlotWidget : public QWidget
{
    Q_OBJECT

public:
    struct Point {
        double reference = 0;
        double bias = 0;
        double sigma = 0; // NaN or 0: no bar
    };
    struct Series {
        QString name; // "距离", "Resp方位角", …
        QVector<Point> points;
    };

    explicit AccuracyPlotWidget(QWidget *parent = nullptr);

    // distance: one series in metres; angles: one series per angle item, in degrees.
    void setData(const Series &distance, const QVector<Series> &angles);
    QSize sizeHint() const override { return {640, 260}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Series m_distance;
    QVector<Series> m_angles;
};
