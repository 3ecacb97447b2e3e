#include "layouts.h"

namespace uwb {
const StructDef *structDefForCommand(quint8) { return nullptr; }
const FieldDef *findField(const StructDef &, QLatin1String) { return nullptr; }
qint64 readField(const QByteArray &, const FieldDef &, int) { return 0; }
void writeField(QByteArray &, const FieldDef &, qint64, int) {}
void setField(QByteArray &, quint8, QLatin1String, qint64, int) {}
qint64 getField(const QByteArray &, quint8, QLatin1String, int) { return 0; }
QByteArray blankFrame(quint8) { return {}; }
} // namespace uwb
