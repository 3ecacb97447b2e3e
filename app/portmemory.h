#pragma once

// The port and baud rate of the last port opened, put back at the next start.

class QComboBox;

namespace app {

// Selects the remembered port (typed in when it is not listed now) and baud rate.
void restorePortChoice(QComboBox *port, QComboBox *baud);
// Called when a port has opened: its name and baud rate are remembered.
void rememberPortChoice(const QComboBox *port, const QComboBox *baud);

} // namespace app
