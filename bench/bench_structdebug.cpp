// Intake speed of the struct debug page: bursts of realistic frame maps into a shown page,
// offscreen. Prints frames per second and microseconds per frame, and the cost of a table refill.
// Usage: bench_structdebug [frames]   (default 10000)
#include "structdebugpagecontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>

#include <cstdio>

namespace {

QVariantMap row(const QString &name, const QString &type, const QString &value, const QString &note = {})
{
    return {{"name", name}, {"type", type}, {"value", value}, {"note", note}};
}

QString hexBytes(int count, int seed)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i)
        bytes << QString::number((seed + i * 37) & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return bytes.join(QLatin1Char(' '));
}

QString hexDec(qint64 value, int digits)
{
    return QStringLiteral("0x%1 (%2)").arg(QString::number(value, 16).toUpper().rightJustified(digits, '0')).arg(value);
}

QVariantMap frameMap(const QString &structName, int cmd, int length, bool crcOk, QVariantList fields, int seed)
{
    QVariantList all{row("Header[2]", "quint8[2]", "A5 5A"), row("PayloadLen", "quint16", hexDec(length, 4)),
                     row("Cmd", "quint8", QStringLiteral("0x%1").arg(cmd, 2, 16, QLatin1Char('0')).toUpper())};
    all += fields;
    all << row("CRC16", "quint16", hexDec(0x1A2B, 4), "calc=0x1A2B");
    return {{"structName", structName},     {"cmd", cmd},
            {"length", qint64(length)},     {"crcOk", crcOk},
            {"crcIn", 0x1A2B},              {"crcCalc", 0x1A2B},
            {"crcInText", "0x1A2B"},        {"crcCalcText", "0x1A2B"},
            {"rawHex", hexBytes(length, seed)}, {"fields", all}};
}

QVariantMap rangingMap(int seed)
{
    const QVariantList fields{
        row("DeviceType", "quint8", "1"),
        row("MyMac", "quint16", "0X12AB"),
        row("Mac", "quint16", QStringLiteral("0X%1").arg(0x2000 + seed % 8, 4, 16, QLatin1Char('0')).toUpper()),
        row("preambleIndex", "quint8", "9"),
        row("reserved1", "quint8", "0x00"),
        row("distance_cm", "qint32", hexDec(150 + seed % 300, 8)),
        row("ErrorCode", "quint16", hexDec(0, 4)),
        row("Angle_RespAzimuth", "qint32", QString::number(-1234 + seed)),
        row("Angle_RespElevation", "qint32", "250"),
        row("Angle_InitAzimuth", "qint32", "-300"),
        row("Angle_InitElevation", "qint32", "120"),
        row("rssi_dbm_x100", "qint16", "-7250"),
        row("FramCount", "quint8", QString::number(seed & 0xFF)),
        row("reserved2[1]", "quint8[1]", "00"),
    };
    return frameMap("UwbTxFrame_Typedef", 0x01, 40, seed % 97 != 0, fields, seed);
}

QVariantMap extendedMap(int seed)
{
    QVariantList fields{row("FramCount", "quint8", QString::number(seed & 0xFF)),
                        row("rawRssi_dbm_x100", "qint16", "-6800")};
    for (const QString &prefix : {QStringLiteral("frame1RxDetail"), QStringLiteral("frame3RxDetail")}) {
        fields << row(prefix + ".rawAzimuthQ14", "qint32", "8192") << row(prefix + ".rawElevationQ15", "qint32", "-16384")
               << row(prefix + ".rawDeltaPhase", "qint32", "1200") << row(prefix + ".anglePhase[4]", "qint32[4]", "1, -2, 3, 4")
               << row(prefix + ".rxStsFom[4]", "quint8[4]", "200, 201, 199, 198")
               << row(prefix + ".rssiSegDbmX100[4]", "qint16[4]", "-5000, -5100, -4900, -5050")
               << row(prefix + ".custDeltaPhaseStsSegSet[4]", "quint8[4]", "1, 2, 3, 4")
               << row(prefix + ".custDeltaPhaseValid[4]", "quint8[4]", "1, 1, 0, 1")
               << row(prefix + ".custDeltaPhase[4]", "qint32[4]", "10, -20, 30, -40");
    }
    fields << row("reserved1[2]", "quint8[2]", "00 00");
    return frameMap("UwbTxFrameExt_Typedef", 0x81, 140, true, fields, seed);
}

// An extended configuration response: the largest table the page shows (about 120 rows).
QVariantMap lutResponseMap()
{
    QVariantList fields{row("DeviceType", "quint8", "0"), row("MyMac", "quint16", "0X12AB"),
                        row("targetCount", "quint8", "4"), row("nAoaLutEntryCnt", "quint8", "21"),
                        row("reserved[2]", "quint8[2]", "00 00")};
    for (int i = 0; i < 15; ++i)
        fields << row(QStringLiteral("targets[%1].Mac").arg(i), "quint16", "0X2001", i < 4 ? "targetCount内" : "")
               << row(QStringLiteral("targets[%1].preambleIndex").arg(i), "qint8", "9", i < 4 ? "targetCount内" : "")
               << row(QStringLiteral("targets[%1].reserved").arg(i), "quint8", "0x00", i < 4 ? "targetCount内" : "");
    for (int i = 0; i < 21; ++i)
        fields << row(QStringLiteral("stAoaLutTbl[%1].angle").arg(i), "qint16", QString::number(i * 9 - 90), "nAoaLutEntryCnt内")
               << row(QStringLiteral("stAoaLutTbl[%1].reserved").arg(i), "qint16", "0", "nAoaLutEntryCnt内")
               << row(QStringLiteral("stAoaLutTbl[%1].deltaPhase").arg(i), "qint32", QString::number(i * 300 - 3000),
                      "nAoaLutEntryCnt内");
    fields << row("reserved3[2]", "quint8[2]", "00 00");
    return frameMap("UwbGetMsgRspExt_Typedef", 0x84, 244, true, fields, 7);
}

template<typename T>
T *find(QWidget *page, const char *name)
{
    auto *widget = page->findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("missing %s", name);
    return widget;
}

struct Page
{
    QMainWindow window;
    StructDebugPageController *controller = nullptr;
    QWidget *root = nullptr;

    Page()
    {
        controller = new StructDebugPageController(window.statusBar(), &window);
        root = controller->buildUi(&window);
        window.setCentralWidget(root);
        window.resize(1400, 700);
        window.show();
        QApplication::processEvents();
    }
};

bool burst(const char *label, const QList<QVariantMap> &pool, int frames, bool follow, int tabIndex)
{
    Page page;
    find<QCheckBox>(page.root, "checkBoxStructFollowLatest")->setChecked(follow);
    auto *tabs = find<QTabWidget>(page.root, "tabWidgetStructTypes");
    auto *raw = find<QPlainTextEdit>(page.root, "plainTextEditStructRawHex");
    // Create the structure tabs first so the chosen one can be current during the burst.
    for (const QVariantMap &map : pool)
        page.controller->onStructFrameReceived(map);
    find<QPushButton>(page.root, "pushButtonStructClear")->click();
    for (const QVariantMap &map : pool)
        page.controller->onStructFrameReceived(map);
    tabs->setCurrentIndex(tabIndex);
    QApplication::processEvents();

    int refills = 0;
    QObject::connect(raw, &QPlainTextEdit::textChanged, raw, [&refills] { ++refills; });

    QElapsedTimer chunk;
    QElapsedTimer whole;
    qint64 slowestChunkNs = 0;
    whole.start();
    chunk.start();
    const int chunkSize = 1000;
    for (int i = 0; i < frames; ++i) {
        page.controller->onStructFrameReceived(pool.at(i % pool.size()));
        if ((i + 1) % chunkSize == 0) {
            slowestChunkNs = qMax(slowestChunkNs, chunk.nsecsElapsed());
            chunk.restart();
        }
    }
    const qint64 intakeNs = whole.nsecsElapsed();
    QElapsedTimer firstPass; // the list's layout and paint after the burst
    firstPass.start();
    QApplication::processEvents();
    const double firstPassMs = double(firstPass.nsecsElapsed()) / 1e6;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    const auto *all = find<QListWidget>(page.root, "listWidgetStructAll");
    const double usPerFrame = double(intakeNs) / 1000.0 / frames;
    std::printf("%-34s %7d frames  %9.0f frames/s  %6.2f us/frame  slowest 1000: %6.2f us/frame  "
                "next event pass %5.2f ms  held %d  refills %d  summary \"%s\"\n",
                label, frames, frames / (double(intakeNs) / 1e9), usPerFrame, slowestChunkNs / 1000.0 / chunkSize,
                firstPassMs, int(all->count()), refills,
                qPrintable(find<QLabel>(page.root, "labelStructDebugSummary")->text()));
    return all->count() == qMin(StructDebugPageController::kMaxFrames, frames + int(pool.size()));
}

void refillCost(const char *label, const QVariantMap &map)
{
    Page page;
    page.controller->onStructFrameReceived(map);
    auto *mode = find<QComboBox>(page.root, "comboBoxStructDisplayMode");
    auto *table = find<QTableWidget>(page.root, "tableWidgetStructFields");
    mode->setCurrentIndex(0);
    const int rounds = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        mode->setCurrentIndex(i % 2 == 0 ? 1 : 0); // each change refills the table at once
    const double us = double(timer.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("%-34s %4d rows  %8.1f us per refill\n", label, int(table->rowCount()), us);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    QList<QVariantMap> pool;
    for (int i = 0; i < 60; ++i)
        pool << ((i % 6 == 5) ? extendedMap(i) : rangingMap(i));

    bool held = burst("follow on, tab all", pool, frames, true, 0);
    held = burst("follow on, structure tab", pool, frames, true, 1) && held;
    held = burst("follow off, tab all", pool, frames, false, 0) && held;
    refillCost("refill, ranging frame", rangingMap(1));
    refillCost("refill, extended ranging frame", extendedMap(1));
    refillCost("refill, extended response", lutResponseMap());
    if (!held)
        std::fprintf(stderr, "the page did not hold the newest %d frames\n", StructDebugPageController::kMaxFrames);
    return held ? 0 : 1;
}
