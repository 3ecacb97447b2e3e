#pragma once

#include "curves/plotseries.h"
#include "curves/plotstrip.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <vector>

// Paints one time series of the curve page: title, framed grid, the newest time window of the
// curve, value labels and, for angles, dashed reference lines. The mouse wheel zooms the window.
class CurvePlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CurvePlotWidget(QWidget *parent = nullptr);

    // Replaces the data; values must be finite, times ascending and of the same length.
    // The caller requests the repaint.
    void setSeries(const QVector<double> &values, const QVector<qint64> &times, const QString &unit,
                   const QString &title, bool fixedRange, bool showReferenceLines, double rangeMin,
                   double rangeMax);
    // Incremental updates for a live stream, so a new sample costs the same whatever the history
    // holds: append one point at the end, or drop points from the front.
    void appendPoint(qint64 timeMs, double value);
    void removeFirstPoints(int count);

    // One line per tag drawn instead of the series' curve (which still sets the window and the
    // range, so it should hold every tag's points), each in its colour, with a legend. Empty: the
    // series' curve as usual. The caller requests the repaint.
    struct TagLine
    {
        QString name;
        QColor colour;
        QVector<qint64> times; // ascending
        QVector<double> values;
    };
    void setTagLines(const QVector<TagLine> &lines);
    const QVector<TagLine> &tagLines() const { return m_tagLines; }

    int pointCount() const { return m_series.size(); }
    // The newest point's value; there must be one.
    double newestValue() const { return m_series.value(m_series.size() - 1); }
    QVector<double> values() const;
    QVector<qint64> times() const;
    QString unit() const { return m_unit; }
    QString title() const { return m_title; }
    bool fixedRange() const { return m_fixedRange; }
    bool showReferenceLines() const { return m_showReferenceLines; }
    double rangeMin() const { return m_rangeMin; }
    double rangeMax() const { return m_rangeMax; }
    int windowMs() const { return m_windowMs; }
    // The text shown instead of a curve ("暂无数据", "暂无有效数据"), empty when a curve is drawn.
    QString placeholderText() const;

    // Asks for the repaint of a live stream after points were appended or removed. While only
    // the window slid on (same size, range and drawing), the plot band's pixels on screen are
    // moved by the whole columns the window moved and only the changed columns are drawn;
    // otherwise the whole widget is repainted.
    void refresh();

    // The shortest time before the next repaint of a live stream: the device pixels the last
    // refresh asked to draw (all of them when it could not move the band, or before any refresh)
    // at kPixelsPerSecond, the pixels of a 1920 × 1080 window's plot every 30 ms. A larger plot
    // whose picture cannot be moved (a new range) is repainted less often (a whole 4K plot about
    // every 135 ms), so it costs no more per second than that one; a moved band costs its new
    // columns only and keeps the page's pace.
    static constexpr qint64 kPixelsPerSecond = 56'000'000;
    int minRepaintIntervalMs() const;

    // Moving the band's pixels on a refresh; off, every refresh repaints the whole widget. For
    // comparing the two pictures.
    void setStripScrolled(bool scrolled);
    bool isStripScrolled() const { return m_stripScrolled; }

    // The parts that stay from one paint to the next (background, grid, frame, title, reference
    // lines) are drawn once into an image; a paint fills the plain colour and copies from it
    // only the rectangles holding lines and texts (filling costs less than copying the same
    // pixels). Off, every paint draws them afresh. For comparing the two pictures.
    void setBackgroundCached(bool cached);
    bool isBackgroundCached() const { return m_backgroundCached; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Window
    {
        uwb::PlotSeries::Visible points;
        double lo = 0.0;
        double hi = 0.0;
        bool hasData = false;
        bool rangeValid = false;
    };
    // Visible part and y range for a plot of the given width; fills m_keptIndices when dense.
    Window visibleWindow(int columns) const;

    // What the background depends on; equal keys draw the same pixels.
    struct BackgroundKey
    {
        QSize size;
        qreal pixelRatio = 0;
        QString title;
        int state = -1; // 0 no data, 1 no valid data, 2 a curve
        bool references = false;
        double lo = 0.0; // reference lines' range, when drawn
        double hi = 0.0;
        bool operator==(const BackgroundKey &o) const
        {
            return size == o.size && pixelRatio == o.pixelRatio && title == o.title && state == o.state
                   && references == o.references && lo == o.lo && hi == o.hi;
        }
    };
    // What a paint shows: the visible window, the background's key and where the curve lies.
    struct View
    {
        Window win;
        BackgroundKey key;
        QRect plot;
        uwb::StripState strip;
        int labelRight = 0; // right end of the value labels left of the plot
    };
    View currentView(qreal pixelRatio) const;
    // The rows the curve can reach, all across the plot and the pen's overhang at its ends.
    static QRect bandOf(const QRect &plot);
    // Whether a band painted for `shown` can be moved to show `next`.
    bool movable(const View &shown, const View &next) const;
    void paintBackground(QPainter &painter, const BackgroundKey &key, const QRect &area) const;
    void drawFocus(QPainter &painter) const;
    // Draws the background through the cached pixmap when the painter maps whole pixels 1:1.
    void drawBackground(QPainter &painter, const BackgroundKey &key, const QRect &area);
    void drawLabels(QPainter &painter, const View &view, const QRect &area) const;
    // The curve's points in pixels, into m_points; then the part reaching `area` drawn.
    void collectPoints(const View &view);
    void drawCurve(QPainter &painter, const QRect &area, const QRect &deviceClip);
    void drawTagLines(QPainter &painter, const View &view) const;
    void forgetShown() { m_shownValid = false; }

    // The cache of column summaries is built lazily by a paint, hence mutable.
    mutable uwb::PlotSeries m_series;
    mutable std::vector<int> m_keptIndices; // points to draw of a dense window, reused per paint
    QVector<QPointF> m_points;              // the drawn points in pixels, reused per paint
    QVector<QPointF> m_piece;               // the part of them drawn into a paint's area
    bool m_lengthsDiffer = false;
    QVector<TagLine> m_tagLines;
    QString m_unit;
    QString m_title;
    bool m_fixedRange = false;
    bool m_showReferenceLines = false;
    double m_rangeMin = 0.0;
    double m_rangeMax = 0.0;
    int m_windowMs;
    bool m_backgroundCached = true;
    QImage m_background;
    QVector<QRect> m_backgroundInk; // device pixels of m_background other than the plain colour
    QImage m_barLayer; // scratch for a ragged union of crisp bars, reused per paint
    BackgroundKey m_backgroundKey;

    // What the widget's pixels show, for moving them on the next refresh.
    bool m_stripScrolled = true;
    bool m_shownValid = false;
    View m_shown;
    qint64 m_requestedPixels = -1; // device pixels the last refresh asked for, -1: the whole widget
};
