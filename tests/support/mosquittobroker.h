#pragma once

// A real mosquitto broker for tests: its own configuration in a temporary folder, a free port on
// the loopback, and one listener of the kind asked for (anonymous, password file made with
// mosquitto_passwd, or TLS with a CA and server certificate made with openssl). Stopped when it
// goes out of scope; stop() and start() again keep the port, as a broker restarted would.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace brokertest {

// mosquitto lives in /usr/sbin on Debian, which is not on every user's PATH.
inline QString findProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Runs a helper program to its end; false (with its output in `error`) when it failed.
inline bool runTool(const QString &program, const QStringList &arguments, const QString &dir, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 %2: %3").arg(program, arguments.join(QLatin1Char(' ')),
                                                  QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

class Broker
{
public:
    enum Kind { Anonymous, Password, Tls };

    static constexpr const char *kUser = "lab";
    static constexpr const char *kPassword = "s3cret-Pa55";

    Broker() = default;
    ~Broker() { stop(); }
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    // Writes the configuration (and password file or certificates) and starts the broker.
    // `certificateName`: the only name the TLS server certificate is issued for.
    bool start(Kind kind, QString *error, const QString &certificateName = QStringLiteral("localhost"))
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        m_port = freeLoopbackPort();
        QString config = QStringLiteral("listener %1 127.0.0.1\npersistence false\n").arg(m_port);
        // Run as root (CI), mosquitto would change to its own user, who cannot read this folder.
        config += QStringLiteral("user %1\n").arg(currentUser());
        if (kind == Password) {
            const QString passwd = findProgram(QStringLiteral("mosquitto_passwd"));
            if (passwd.isEmpty()) {
                *error = QStringLiteral("mosquitto_passwd not found (scripts/setup.sh installs mosquitto)");
                return false;
            }
            if (!runTool(passwd, {QStringLiteral("-c"), QStringLiteral("-b"), path(QStringLiteral("passwords")),
                                  QLatin1String(kUser), QLatin1String(kPassword)},
                         m_dir.path(), error))
                return false;
            config += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(path(QStringLiteral("passwords")));
        } else {
            config += QStringLiteral("allow_anonymous true\n");
        }
        if (kind == Tls) {
            if (!makeCertificates(certificateName, error))
                return false;
            config += QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n")
                          .arg(caFile(), path(QStringLiteral("server.pem")), path(QStringLiteral("server.key")));
        }
        QFile file(path(QStringLiteral("mosquitto.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) != config.toUtf8().size()) {
            *error = QStringLiteral("cannot write the broker's configuration");
            return false;
        }
        file.close();
        return restart(error);
    }

    // Starts the broker again with the same configuration and port.
    bool restart(QString *error)
    {
        const QString program = findProgram(QStringLiteral("mosquitto"));
        if (program.isEmpty()) {
            *error = QStringLiteral("mosquitto not found (scripts/setup.sh installs it)");
            return false;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-c"), path(QStringLiteral("mosquitto.conf"))});
        if (!m_process.waitForStarted(5000)) {
            *error = QStringLiteral("mosquitto did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Up once it accepts a connection.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return true;
            m_process.waitForFinished(50);
        }
        *error = QStringLiteral("mosquitto is not listening on %1: %2").arg(m_port).arg(QString::fromLocal8Bit(m_process.readAll()));
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    QString folder() const { return m_dir.path(); }
    QByteArray output() { return m_process.readAll(); }

private:
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    static QString currentUser()
    {
        const QString user = qEnvironmentVariable("USER");
        if (!user.isEmpty())
            return user;
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-un")});
        id.waitForFinished(5000);
        return QString::fromLocal8Bit(id.readAll()).trimmed();
    }

    bool makeCertificates(const QString &name, QString *error)
    {
        const QString openssl = findProgram(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            *error = QStringLiteral("openssl not found");
            return false;
        }
        const QString dir = m_dir.path();
        const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        QFile ext(path(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly)
            || ext.write(QStringLiteral("subjectAltName=DNS:%1\n").arg(name).toUtf8()) <= 0) {
            *error = QStringLiteral("cannot write the certificate extension");
            return false;
        }
        ext.close();
        return runTool(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                                    + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                                  QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                                  QStringLiteral("-subj"), QStringLiteral("/CN=Kavrelo test CA")},
                       dir, error)
               && runTool(openssl, QStringList{QStringLiteral("req")} + ecKey
                                       + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                                     QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                                     QStringLiteral("/CN=%1").arg(name)},
                          dir, error)
               && runTool(openssl,
                          {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                           QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                          dir, error);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// mosquitto_sub on the broker: collects the messages of `topic` ("topic payload" lines with -v).
class Subscriber
{
public:
    ~Subscriber()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool start(quint16 port, const QString &topic, const QStringList &extra = {})
    {
        const QString program = findProgram(QStringLiteral("mosquitto_sub"));
        if (program.isEmpty())
            return false;
        m_process.start(program, QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                             QString::number(port), QStringLiteral("-v"), QStringLiteral("-q"),
                                             QStringLiteral("1"), QStringLiteral("-t"), topic}
                                     + extra);
        if (!m_process.waitForStarted(5000))
            return false;
        return true;
    }

    // Subscribes to "PREFIX/#" and returns once subscribed: a retained marker published first
    // ("PREFIX/ready x") has come back, so whatever is published after it reaches this one.
    bool startReady(quint16 port, const QString &prefix, QString *error)
    {
        if (!runTool(findProgram(QStringLiteral("mosquitto_pub")),
                     {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                      QStringLiteral("-r"), QStringLiteral("-t"), prefix + QStringLiteral("/ready"), QStringLiteral("-m"),
                      QStringLiteral("x")},
                     QString(), error))
            return false;
        if (!start(port, prefix + QStringLiteral("/#"))) {
            *error = QStringLiteral("mosquitto_sub did not start");
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (lines().contains(prefix + QStringLiteral("/ready x")))
                return true;
            m_process.waitForReadyRead(100);
        }
        *error = QStringLiteral("mosquitto_sub did not subscribe");
        return false;
    }

    // The lines received so far.
    QStringList lines()
    {
        m_buffer += m_process.readAllStandardOutput();
        QStringList out;
        // Whole lines only: the last may still be on its way.
        for (const QByteArray &line : m_buffer.left(m_buffer.lastIndexOf('\n') + 1).split('\n')) {
            if (!line.isEmpty())
                out << QString::fromUtf8(line);
        }
        return out;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace brokertest
