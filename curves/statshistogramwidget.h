#pragma once

#include "curves/windowstats.h"

#include <QString>
#include <QWidget>

#include <optional>

// The histogram of the shown values beside the statistics: equal-width bars scaled to the
// fullest bin, the range below them and the reference, when given, as a vertical line.
class StatsHistogramWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StatsHistogramWidget(QWidget *parent = nullptr);

    // The caller requests the repaint.
    void setHistogram(const uwb::HistogramBins &bins, std::optional<double> reference, const QString &unit);
    const uwb::HistogramBins &bins() const { return m_bins; }
    std::optional<double> reference() const { return m_reference; }
    // The value range drawn left to right: the bins, widened to take in the reference.
    double rangeLow() const;
    double rangeHigh() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    uwb::HistogramBins m_bins;
    std::optional<double> m_reference;
    QString m_unit;
};
