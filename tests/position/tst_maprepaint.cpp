#include "position/maprepaint.h"
#include "position/positionmap.h"
#include "pixelcompare.h"
#include "positionpagefixture.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {
// Shades of one colour channel that anti-aliasing may give an edge painted on its own.
constexpr int kShade = 16;

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &r : region)
        area += qint64(r.width()) * r.height();
    return area;
}

// The peer's dot on the map in scene units; NaN before the peer has items.
double dotY(const PositionPageFixture &page, quint16 mac)
{
    const PositionMap::PeerItems *items = page.controller->map().peerItems(mac);
    return items ? items->dot->rect().center().y() : std::nan("");
}

// What the window shows of the map's viewport now, at the screen's pixel ratio.
QImage shownViewport(const PositionPageFixture &page)
{
    const QImage shown = page.window->screen()->grabWindow(page.window->winId()).toImage();
    const qreal ratio = page.window->devicePixelRatioF();
    const QRect logical(page.view->viewport()->mapTo(page.window.get(), QPoint(0, 0)), page.view->viewport()->size());
    const QRect device(logical.topLeft() * ratio, logical.size() * ratio);
    // Null when the screen shows less than the whole viewport.
    return shown.rect().contains(device) ? shown.copy(device) : QImage();
}

struct LoneLine {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    QGraphicsLineItem *line = scene.addLine(QLineF(0, 0, 200, -150), QPen(Qt::gray, 1, Qt::DashLine));
    MapRepaint repaint{&view};

    LoneLine()
    {
        view.resize(900, 700);
        view.setSceneRect(-220, -220, 440, 220);
        view.show();
        view.fitInView(view.sceneRect(), Qt::KeepAspectRatio);
    }
};
} // namespace

class TestMapRepaint : public QObject
{
    Q_OBJECT

private slots:
    void theScreenAfterMovesIsTheFullDrawing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fullView");
        QTest::newRow("half view") << QSize(1000, 800) << false;
        QTest::newRow("360 view") << QSize(1000, 800) << true;
        QTest::newRow("narrow") << QSize(560, 760) << true;
    }

    void theScreenAfterMovesIsTheFullDrawing()
    {
        // Moved, retexted, vanished and returning peers repaint only their strips and boxes; what
        // the window then shows is what drawing the whole map gives.
        QFETCH(QSize, size);
        QFETCH(bool, fullView);
        PositionPageFixture page(true);
        page.window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // Active throughout: a change of activation repaints parts of the overlay on its own.
        page.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.window.get()));
        if (fullView)
            page.controller->mapOverlay()->findChild<QPushButton *>()->setChecked(true);
        QCoreApplication::processEvents();
        // From a fresh picture on, only the peers change.
        page.view->viewport()->update();
        QCoreApplication::processEvents();
        for (int round = 0; round < 8; ++round) {
            page.nowMs += 40;
            for (int i = 0; i < 8; ++i) {
                // Peer 3 goes quiet from round 2 on and comes back in round 6.
                if (i == 3 && round >= 2 && round < 6)
                    continue;
                const int azimuth = -6000 + 1700 * i + 900 * round * (i % 2 ? 1 : -1);
                page.feed(tagSample(quint16(0x0b00 + i), 180 + 70 * i + 45 * round, fullView ? azimuth * 2 : azimuth));
            }
            if (round == 4) {
                page.nowMs += 2100;
                page.tick();
            }
            QCoreApplication::processEvents();
        }
        const QImage shown = shownViewport(page);
        if (shown.isNull())
            QSKIP("the scaled window is larger than the screen's picture of it");
        const QImage full = page.view->viewport()->grab().toImage();
        // Anti-aliased lines are stepped from the top of what is painted, so a part painted on
        // its own may differ from the whole by a few shades at an edge; a peer left behind or
        // cut off would differ by far more.
        QCOMPARE(pixelsNotWithinOnePixel(shown, full, kShade), 0);
        QCOMPARE(pixelsNotWithinOnePixel(full, shown, kShade), 0);
    }

    void aMovedLineRepaintsAStripNotItsBox()
    {
        // A map large enough that its boxes cost more than strips (a small one repaints the box).
        LoneLine map;
        map.view.resize(2600, 2000);
        map.view.fitInView(map.view.sceneRect(), Qt::KeepAspectRatio);
        QVERIFY(QTest::qWaitForWindowExposed(&map.view));
        map.line->setLine(0, 0, 200, -200);
        map.repaint.sync();
        QCoreApplication::processEvents();
        const QLineF before = map.line->line();
        map.line->setLine(0, 0, 190, -210);
        map.repaint.sync();
        const QRegion region = map.repaint.lastRegion();
        const QTransform t = map.view.viewportTransform();
        // Both lines, end to end, are repainted ...
        for (const QLineF &line : {before, map.line->line()}) {
            for (int i = 0; i <= 50; ++i) {
                const QPoint p = t.map(line.pointAt(i / 50.0)).toPoint();
                if (map.view.viewport()->rect().contains(p))
                    QVERIFY2(region.contains(p), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
            }
        }
        // ... and little else of their boxes.
        const QRect boxes = (t.mapRect(QRectF(before.p1(), before.p2()).normalized())
                             | t.mapRect(QRectF(map.line->line().p1(), map.line->line().p2()).normalized()))
                                .toAlignedRect() & map.view.viewport()->rect();
        QVERIFY2(areaOf(region) * 3 < qint64(boxes.width()) * boxes.height(),
                 qPrintable(QStringLiteral("%1 of %2").arg(areaOf(region)).arg(qint64(boxes.width()) * boxes.height())));
    }

    void unchangedItemsRepaintNothing()
    {
        LoneLine map;
        QVERIFY(QTest::qWaitForWindowExposed(&map.view));
        auto *dot = map.scene.addEllipse(QRectF(-2.5, -82.5, 5, 5), QPen(Qt::darkRed, 1.2), QBrush(Qt::red));
        map.repaint.sync();
        QVERIFY(!map.repaint.lastRegion().isEmpty());
        map.line->setLine(map.line->line());
        dot->setRect(dot->rect());
        map.repaint.sync();
        QVERIFY(map.repaint.lastRegion().isEmpty());
        // Hidden or taken away, an item repaints where it was.
        const QRect place = map.view.viewportTransform().mapRect(dot->sceneBoundingRect()).toAlignedRect();
        dot->hide();
        map.repaint.sync();
        QVERIFY(map.repaint.lastRegion().contains(place));
        dot->show();
        map.repaint.sync();
        map.scene.removeItem(dot);
        delete dot;
        map.repaint.sync();
        QVERIFY(map.repaint.lastRegion().contains(place));
    }

    void aLargeMapWaitsLongerBetweenRepaints()
    {
        LoneLine map;
        const int floor = UwbPositionDataPageController::kDisplayIntervalMs;
        map.view.resize(400, 300);
        QCOMPARE(map.repaint.minRepaintIntervalMs(floor), floor);
        map.view.resize(1700, 1400);
        const int large = map.repaint.minRepaintIntervalMs(floor);
        QVERIFY(large > floor);
        map.view.resize(1700, 700);
        const int half = map.repaint.minRepaintIntervalMs(floor);
        QVERIFY(half < large && half >= floor);
    }

    void aPacedMapStillShowsTheLatestPositions()
    {
        // Through the page's own timers: a map slow enough to be paced still catches up.
        PositionPageFixture page(true);
        page.window->resize(1700, 1500);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        QVERIFY(page.controller->mapRepaintIntervalMs() > UwbPositionDataPageController::kDisplayIntervalMs);
        // 0.01°: a 0° reading counts as no new value.
        page.controller->onRangingSample(tagSample(0x0b01, 200, 1));
        QTRY_VERIFY(std::abs(dotY(page, 0x0b01) + 80) < 1e-3);
        // Straight after a repaint: these wait for the map's pace, then show.
        for (int i = 0; i < 60; ++i)
            page.controller->onRangingSample(tagSample(0x0b01, 100, 1));
        QTRY_VERIFY(std::abs(dotY(page, 0x0b01) + 40) < 1e-2);
        const PositionMap::PeerItems *items = page.controller->map().peerItems(0x0b01);
        QCOMPARE(items->line->line().p2(), items->dot->rect().center());
    }

    void aPausedReplayShowsItsLastPositions()
    {
        // A replay has no refresh tick: a map left for its pace is drawn once the samples stop.
        PositionPageFixture page(true);
        page.window->resize(1700, 1500);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        page.controller->setPlaybackMode(true);
        // A clock that moves on whenever it is read, so the map's pace comes round.
        page.controller->setClock([&page] { return page.nowMs += 7; });
        page.controller->onPlaybackSample(tagSample(0x0b01, 200, 1), page.nowMs);
        QTRY_VERIFY(std::abs(dotY(page, 0x0b01) + 80) < 1e-3);
        for (int i = 0; i < 60; ++i)
            page.controller->onPlaybackSample(tagSample(0x0b01, 100, 1), page.nowMs);
        QTRY_VERIFY(std::abs(dotY(page, 0x0b01) + 40) < 1e-2);
    }

    void aHiddenMapIsDrawnWhenShown()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        page.feed(tagSample(0x0b01, 200, 1));
        QVERIFY(std::abs(dotY(page, 0x0b01) + 80) < 1e-3);
        page.view->hide();
        QVERIFY(page.controller->isPageHidden());
        for (int i = 0; i < 60; ++i)
            page.feed(tagSample(0x0b01, 100, 1));
        page.tick();
        QVERIFY(std::abs(dotY(page, 0x0b01) + 80) < 1e-3);
        page.view->show();
        QVERIFY(std::abs(dotY(page, 0x0b01) + 40) < 1e-2);
        QCoreApplication::processEvents();
        const QImage shown = shownViewport(page);
        if (shown.isNull())
            QSKIP("the scaled window is larger than the screen's picture of it");
        QCOMPARE(pixelsNotWithinOnePixel(shown, page.view->viewport()->grab().toImage(), kShade), 0);
    }
};

QTEST_MAIN(TestMapRepaint)
#include "tst_maprepaint.moc"
