#include "app/portmemory.h"

#include "link/usersettings.h"

#include <QComboBox>

namespace app {
namespace {
const QString kPortKey = QStringLiteral("serial/port");
const QString kBaudKey = QStringLiteral("serial/baud");
} // namespace

void restorePortChoice(QComboBox *port, QComboBox *baud)
{
    const auto settings = uwb::userSettings();
    const QString portName = settings->value(kPortKey).toString();
    if (!portName.isEmpty()) {
        const int index = port->findText(portName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            port->setCurrentIndex(index);
        } else if (port->isEditable()) {
            // Not plugged in yet: kept as typed, as a name the user typed is.
            port->setCurrentIndex(-1);
            port->setEditText(portName);
        }
    }
    const int baudIndex = baud->findText(settings->value(kBaudKey).toString(), Qt::MatchExactly);
    if (baudIndex >= 0)
        baud->setCurrentIndex(baudIndex);
}

void rememberPortChoice(const QComboBox *port, const QComboBox *baud)
{
    auto settings = uwb::userSettings();
    settings->setValue(kPortKey, port->currentText());
    settings->setValue(kBaudKey, baud->currentText());
}

} // namespace app
