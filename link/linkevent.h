#pragma once

// What the serial link hands to its display, one entry per result in the order the link made
// them: a line for the receive view, a ranging sample, a struct frame's inspection map, a raw
// calibration phase, a configuration result, a counter, the port's state or the port list.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "link/linksession.h"
#include "link/rangingsample.h"
#include "link/serialports.h"

namespace uwb {

struct LinkEvent
{
    enum Kind : quint8 {
        Line,       // `text`: a stamped receive-view line ("[HH:mm:ss.zzz] ..."), already in the log
        Sample,     // `sample`: every cmd 0x01 frame, a bad CRC too; only from a link without a sample hub
        Frame,      // `frame`: a frame to inspect (only while inspection is wanted), its map not yet built
        AoaRaw,     // `value`: a raw azimuth delta phase of an extended frame
        PitchRaw,   // `value`: a raw pitch delta phase
        ReadResult, // `ok`, `text`: the configuration read's result; `value` 1: the port was lost
                    // while it was awaited ("port lost: <reason>")
        ReadData,   // `map`: the configuration read (again after the EUI and the elevation table)
        SetResult,  // `ok`, `responseCmd`, `status`, `text`
        CrcCount,   // `value`: CRC errors counted since the last reset
        Rate,       // `rate`: ranging frames per second over the last tick (0 when reset)
        OpenState,  // `ok`: open; `text`: the status text ("Serial opened: ...", "Serial error: ...");
                    // `value` 1: the port went away by itself
        ApplyDone,  // a full apply ended: `value` packets sent of `map`'s "commands"/"names"; `ok`: all of
                    // them; `text`: why not
        Ports,      // `ports`: the one-second refresh's list
        ClearView,  // the receive view is emptied here
    };

    Kind kind = Line;
    bool ok = false;
    quint8 responseCmd = 0;
    quint8 status = 0;
    qint32 value = 0;
    double rate = 0;
    qint64 timeMs = 0; // when the link made it (the link's clock)
    QString text;
    QVariantMap map;
    RangingSample sample;
    QList<ListedPort> ports;
    InspectableFrame frame;
};

} // namespace uwb
