// The receive view through the accessibility API: a read-only multi-line text holding the newest
// shown lines, the caret after them, whole-line selection, and changes announced in one batch
// per update tick rather than per line. Nothing is mirrored while no client listens.
#include "serial/serialreceiveview.h"
#include "serial/serialreceiveviewaccessible.h"

#include <QAccessible>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
QString line(int n)
{
    return QStringLiteral("[12:00:00.%1] [RANGE] peer=0x1001 d=%2").arg(n % 1000, 3, 10, QLatin1Char('0')).arg(n);
}
} // namespace

class TestSerialReceiveViewAccessible : public QObject
{
    Q_OBJECT

    struct Page {
        QGroupBox box{QStringLiteral("串口接收数据")};
        SerialReceiveView *view = nullptr;
        explicit Page(int maxLines)
        {
            auto *layout = new QVBoxLayout(&box);
            view = new SerialReceiveView(&box);
            view->setMaximumLineCount(maxLines);
            layout->addWidget(view);
            box.resize(600, 300);
            box.show();
            // Offscreen there is no bridge: the test stands in for a client that switches it on.
            if (QTest::currentTestFunction() != QByteArray("nothingIsMirroredWithoutAClient"))
                QAccessible::setActive(true);
        }
        QAccessibleTextInterface *text() const
        {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
            return iface ? iface->textInterface() : nullptr;
        }
        QString all() const
        {
            QAccessibleTextInterface *t = text();
            return t ? t->text(0, t->characterCount()) : QString();
        }
    };

private slots:
    void cleanup() { QAccessible::setActive(false); }

    void nothingIsMirroredWithoutAClient()
    {
        Page page(100);
        for (int i = 0; i < 50; ++i)
            page.view->appendLine(line(i));
        QVERIFY(!page.view->isAccessibilityActive());
        QVERIFY(!page.view->findChild<ReceiveViewAccessText *>());
        // A client that comes later reads what is there.
        QAccessible::setActive(true);
        QCOMPARE(page.all().count(QLatin1Char('\n')), 49);
        QVERIFY(page.all().endsWith(line(49)));
    }

    void readOnlyTextOfTheNewestLines()
    {
        Page page(5);
        for (int i = 0; i < 8; ++i)
            page.view->appendLine(line(i));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(page.view);
        QVERIFY(iface && page.text());
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().readOnly);
        QVERIFY(iface->state().multiLine);
        QVERIFY(iface->state().focusable);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("串口接收数据"));

        const QString expected = QStringList{line(3), line(4), line(5), line(6), line(7)}.join(QLatin1Char('\n'));
        QTRY_COMPARE(page.all(), expected);
        QAccessibleTextInterface *text = page.text();
        QCOMPARE(text->characterCount(), int(expected.size()));
        QCOMPARE(text->cursorPosition(), text->characterCount());
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(text->characterCount() - 1, QAccessible::LineBoundary, &start, &end), line(7));
        QCOMPARE(end, text->characterCount());
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), line(3));
        QCOMPARE(start, 0);
        QCOMPARE(end, int(line(3).size()));
        QCOMPARE(iface->text(QAccessible::Value), expected);

        // A paused view holds its newest line for clients too.
        page.view->setPaused(true);
        page.view->appendLine(line(8));
        // The update tick the new line would have been announced in has run.
        ReceiveViewAccessText *mirror = page.view->findChild<ReceiveViewAccessText *>();
        QVERIFY(mirror);
        QTRY_VERIFY(!mirror->isUpdatePending());
        QVERIFY(page.all().endsWith(line(7)));
        page.view->setPaused(false);
        QTRY_VERIFY(page.all().endsWith(line(8)));
    }

    void aStreamIsAnnouncedInBatches()
    {
        Page page(200);
        page.view->appendLine(line(0));
        QTRY_COMPARE(page.all(), line(0));
        ReceiveViewAccessText *mirror = page.view->findChild<ReceiveViewAccessText *>();
        QVERIFY(mirror);
        QSignalSpy changes(mirror, &ReceiveViewAccessText::textChanged);

        // 500 lines at once: line 0 and the 300 after it drop out of the 200-line ring.
        for (int i = 1; i <= 500; ++i)
            page.view->appendLine(line(i));
        QVERIFY(changes.wait());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), int(line(0).size()));
        QCOMPARE(changes.at(0).at(1).toInt(), 0);
        const QString inserted = changes.at(0).at(2).toString();
        QVERIFY(inserted.startsWith(line(301)));
        QVERIFY(inserted.endsWith(line(500)));
        QCOMPARE(page.text()->characterCount(), int(inserted.size()));

        // One more line: the oldest goes, the new one is inserted after the rest with its "\n".
        // Announced at the next tick, it also shows that the 500 lines took a single announcement:
        // any later part of them would have come before it, or inside it.
        const int before = page.text()->characterCount();
        page.view->appendLine(line(501));
        QVERIFY(changes.wait());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(1).at(0).toInt(), int(line(301).size()) + 1);
        QCOMPARE(changes.at(1).at(1).toInt(), before - int(line(301).size()) - 1);
        QCOMPARE(changes.at(1).at(2).toString(), QLatin1Char('\n') + line(501));
    }

    void clearingIsAnnounced()
    {
        Page page(50);
        for (int i = 0; i < 10; ++i)
            page.view->appendLine(line(i));
        QTRY_VERIFY(page.text()->characterCount() > 0);
        ReceiveViewAccessText *mirror = page.view->findChild<ReceiveViewAccessText *>();
        QVERIFY(mirror);
        QTRY_VERIFY(!mirror->isUpdatePending());
        QSignalSpy changes(mirror, &ReceiveViewAccessText::textChanged);
        const int before = page.text()->characterCount();
        page.view->clear();
        QVERIFY(changes.wait());
        QCOMPARE(changes.at(0).at(0).toInt(), before);
        QCOMPARE(page.text()->characterCount(), 0);
    }

    void selectionIsWholeLines()
    {
        Page page(50);
        for (int i = 0; i < 6; ++i)
            page.view->appendLine(line(i));
        QTRY_COMPARE(page.all().count(QLatin1Char('\n')), 5);
        QAccessibleTextInterface *text = page.text();
        QCOMPARE(text->selectionCount(), 0);

        // A range from inside line 2 to inside line 3 selects both lines.
        const int lineLength = int(line(0).size()) + 1;
        text->setSelection(0, 2 * lineLength + 4, 3 * lineLength + 2);
        QCOMPARE(page.view->selectedText(), line(2) + QLatin1Char('\n') + line(3));
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 2 * lineLength);
        QCOMPARE(end, 4 * lineLength - 1);
        QCOMPARE(text->selectionCount(), 1);

        page.view->selectAll();
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, text->characterCount());
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        QVERIFY(page.view->selectedText().isEmpty());
    }

    void charactersOnScreenHaveRectangles()
    {
        Page page(50);
        QVERIFY(QTest::qWaitForWindowExposed(&page.box));
        for (int i = 0; i < 3; ++i)
            page.view->appendLine(line(i));
        page.view->sync();
        QTRY_COMPARE(page.all().count(QLatin1Char('\n')), 2);
        QAccessibleTextInterface *text = page.text();
        const QRect first = text->characterRect(0);
        QVERIFY(first.isValid());
        QCOMPARE(text->offsetAtPoint(first.center()), 0);
        const int second = int(line(0).size()) + 1 + 5;
        QCOMPARE(text->offsetAtPoint(text->characterRect(second).center()), second);
    }
};

QTEST_MAIN(TestSerialReceiveViewAccessible)
#include "tst_serialreceiveviewaccessible.moc"
