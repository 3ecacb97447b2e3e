// Map labels of close peers: pulled apart, the later peer's moving by the least distance, the
// earlier staying where the map puts it; far-apart labels stay exactly where they were wanted.
#include "position/labelplacement.h"
#include "position/positionmap.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QTest>
#include <QTextDocument>

namespace {
QRectF glyphBox(const QGraphicsTextItem *text)
{
    const double m = text->document()->documentMargin();
    return QRectF(text->pos() + QPointF(m, m), text->boundingRect().size() - QSizeF(2 * m, 2 * m));
}
} // namespace

class TestLabelPlacement : public QObject
{
    Q_OBJECT

private slots:
    void boxesArePulledApart_data()
    {
        QTest::addColumn<QVector<QRectF>>("wanted");
        QTest::newRow("two on one spot") << QVector<QRectF>{{0, 0, 40, 8}, {0, 0, 40, 8}};
        QTest::newRow("half overlap") << QVector<QRectF>{{0, 0, 40, 8}, {20, 4, 40, 8}};
        QTest::newRow("three in a pile") << QVector<QRectF>{{0, 0, 40, 8}, {2, 1, 40, 8}, {4, 2, 40, 8}};
        QTest::newRow("one between two") << QVector<QRectF>{{0, 0, 40, 8}, {0, 17, 40, 8}, {0, 8, 40, 8}};
    }
    void boxesArePulledApart()
    {
        QFETCH(QVector<QRectF>, wanted);
        const QVector<QRectF> placed = uwb::separateLabels(wanted, 1.0);
        QCOMPARE(placed.size(), wanted.size());
        QCOMPARE(placed.first(), wanted.first()); // the first never moves
        for (int i = 0; i < placed.size(); ++i) {
            QCOMPARE(placed.at(i).size(), wanted.at(i).size());
            QCOMPARE(placed.at(i).left(), wanted.at(i).left()); // moved up or down only
            for (int j = 0; j < i; ++j)
                QVERIFY2(!placed.at(i).intersects(placed.at(j)), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
    }

    void clearBoxesStay()
    {
        const QVector<QRectF> wanted{{0, 0, 40, 8}, {50, 0, 40, 8}, {0, 20, 40, 8}};
        QCOMPARE(uwb::separateLabels(wanted, 1.0), wanted);
    }

    void theLeastMoveWins()
    {
        // Overlapping the bottom of the first by 2: moving down by 7 beats moving up by 11.
        const QVector<QRectF> placed = uwb::separateLabels({{0, 0, 40, 8}, {0, 6, 40, 8}}, 1.0);
        QCOMPARE(placed.at(1).top(), 9.0);
    }

    void closePeersLabelsDoNotOverlapOnTheMap()
    {
        QGraphicsScene scene;
        PositionMap map(&scene);
        // Three tags almost on one spot, a fourth far away.
        map.updatePeerPosition(0x0101, 300, 1000, 1000, true);
        map.updatePeerPosition(0x0102, 305, 1050, 1000, true);
        map.updatePeerPosition(0x0103, 298, 980, 1000, true);
        map.updatePeerPosition(0x0104, 300, -9000, 1000, true);
        map.renderMap(1000, true);
        const QList<quint16> macs{0x0101, 0x0102, 0x0103, 0x0104};
        for (int i = 0; i < macs.size(); ++i) {
            for (int j = 0; j < i; ++j)
                QVERIFY(!glyphBox(map.peerItems(macs.at(i))->text).intersects(glyphBox(map.peerItems(macs.at(j))->text)));
        }
        // The first peer and the lone one sit where the map's rule puts them.
        for (const quint16 mac : {quint16(0x0101), quint16(0x0104)}) {
            const QGraphicsTextItem *text = map.peerItems(mac)->text;
            const QRectF box = text->boundingRect();
            const QPointF m = uwb::metresToScene(map.position(mac), map.metresPer100Units());
            QCOMPARE(text->pos(), uwb::peerTextPosition(m, box.width(), box.height(), map.colourIndex(mac)));
        }
        QCOMPARE(map.shownLabels().size(), 4);
        QVERIFY(map.shownLabels().first().startsWith(QStringLiteral("T:0101")));
    }
};

QTEST_MAIN(TestLabelPlacement)
#include "tst_labelplacement.moc"
