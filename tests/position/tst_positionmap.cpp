#include "position/mapgridscene.h"
#include "position/pitchindicatorwidget.h"
#include "position/positionmap.h"
#include "pixelcompare.h"
#include "positionpagefixture.h"

#include <QBrush>
#include <QCheckBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPen>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

namespace {
// The peer must already have its items, since the pointer is used unchecked: feed a sample for mac
// first.
QPointF dotCentre(const PositionPageFixture &page, quint16 mac)
{
    return page.controller->map().peerItems(mac)->dot->rect().center();
}

// Finds the label by the unit at the end of its text, so it keeps working when the number changes.
// Returns null if no label ends that way.
QLabel *gridValueLabel(const PositionPageFixture &page)
{
    for (QLabel *label : page.controller->mapOverlay()->findChildren<QLabel *>()) {
        if (label->text().endsWith(QStringLiteral("m/格")))
            return label;
    }
    return nullptr;
}
} // namespace

class TestPositionMap : public QObject
{
    Q_OBJECT

private slots:
    void gridAndAxes()
    {
        PositionPageFixture page;
        QCOMPARE(page.view->scene(), page.controller->scene());
        // 21 vertical and 21 horizontal grid lines and two axes, drawn as the scene's cached background
        // (gridBackgroundLooksLikeTheGridItems checks the picture); no item of the scene is grid.
        QVERIFY(qobject_cast<MapGridScene *>(page.controller->scene()));
        const QList<MapGridScene::GridLine> grid = MapGridScene::gridLines();
        QCOMPARE(grid.size(), 44);
        int vertical = 0;
        int horizontal = 0;
        for (int i = 0; i < 42; ++i) {
            vertical += grid.at(i).line.dx() == 0 && qAbs(grid.at(i).line.dy()) == 400 ? 1 : 0;
            horizontal += grid.at(i).line.dy() == 0 && qAbs(grid.at(i).line.dx()) == 400 ? 1 : 0;
            QCOMPARE(grid.at(i).pen.color(), QColor(220, 220, 220));
        }
        QCOMPARE(vertical, 21);
        QCOMPARE(horizontal, 21);
        QCOMPARE(grid.at(42).line, QLineF(-210, 0, 210, 0));
        QCOMPARE(grid.at(43).line, QLineF(0, -210, 0, 210));
        QCOMPARE(grid.at(43).pen.widthF(), 2.0);
        QCOMPARE(page.controller->scene()->items().size(), 0);
        // The scene keeps the grid's picture for the view (the view caches nothing itself).
        QCOMPARE(page.view->cacheMode(), QGraphicsView::CacheNone);
        QVERIFY(page.view->renderHints().testFlag(QPainter::Antialiasing));
        QCOMPARE(page.view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Half view at start: only the part in front of the module.
        QCOMPARE(page.view->sceneRect(), QRectF(-220, -220, 440, 220));
        QCOMPARE(page.view->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
    }

    void gridBackgroundLooksLikeTheGridItems_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fullView");
        QTest::newRow("half view") << QSize(900, 700) << false;
        QTest::newRow("360 view") << QSize(900, 700) << true;
        QTest::newRow("narrow") << QSize(517, 803) << true;
        QTest::newRow("large") << QSize(1700, 1500) << false;
    }

    void gridBackgroundLooksLikeTheGridItems()
    {
        // The grid as the view's cached background, with peers above it, against the same grid
        // as line items painted at every update (as it was drawn before).
        QFETCH(QSize, size);
        QFETCH(bool, fullView);
        PositionPageFixture page(true);
        page.window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        if (fullView)
            page.controller->mapOverlay()->findChild<QPushButton *>()->setChecked(true);
        for (int i = 0; i < 8; ++i)
            page.feed(tagSample(quint16(0x0b00 + i), 150 + 60 * i, -4000 + 1100 * i, 0));
        QCoreApplication::processEvents();
        auto *gridScene = qobject_cast<MapGridScene *>(page.controller->scene());
        const QImage cached = page.view->viewport()->grab().toImage();
        // Drawn once for this size and transform, not again for a later repaint.
        const int builds = gridScene->backgroundBuilds();
        QVERIFY(builds >= 1);
        QCOMPARE(page.view->viewport()->grab().toImage(), cached);
        QCOMPARE(gridScene->backgroundBuilds(), builds);

        QGraphicsScene reference;
        for (const MapGridScene::GridLine &grid : MapGridScene::gridLines())
            reference.addLine(grid.line, grid.pen);
        // The peers' items, moved over to the reference scene for the second picture.
        const QList<QGraphicsItem *> peers = page.controller->scene()->items(Qt::AscendingOrder);
        QCOMPARE(peers.size(), 8 * 3);
        for (QGraphicsItem *item : peers) {
            page.controller->scene()->removeItem(item);
            reference.addItem(item);
        }
        const QRectF sceneRect = page.view->sceneRect();
        // As the view was set up before: no cache, the viewport filled with its colour first.
        QVERIFY(!page.view->viewport()->autoFillBackground());
        page.view->setCacheMode(QGraphicsView::CacheNone);
        page.view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
        page.view->viewport()->setAutoFillBackground(true);
        page.view->setScene(&reference);
        page.view->setSceneRect(sceneRect);
        const QImage items = page.view->viewport()->grab().toImage();
        for (QGraphicsItem *item : peers) {
            reference.removeItem(item);
            page.controller->scene()->addItem(item);
        }
        page.view->setScene(page.controller->scene());
        QCOMPARE(differingPixels(cached, items), 0);
        // Nothing is left unpainted: a different viewport colour shows in the cached picture too.
        QPalette palette = page.view->viewport()->palette();
        palette.setColor(page.view->viewport()->backgroundRole(), QColor(10, 200, 30));
        page.view->viewport()->setPalette(palette);
        page.view->viewport()->setAutoFillBackground(false);
        page.view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
        page.view->viewport()->update();
        QCoreApplication::processEvents();
        QVERIFY(gridScene->backgroundBuilds() > builds); // the new colour
        // What the window shows, not a fresh rendering of the viewport (that would fill it anyway).
        const QPoint corner = page.view->viewport()->mapTo(page.window.get(), QPoint(1, page.view->viewport()->height() - 2));
        const QImage shown = page.window->screen()->grabWindow(page.window->winId()).toImage();
        const QPoint device = corner * page.window->devicePixelRatioF();
        if (!shown.rect().contains(device))
            QSKIP("the scaled window is larger than the screen's picture of it");
        QCOMPARE(shown.pixel(device), qRgb(10, 200, 30));
    }

    void firstPeerStraightAheadAtTwoMetres()
    {
        // Through the intake a 0° reading counts as "no new value", so the map is driven directly.
        QGraphicsScene scene;
        PositionMap map(&scene);
        map.updatePeerPosition(0x0b01, 200, 0, 1000, true);
        map.renderMap(1000, true);
        // 200 cm at 2.5 m per 100 units are 80 units, upwards because the azimuth is 0°.
        QCOMPARE(map.peerItems(0x0b01)->dot->rect().center(), QPointF(0, -80));
        QVERIFY(map.peerItems(0x0b01)->dot->isVisible());
        QVERIFY(map.hasMeanPosition());
        QCOMPARE(uwb::meanPositionText(map.meanPosition()), QStringLiteral("(0.00, 2.00) m"));
        // One peer adds exactly three items: line, dot and text.
        QCOMPARE(scene.items().size(), 3);
    }

    void intakeSampleStraightAhead()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 0, 0));
        // Without any azimuth the distance alone gives no position, so the label falls back to the
        // azimuth text with its absent form.
        QVERIFY(!page.controller->map().hasPosition(0x0b01));
        QCOMPARE(page.tagPosition->text(), QStringLiteral("Az=--"));
        page.feed(tagSample(0x0b01, 200, 1, 0)); // 0.01°
        // At 80 units, 0.01° moves the dot sideways by only 0.014 units, which is below the
        // tolerance.
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x()) < 0.02);
        QVERIFY(qAbs(dotCentre(page, 0x0b01).y() + 80.0) < 1e-3);
        QCOMPARE(page.tagPosition->text(), QStringLiteral("(0.00, 2.00) m"));
    }

    void coordinateLabelShowsTheMeanPosition()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 9000, 0));  // 2 m to the right
        QCOMPARE(page.tagPosition->text(), QStringLiteral("(2.00, 0.00) m"));
        page.feed(tagSample(0x0b02, 200, -9000, 0)); // 2 m to the left
        // The mean runs over both peers and not over the latest sample: (2 + -2) / 2 = 0.
        QCOMPARE(page.tagPosition->text(), QStringLiteral("(0.00, 0.00) m"));
        // The dot's own y is used as the expected one, so this line tests x alone. The next line
        // checks y with a tolerance, because the cosine of 90° is not exactly zero.
        QCOMPARE(dotCentre(page, 0x0b01), QPointF(80.0, dotCentre(page, 0x0b01).y()));
        QVERIFY(qAbs(dotCentre(page, 0x0b01).y()) < 1e-9);
    }

    void azimuthSmoothsAcrossTheBack()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 17900, 0));
        page.feed(tagSample(0x0b01, 200, -17900, 0));
        QVERIFY(qAbs(page.controller->map().smoothedAzimuthX100(0x0b01) - 17936.0) < 1e-9);
        // The smoothed 179.36° is rounded to whole degrees for the text.
        QCOMPARE(page.controller->map().peerItems(0x0b01)->shownText, QStringLiteral("T:0b01  2.00 m  179°"));
        // In the half view a peer behind the module sits below the origin, outside the shown area.
        QVERIFY(dotCentre(page, 0x0b01).y() > 0.0);
        QVERIFY(!page.view->sceneRect().contains(dotCentre(page, 0x0b01)));
    }

    void distanceSmoothing()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 9000, 0));
        page.feed(tagSample(0x0b01, 300, 9000, 0));
        // 200 + 0.18 × 100 = 218 cm → 2.18 m to the right → 87.2 units.
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 87.2) < 1e-9);
        QCOMPARE(page.controller->map().peerItems(0x0b01)->shownText, QStringLiteral("T:0b01  2.18 m  90°"));
    }

    void silentPeerDisappearsAfter2000MsWhileItsRowStays()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 1000, 0));
        // The pointer is kept across the ticks below, which works because hiding a peer does not
        // delete its items.
        const PositionMap::PeerItems *items = page.controller->map().peerItems(0x0b01);
        QVERIFY(items->dot->isVisible() && items->text->isVisible() && items->line->isVisible());
        // The limit is inclusive: after exactly 2000 ms the peer still shows, and one more
        // millisecond hides it.
        page.nowMs += 2000;
        page.tick();
        QVERIFY(items->dot->isVisible());
        page.nowMs += 1;
        page.tick();
        QVERIFY(!items->dot->isVisible());
        QVERIFY(!items->text->isVisible());
        QVERIFY(!items->line->isVisible());
        // The table row does not follow the map's time limit, so the peer stays listed after it
        // left the map.
        QCOMPARE(page.table->rowCount(), 1);
        // The mean position is not forgotten.
        QVERIFY(page.controller->map().hasMeanPosition());
    }

    void itemsAreReusedNeverAdded()
    {
        PositionPageFixture page;
        const int base = page.controller->scene()->items().size();
        // Eight addresses take turns every 5 ms, so each is heard again after 40 ms and none runs
        // into the 2000 ms limit. The azimuths climb to 399°, more than a full turn.
        for (int i = 0; i < 400; ++i) {
            page.nowMs += 5;
            page.feed(tagSample(quint16(0x0b00 + i % 8), 150 + i, 100 * i, 20));
        }
        QCOMPARE(page.controller->scene()->items().size(), base + 8 * 3);
        // A role change clears the peers and hides their items; returning peers reuse them.
        uwb::RangingSample asTag = tagSample(0x0b03, 300, 500);
        asTag.deviceType = 1;
        // The other device type counts as a role change and clears all peers. The tag sample after
        // it changes the role back and clears 0x0b03 again, which leaves only 0x0b01 visible. Both
        // addresses had items already, so the count stays the same.
        page.feed(asTag);
        page.feed(tagSample(0x0b01, 300, 500));
        QCOMPARE(page.controller->scene()->items().size(), base + 8 * 3);
        int visible = 0;
        for (quint16 mac = 0x0b00; mac < 0x0b08; ++mac)
            visible += page.controller->map().peerItems(mac)->dot->isVisible() ? 1 : 0;
        QCOMPARE(visible, 1);
    }

    void itemLooksFromTheMac()
    {
        PositionPageFixture page;
        page.feed(tagSample(10, 200, 1000, 0));
        const PositionMap::PeerItems *items = page.controller->map().peerItems(10);
        // The hue comes from the address alone: 10 × 37 = 370, which wraps to 10.
        const QColor colour = QColor::fromHsv(370 % 360, 170, 230, 255);
        QCOMPARE(items->dot->brush().color(), colour);
        QCOMPARE(items->dot->pen().color(), colour.darker(145));
        QCOMPARE(items->dot->pen().widthF(), 1.2);
        QCOMPARE(items->text->defaultTextColor(), colour.darker(145));
        QCOMPARE(items->text->font().pixelSize(), 6);
        QCOMPARE(items->line->pen().style(), Qt::DashLine);
        QCOMPARE(items->line->pen().color(), QColor(148, 163, 184));
        QCOMPARE(items->dot->rect().size(), QSizeF(5, 5));
        // The line starts at the origin, where the module sits, and ends at the centre of the dot.
        QCOMPARE(items->line->line().p1(), QPointF(0, 0));
        QCOMPARE(items->line->line().p2(), dotCentre(page, 10));
        // Dot and text paint above the line.
        QVERIFY(items->dot->zValue() == items->line->zValue());
        const QList<QGraphicsItem *> order = page.controller->scene()->items(Qt::AscendingOrder);
        QVERIFY(order.indexOf(items->line) < order.indexOf(items->dot));
        QVERIFY(order.indexOf(items->dot) < order.indexOf(items->text));
    }

    void textOffsetFollowsColourIndexParity()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 300, 2000, 0));
        page.feed(tagSample(0x0b02, 300, -2000, 0));
        for (quint16 mac : {quint16(0x0b01), quint16(0x0b02)}) {
            const PositionMap::PeerItems *items = page.controller->map().peerItems(mac);
            const int index = page.controller->map().colourIndex(mac);
            // The two peers must get different parities, so that both directions of the sideways
            // shift are covered.
            QCOMPARE(index, mac == 0x0b01 ? 0 : 1);
            const QPointF m = dotCentre(page, mac);
            const QRectF box = items->text->boundingRect();
            const double dx = index % 2 ? -4.0 : 4.0;
            // Same formula as peerTextPosition(), here with the real size of the text box: centred
            // at 92 % of the dot's x, bottom edge 3 units above 92 % of its y, then 4 units to the
            // side.
            QCOMPARE(items->text->pos(), QPointF(0.92 * m.x() - box.width() / 2 + dx, 0.92 * m.y() - box.height() - 3));
        }
    }

    void peerLinesAndDotsLookAsQtsOwnItems()
    {
        PositionPageFixture page(true);
        page.window->resize(1100, 900);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        for (int i = 0; i < 8; ++i)
            page.feed(tagSample(quint16(0x0b00 + i), 150 + 100 * i, -3900 + 1100 * i, 0));
        QCoreApplication::processEvents();
        const QImage own = page.view->viewport()->grab().toImage();

        // The same lines and dots as Qt's own items, in the same stacking order.
        QList<QGraphicsItem *> stock;
        for (quint16 mac = 0x0b00; mac < 0x0b08; ++mac) {
            const PositionMap::PeerItems *items = page.controller->map().peerItems(mac);
            auto *line = new QGraphicsLineItem(items->line->line());
            line->setPen(items->line->pen());
            auto *dot = new QGraphicsEllipseItem(items->dot->rect());
            dot->setPen(items->dot->pen());
            dot->setBrush(items->dot->brush());
            // Qt repaints only what the bounding rectangle covers. If it were smaller than that of
            // the stock item, parts of the pen stroke could be cut off or left behind when the
            // peer moves.
            QVERIFY(items->line->boundingRect().contains(line->boundingRect()));
            QVERIFY(items->dot->boundingRect().contains(dot->boundingRect()));
            for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(line), static_cast<QGraphicsItem *>(dot)}) {
                page.controller->scene()->addItem(item);
                stock.append(item);
            }
            // addItem() puts a new item on top of its equals, where it would cover the texts of
            // other peers. Sliding each copy directly beneath its original gives it the same place
            // in the order.
            line->stackBefore(items->line);
            dot->stackBefore(items->dot);
            // Only line and dot are swapped. The texts stay visible, so they are the same in both
            // pictures.
            items->line->setVisible(false);
            items->dot->setVisible(false);
        }
        QCoreApplication::processEvents();
        const QImage qts = page.view->viewport()->grab().toImage();
        // A deleted item leaves its scene by itself, so the page's scene holds no dangling
        // pointers afterwards.
        qDeleteAll(stock);
        QCOMPARE(differingPixels(own, qts), 0);
    }

    void retextedPeerTextLooksLikeAFreshlySetOne()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        // Longer, shorter and equally long texts, retexted in place.
        for (const int distance : {200, 1234567, 5, 31, 47}) {
            page.nowMs += 10;
            // The map smooths the distance, so the text does not show the number fed: the second
            // sample gives 200 + 0.18 × 1234367 = 222386.06 cm, shown as 2223.86 m.
            page.feed(tagSample(0x0b01, distance, 2000, 0));
        }
        const PositionMap::PeerItems *items = page.controller->map().peerItems(0x0b01);
        QCOMPARE(items->text->toPlainText(), items->shownText);
        // With undo enabled, every change of the text in place would add another step to the
        // document's history while samples keep coming.
        QVERIFY(!items->text->document()->isUndoRedoEnabled());
        QCOMPARE(items->text->document()->availableUndoSteps(), 0);
        QCoreApplication::processEvents();
        const QImage inPlace = page.view->viewport()->grab().toImage();
        const QRectF box = items->text->boundingRect();
        const QPointF pos = items->text->pos();

        // Sets the same text in the ordinary way as the reference. Box, position and pixels must
        // all match what the changes in place had produced.
        items->text->setPlainText(items->shownText);
        QCOMPARE(items->text->boundingRect(), box);
        QCOMPARE(items->text->pos(), pos);
        QCOMPARE(differingPixels(page.view->viewport()->grab().toImage(), inPlace), 0);
    }

    void anchorTextWithoutMac()
    {
        PositionPageFixture page;
        uwb::RangingSample s = tagSample(0x0c01, 1234, 0, 0);
        s.deviceType = 1;
        // With device type 1 the azimuth is taken from the init angle. Its text has no address,
        // and -45.50° rounds away from zero to -46°.
        s.angleInitAzimuth = -4550;
        page.feed(s);
        QCOMPARE(page.controller->map().peerItems(0x0c01)->shownText, QStringLiteral("12.34 m  -46°"));
    }

    void gridScaleLabelsAndScale_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("metresPer100");
        QTest::newRow("finest") << 0 << "0.1 m/格" << 0.5;
        QTest::newRow("one metre") << 2 << "1 m/格" << 5.0;
        QTest::newRow("coarsest") << 8 << "100 m/格" << 500.0;
    }
    void gridScaleLabelsAndScale()
    {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(double, metresPer100);
        PositionPageFixture page;
        // The page starts at index 1, so every row of the table is a real change of the slider and
        // has to raise its signal.
        QCOMPARE(gridValueLabel(page)->text(), QStringLiteral("0.5 m/格"));
        auto *slider = page.controller->mapOverlay()->findChild<QSlider *>();
        QCOMPARE(slider->value(), 1);
        QCOMPARE(slider->maximum(), 8);
        slider->setValue(index);
        QCOMPARE(gridValueLabel(page)->text(), label);
        QCOMPARE(page.controller->map().metresPer100Units(), metresPer100);
    }

    void gridChangeMovesPeersAtTheNextRender()
    {
        PositionPageFixture page;
        page.feed(tagSample(0x0b01, 200, 9000, 0));
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 80.0) < 1e-9);
        page.controller->mapOverlay()->findChild<QSlider *>()->setValue(2);
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 80.0) < 1e-9); // not redrawn by the slider itself
        // The tick redraws the peer from its stored position at the new scale: 2 m at 5 m per 100
        // units are 40 units.
        page.nowMs += 300;
        page.tick();
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 40.0) < 1e-9);

        // While replaying the tick is idle: only the next replayed sample moves the peer.
        page.controller->setPlaybackMode(true);
        // In playback the time comes with the sample, here 1000 and later 1100 ms.
        page.feedPlayback(tagSample(0x0b01, 200, 9000, 0), 1000);
        page.controller->mapOverlay()->findChild<QSlider *>()->setValue(1);
        page.tick();
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 40.0) < 1e-9);
        // This sample finally applies index 1: 2 m at 2.5 m per 100 units are 80 units again.
        page.feedPlayback(tagSample(0x0b01, 200, 9000, 0), 1100);
        QVERIFY(qAbs(dotCentre(page, 0x0b01).x() - 80.0) < 1e-9);
    }

    void viewModeToggleRefitsTheView()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        auto *button = page.controller->mapOverlay()->findChild<QPushButton *>();
        QCOMPARE(button->text(), QStringLiteral("360°显示:关"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("360°显示:开"));
        // The refit need not be finished when click() returns, so QTRY_COMPARE keeps the event
        // loop running until the rectangle matches or its time is up.
        QTRY_COMPARE(page.view->sceneRect(), QRectF(-220, -220, 440, 440));
        QCOMPARE(page.view->alignment(), Qt::AlignCenter);
        // 135° is behind the module, at positive y, so this peer lies inside the shown area only
        // in the full view.
        page.feed(tagSample(0x0b01, 300, 13500, 0));
        page.feed(tagSample(0x0b02, 200, -4500, 0));
        if (!qEnvironmentVariableIsEmpty("POSITION_GRAB_DIR"))
            page.window->grab().save(qEnvironmentVariable("POSITION_GRAB_DIR") + QStringLiteral("/map-360.png"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("360°显示:关"));
        QTRY_COMPARE(page.view->sceneRect(), QRectF(-220, -220, 440, 220));
        // The overlay sits in the view's top-right corner.
        QWidget *overlay = page.controller->mapOverlay();
        // QRect::right() is x + width - 1, hence the + 1. The overlay keeps 8 px from the right
        // edge and 8 px from the top.
        QTRY_COMPARE(overlay->geometry().right() + 1, page.view->viewport()->width() - 8);
        QCOMPARE(overlay->y(), 8);
    }

    void pitchDisplayToggle()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        QCheckBox *pitch = nullptr;
        // The overlay holds more than one check box, so the right one is found by its text, and a
        // changed caption must be changed here too.
        for (QCheckBox *box : page.controller->mapOverlay()->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("俯仰角"))
                pitch = box;
        QVERIFY(pitch);
        // The gauge is switched off at the start, and its container is hidden and shown along with
        // it.
        QVERIFY(!page.container->isVisible());
        pitch->setChecked(true);
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("俯仰角显示已开启"));
        QVERIFY(page.container->isVisible());
        QVERIFY(page.controller->pitchGauge()->isVisible());
        QCOMPARE(page.controller->pitchGauge()->pos(), QPoint(12, 2));
        QCOMPARE(page.controller->pitchGauge()->size(), QSize(500, 100));
        // Mouse events pass through the gauge to whatever lies beneath it.
        QVERIFY(page.controller->pitchGauge()->testAttribute(Qt::WA_TransparentForMouseEvents));
        pitch->setChecked(false);
        QCOMPARE(page.statusBar->currentMessage(), QStringLiteral("俯仰角显示已关闭"));
        QVERIFY(!page.container->isVisible());
    }

    void overlayCheckBoxesShowTheirBoxWhenUnchecked()
    {
        PositionPageFixture page(true);
        QVERIFY(QTest::qWaitForWindowExposed(page.window.get()));
        const QList<QCheckBox *> boxes = page.controller->mapOverlay()->findChildren<QCheckBox *>();
        QCOMPARE(boxes.size(), 2);
        // Each box is tested unchecked, because then only the outline of its indicator stands out
        // from the background.
        for (QCheckBox *box : boxes) {
            QVERIFY(!box->isChecked());
            QVERIFY(box->styleSheet().startsWith(QStringLiteral("QCheckBox{border:none;background:transparent;}")));
            // The indicator sits left of the text; without a drawn box that strip is plain background.
            const QImage image = box->grab().toImage();
            // The first 16 columns take in the indicator; a narrower picture is scanned in full,
            // so no pixel outside it is read.
            const int strip = qMin(16, image.width());
            int darkest = 255;
            int lightest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < strip; ++x) {
                    const int grey = qGray(image.pixel(x, y));
                    darkest = qMin(darkest, grey);
                    lightest = qMax(lightest, grey);
                }
            }
            // Plain background would give a spread near 0. More than 40 of 255 grey levels means
            // that a box is visible, and a failure prints the caption of the check box concerned.
            QVERIFY2(lightest - darkest > 40, qPrintable(box->text()));
        }
    }

    // "适应全部": a tag 12 m away is off the 0.5 m map; the button picks 2 m/格, on which it is drawn.
    void fitAllKeepsEveryPeerOnTheMap()
    {
        PositionPageFixture page;
        auto *fit = page.controller->mapOverlay()->findChild<QPushButton *>(QStringLiteral("pushButtonFitAll"));
        QVERIFY(fit);
        QCOMPARE(fit->text(), QStringLiteral("适应全部"));
        fit->click(); // nothing online: the scale stays
        QCOMPARE(gridValueLabel(page)->text(), QStringLiteral("0.5 m/格"));
        page.feed(tagSample(0x0b01, 1200, 100, 0)); // 1° off straight ahead
        page.feed(tagSample(0x0b02, 150, 4500, 0));
        QVERIFY(dotCentre(page, 0x0b01).y() < -220.0);
        fit->click();
        QCOMPARE(gridValueLabel(page)->text(), QStringLiteral("2 m/格"));
        QCOMPARE(page.controller->mapOverlay()->findChild<QSlider *>()->value(), 3);
        for (quint16 mac : {quint16(0x0b01), quint16(0x0b02)}) {
            const QPointF c = dotCentre(page, mac);
            QVERIFY2(qAbs(c.x()) <= 200.0 && qAbs(c.y()) <= 200.0, qPrintable(QString::number(c.y())));
        }
        // A peer gone quiet does not hold the scale.
        page.nowMs += 5000;
        page.feed(tagSample(0x0b02, 150, 4500, 0));
        fit->click();
        QCOMPARE(gridValueLabel(page)->text(), QStringLiteral("0.5 m/格"));
    }

    void coordinateLabelSaysWhatItShows()
    {
        PositionPageFixture page;
        QVERIFY(page.tagPosition->toolTip().contains(QStringLiteral("在线节点的平均位置")));
    }
};

QTEST_MAIN(TestPositionMap)
#include "tst_positionmap.moc"
