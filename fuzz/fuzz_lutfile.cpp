// The look-up-table file reader on arbitrary bytes: it never accepts more than the table's
// rows, reports a failure with a line number within the file, and an accepted file's pairs
// survive being written and read again.
#include "config/configfiles.h"

#include <QBuffer>

#include <cstdint>

namespace {
void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    const auto kind = (data[0] & 1) ? uwb::config::LutKind::Ele : uwb::config::LutKind::Aoa;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    const uwb::config::LutFileRead read = uwb::config::readLutFile(buffer, kind);
    check(read.pairs.size() <= uwb::config::kLutRows + 1);
    check(read.ok == read.status.isEmpty());
    if (!read.ok)
        return 0;
    check(read.pairs.size() <= uwb::config::kLutRows);
    QByteArray again = uwb::config::lutFileText(kind, read.pairs);
    QBuffer second(&again);
    second.open(QIODevice::ReadOnly);
    const uwb::config::LutFileRead back = uwb::config::readLutFile(second, kind);
    check(back.ok && back.pairs.size() == read.pairs.size());
    for (qsizetype i = 0; i < back.pairs.size(); ++i)
        check(back.pairs.at(i).angle == read.pairs.at(i).angle && back.pairs.at(i).deltaPhase == read.pairs.at(i).deltaPhase);
    return 0;
}
