#include "streamreader.h"

namespace uwb {
void StreamReader::append(const char *, qsizetype) {}
bool StreamReader::next(StreamItem &) { return false; }
void StreamReader::clear() {}
qsizetype StreamReader::bufferedBytes() const { return 0; }
void StreamReader::compact() {}
} // namespace uwb
