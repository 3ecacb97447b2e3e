// The receive view: a bounded line buffer, follows the end only at the bottom, holds the lines a
// user scrolled to while older ones are trimmed, and pauses without losing what arrives.
#include "link/receivelines.h"
#include "serial/serialreceiveview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

// Records the region of each paint of a widget.
class PaintRecorder : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// Paints the bar's slider only, over nothing.
class SeeThroughBarStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control != CC_ScrollBar)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->fillRect(subControlRect(control, option, SC_ScrollBarSlider, widget), Qt::darkGray);
    }
};

class TestSerialReceiveView : public QObject
{
    Q_OBJECT

private:
    static QString line(qint64 n) { return QStringLiteral("line %1").arg(n); }
    static void fill(SerialReceiveView &view, qint64 from, qint64 to)
    {
        for (qint64 n = from; n < to; ++n)
            view.appendLine(line(n));
        view.sync();
    }

    // What the window system was given for the view: its backing store, not a fresh render.
    static QImage shown(SerialReceiveView &view)
    {
        QCoreApplication::processEvents();
        return view.screen()->grabWindow(view.winId()).toImage();
    }

private slots:
    void newLinesPaintOnlyTheNewRows_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("select");
        QTest::newRow("scrolling, one line a tick") << 200 << 1 << false;
        QTest::newRow("scrolling, several lines a tick") << 200 << 5 << false;
        QTest::newRow("scrolling with a selection") << 200 << 3 << true;
        QTest::newRow("filling an empty view") << 0 << 2 << false;
        QTest::newRow("from part full to scrolling") << 10 << 4 << false;
    }

    void newLinesPaintOnlyTheNewRows()
    {
        QFETCH(int, before);
        QFETCH(int, step);
        QFETCH(bool, select);
        SerialReceiveView view;
        view.setPlaceholderText(QStringLiteral("nothing yet"));
        view.resize(420, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, before);
        if (select) {
            // A selection on screen that moves up with its lines.
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(20, 40));
            QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 90));
            QVERIFY(!view.selectedText().isEmpty());
        }
        shown(view);
        PaintRecorder recorder;
        view.viewport()->installEventFilter(&recorder);
        const int rows = view.visibleLineCount();
        qint64 next = before;
        for (int tick = 0; tick < 2 * rows; ++tick) {
            recorder.painted = QRegion();
            fill(view, next, next + step);
            next += step;
            const QImage ticked = shown(view);
            // A tick paints the new rows (and a row cut off at the bottom), not the viewport; the
            // first lines of an empty view replace its placeholder.
            const int lineHeight = view.fontMetrics().lineSpacing();
            QVERIFY2((before == 0 && tick == 0) || recorder.painted.boundingRect().height() <= (step + 2) * lineHeight + 8,
                     qPrintable(QStringLiteral("tick %1 painted %2 px").arg(tick).arg(recorder.painted.boundingRect().height())));
            view.viewport()->repaint();
            QCOMPARE(ticked, shown(view));
        }
        QCOMPARE(view.firstVisibleLine(), line(qMax<qint64>(0, next - rows)));
    }

    void anyExposedStripMatchesTheFullDrawing_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::newRow("one pixel in the top margin") << 1 << 1;
        QTest::newRow("part of one row") << 37 << 5;
        QTest::newRow("across a row boundary") << 50 << 23;
        QTest::newRow("a middle band") << 90 << 61;
        QTest::newRow("the bottom edge") << 225 << 40;
    }

    void anyExposedStripMatchesTheFullDrawing()
    {
        // Only the rows a paint exposes are drawn; whatever strip the window system asks for
        // shows what a full drawing shows there (a selection and lines of every length included).
        QFETCH(int, top);
        QFETCH(int, height);
        SerialReceiveView view;
        view.resize(420, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int n = 0; n < 80; ++n)
            view.appendLine(QStringLiteral("[RANGE] %1 gjpqy ").arg(n).repeated(1 + n % 4));
        view.sync();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(20, 60));
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 120));
        view.viewport()->repaint();
        const QImage full = shown(view);
        // The strip's background is filled afresh before it is painted: a row left out shows blank.
        PaintRecorder recorder;
        view.viewport()->installEventFilter(&recorder);
        const QRect strip = QRect(0, top, view.viewport()->width(), height) & view.viewport()->rect();
        view.viewport()->repaint(strip);
        QCOMPARE(recorder.painted.boundingRect(), strip);
        QCOMPARE(shown(view), full);
    }

    void scrollBarRepaintsOnlyWhenItsPictureChanges()
    {
        // Thousands of lines: a new line moves the bar's range and value, not its slider.
        SerialReceiveView view;
        view.resize(420, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 10000);
        shown(view);
        QScrollBar *bar = view.verticalScrollBar();
        PaintRecorder recorder;
        bar->installEventFilter(&recorder);
        for (qint64 n = 10000; n < 10020; ++n) {
            fill(view, n, n + 1);
            QCOMPARE(bar->maximum(), int(n + 1) - view.visibleLineCount());
            QCOMPARE(bar->value(), bar->maximum());
        }
        const QImage ticked = shown(view);
        QVERIFY2(recorder.painted.isEmpty(), "the bar was repainted with its picture unchanged");
        bar->repaint();
        QCOMPARE(shown(view), ticked);
        // A slider that moves is repainted.
        bar->setValue(0);
        shown(view);
        QVERIFY(!recorder.painted.isEmpty());
        recorder.painted = QRegion();
        bar->setValue(bar->maximum());
        shown(view);
        QVERIFY(!recorder.painted.isEmpty());
    }

    void scrollBarCoversItsWholeRectangle_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("top");
        QTest::newRow("everything fits") << 3 << false;
        QTest::newRow("at the bottom") << 500 << false;
        QTest::newRow("at the top") << 500 << true;
    }

    void scrollBarCoversItsWholeRectangle()
    {
        // The bar is painted without the widgets behind it: its own picture leaves no pixel out.
        QFETCH(int, lines);
        QFETCH(bool, top);
        SerialReceiveView view;
        view.resize(420, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, lines);
        QScrollBar *bar = view.verticalScrollBar();
        if (top)
            bar->setValue(0);
        // Opaque once its picture was found to cover it.
        QTRY_VERIFY(bar->testAttribute(Qt::WA_OpaquePaintEvent));
        const qreal ratio = bar->devicePixelRatioF();
        QImage picture(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        const QRgb unpainted = qRgba(255, 0, 255, 255);
        picture.fill(unpainted);
        bar->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                QVERIFY2(picture.pixel(x, y) != unpainted, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }

    void seeThroughScrollBarKeepsWhatIsBehindIt()
    {
        // A style that leaves part of the bar unpainted: the widgets behind it go on being painted.
        SeeThroughBarStyle style;
        SerialReceiveView view;
        view.verticalScrollBar()->setStyle(&style);
        view.resize(420, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 500);
        shown(view);
        QCoreApplication::processEvents();
        QVERIFY(!view.verticalScrollBar()->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    void ringKeepsNewestAndNumbers()
    {
        uwb::ReceiveLines lines(3);
        for (int i = 0; i < 5; ++i)
            lines.append(line(i));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(), qint64(2));
        QCOMPARE(lines.end(), qint64(5));
        QCOMPARE(lines.at(2), line(2));
        QCOMPARE(lines.at(4), line(4));
        QCOMPARE(lines.text(0, 10), QStringLiteral("line 2\nline 3\nline 4"));
        lines.clear();
        QVERIFY(lines.isEmpty());
        lines.append(line(9));
        // Numbers go on after a clear, so an old number never names a new line.
        QCOMPARE(lines.first(), qint64(5));
        QVERIFY(!lines.contains(4));
        QCOMPARE(lines.text(0, 10), line(9));
    }

    void followsTheEndAtTheBottom()
    {
        SerialReceiveView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 500);
        const int rows = view.visibleLineCount();
        QVERIFY(view.isFollowing());
        QCOMPARE(view.firstVisibleLine(), line(500 - rows));
        fill(view, 500, 600);
        QCOMPARE(view.firstVisibleLine(), line(600 - rows));
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }

    void scrolledUpKeepsItsLinesPastTheCap()
    {
        SerialReceiveView view;
        QCOMPARE(view.maximumLineCount(), 50000);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 50000);
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(40000); // the user scrolls up
        QVERIFY(!view.isFollowing());
        QCOMPARE(view.firstVisibleLine(), line(40000));

        // 5,000 more lines: the 5,000 oldest are trimmed, the screen stays where it was.
        for (qint64 n = 50000; n < 55000; n += 100)
            fill(view, n, n + 100);
        QCOMPARE(view.lineCount(), 50000);
        QCOMPARE(view.firstVisibleLine(), line(40000));
        QCOMPARE(bar->value(), 35000);
        QVERIFY(view.toPlainText().startsWith(line(5000) + QLatin1Char('\n')));

        // Back at the bottom it follows again.
        bar->setValue(bar->maximum());
        QVERIFY(view.isFollowing());
        fill(view, 55000, 55010);
        QCOMPARE(view.firstVisibleLine(), line(55010 - view.visibleLineCount()));
    }

    void pauseHoldsTheScreenNotTheBuffer()
    {
        SerialReceiveView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 100);
        const QString shown = view.firstVisibleLine();
        view.setPaused(true);
        fill(view, 100, 200);
        QCOMPARE(view.firstVisibleLine(), shown);
        QCOMPARE(view.lineCount(), 200);
        QVERIFY(view.toPlainText().endsWith(line(199)));
        view.setPaused(false);
        QCOMPARE(view.firstVisibleLine(), line(200 - view.visibleLineCount()));
    }

    void hiddenViewCatchesUpWhenShown()
    {
        SerialReceiveView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 100);
        const int before = view.verticalScrollBar()->maximum();
        view.hide();
        for (qint64 n = 100; n < 300; ++n)
            view.appendLine(line(n));
        QCoreApplication::processEvents(); // let any deferred layout run: a hidden view must not do one
        QCOMPARE(view.verticalScrollBar()->maximum(), before); // nothing done while hidden
        QCOMPARE(view.lineCount(), 300);
        view.show();
        QCOMPARE(view.verticalScrollBar()->maximum(), 300 - view.visibleLineCount());
        QCOMPARE(view.firstVisibleLine(), line(300 - view.visibleLineCount()));
    }

    // Another module's kept lines come on screen at its newest line, scrolled up or not, and
    // what was shown goes back into the keeper whole.
    void swappedLinesComeOnScreenAndGoBackWhole()
    {
        SerialReceiveView view;
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fill(view, 0, 500);
        view.verticalScrollBar()->setValue(100); // the user scrolled up
        view.selectAll();
        uwb::ReceiveLines kept(50000);
        for (int n = 0; n < 40; ++n)
            kept.append(QStringLiteral("other %1").arg(n));
        view.swapLines(kept);
        QCOMPARE(view.lineCount(), 40);
        QVERIFY(view.isFollowing());
        QVERIFY(view.selectedText().isEmpty());
        QCOMPARE(view.firstVisibleLine(), QStringLiteral("other %1").arg(40 - view.visibleLineCount()));
        QCOMPARE(view.verticalScrollBar()->maximum(), 40 - view.visibleLineCount());
        QCOMPARE(kept.size(), 500);
        QCOMPARE(kept.text(kept.first(), kept.end()), [] {
            QStringList lines;
            for (int n = 0; n < 500; ++n)
                lines << line(n);
            return lines.join(QLatin1Char('\n'));
        }());
        view.swapLines(kept);
        QCOMPARE(view.lineCount(), 500);
        QCOMPARE(view.firstVisibleLine(), line(500 - view.visibleLineCount()));
    }

    void selectAllAndClear()
    {
        SerialReceiveView view;
        fill(view, 0, 3);
        view.selectAll();
        QCOMPARE(view.selectedText(), QStringLiteral("line 0\nline 1\nline 2"));
        view.clear();
        QVERIFY(view.toPlainText().isEmpty());
        QVERIFY(view.selectedText().isEmpty());
        QVERIFY(view.firstVisibleLine().isEmpty());
    }
};

QTEST_MAIN(TestSerialReceiveView)
#include "tst_serialreceiveview.moc"
