#include "curves/curvehistory.h"

#include "link/rangingsample.h"

#include <QTest>

using namespace uwb;

Q_DECLARE_METATYPE(uwb::CurveKey)

namespace {
constexpr quint16 kAnchor = 0x0a01;
constexpr quint16 kOtherAnchor = 0x0a02;
constexpr quint16 kTag = 0x0b01;
constexpr quint16 kOtherTag = 0x0b02;
constexpr qint64 kT0 = 1700000000000;

// The anchor's own report of an exchange with `tag`.
RangingSample atAnchor(quint16 anchor, quint16 tag, int distanceCm)
{
    RangingSample s;
    s.deviceType = 0;
    s.myMac = anchor;
    s.peerMac = tag;
    s.distanceCm = distanceCm;
    s.crcOk = true;
    return s;
}

// The tag's report of the same exchange.
RangingSample atTag(quint16 anchor, quint16 tag, int distanceCm)
{
    RangingSample s = atAnchor(tag, anchor, distanceCm);
    s.deviceType = 1;
    return s;
}

QList<double> distances(const CurveSeries *s)
{
    QList<double> out;
    if (s)
        out = QList<double>(s->values(MetricDistance).cbegin(), s->values(MetricDistance).cend());
    return out;
}
} // namespace

class TestCurveHistory : public QObject
{
    Q_OBJECT

private slots:
    void filedByRole_data();
    void filedByRole();
    void bothEndsOfAPairStayApart();
    void absentSeriesAreNull_data();
    void absentSeriesAreNull();
    void trimAtTheWindowEdge_data();
    void trimAtTheWindowEdge();
    void listsAreOrdered();
    void removeAnchorAtEveryModule();
};

void TestCurveHistory::filedByRole_data()
{
    QTest::addColumn<RangingSample>("sample");
    QTest::addColumn<int>("tag");     // the key's tag
    QTest::addColumn<int>("ownTag");  // the module's own MAC as the anchor's tag, -1 for none
    QTest::newRow("responder: under its tag too") << atAnchor(kAnchor, kTag, 250) << int(kTag) << -1;
    QTest::newRow("initiator: the anchor's series is its own") << atTag(kAnchor, kTag, 250) << CurveKey::kWholeAnchor
                                                               << int(kTag);
    // A responder reporting itself as its peer has no tag to keep apart.
    QTest::newRow("responder, peer is itself") << atAnchor(kAnchor, kAnchor, 250) << CurveKey::kWholeAnchor
                                               << int(kAnchor);
}

void TestCurveHistory::filedByRole()
{
    QFETCH(RangingSample, sample);
    QFETCH(int, tag);
    QFETCH(int, ownTag);
    CurveHistory h;
    const CurveFiled filed = h.add(3, sample, kT0);
    const CurveKey key = filed.key;
    QCOMPARE(key, (CurveKey{3, kAnchor, tag}));
    QVERIFY(filed.newSeries);
    QCOMPARE(distances(h.series({3, kAnchor, CurveKey::kWholeAnchor})), QList<double>{2.5});
    if (tag >= 0) {
        QCOMPARE(distances(h.series(key)), QList<double>{2.5});
        QCOMPARE(h.tags(3, kAnchor), QList<quint16>{quint16(tag)});
    } else {
        QVERIFY(h.tags(3, kAnchor).isEmpty());
    }
    QCOMPARE(h.ownTag(3, kAnchor), ownTag);
    QCOMPARE(h.modules(), QList<quint16>{3});
    QVERIFY(!h.add(3, sample, kT0 + 1).newSeries);
    QVERIFY(h.add(4, sample, kT0 + 1).newSeries);
    h.removeAnchor(kAnchor);
    QVERIFY(h.add(3, sample, kT0 + 2).newSeries);
}

void TestCurveHistory::bothEndsOfAPairStayApart()
{
    // An anchor's module (2) and its tag's module (1) report the same exchanges: each end is a
    // series of its own, at its own distance.
    CurveHistory h;
    for (int i = 0; i < 5; ++i) {
        h.add(2, atAnchor(kAnchor, kTag, 300), kT0 + 100 * i);
        h.add(1, atTag(kAnchor, kTag, 310), kT0 + 100 * i + 2);
    }
    // A new tag at a module already holding the anchor begins a series of its own.
    QVERIFY(h.add(2, atAnchor(kAnchor, kOtherTag, 500), kT0 + 600).newSeries);
    const QList<double> anchorEnd{3.0, 3.0, 3.0, 3.0, 3.0, 5.0};
    QCOMPARE(distances(h.series({2, kAnchor, CurveKey::kWholeAnchor})), anchorEnd);
    QCOMPARE(distances(h.series({2, kAnchor, kTag})), QList<double>(5, 3.0));
    QCOMPARE(distances(h.series({1, kAnchor, CurveKey::kWholeAnchor})), QList<double>(5, 3.1));
    QCOMPARE(h.ownTag(1, kAnchor), int(kTag));
    QCOMPARE(h.ownTag(2, kAnchor), -1);
    QCOMPARE(h.modulesOf(kAnchor), (QList<quint16>{1, 2}));
    QCOMPARE(h.moduleCount(), 2);
    // The lowest module's, whichever reported first.
    QCOMPARE(h.firstSeries(kAnchor), h.series({1, kAnchor, CurveKey::kWholeAnchor}));
}

void TestCurveHistory::absentSeriesAreNull_data()
{
    QTest::addColumn<CurveKey>("key");
    QTest::newRow("other module") << CurveKey{2, kAnchor, CurveKey::kWholeAnchor};
    QTest::newRow("other module, same tag") << CurveKey{2, kAnchor, kTag};
    QTest::newRow("other anchor") << CurveKey{1, kOtherAnchor, CurveKey::kWholeAnchor};
    QTest::newRow("tag under the other anchor") << CurveKey{1, kOtherAnchor, kTag};
    QTest::newRow("tag not seen") << CurveKey{1, kAnchor, kOtherTag};
    // The anchor's MAC read as a tag of its own must not find the whole anchor.
    QTest::newRow("anchor as its own tag") << CurveKey{1, kAnchor, kAnchor};
}

void TestCurveHistory::absentSeriesAreNull()
{
    QFETCH(CurveKey, key);
    CurveHistory h;
    h.add(1, atAnchor(kAnchor, kTag, 250), kT0);
    QVERIFY(h.series({1, kAnchor, kTag}));
    QVERIFY(h.series(key) == nullptr);
}

void TestCurveHistory::trimAtTheWindowEdge_data()
{
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<int>("wholeSize"); // the anchor's series after the second tag's sample
    QTest::newRow("just inside") << kCurveMaxAgeMs - 1 << 2;
    QTest::newRow("exactly at the edge") << kCurveMaxAgeMs << 2;
    QTest::newRow("just outside") << kCurveMaxAgeMs + 1 << 1;
}

void TestCurveHistory::trimAtTheWindowEdge()
{
    QFETCH(qint64, gapMs);
    QFETCH(int, wholeSize);
    CurveHistory h;
    h.add(1, atAnchor(kAnchor, kTag, 100), kT0);
    h.add(1, atAnchor(kAnchor, kOtherTag, 200), kT0 + gapMs);
    const CurveSeries *whole = h.series({1, kAnchor, CurveKey::kWholeAnchor});
    QVERIFY(whole);
    QCOMPARE(whole->size(), wholeSize);
    QCOMPARE(whole->times().back(), kT0 + gapMs);
    // Each series is trimmed by its own newest point: a tag gone quiet keeps its last one, and
    // another module's series is untouched.
    QCOMPARE(h.series({1, kAnchor, kTag})->size(), 1);
    QCOMPARE(h.series({1, kAnchor, kOtherTag})->size(), 1);
    h.add(2, atAnchor(kAnchor, kTag, 300), kT0 - gapMs);
    QCOMPARE(whole->size(), wholeSize);
    QCOMPARE(h.series({2, kAnchor, CurveKey::kWholeAnchor})->size(), 1);
}

void TestCurveHistory::listsAreOrdered()
{
    CurveHistory h;
    const quint16 modules[] = {5, 2, 7, 2};
    const quint16 tags[] = {0x0b03, 0x0b01, 0x0b02, 0x0b01};
    for (int i = 0; i < 12; ++i)
        h.add(modules[i % 4], atAnchor(kAnchor, tags[(i / 4 + i) % 4], 100 + i), kT0 + i);
    QCOMPARE(h.modules(), (QList<quint16>{2, 5, 7}));
    QCOMPARE(h.modulesOf(kAnchor), (QList<quint16>{2, 5, 7}));
    for (const quint16 module : h.modules()) {
        const QList<quint16> listed = h.tags(module, kAnchor);
        QVERIFY(std::is_sorted(listed.cbegin(), listed.cend()));
        QVERIFY(!listed.isEmpty());
        // Every sample in the order it came.
        const CurveSeries *s = h.series({module, kAnchor, CurveKey::kWholeAnchor});
        QVERIFY(std::is_sorted(s->times().cbegin(), s->times().cend()));
    }
    QCOMPARE(h.tags(2, kAnchor), (QList<quint16>{0x0b01, 0x0b02, 0x0b03}));
}

void TestCurveHistory::removeAnchorAtEveryModule()
{
    CurveHistory h;
    h.add(1, atAnchor(kAnchor, kTag, 100), kT0);
    h.add(2, atTag(kAnchor, kTag, 100), kT0);
    h.add(1, atAnchor(kOtherAnchor, kTag, 100), kT0);
    h.removeAnchor(kAnchor);
    QVERIFY(!h.series({1, kAnchor, CurveKey::kWholeAnchor}));
    QVERIFY(!h.series({1, kAnchor, kTag}));
    QVERIFY(!h.series({2, kAnchor, CurveKey::kWholeAnchor}));
    QVERIFY(h.modulesOf(kAnchor).isEmpty());
    QVERIFY(h.series({1, kOtherAnchor, kTag}));
    QCOMPARE(h.modules(), (QList<quint16>{1, 2}));
    // It starts again from its next sample.
    h.add(1, atAnchor(kAnchor, kTag, 400), kT0 + 10);
    QCOMPARE(distances(h.series({1, kAnchor, kTag})), QList<double>{4.0});

    h.clear();
    QCOMPARE(h.moduleCount(), 0);
    QVERIFY(!h.firstSeries(kOtherAnchor));
}

QTEST_GUILESS_MAIN(TestCurveHistory)
#include "tst_curvehistory.moc"
