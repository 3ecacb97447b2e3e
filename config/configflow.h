#pragma once

// The read and apply state of the configuration page: three independent flags, the requests to
// the module and what the user is told of each outcome. The waiting itself (the request, its
// answer and its time-out) is the module client's, the command line's too; its outcomes come back
// here after the events that brought them were shown. It holds no widgets, so the whole state
// machine runs in tests; what the user is told leaves through the signals below.

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace uwb {
class ModuleClient;
}

namespace uwb::config {

class ConfigFlow : public QObject
{
    Q_OBJECT

public:
    enum class BoxIcon { Information, Warning };
    Q_ENUM(BoxIcon)
    explicit ConfigFlow(QObject *parent = nullptr);

    bool readPending() const { return m_readPending; }
    bool configReady() const { return m_configReady; }
    bool setPending() const { return m_setPending; }

    // A read click: a pending set is given up, the ready state dropped, the read awaited and
    // `module` asked (it replaces a read still awaited). Null asks nobody: the outcome is then
    // handed in through the handlers below.
    void startRead(uwb::ModuleClient *module = nullptr);
    // A loaded configuration file makes the page ready to apply.
    void markReady() { m_configReady = true; }
    // False (after logging and telling the user) when no read or import came before.
    bool beginApply();
    // After beginApply(): SET command `configCmd` built from `configMap` sent to `module`, whose
    // answer ends the apply (null: as for startRead()).
    void sendPacket(uwb::ModuleClient *module, const QVariantMap &configMap, quint8 configCmd);
    // After the request left: every apply consumes the ready state.
    void finishApply() { m_configReady = false; }

    // Outcomes; dropped without a word when nothing waits for them.
    void onReadResult(bool ok, const QString &message);
    void onSetResult(bool ok, quint8 responseCmd, quint8 status, const QString &message);
    void onReadTimeout();
    void onSetTimeout();

    // "full_apply emit: ..." for the collected map.
    static QString applyEmitLogLine(const QVariantMap &configMap);

signals:
    void statusMessage(const QString &text, int timeoutMs);
    void messageBox(uwb::config::ConfigFlow::BoxIcon icon, const QString &title, const QString &text);
    void logLine(const QString &line);

private:
    void attach(uwb::ModuleClient *module);
    void detach(uwb::ModuleClient *module);

    bool m_configReady = false;
    bool m_readPending = false;
    bool m_setPending = false;
    QSet<uwb::ModuleClient *> m_attached; // connected to; removed as they go
    uwb::ModuleClient *m_readModule = nullptr; // asked for the read awaited
    uwb::ModuleClient *m_packetModule = nullptr; // asked for the SET awaited
    // Tell a request's outcome from an earlier one's.
    quint64 m_readToken = 0;
    quint64 m_packetToken = 0;
};

} // namespace uwb::config
