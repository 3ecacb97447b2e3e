#include "e2esupport.h"

#include "link/frameencode.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <QThread>

#include <algorithm>
#include <cmath>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

void defaultToOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool Simulator::start(const QString &path, const QStringList &arguments)
{
    m_path = path.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/kavrelo-module-sim")
                            : path;
    // A benchmark stopped hard leaves no simulator behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(m_path, arguments);
    return m_process.waitForStarted(5000);
}

QStringList Simulator::announcements(int count)
{
    QStringList lines;
    QElapsedTimer waited;
    waited.start();
    while (lines.size() < count && waited.elapsed() < 5000) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(200))
            continue;
        lines.append(QString::fromLocal8Bit(m_process.readLine()).trimmed());
    }
    return lines;
}

void Simulator::quitWhenDone(int limitSeconds)
{
    QObject::connect(&m_process, &QProcess::finished, qApp, [this] {
        m_summary = QString::fromLocal8Bit(m_process.readAllStandardError());
        QTimer::singleShot(1000, qApp, &QCoreApplication::quit);
    });
    QTimer::singleShot(limitSeconds * 1000, qApp, &QCoreApplication::quit);
}

GuiStalls::GuiStalls(int stallMs, int everyMs)
    : m_stallMs(stallMs)
{
    m_timer.setInterval(everyMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        ++m_count;
        QThread::msleep(m_stallMs);
    });
}

void GuiStalls::start()
{
    if (m_stallMs > 0)
        m_timer.start();
}

void CpuMeter::start()
{
    m_cpuStart = processCpuSeconds();
    m_guiStart = threadCpuSeconds();
    m_clock.start();
}

void CpuMeter::stop()
{
    m_wall = m_clock.nsecsElapsed() / 1e9;
    m_cpu = processCpuSeconds() - m_cpuStart;
    m_gui = threadCpuSeconds() - m_guiStart;
}

qint64 summaryCount(const QString &summary, const QString &key)
{
    const QRegularExpression re(QStringLiteral("\\b%1=(\\d+)").arg(key));
    const QRegularExpressionMatch m = re.match(summary);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

namespace {
// The timer interval set in StallProbe's constructor, in nanoseconds. Both must change together,
// or lateness is measured against the wrong moment.
constexpr qint64 kProbeIntervalNs = 5'000'000;
}

// A peer count of zero or less becomes 1, because appendNext() divides by it.
StreamGenerator::StreamGenerator(int peers, int extEvery)
    : m_peers(peers > 0 ? peers : 1)
    , m_extEvery(extEvery)
{
}

bool StreamGenerator::appendNext(QByteArray &out)
{
    // A due extended frame takes this call in place of a ranging frame and leaves m_ranging alone.
    // With extEvery = 2 the calls give ranging, ranging, extended, and so on.
    if (m_extDue) {
        m_extDue = false;
        uwb::RangingExtValues ext;
        ext.frameCount = static_cast<quint8>(m_ranging);
        ext.rawRssiX100 = -7200;
        ext.rawDeltaPhase[0] = static_cast<qint32>(m_ranging % 3000);
        ext.rawDeltaPhase[1] = -static_cast<qint32>(m_ranging % 2000);
        ext.custValid[0] = true;
        ext.custDeltaPhase[0] = 1234;
        out += uwb::encodeRangingExtFrame(ext);
        return false;
    }
    // The remainder picks the peer and the quotient is the round, so peers of one round share the
    // same t. With 3 peers, m_ranging = 7 gives peer 1 in round 2, t = 0.02.
    const int peer = static_cast<int>(m_ranging % static_cast<quint64>(m_peers));
    const double t = static_cast<double>(m_ranging / static_cast<quint64>(m_peers)) / 100.0;
    uwb::RangingSample s;
    s.deviceType = 1;
    s.myMac = 0x2001;
    s.peerMac = static_cast<quint16>(0x1001 + peer);
    s.preambleIndex = 10;
    // The peer number shifts both level and phase, which keeps the curves apart: peer 1 swings
    // between 240 and 440 cm.
    s.distanceCm = 300 + peer * 40 + static_cast<int>(100 * std::sin(t + peer));
    s.angleRespAzimuth = static_cast<int>(4500 * std::sin(0.3 * t + peer));
    s.angleRespElevation = static_cast<int>(1500 * std::cos(0.2 * t + peer));
    s.angleInitAzimuth = static_cast<int>(-3000 * std::sin(0.25 * t + peer));
    s.angleInitElevation = 800;
    s.rssiX100 = static_cast<qint16>(-7000 - peer * 100);
    // Keeps the low 8 bits, so the count runs from 255 back to 0.
    s.frameCount = static_cast<quint8>(m_ranging);
    out += uwb::encodeRangingFrame(s);
    ++m_ranging;
    // The first test also guards the modulo against a zero extEvery.
    if (m_extEvery > 0 && m_ranging % static_cast<quint64>(m_extEvery) == 0)
        m_extDue = true;
    return true;
}

// A line holding the tag twice counts once. Files that cannot be opened are skipped, and a missing
// directory gives 0.
qint64 countLogLines(const QString &appDir, const QByteArray &tag)
{
    qint64 lines = 0;
    const QString logs = appDir + QStringLiteral("/logs");
    for (const QString &name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(logs + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            if (file.readLine().contains(tag))
                ++lines;
        }
    }
    return lines;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds()
{
    // RUSAGE_THREAD covers the calling thread alone, so call this on the thread to be measured.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

QList<QPair<QString, double>> liveThreadCpuSeconds()
{
    QList<QPair<QString, double>> out;
    // The kernel gives these times in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        // A thread can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ..." : the name may hold blanks, so split after the last ')'.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QString name = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        // Skips the ')' and the blank after it, so field 0 is the state.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the state.
        const double seconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / tick;
        auto it = std::find_if(out.begin(), out.end(), [&name](const auto &p) { return p.first == name; });
        if (it == out.end())
            out.append({name, seconds});
        else
            it->second += seconds;
    }
    // Busiest thread name first.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    if (parts.size() < 2)
        return 0;
    // The second field counts resident pages: 25600 pages of 4096 bytes are 100 MiB.
    return parts.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

StallProbe::StallProbe(QObject *parent)
    : QObject(parent)
{
    // Qt's default coarse timer may drift from its interval, which would show up here as lateness.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &StallProbe::onTimeout);
}

void StallProbe::start()
{
    m_lateMs.clear();
    m_clock.start();
    m_expectedNs = kProbeIntervalNs;
    m_timer.start();
}

void StallProbe::stop() { m_timer.stop(); }

void StallProbe::onTimeout()
{
    const qint64 nowNs = m_clock.nsecsElapsed();
    // An early timeout counts as 0. One due at 5 ms that fires at 12 ms records 7 ms, and the next
    // is expected at 17 ms.
    m_lateMs.append(std::max<qint64>(0, nowNs - m_expectedNs) / 1e6);
    // The next expectation counts from now: one long stall is one late sample, not many.
    m_expectedNs = nowNs + kProbeIntervalNs;
}

double StallProbe::percentile(double p) const
{
    if (m_lateMs.isEmpty())
        return 0;
    QVector<double> sorted = m_lateMs;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank: 10 samples and p = 75 give ceil(7.5) - 1 = 7, the eighth smallest. For p = 0
    // the index is -1, which the clamp lifts to 0.
    const auto index = static_cast<int>(std::ceil(p / 100.0 * sorted.size())) - 1;
    return sorted.at(std::clamp(index, 0, int(sorted.size()) - 1));
}

double StallProbe::maximum() const
{
    return m_lateMs.isEmpty() ? 0 : *std::max_element(m_lateMs.cbegin(), m_lateMs.cend());
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        const QString parent = watched->parent() ? watched->parent()->objectName() : QString();
        ++counts[QStringLiteral("%1 %2 (in %3)")
                     .arg(QString::fromLatin1(watched->metaObject()->className()), watched->objectName(), parent)];
    }
    // Returning false lets the event go on to the widget, so counting does not stop it from
    // painting.
    return false;
}

int tabIndexOf(QTabWidget *tabs, const QString &name)
{
    static const QList<QPair<QString, QString>> shortNames{
        {QStringLiteral("serial"), QStringLiteral("串口配置")},
        {QStringLiteral("position"), QStringLiteral("UWB定位数据")},
        {QStringLiteral("config"), QStringLiteral("UWB配置")},
        {QStringLiteral("curves"), QStringLiteral("UWB曲线数据")},
        {QStringLiteral("struct"), QStringLiteral("结构体调试")},
    };
    QString title = name;
    for (const auto &entry : shortNames) {
        if (entry.first == name)
            title = entry.second;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == title)
            return i;
    }
    return -1;
}

} // namespace bench
