#pragma once

// A frame as the link cut it, for an inspection map built elsewhere (where it is shown).

#include <QByteArray>
#include <QtGlobal>

namespace uwb {

struct InspectableFrame
{
    QByteArray bytes;
    quint8 command = 0; // the command it was cut as
    quint16 receivedCrc = 0;
    quint16 computedCrc = 0;
    bool crcOk = false;
    quint16 module = 0; // the sample hub's id of the module it came from; 0 when not known
};

} // namespace uwb
