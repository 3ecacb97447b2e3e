#pragma once

// The read and apply state of the configuration page: three independent flags and two
// single-shot time-outs. It holds no widgets, so the whole state machine runs in tests with a
// fake serial side; what the user is told leaves through the signals below.

#include <QObject>
#include <QString>
#include <QVariantMap>

class QTimer;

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

    // A read click: a pending set is given up, the ready state dropped, the read time-out armed.
    void startRead();
    // A loaded configuration file makes the page ready to apply.
    void markReady() { m_configReady = true; }
    // False (after logging and telling the user) when no read or import came before.
    bool beginApply();
    // After the request left: every apply consumes the ready state.
    void finishApply() { m_configReady = false; }

    // Results of the serial side; dropped without a word when nothing waits for them.
    void onReadResult(bool ok, const QString &message);
    void onSetResult(bool ok, quint8 responseCmd, quint8 status, const QString &message);

    // "full_apply emit: ..." for the collected map.
    static QString applyEmitLogLine(const QVariantMap &configMap);

    QTimer *readTimer() const { return m_readTimer; }
    QTimer *setTimer() const { return m_setTimer; }

signals:
    void statusMessage(const QString &text, int timeoutMs);
    void messageBox(uwb::config::ConfigFlow::BoxIcon icon, const QString &title, const QString &text);
    void logLine(const QString &line);

private:
    void onReadTimeout();
    void onSetTimeout();

    bool m_configReady = false;
    bool m_readPending = false;
    bool m_setPending = false;
    QTimer *m_readTimer = nullptr;
    QTimer *m_setTimer = nullptr;
};

} // namespace uwb::config
