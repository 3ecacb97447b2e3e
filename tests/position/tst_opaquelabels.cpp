#include "position/opaquelabels.h"
#include "pixelcompare.h"
#include "../support/eventcount.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A panel like the position page's: value labels in group boxes on a page.
struct Panel {
    QWidget window;
    // Has no parent yet; adding it to the outer layout hands it to the window, which then deletes
    // it and its labels.
    QGroupBox *box = new QGroupBox(QStringLiteral("当前标签"));
    QList<QLabel *> values;

    Panel()
    {
        auto *outer = new QVBoxLayout(&window);
        auto *form = new QFormLayout(box);
        for (int i = 0; i < 4; ++i) {
            auto *value = new QLabel(QStringLiteral("%1.00 m").arg(i * 11));
            form->addRow(QStringLiteral("距离"), value);
            values.append(value);
        }
        outer->addWidget(box);
        window.resize(320, 200);
    }

    // Reads the window's picture from the screen instead of rendering it anew, so pixels left over
    // from an earlier text would show up.
    QImage shown() const { return window.screen()->grabWindow(window.winId()).toImage(); }
};

// Paints a gradient behind its children.
class GradientWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Runs from left to right, so the colour changes across the label's own width.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, Qt::darkBlue);
        painter.fillRect(rect(), gradient);
    }
};
} // namespace

class TestOpaqueLabels : public QObject
{
    Q_OBJECT

private slots:
    void labelsLookTheSameAndRepaintAlone()
    {
        Panel plain;
        Panel opaque;
        OpaqueLabels labels;
        for (QLabel *label : opaque.values)
            labels.add(label);
        plain.window.show();
        opaque.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        QVERIFY(QTest::qWaitForWindowExposed(&opaque.window));
        for (QLabel *label : opaque.values) {
            QVERIFY(labels.backdrop(label).isValid());
            QVERIFY(label->testAttribute(Qt::WA_OpaquePaintEvent));
        }
        QCOMPARE(differingPixels(opaque.shown(), plain.shown()), 0);

        // A new text repaints the label, not the group box behind it, and looks as before.
        EventCount boxPaints(QEvent::Paint);
        opaque.box->installEventFilter(&boxPaints);
        for (Panel *panel : {&plain, &opaque}) {
            panel->values.at(1)->setText(QStringLiteral("123.45 m"));
            panel->values.at(3)->setText(QStringLiteral("-"));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(boxPaints.count, 0);
        QCOMPARE(differingPixels(opaque.shown(), plain.shown()), 0);
    }

    void followsAPaletteChangeOfAParent()
    {
        Panel plain;
        Panel opaque;
        OpaqueLabels labels;
        for (QLabel *label : opaque.values)
            labels.add(label);
        plain.window.show();
        opaque.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        QVERIFY(QTest::qWaitForWindowExposed(&opaque.window));
        for (Panel *panel : {&plain, &opaque}) {
            QPalette palette = panel->window.palette();
            palette.setColor(QPalette::Window, QColor(250, 240, 200));
            // Set on the window alone; box and labels inherit it. A backdrop colour kept from
            // before the change would show as a patch around the text.
            panel->window.setPalette(palette);
            panel->values.at(0)->setText(QStringLiteral("7.00 m"));
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(labels.backdrop(opaque.values.at(0)).isValid());
        QCOMPARE(differingPixels(opaque.shown(), plain.shown()), 0);
    }

    void aLabelOverAnythingButOneColourStaysTransparent()
    {
        GradientWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("3.45 m"));
        layout->addWidget(label);
        window.resize(300, 80);
        OpaqueLabels labels;
        labels.add(label);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!labels.backdrop(label).isValid());
        QVERIFY(!label->testAttribute(Qt::WA_OpaquePaintEvent));
    }
};

QTEST_MAIN(TestOpaqueLabels)
#include "tst_opaquelabels.moc"
