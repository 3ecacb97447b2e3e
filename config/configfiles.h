#pragma once

// Widget-free halves of the configuration page's files: the JSON document of a collected form,
// its reading, the two look-up-table CSV formats, the default file names, and the arithmetic
// of a calibration and of a random STS IV.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <QtGlobal>

class QIODevice;
class QRandomGenerator;

namespace uwb::config {

// A configuration file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxConfigFileBytes = 1024 * 1024;
constexpr int kLutRows = 21;

// The indented document of a collected form: without the STS key, with _schema and _exportedAt.
QByteArray configFileDocument(const QVariantMap &collected, const QDateTime &exportedAt);

struct ConfigFileRead
{
    enum class Problem { None, NotJson, Empty, InvalidFields };
    bool ok = false;
    QVariantMap map;
    QString status;        // the page's status text when !ok
    int statusMs = 0;
    Problem problem = Problem::None;
    QString parseError;    // NotJson: the parser's reason
    QStringList invalid;   // InvalidFields: "field: reason" for each
    QStringList notes;     // lists longer than their table: what was used (see overlongImportLists)
};
// The file's bytes to a map: a parse error or non-object gives the format message, an empty
// object the empty-content message, a value outside its field's type the invalid-fields message.
ConfigFileRead readConfigFileDocument(const QByteArray &bytes);

// The import step of a configuration file, the window's and the command line's: a regular file
// (no FIFO or device), at most kMaxConfigFileBytes (one byte past it is read, so a huge or endless
// file is refused without being taken into memory), read as a document. Each caller words the
// failure its own way.
struct ConfigFileImport
{
    enum class Failure { None, Open, TooLarge, Document };
    Failure failure = Failure::None;
    QString openError;   // Open: why the file cannot be opened
    ConfigFileRead read; // Document: its status; None: the map
};
ConfigFileImport importConfigFile(const QString &path);
// The same from an open device (standard input): read to its end or one byte past the limit.
ConfigFileImport importConfigFrom(QIODevice &device);

enum class LutKind { Aoa, Ele };

struct LutPair
{
    qint32 angle = 0;
    qint32 deltaPhase = 0;
};
// Header line and data lines, "\n" line ends.
QByteArray lutFileText(LutKind kind, const QVector<LutPair> &pairs);

struct LutFileRead
{
    bool ok = false;
    QVector<LutPair> pairs;
    QString status;        // the failure text when !ok
};
// Reads the device line by line (LF, CR LF or CR alone end a line; UTF-8, or UTF-16/UTF-32 told
// by a byte-order mark or by the zero bytes of the first characters): blank and "#" lines
// skipped, parts split at runs of , ; tab and blank, C-style numbers, a leading non-number line
// skipped until a pair was accepted. A number outside 32 bits or a line over 4 KiB stops the
// read with its line; so does text holding no pair but more than the export's header. Stops at
// the first pair beyond maxRows.
LutFileRead readLutFile(QIODevice &device, LutKind kind, int maxRows = kLutRows);

// The EUI label's hexadecimal characters in upper case, or "unknown".
QString euiFileTag(const QString &euiLabelText);
QString defaultConfigFileName(const QDate &date, const QString &euiTag);
QString defaultLutFileName(LutKind kind, const QDate &date, const QString &euiTag);

// 10 % trimmed at each end (none when that would leave nothing), 64-bit sum, truncated toward zero.
qint32 trimmedMean(QVector<qint32> samples);

// 16 upper-case hex digits of a non-zero 64-bit draw, then 16 zeros.
QString randomStsIvHex(QRandomGenerator &generator);

} // namespace uwb::config
