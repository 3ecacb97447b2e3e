// "自动重连": a port that goes away while open is reopened under the same name with the same
// settings once it is back, with one "[SYS]" line per attempt that succeeds or fails anew.
#include "serialtestsupport.h"
#include "../support/simprocess.h"

#include <QCheckBox>
#include <QSignalSpy>

using serialtest::Page;
using simtest::Simulator;

// Stands in for a module that vanishes and returns by opening the page on a symbolic link and
// changing what lies behind it, so the port name stays the same throughout. The first simulator
// unplugs itself, the page notices the loss, and the link is then pointed at a plain file or at a
// second simulator. What the page made of it is read from its open state, its view lines and its
// sample signal. Tests that start a simulator skip themselves when no simulator program is
// configured.
class TestSerialReconnect : public QObject
{
    Q_OBJECT

private:
    static QStringList linesStartingWith(Page &page, const QString &start)
    {
        QStringList found;
        for (const QString &line : page.viewLines()) {
            if (line.startsWith(start))
                found << line;
        }
        return found;
    }

    // QFile::link() does not replace an existing name, so the old link has to go first. The result
    // of remove() is ignored because on first use there is nothing to remove.
    static bool relink(const QString &target, const QString &link)
    {
        QFile::remove(link);
        return QFile::link(target, link);
    }

private slots:
    void offAtStart()
    {
        Page page;
        QCheckBox box;
        // Ticked beforehand, so the check below proves that handing the box over unticks it and
        // does not just see a new box's default.
        box.setChecked(true);
        page->setAutoReconnectCheckBox(&box);
        QVERIFY(!box.isChecked());
    }

    void reopensTheSameNameWithTheSameSettings()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set");
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("module"));
        Page page;
        QCheckBox box;
        page->setAutoReconnectCheckBox(&box);
        // Has to come after the box is handed over, which clears it.
        box.setChecked(true);
        QSignalSpy samples(page.controller.get(), &SerialConfigPageController::uwbFrameParsed);

        Simulator first;
        QVERIFY(first.start({"--unplug-after", "800", "--rate", "100", "--seed", "11"}));
        QVERIFY(relink(first.path(), link));
        page.baud.setCurrentText(QStringLiteral("921600"));
        page.port.setEditText(link);
        page.open.click();
        page->flushReceiveView();
        QVERIFY(page->isPortOpen());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isPortOpen(), 5000);
        first.stop();

        // Back, but not a terminal: one failure line, not one per tick.
        const QString notATerminal = dir.filePath(QStringLiteral("plain"));
        QFile plain(notATerminal);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(relink(notATerminal, link));
        // The prefix ends at "error=" because the reason that follows is the system's wording.
        const QString failed = QStringLiteral("[SYS] Serial reconnect failed port=%1 error=").arg(link);
        QTRY_COMPARE_WITH_TIMEOUT(linesStartingWith(page, failed).size(), 1, 3000);
        // Two further ticks give a repeated failure the chance to add a second line.
        QVERIFY(page.waitForTick());
        QVERIFY(page.waitForTick());
        QCOMPARE(linesStartingWith(page, failed).size(), 1);
        QVERIFY(!page->isPortOpen());

        // The module is back on the same path: reopened, streaming, at the old baud rate even
        // though the combo now says otherwise.
        page.baud.setCurrentText(QStringLiteral("115200"));
        Simulator second;
        QVERIFY(second.start({"--rate", "100", "--seed", "12"}));
        QVERIFY(relink(second.path(), link));
        // Taken before the event loop runs again, so samples from the first simulator do not count
        // towards the new stream.
        const qsizetype before = samples.size();
        QTRY_VERIFY_WITH_TIMEOUT(page->isPortOpen(), 3000);
        const QStringList reconnected = linesStartingWith(page, QStringLiteral("[SYS] Serial reconnected port="));
        QCOMPARE(reconnected.size(), 1);
        // The space after 921600 ends the number, so a longer rate starting with the same digits
        // would not match.
        QVERIFY2(reconnected.first().startsWith(QStringLiteral("[SYS] Serial reconnected port=%1 baud=921600 ").arg(link)),
                 qPrintable(reconnected.first()));
        QCOMPARE(page.open.text(), QStringLiteral("Close Serial"));
        QTRY_VERIFY_WITH_TIMEOUT(samples.size() > before + 10, 3000);
    }

    void untickedStaysClosed()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set");
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("module"));
        Page page;
        QCheckBox box;
        page->setAutoReconnectCheckBox(&box); // left unticked
        Simulator first;
        QVERIFY(first.start({"--unplug-after", "500", "--rate", "50", "--seed", "13"}));
        QVERIFY(relink(first.path(), link));
        page.port.setEditText(link);
        page.open.click();
        page->flushReceiveView();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isPortOpen(), 5000);
        Simulator second;
        QVERIFY(second.start({"--rate", "50", "--seed", "14"}));
        QVERIFY(relink(second.path(), link));
        // The link already leads to a working terminal, so only the unticked box can keep the port
        // closed over these ticks.
        QVERIFY(page.waitForTick());
        QVERIFY(page.waitForTick());
        QVERIFY(!page->isPortOpen());
        // This prefix matches both the "reconnected" and the "reconnect failed" lines.
        QVERIFY(linesStartingWith(page, QStringLiteral("[SYS] Serial reconnect")).isEmpty());
    }
};

QTEST_MAIN(TestSerialReconnect)
#include "tst_serialreconnect.moc"
