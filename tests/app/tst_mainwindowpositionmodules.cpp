// The position page with several modules, against the real simulator's network (a terminal per
// module): one module shows the page as before with no selector; with more, every module's peers
// are shown, each named with the module that sees it (two tags see the same anchor: two rows),
// or only the chosen module's; closing down to one module brings the single page back.

#include "app/mainwindow.h"
#include "../support/testlogdirectory.h"
#include "../support/simprocess.h"
#include "position/positionmap.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "serial/serialconfigpagecontroller.h"

#include <QComboBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 30000; // generous: the suite runs in parallel and under sanitizers

QString mac(quint16 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString named(quint16 peer, quint16 module)
{
    return mac(peer) + QStringLiteral(" @") + mac(module);
}

struct Window
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(testlogs::directory());
    SerialConfigPageController *serial = window->findChild<SerialConfigPageController *>();
    UwbPositionDataPageController *position = window->findChild<UwbPositionDataPageController *>();
    QTableWidget *peers = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetAnchorStatus"));
    QTableWidget *modules = window->findChild<QTableWidget *>(QStringLiteral("tableWidgetModules"));
    QWidget *selectorRow = window->findChild<QWidget *>(QStringLiteral("widgetPositionModules"));
    QPushButton *closeModule = window->findChild<QPushButton *>(QStringLiteral("pushButtonCloseModule"));

    bool isComplete() const { return serial && position && peers && modules && selectorRow && closeModule; }
    // Built with the second module.
    QComboBox *selector() const { return window->findChild<QComboBox *>(QStringLiteral("comboBoxPositionModule")); }

    QSet<QString> rows() const
    {
        QSet<QString> texts;
        for (int r = 0; r < peers->rowCount(); ++r) {
            if (const QTableWidgetItem *item = peers->item(r, 0))
                texts.insert(item->text());
        }
        return texts;
    }

    QString header() const { return peers->horizontalHeaderItem(0)->text(); }
    // The position page is not the current tab: whether the row is hidden itself.
    bool selectorShown() const { return !selectorRow->isHidden(); }

    void choose(const QString &port) { selector()->setCurrentIndex(selector()->findText(port)); }

    int moduleRow(const QString &port) const
    {
        for (int r = 0; r < modules->rowCount(); ++r) {
            if (modules->item(r, 0) && modules->item(r, 0)->text() == port)
                return r;
        }
        return -1;
    }
};

} // namespace

class TestMainWindowPositionModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (simtest::simulatorProgram().isEmpty())
            QSKIP("KAVRELO_SIM is not set (run through ctest)");
    }

    void anchorAndTwoTags()
    {
        QProcess sim;
        const QList<simtest::NetworkTerminal> terminals =
            simtest::startNetwork(sim, {"--network", "2", "--rate", "50", "--seed", "5", "--duration", "120"}, 3);
        QCOMPARE(terminals.size(), 3);
        const simtest::NetworkTerminal &anchor = terminals.at(0);
        const simtest::NetworkTerminal &tag1 = terminals.at(1);
        const simtest::NetworkTerminal &tag2 = terminals.at(2);
        QCOMPARE(anchor.role, QStringLiteral("RESP"));
        Window w;
        QVERIFY(w.isComplete());

        // One module: no selector, the anchor's tags under their own MACs, as always.
        w.window->openPorts({anchor.path});
        const QSet<QString> anchorsTags{mac(tag1.mac), mac(tag2.mac)};
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), anchorsTags, kWaitMs);
        QVERIFY(!w.selectorShown());
        QVERIFY(!w.selector());
        QCOMPARE(w.header(), QStringLiteral("标签ID"));
        QVERIFY(!w.position->namesModules());

        // Three modules: every peer of every module, named with the module; both tags see the
        // anchor, each a row of its own.
        w.window->openPorts({tag1.path, tag2.path});
        QTRY_VERIFY_WITH_TIMEOUT(w.selectorShown(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.selector()->count(), 4, kWaitMs); // every module, then each
        QCOMPARE(w.selector()->itemText(0), QStringLiteral("全部模块"));
        const QSet<QString> all{named(tag1.mac, anchor.mac), named(tag2.mac, anchor.mac),
                                named(anchor.mac, tag1.mac), named(anchor.mac, tag2.mac)};
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), all, kWaitMs);
        QCOMPARE(w.header(), QStringLiteral("节点ID")); // tags and anchors in one table
        const QString anchorSeenByTag1 =
            QStringLiteral("%1@%2").arg(anchor.mac, 4, 16, QLatin1Char('0')).arg(tag1.mac, 4, 16, QLatin1Char('0'));
        const QString anchorSeenByTag2 =
            QStringLiteral("%1@%2").arg(anchor.mac, 4, 16, QLatin1Char('0')).arg(tag2.mac, 4, 16, QLatin1Char('0'));
        QTRY_VERIFY_WITH_TIMEOUT(w.position->map().shownLabels().filter(anchorSeenByTag1).size() == 1 &&
                                     w.position->map().shownLabels().filter(anchorSeenByTag2).size() == 1,
                                 kWaitMs);

        // One chosen module: its peers alone, as that module's own page would show them.
        w.choose(tag1.path);
        QVERIFY(w.position->shownModule() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), QSet<QString>{mac(anchor.mac)}, kWaitMs);
        QCOMPARE(w.header(), QStringLiteral("基站ID"));
        w.choose(anchor.path);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), anchorsTags, kWaitMs);
        QCOMPARE(w.header(), QStringLiteral("标签ID"));
        w.selector()->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), all, kWaitMs);

        // A chosen module that is closed gives way to every module.
        w.choose(tag2.path);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), QSet<QString>{mac(anchor.mac)}, kWaitMs);
        w.modules->setCurrentCell(w.moduleRow(tag2.path), 0);
        w.closeModule->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.selector()->count(), 3, kWaitMs);
        QCOMPARE(w.selector()->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), (QSet<QString>{named(tag1.mac, anchor.mac), named(tag2.mac, anchor.mac),
                                                           named(anchor.mac, tag1.mac)}),
                                  kWaitMs);

        // Down to one module again: the page as it always was.
        w.modules->setCurrentCell(w.moduleRow(tag1.path), 0);
        w.closeModule->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.selectorShown(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(w.rows(), anchorsTags, kWaitMs);
        QCOMPARE(w.header(), QStringLiteral("标签ID"));
        sim.terminate();
        sim.waitForFinished(5000);
    }
};

QTEST_MAIN(TestMainWindowPositionModules)
#include "tst_mainwindowpositionmodules.moc"
