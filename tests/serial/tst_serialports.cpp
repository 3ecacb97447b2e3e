// The port list: tooltips per port, and the one-second refresh that skips the system's scan
// while the set of serial devices is unchanged.
#include "link/seriallink.h"
#include "link/serialports.h"
#include "serialtestsupport.h"

#include <QTest>

using namespace serialtest;

class TestSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void toolTipText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("hasIds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usb adapter") << "CP2102 USB to UART" << "Silicon Labs" << "0001" << true
                                     << "描述: CP2102 USB to UART\n制造商: Silicon Labs\n序列号: 0001\nUSB VID:PID: 10c4:ea60";
        QTest::newRow("only a description") << "ttyS0" << "" << "" << false << "描述: ttyS0";
        QTest::newRow("nothing reported") << "" << " " << "" << false << "";
        QTest::newRow("ids only") << "" << "" << "" << true << "USB VID:PID: 10c4:ea60";
    }

    void toolTipText()
    {
        QFETCH(QString, description);
        QFETCH(QString, manufacturer);
        QFETCH(QString, serial);
        QFETCH(bool, hasIds);
        QFETCH(QString, expected);
        QCOMPARE(uwb::portToolTip(description, manufacturer, serial, hasIds, 0x10C4, hasIds, 0xEA60), expected);
    }

    void fingerprintIsStable()
    {
        QCOMPARE(uwb::serialDeviceFingerprint(), uwb::serialDeviceFingerprint());
        QVERIFY(!uwb::serialDeviceFingerprint().isEmpty());
    }

    void silentRefreshSkipsTheScanUntilDevicesChange()
    {
        Page page(false);
        QList<uwb::ListedPort> ports{{QStringLiteral("ttyS0"), QString()}};
        QByteArray fingerprint("a");
        int scans = 0;
        int probes = 0;
        page->setPortInfoLister(
            [&] {
                ++scans;
                return ports;
            },
            [&] {
                ++probes;
                return fingerprint;
            });
        page->initializeUi();
        QCOMPARE(scans, 1);
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial: closed"));

        // Two ticks with the same devices: the fingerprint is read, the system is not scanned.
        const int probed = probes;
        QTRY_VERIFY_WITH_TIMEOUT(probes >= probed + 2, 4000);
        QCOMPARE(scans, 1);
        QCOMPARE(page.port.count(), 1);

        // An adapter is plugged in: the next tick scans and lists it, with its tooltip.
        ports.append({QStringLiteral("ttyUSB0"), QStringLiteral("描述: CP2102")});
        fingerprint = "b";
        QTRY_COMPARE_WITH_TIMEOUT(scans, 2, 3000);
        page->flushReceiveView(); // the scan ran on the link's thread; its list is shown now
        QCOMPARE(page.port.count(), 2);
        QCOMPARE(page.port.itemText(1), QStringLiteral("ttyUSB0"));
        QCOMPARE(page.port.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("描述: CP2102"));
        QVERIFY(!page.port.itemData(0, Qt::ToolTipRole).isValid());
        QCOMPARE(page.port.currentText(), QStringLiteral("ttyS0"));

        // Refresh from the menu always scans and reports.
        page->refreshPorts();
        page->flushReceiveView();
        QCOMPARE(scans, 3);
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Ports refreshed: 2"));
    }

    // A window shows itself before the first scan; the scan then leaves the start's status.
    void aLaterFirstListingScansOnceAndKeepsTheStatus()
    {
        Page page(false);
        int scans = 0;
        page->setPortInfoLister(
            [&] {
                ++scans;
                return QList<uwb::ListedPort>{{QStringLiteral("ttyS0"), QString()}, {QStringLiteral("ttyUSB0"), QString()}};
            },
            [] { return QByteArray("same"); });
        page->initializeUi(SerialConfigPageController::FirstListing::Later);
        QCOMPARE(scans, 0);
        QCOMPARE(page.port.count(), 0);
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial: closed"));

        page->listFirstPorts();
        page->listFirstPorts();
        QCOMPARE(scans, 1);
        QCOMPARE(page.port.count(), 2);
        QCOMPARE(page.port.currentText(), QStringLiteral("ttyS0"));
        QCOMPARE(page.statusBar.currentMessage(), QStringLiteral("Serial: closed"));
    }

    void aFullScanStillRunsEveryFewTicks()
    {
        Page page(false);
        int scans = 0;
        int probes = 0;
        page->setPortInfoLister(
            [&] {
                ++scans;
                return QList<uwb::ListedPort>{};
            },
            [&] {
                ++probes;
                return QByteArray("same");
            });
        page->initializeUi();
        // After the quiet ticks, one tick scans without looking at the fingerprint.
        QTRY_VERIFY_WITH_TIMEOUT(scans >= 2,
                                 (uwb::SerialLink::kQuietTicksBetweenScans + 3) * 1000);
        QCOMPARE(probes, uwb::SerialLink::kQuietTicksBetweenScans + 2);
    }
};

QTEST_MAIN(TestSerialPorts)
#include "tst_serialports.moc"
