#pragma once

// The read and apply state of the configuration page: three independent flags, and what the
// user is told of each outcome. The waiting itself (the request, its answer and its time-out) is
// the module client's; the page hands its outcomes in here. It holds no widgets, so the whole
// state machine runs in tests; what the user is told leaves through the signals below.

#include <QObject>
#include <QString>
#include <QVariantMap>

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

    // A read click: a pending set is given up, the ready state dropped, the read awaited.
    void startRead();
    // A loaded configuration file makes the page ready to apply.
    void markReady() { m_configReady = true; }
    // False (after logging and telling the user) when no read or import came before.
    bool beginApply();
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
    bool m_configReady = false;
    bool m_readPending = false;
    bool m_setPending = false;
};

} // namespace uwb::config
