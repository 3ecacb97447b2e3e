#include "playback/recordingloader.h"
#include "playback/recordingframes.h"

#include "playback/recordcells.h"
#include "link/recordformat.h"
#include "link/regularfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace uwb {

namespace {

using cells::integerChars;
using cells::decimalX100Chars;
using cells::trimSpan;

// Also the longest stretch between two progress calls, and so between two chances to cancel.
constexpr qint64 kBlockBytes = 1 << 20;
// No row comes near this; a longer line is skipped without being held whole.
constexpr qsizetype kMaxLineBytes = 1 << 22;
// 14 one-character cells, 13 commas and the line end: 14 + 13 + 1 = 28.
constexpr double kShortestRowBytes = 28.0;

// One row's cells: either spans of a plain-ASCII line or the fields of splitCsvLine.
struct ByteCells {
    struct Span {
        const char *p;
        qsizetype n;
    };
    // The spans point into the caller's line and own nothing, so they hold just until the read
    // buffer is next changed.
    QVarLengthArray<Span, 32> spans;
    int count() const { return int(spans.size()); }
    bool integer(int column, qint64 *v) const
    {
        return column < count() && integerChars(spans[column].p, spans[column].n, v);
    }
    bool decimalX100(int column, qint32 *v) const
    {
        return column < count() && decimalX100Chars(spans[column].p, spans[column].n, v);
    }
    bool timestamp(int column, qint64 *v) const
    {
        if (column >= count())
            return false;
        bool ok = false;
        *v = parseTimestampText(QString::fromLatin1(spans[column].p, spans[column].n), &ok);
        return ok;
    }
};

// Mirrors the members of ByteCells, so that the readRow template applies the same column and range
// rules on both paths.
struct StringCells {
    QStringList fields;
    int count() const { return int(fields.size()); }
    bool integer(int column, qint64 *v) const { return column < count() && parseIntegerCell(fields.at(column), v); }
    bool decimalX100(int column, qint32 *v) const
    {
        return column < count() && parseDecimalX100(fields.at(column), v);
    }
    bool timestamp(int column, qint64 *v) const
    {
        if (column >= count())
            return false;
        bool ok = false;
        *v = parseTimestampText(fields.at(column), &ok);
        return ok;
    }
};

// Where each value comes from, resolved once from the header.
struct ColumnPlan {
    // How many cells an unterminated last line must have to count as whole.
    int headerFields = 0;
    // In this struct -1 stands for a column the header does not name.
    int time = -1;
    bool timeIsMs = false;
    int cmd = -1, deviceType = -1, myMac = -1, peerMac = -1, preamble = -1, rssi = -1, frameCount = -1, crcOk = -1;
    int errorCode = -1; // optional
    int distance = -1;
    bool distanceIsCm = false;
    int angle[4] = {-1, -1, -1, -1};
    bool angleIsX100[4] = {false, false, false, false};
};

// Fills the plan and returns the missing required columns as one text, empty when the header is
// usable. The names are gathered instead of stopping at the first, so the message shows the whole
// list.
QString planColumns(const QString &headerLine, ColumnPlan &plan)
{
    QString header = headerLine;
    if (header.startsWith(QChar(0xFEFF)))
        header.remove(0, 1);
    const QStringList names = splitCsvLine(header);
    plan.headerFields = int(names.size());
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i)
        index.insert(names.at(i).trimmed().toLower(), i); // a repeated name: the last one counts
    // The index keys are lower case but the lookup name is used as it stands, so an entry in
    // kRecordColumnNames has to be lower case to be found.
    const auto find = [&index](RecordColumn c) { return index.value(QLatin1String(kRecordColumnNames[c]), -1); };

    QStringList missing;
    const struct {
        RecordColumn column;
        int *target;
    } required[] = {{RecordCmd, &plan.cmd},           {RecordDeviceType, &plan.deviceType},
                    {RecordMyMac, &plan.myMac},       {RecordPeerMac, &plan.peerMac},
                    {RecordPreambleIndex, &plan.preamble}, {RecordRssiX100, &plan.rssi},
                    {RecordFrameCount, &plan.frameCount},  {RecordCrcOk, &plan.crcOk}};
    for (const auto &r : required) {
        *r.target = find(r.column);
        if (*r.target < 0)
            missing << QLatin1String(kRecordColumnNames[r.column]);
    }
    // The preferred column, else the other form; `shown` is the pair as a missing-column text.
    const auto either = [&](RecordColumn preferred, RecordColumn other, const QString &shown, int &target,
                            bool &isPreferred) {
        // isPreferred records which form was found, since the two forms are parsed differently
        // later. When both are present the preferred one is used and the other ignored.
        target = find(preferred);
        isPreferred = target >= 0;
        if (target < 0)
            target = find(other);
        if (target < 0)
            missing << shown;
    };
    const auto pair = [](RecordColumn first, RecordColumn second) {
        return QStringLiteral("%1/%2").arg(QLatin1String(kRecordColumnNames[first]),
                                           QLatin1String(kRecordColumnNames[second]));
    };
    either(RecordTimestampMs, RecordTimestamp, pair(RecordTimestamp, RecordTimestampMs), plan.time, plan.timeIsMs);
    either(RecordDistanceCm, RecordDistanceM, pair(RecordDistanceCm, RecordDistanceM), plan.distance,
           plan.distanceIsCm);
    for (int a = 0; a < 4; ++a) {
        const AngleColumns &cols = kRecordAngleColumns[a];
        either(cols.x100, cols.deg, pair(cols.x100, cols.deg), plan.angle[a], plan.angleIsX100[a]);
    }
    plan.errorCode = find(RecordErrorCode);
    return missing.join(QStringLiteral(", "));
}

// The range check is what makes the narrowing casts in readRow lossless. *v may already hold the
// out-of-range number when this returns false.
template <typename Cells>
bool integerIn(const Cells &cells, int column, qint64 low, qint64 high, qint64 *v)
{
    return cells.integer(column, v) && *v >= low && *v <= high;
}

// Stops at the first bad cell and leaves `f` partly filled, so a caller must drop the frame on
// false.
template <typename Cells>
bool readRow(const Cells &cells, const ColumnPlan &plan, PlaybackFrame &f)
{
    qint64 v = 0;
    if (plan.timeIsMs ? !cells.integer(plan.time, &f.timeMs) : !cells.timestamp(plan.time, &f.timeMs))
        return false;
    if (!integerIn(cells, plan.cmd, 0, 255, &v))
        return false;
    f.sample.cmd = quint8(v);
    if (!integerIn(cells, plan.deviceType, 0, 255, &v))
        return false;
    f.sample.deviceType = quint8(v);
    if (!integerIn(cells, plan.myMac, 0, 65535, &v))
        return false;
    f.sample.myMac = quint16(v);
    if (!integerIn(cells, plan.peerMac, 0, 65535, &v))
        return false;
    f.sample.peerMac = quint16(v);
    if (!integerIn(cells, plan.preamble, 0, 255, &v))
        return false;
    f.sample.preambleIndex = quint8(v);
    if (plan.errorCode >= 0) {
        if (!integerIn(cells, plan.errorCode, 0, 65535, &v))
            return false;
        f.sample.errorCode = quint16(v);
    } else {
        // A recording without the column is still valid; its rows count as having no error code.
        f.sample.errorCode = 0;
    }
    if (!integerIn(cells, plan.rssi, -32768, 32767, &v))
        return false;
    f.sample.rssiX100 = qint16(v);
    if (!integerIn(cells, plan.frameCount, 0, 255, &v))
        return false;
    f.sample.frameCount = quint8(v);
    if (!integerIn(cells, plan.crcOk, 0, 1, &v))
        return false;
    f.sample.crcOk = v == 1;

    constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax32 = std::numeric_limits<qint32>::max();
    // Both branches end in the same unit: an integer column already holds it, and a metre value
    // times 100 is centimetres, so "1.23" is stored as 123.
    if (plan.distanceIsCm) {
        if (!integerIn(cells, plan.distance, kMin32, kMax32, &v))
            return false;
        f.sample.distanceCm = qint32(v);
    } else if (!cells.decimalX100(plan.distance, &f.sample.distanceCm)) {
        return false;
    }
    // The order must match kRecordAngleColumns, because the index `a` picks both the source column
    // and the field it goes to.
    qint32 *const angles[4] = {&f.sample.angleRespAzimuth, &f.sample.angleRespElevation, &f.sample.angleInitAzimuth,
                               &f.sample.angleInitElevation};
    for (int a = 0; a < 4; ++a) {
        if (plan.angleIsX100[a]) {
            if (!integerIn(cells, plan.angle[a], kMin32, kMax32, &v))
                return false;
            *angles[a] = qint32(v);
        } else if (!cells.decimalX100(plan.angle[a], angles[a])) {
            return false;
        }
    }
    return true;
}

// Splits a line without quotes and with only ASCII bytes at its commas; false when the line needs
// the general path.
bool splitPlainLine(const char *p, qsizetype n, ByteCells &cells)
{
    cells.spans.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == ',') {
            const char *s = p + start;
            qsizetype len = i - start;
            trimSpan(s, len);
            cells.spans.append({s, len});
            start = i + 1;
        } else if (c == '"' || (static_cast<unsigned char>(c) & 0x80) != 0) {
            // The spans gathered so far are left behind; the caller ignores them and the next call
            // clears them.
            return false;
        }
    }
    // The last cell has no comma after it. A line that ends in a comma gets an empty one here,
    // which keeps the cell count equal to that of splitCsvLine.
    const char *s = p + start;
    qsizetype len = n - start;
    trimSpan(s, len);
    cells.spans.append({s, len});
    return true;
}

// Where the taken rows go: take(frame) for every one, reserve(rows) once with the rows the file
// will likely hold.
template <typename Sink>
class RowReader
{
public:
    RowReader(const ColumnPlan &plan, bool generalOnly, RecordingStream &result, Sink &sink)
        : m_plan(plan)
        , m_generalOnly(generalOnly)
        , m_result(result)
        , m_sink(sink)
    {
    }

    // One line without its '\n'. `terminated` is false for a last line that lacks its line end.
    void line(const char *p, qsizetype n, bool terminated)
    {
        const char *s = p;
        qsizetype len = n;
        trimSpan(s, len);
        bool plainAscii = !m_generalOnly;
        for (qsizetype i = 0; plainAscii && i < len; ++i)
            plainAscii = (static_cast<unsigned char>(s[i]) & 0x80) == 0;
        if (plainAscii) {
            if (len == 0)
                return;
            if (splitPlainLine(s, len, m_byteCells)) {
                take(m_byteCells, terminated);
                return;
            }
        }
        const QString text = QString::fromUtf8(p, n).trimmed();
        if (text.isEmpty())
            return;
        m_stringCells.fields = splitCsvLine(text);
        take(m_stringCells, terminated);
    }

private:
    template <typename Cells>
    void take(const Cells &cells, bool terminated)
    {
        PlaybackFrame frame;
        // A last line without its line end was cut short (a crash, a full disk) unless it still
        // holds every column the header names.
        if ((!terminated && cells.count() < m_plan.headerFields) || !readRow(cells, m_plan, frame)) {
            ++m_result.skippedRows;
            return;
        }
        ++m_result.rows;
        m_sink.take(frame);
    }

    const ColumnPlan &m_plan;
    const bool m_generalOnly;
    RecordingStream &m_result;
    Sink &m_sink;
    ByteCells m_byteCells;
    StringCells m_stringCells;
};

RecordingStream failure(RecordingProblem problem, const QString &text, const QString &detail = {})
{
    RecordingStream r;
    r.problem = problem;
    r.problemDetail = detail;
    r.errorText = text;
    return r;
}

template <typename Sink>
RecordingStream readRecording(QIODevice &device, const LoadOptions &options, Sink &sink)
{
    // The load ends at the size the file had when it began: a recording still being written is
    // taken as it was then.
    const qint64 total = device.isSequential() ? -1 : device.size();
    const qint64 limit = total >= 0 ? total - device.pos() : -1;
    qint64 readSoFar = 0;
    QByteArray buffer;
    qsizetype begin = 0;   // start of the first line not yet handled
    qsizetype scanned = 0; // no line end lies between begin and here: the search resumes here
    bool atEnd = false;
    // Reads one more block; false when the progress callback cancels.
    const auto fill = [&]() -> bool {
        if (begin > 0) {
            buffer.remove(0, begin);
            scanned = std::max<qsizetype>(0, scanned - begin);
            begin = 0;
        }
        qint64 block = kBlockBytes;
        if (limit >= 0) {
            if (readSoFar >= limit) {
                atEnd = true;
                return true;
            }
            // Small files need no full block.
            block = std::clamp<qint64>(limit - readSoFar, 1, kBlockBytes);
        }
        const qsizetype old = buffer.size();
        buffer.resize(old + block);
        const qint64 got = device.read(buffer.data() + old, block);
        buffer.resize(old + std::max<qint64>(got, 0));
        if (got <= 0) {
            atEnd = true;
            return true;
        }
        readSoFar += got;
        return !options.progress || options.progress(readSoFar, total);
    };

    RecordingStream result;
    const auto cancelled = [] {
        RecordingStream r;
        r.cancelled = true;
        r.problem = RecordingProblem::Cancelled;
        r.errorText = QStringLiteral("回放文件加载已取消。");
        return r;
    };

    // The header: the first line, under the same limit as every other line.
    qsizetype lineEnd = -1;
    for (;;) {
        lineEnd = buffer.indexOf('\n', scanned);
        if (lineEnd >= 0 || atEnd)
            break;
        scanned = buffer.size();
        if (buffer.size() > kMaxLineBytes)
            break;
        if (!fill())
            return cancelled();
    }
    if (buffer.isEmpty())
        return failure(RecordingProblem::Empty, QStringLiteral("文件为空。"));
    const qsizetype headerEnd = lineEnd < 0 ? buffer.size() : lineEnd;
    if (headerEnd > kMaxLineBytes)
        return failure(RecordingProblem::HeaderTooLong, QStringLiteral("表头行超过 4 MiB，不是定位记录文件。"));
    ColumnPlan plan;
    const QString missing = planColumns(QString::fromUtf8(buffer.constData(), headerEnd), plan);
    if (!missing.isEmpty())
        return failure(RecordingProblem::MissingColumns, QStringLiteral("缺少必需列：%1").arg(missing), missing);
    begin = lineEnd < 0 ? buffer.size() : lineEnd + 1;
    scanned = begin;

    RowReader<Sink> rows(plan, options.generalPathOnly, result, sink);
    bool discarding = false; // inside an overlong line, already counted
    const qint64 headerBytes = readSoFar - (buffer.size() - begin);
    bool reserved = false;
    for (;;) {
        const char *data = buffer.constData();
        const qsizetype size = buffer.size();
        while (begin < size) {
            const qsizetype from = std::max(begin, scanned);
            const void *hit = std::memchr(data + from, '\n', size_t(size - from));
            if (!hit) {
                scanned = size;
                break;
            }
            const qsizetype end = static_cast<const char *>(hit) - data;
            if (!discarding)
                rows.line(data + begin, end - begin, true);
            discarding = false;
            begin = end + 1;
        }
        if (size - begin > kMaxLineBytes) {
            if (!discarding)
                ++result.skippedRows;
            discarding = true;
            begin = size;
            scanned = size;
        }
        if (!reserved && total > 0 && result.rows > 0) {
            // Lines of a recording are nearly of one length: the first block tells how many rows
            // the file holds, so the list is allocated once instead of grown and trimmed.
            reserved = true;
            const qint64 consumed = readSoFar - (size - begin) - headerBytes;
            if (consumed > 0) {
                const double perRow = double(consumed) / double(result.rows + result.skippedRows);
                // A taken row has at least 14 cells and 13 commas: never more rows than this.
                const double most = double(total - headerBytes) / kShortestRowBytes;
                sink.reserve(qint64(std::min(most, double(total - headerBytes) / perRow * 1.03)) + 16);
            }
        }
        if (atEnd)
            break;
        if (!fill())
            return cancelled();
    }
    if (begin < buffer.size() && !discarding)
        rows.line(buffer.constData() + begin, buffer.size() - begin, false);
    result.sizeAtOpen = total;
    result.grewWhileLoading = total >= 0 && device.size() > total;

    if (result.rows == 0) {
        RecordingStream none = failure(RecordingProblem::NoRows, noUsableRowsText());
        none.skippedRows = result.skippedRows;
        return none;
    }
    result.ok = true;
    return result;
}

// Keeps every row, for replay.
struct FrameList {
    QList<PlaybackFrame> &frames;
    void take(const PlaybackFrame &frame) { frames.append(frame); }
    void reserve(qint64 rows) { frames.reserve(qsizetype(rows)); }
};

// Hands every row on and keeps none.
struct RowCallback {
    const RecordingRowSink &sink;
    void take(const PlaybackFrame &frame) { sink(frame); }
    void reserve(qint64) {}
};

template <typename Result>
bool openRecording(QFile &file, const QString &path, Result &failed)
{
    // Only a regular file: a FIFO or a device would block the open or the reads, /dev/zero never ends.
    QString error;
    if (openRegularFile(file, path, QIODevice::ReadOnly, &error))
        return true;
    failed.problem = RecordingProblem::CannotOpen;
    failed.problemDetail = error;
    failed.errorText = QStringLiteral("文件打开失败：%1").arg(error);
    return false;
}

} // namespace

// Needs at least one frame, because it takes the first one's time as zero.
void finishFrames(QList<PlaybackFrame> &frames)
{
    const auto byTime = [](const PlaybackFrame &a, const PlaybackFrame &b) { return a.timeMs < b.timeMs; };
    // A recording is normally in order already, so the sort is skipped then. The stable sort keeps
    // rows of equal time in file order.
    if (!std::is_sorted(frames.cbegin(), frames.cend(), byTime))
        std::stable_sort(frames.begin(), frames.end(), byTime);
    // Read after sorting, when it is the smallest time, so the unsigned difference below cannot go
    // below zero: from -5 to 10 gives 15.
    const qint64 first = frames.constFirst().timeMs;
    for (PlaybackFrame &f : frames) {
        // Saturates for recordings whose times span more than the signed 64-bit range.
        const quint64 span = quint64(f.timeMs) - quint64(first);
        f.relMs = span > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                       : qint64(span);
    }
    // Gives back spare memory beyond a sixteenth of the list; for less than that the reallocation
    // and copy are not worth it.
    if (frames.capacity() > frames.size() + frames.size() / 16)
        frames.squeeze();
}

QString noUsableRowsText() { return QStringLiteral("文件中没有可用的定位帧。"); }

RecordingParse parseRecording(const QString &path, const LoadOptions &options)
{
    QFile file;
    RecordingParse failed;
    if (!openRecording(file, path, failed))
        return failed;
    return parseRecording(file, options);
}

RecordingParse parseRecording(QIODevice &device, const LoadOptions &options)
{
    RecordingParse result;
    FrameList list{result.frames};
    const RecordingStream stream = readRecording(device, options, list);
    result.skippedRows = stream.skippedRows;
    result.errorText = stream.errorText;
    result.problem = stream.problem;
    result.problemDetail = stream.problemDetail;
    result.cancelled = stream.cancelled;
    result.sizeAtOpen = stream.sizeAtOpen;
    result.grewWhileLoading = stream.grewWhileLoading;
    if (!stream.ok) {
        result.frames = {};
        result.skippedRows = 0;
        return result;
    }
    finishFrames(result.frames);
    result.ok = true;
    return result;
}

RecordingStream streamRecording(const QString &path, const RecordingRowSink &sink, const LoadOptions &options)
{
    QFile file;
    RecordingStream failed;
    if (!openRecording(file, path, failed))
        return failed;
    return streamRecording(file, sink, options);
}

RecordingStream streamRecording(QIODevice &device, const RecordingRowSink &sink, const LoadOptions &options)
{
    RowCallback callback{sink};
    return readRecording(device, options, callback);
}

RecordingParse parseRecordingBytes(const QByteArray &bytes, const LoadOptions &options)
{
    // The data is set before opening, as QBuffer does not accept new data while it is open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return parseRecording(buffer, options);
}

} // namespace uwb
