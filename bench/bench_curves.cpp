// Curve page cost per sample against the history it holds, and the paint time of a full window.
// Runs offscreen: bench_curves [rounds]
#include "curves/curveplotwidget.h"
#include "curves/uwbcurvedatapagecontroller.h"

#include <QApplication>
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

struct Bench
{
    QWidget container;
    UwbCurveDataPageController page;
    CurvePlotWidget *plot = nullptr;
    QImage frame;

    Bench()
    {
        QWidget *shown = page.buildUi(&container);
        page.setRefreshIntervalMs(0); // let the coalesced refresh run at the next event-loop pass
        plot = page.plot();
        // The page as large as in a 1400 × 700 window; its layout sizes the plot (resizing the plot
        // alone lasted only until the layout next ran, which left it 84 × 300).
        shown->resize(1384, 600);
        shown->layout()->activate();
        frame = QImage(plot->size(), QImage::Format_ARGB32_Premultiplied);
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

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
