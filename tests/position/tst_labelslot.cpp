#include "position/labelslot.h"
#include "pixelcompare.h"
#include "../support/eventcount.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Value labels in a group box's form on a page, as in the position page's status panel.
struct Panel {
    QWidget window;
    QGroupBox *box = new QGroupBox(QStringLiteral("当前标签"));
    QList<QLabel *> values;

    explicit Panel(bool wrapped)
    {
        auto *outer = new QVBoxLayout(&window);
        auto *form = new QFormLayout(box);
        for (int i = 0; i < 3; ++i) {
            auto *value = new QLabel(QStringLiteral("%1.00 m").arg(i * 11));
            form->addRow(QStringLiteral("距离"), value);
            values.append(value);
        }
        outer->addWidget(box);
        outer->addStretch();
        if (wrapped) {
            for (QLabel *value : std::as_const(values))
                QVERIFY(LabelSlot::wrap(value));
        }
        window.resize(320, 200);
        window.show();
    }

    void setText(int i, const QString &text)
    {
        values[i]->setText(text);
        if (auto *slot = dynamic_cast<LabelSlot *>(values[i]->parentWidget()))
            slot->checkHints();
        QCoreApplication::processEvents();
    }
};
} // namespace

class TestLabelSlot : public QObject
{
    Q_OBJECT

private slots:
    void looksAsWithoutSlots_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("same width") << QStringLiteral("10.00 m");
        QTest::newRow("narrower") << QStringLiteral("1 m");
        QTest::newRow("wider than the panel had") << QStringLiteral("1234567.89 m (mean of 8 tags, 5 s)");
        QTest::newRow("two lines") << QStringLiteral("1.00 m\n2.00 m");
        QTest::newRow("empty") << QString();
    }

    void looksAsWithoutSlots()
    {
        // A new text gives the panel the picture and the geometry it has without slots.
        QFETCH(QString, text);
        Panel plain(false);
        Panel slotted(true);
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        QVERIFY(QTest::qWaitForWindowExposed(&slotted.window));
        for (int i = 0; i < 3; ++i) {
            plain.setText(i, text);
            slotted.setText(i, text);
        }
        QTRY_COMPARE(slotted.box->geometry(), plain.box->geometry());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(slotted.values[i]->mapTo(slotted.box, QPoint()), plain.values[i]->mapTo(plain.box, QPoint()));
            QCOMPARE(slotted.values[i]->size(), plain.values[i]->size());
            QCOMPARE(slotted.values[i]->text(), text);
        }
        QCOMPARE(differingPixels(slotted.window.grab().toImage(), plain.window.grab().toImage()), 0);
        // And back to the first texts.
        for (int i = 0; i < 3; ++i) {
            plain.setText(i, QStringLiteral("%1.00 m").arg(i * 11));
            slotted.setText(i, QStringLiteral("%1.00 m").arg(i * 11));
        }
        QTRY_COMPARE(slotted.box->geometry(), plain.box->geometry());
        QCOMPARE(differingPixels(slotted.window.grab().toImage(), plain.window.grab().toImage()), 0);
    }

    void sameSizedTextLeavesTheLayoutAlone()
    {
        Panel slotted(true);
        QVERIFY(QTest::qWaitForWindowExposed(&slotted.window));
        QCoreApplication::processEvents();
        EventCount requests(QEvent::LayoutRequest);
        slotted.box->installEventFilter(&requests);
        slotted.window.installEventFilter(&requests);
        // Digits of one width: the hints stay, nothing is laid out again.
        slotted.setText(1, QStringLiteral("12.00 m"));
        slotted.setText(1, QStringLiteral("13.00 m"));
        QCOMPARE(requests.count, 0);
        // A longer text is laid out as before.
        slotted.setText(1, QStringLiteral("12345.00 m"));
        QTRY_VERIFY(requests.count > 0);
        QVERIFY(slotted.values[1]->width() >= slotted.values[1]->sizeHint().width());
    }

    void hiddenPanelGetsTheNewSizeWhenShown()
    {
        // Texts set while the panel is hidden are laid out by the time it shows again.
        Panel plain(false);
        Panel slotted(true);
        QVERIFY(QTest::qWaitForWindowExposed(&slotted.window));
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        plain.box->hide();
        slotted.box->hide();
        plain.setText(0, QStringLiteral("a much longer text than before"));
        slotted.setText(0, QStringLiteral("a much longer text than before"));
        plain.box->show();
        slotted.box->show();
        QTRY_COMPARE(slotted.values[0]->size(), plain.values[0]->size());
        QCOMPARE(slotted.box->geometry(), plain.box->geometry());
    }
};

QTEST_MAIN(TestLabelSlot)
#include "tst_labelslot.moc"
