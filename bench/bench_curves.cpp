// Curve page cost per sample against the history it holds, and the paint time of a full window.
// Runs offscreen: bench_curves [rounds] [--window WxH] [--shape zigzag|dense|single|flat]
//                              [--rate HZ] [--peers N] [--ratio R]
// The last four options: one refresh + paint of a full 30 s window of that shape, the page laid
// out as in a main window of that size, painted at device pixel ratio R.
#include "benchshape.h"
#include "e2esupport.h"
#include "curves/curveplotwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QRandomGenerator>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kLineRate = 2304.0; // samples per second at the line's top rate
constexpr int kRefreshMs = 30;       // the page's coalescing delay
constexpr int kSamplesPerRefresh = int(kLineRate * kRefreshMs / 1000.0);
constexpr quint16 kAnchor = 0x0001;
constexpr qint64 kT0 = 1700000000000;

// A tag walking to and fro with some measurement noise; or several tags at their own
// distances taking turns, as a responder's anchor curve shows them.
class SampleSource
{
public:
    explicit SampleSource(double rate, int peers = 1) : m_rate(rate), m_peers(peers) {}
    void feed(UwbCurveDataPageController &page)
    {
        const double t = m_index / m_rate;
        const auto noise = [this] { return int(m_random.bounded(7)) - 3; };
        const int peer = int(m_index % m_peers);
        const int distance = int(250 + 100 * std::sin(t * 0.3)) + 120 * peer + noise();
        const int az = int(3000 * std::sin(t * 0.2)) + noise() * 20;
        const int el = int(1000 * std::cos(t * 0.25)) + noise() * 20;
        page.addSample(kAnchor, kT0 + qint64(t * 1000.0), distance, az, el, -az, -el);
        ++m_index;
    }

private:
    double m_rate;
    int m_peers;
    qint64 m_index = 0;
    QRandomGenerator m_random{42};
};

// Samples of one data shape at `rate` per second: zigzag = `peers` tags in turn at their own
// distances (as "全部" shows them), single = one of them, dense = one noisy tag, flat = a
// tag standing still.
class ShapeSource
{
public:
    ShapeSource(bench::Shape shape, double rate, int peers)
        : m_shape(shape), m_rate(rate), m_peers(shape == bench::Shape::Zigzag ? std::max(peers, 1) : 1) {}
    void feed(UwbCurveDataPageController &page)
    {
        const double t = m_index / m_rate;
        const int peer = int(m_index % m_peers);
        const auto noise = [this] { return int(m_random.bounded(7)) - 3; };
        int distance = 400;
        int az = 1500;
        if (m_shape != bench::Shape::Flat) {
            distance = int(300 + 150 * std::sin(t * 0.3 + peer * 1.7)) + 250 * peer + noise();
            az = int(3000 * std::sin(t * 0.2 + peer)) + noise() * 20;
        }
        page.addSample(kAnchor, kT0 + qint64(t * 1000.0), distance, az, az / 3, -az, -az / 3);
        ++m_index;
    }

private:
    bench::Shape m_shape;
    double m_rate;
    int m_peers;
    qint64 m_index = 0;
    QRandomGenerator m_random{42};
};

struct Bench
{
    QWidget container;
    UwbCurveDataPageController page;
    CurvePlotWidget *plot = nullptr;
    QImage frame;

    explicit Bench(QSize window = QSize(1400, 700), qreal ratio = 1)
    {
        QWidget *shown = page.buildUi(&container);
        page.setRefreshIntervalMs(0); // let the coalesced refresh run at the next event-loop pass
        plot = page.plot();
        // The page as large as in a main window of that size (1384 × 600 in 1400 × 700); its
        // layout sizes the plot (resizing the plot alone lasted only until the layout next ran,
        // which left it 84 × 300).
        shown->resize(window - QSize(16, 100));
        shown->layout()->activate();
        frame = QImage(plot->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
    }
    // What one coalescing interval costs: the refresh, then one paint of the plot.
    void display()
    {
        QCoreApplication::processEvents();
        plot->render(&frame);
    }
    QSize paintedSize() const { return plot->size(); }
};

struct Figures
{
    double perSampleUs = 0;   // addSample + share of refresh and paint
    double addOnlyUs = 0;     // addSample alone
    double paintMs = 0;       // one refresh + paint after a coalescing interval
    int held = 0;
    QSize size;
};

Figures measure(int held, int rounds, int peers = 1)
{
    Bench b;
    SampleSource source(kLineRate, peers);
    Figures f;
    const auto refill = [&] {
        b.page.clearAll();
        for (int i = 0; i < held; ++i)
            source.feed(b.page);
        b.display();
    };
    refill();
    QElapsedTimer timer;
    qint64 totalNs = 0;
    qint64 addNs = 0;
    qint64 displayNs = 0;
    for (int r = 0; r < rounds; ++r) {
        // Hold the history at its size: a small one is refilled, the full one trims itself.
        if (held < 30000)
            refill();
        timer.start();
        for (int k = 0; k < kSamplesPerRefresh; ++k)
            source.feed(b.page);
        const qint64 added = timer.nsecsElapsed();
        b.display();
        const qint64 all = timer.nsecsElapsed();
        totalNs += all;
        addNs += added;
        displayNs += all - added;
    }
    f.held = b.page.series(kAnchor)->size();
    f.size = b.paintedSize();
    const double samples = double(rounds) * kSamplesPerRefresh;
    f.perSampleUs = totalNs / samples / 1000.0;
    f.addOnlyUs = addNs / samples / 1000.0;
    f.paintMs = displayNs / double(rounds) / 1e6;
    return f;
}

struct WindowPaint
{
    double firstMs = 0; // first paint after the zoom: rebuilds the column summary once
    double meanMs = 0;  // every later paint
};

WindowPaint fullWindowPaint(int metric, int repeats)
{
    Bench b;
    SampleSource source(100.0); // 30000 points spread over 300 s
    for (int i = 0; i < 30000; ++i)
        source.feed(b.page);
    b.page.onMetricChanged(metric);
    b.display();
    for (int i = 0; i < 20; ++i) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(b.plot, &e);
    }
    if (b.plot->windowMs() != 300000 || b.plot->pointCount() < 29990)
        std::printf("unexpected: window %d ms, %d points, %d held\n", b.plot->windowMs(), b.plot->pointCount(), b.page.series(kAnchor)->size());
    WindowPaint p;
    QElapsedTimer timer;
    timer.start();
    b.plot->render(&b.frame);
    p.firstMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    for (int i = 0; i < repeats; ++i)
        b.plot->render(&b.frame);
    p.meanMs = timer.nsecsElapsed() / double(repeats) / 1e6;
    return p;
}

// One coalescing interval of a 30 s window of the given shape: samples in, one refresh + paint.
void shapeRun(QSize window, qreal ratio, bench::Shape shape, double rate, int peers, int rounds)
{
    Bench b(window, ratio);
    ShapeSource source(shape, rate, peers);
    const int perRefresh = std::max(1, int(std::lround(rate * kRefreshMs / 1000.0)));
    const int held = int(rate * 30.0);
    for (int i = 0; i < held; ++i)
        source.feed(b.page);
    b.display();
    QElapsedTimer timer;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < perRefresh; ++k)
            source.feed(b.page);
        b.display();
    }
    const double ms = timer.nsecsElapsed() / double(rounds) / 1e6;
    std::printf("window %d x %d at ratio %.1f, plot %d x %d, shape %s, %.0f samples/s: refresh + paint "
                "%.3f ms per %d ms (%.1f %% of a core)\n",
                window.width(), window.height(), ratio, b.plot->width(), b.plot->height(),
                qPrintable(bench::shapeName(shape)), rate, ms, kRefreshMs, 100.0 * ms / kRefreshMs);
}

} // namespace

int main(int argc, char *argv[])
{
    bench::defaultToOffscreen();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("rounds"), QStringLiteral("Refreshes per figure (200)."));
    const QCommandLineOption windowOpt(QStringLiteral("window"), QStringLiteral("Main window size."), QStringLiteral("WxH"));
    const QCommandLineOption shapeOpt(QStringLiteral("shape"), QStringLiteral("Data shape."), bench::shapeNames(),
                                      QStringLiteral("zigzag"));
    const QCommandLineOption rateOpt(QStringLiteral("rate"), QStringLiteral("Samples per second."), QStringLiteral("HZ"),
                                     QString::number(kLineRate));
    const QCommandLineOption peersOpt(QStringLiteral("peers"), QStringLiteral("Tags of a zigzag."), QStringLiteral("N"),
                                      QStringLiteral("8"));
    const QCommandLineOption ratioOpt(QStringLiteral("ratio"), QStringLiteral("Device pixel ratio."), QStringLiteral("R"),
                                      QStringLiteral("1"));
    parser.addOptions({windowOpt, shapeOpt, rateOpt, peersOpt, ratioOpt});
    parser.process(app);
    const int rounds = parser.positionalArguments().isEmpty() ? 200
                                                               : std::max(1, parser.positionalArguments().first().toInt());
    if (parser.isSet(windowOpt) || parser.isSet(shapeOpt)) {
        const QSize window = bench::parseWindowSize(parser.value(windowOpt).isEmpty() ? QStringLiteral("1400x700")
                                                                                      : parser.value(windowOpt));
        bench::Shape shape = bench::Shape::Zigzag;
        const double rate = parser.value(rateOpt).toDouble();
        const qreal ratio = parser.value(ratioOpt).toDouble();
        if (window.isEmpty() || !bench::parseShape(parser.value(shapeOpt), shape) || !(rate > 0) || !(ratio >= 1)) {
            std::fprintf(stderr, "--window WxH, --shape %s, --rate > 0, --ratio >= 1\n", qPrintable(bench::shapeNames()));
            return 1;
        }
        shapeRun(window, ratio, shape, rate, parser.value(peersOpt).toInt(), rounds);
        return 0;
    }

    std::printf("line rate %.0f samples/s, one refresh + paint per %d ms = %d samples\n",
                kLineRate, kRefreshMs, kSamplesPerRefresh);
    measure(100, 20); // warm-up
    const Figures small = measure(100, rounds);
    const Figures full = measure(30000, rounds);
    const Figures peers = measure(30000, rounds, 8);
    for (const Figures &f : {small, full}) {
        std::printf("held %5d points (after the round): %7.3f us per sample (addSample %.3f us), "
                    "refresh + paint %.3f ms\n",
                    f.held, f.perSampleUs, f.addOnlyUs, f.paintMs);
    }
    std::printf("held %5d points, 8 peers in turn: %7.3f us per sample (addSample %.3f us), refresh + paint %.3f ms\n",
                peers.held, peers.perSampleUs, peers.addOnlyUs, peers.paintMs);
    std::printf("plot painted at %d x %d\n", full.size.width(), full.size.height());
    std::printf("ratio 30000 / 100 points: %.2f\n", full.perSampleUs / small.perSampleUs);
    for (int metric : {0, 1}) {
        const WindowPaint p = fullWindowPaint(metric, 50);
        std::printf("paint of a full 300000 ms window, 30000 points over 300 s, %s: %.3f ms "
                    "(first paint after the zoom %.3f ms)\n",
                    metric == 0 ? "distance (data range)" : "Resp azimuth (fixed range)", p.meanMs, p.firstMs);
    }
    return 0;
}
