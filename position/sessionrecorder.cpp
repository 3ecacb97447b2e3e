#include "position/sessionrecorder.h"

#include "position/positionrecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString SessionRecorder::fileNameFor(const QString &port)
{
    QString name = port;
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1String("port"));
    return QStringLiteral("uwb_position_frames_%1.csv").arg(name);
}

QString SessionRecorder::defaultFolderName()
{
    return defaultFolderName(QDateTime::currentMSecsSinceEpoch());
}

QString SessionRecorder::defaultFolderName(qint64 nowMs)
{
    return QStringLiteral("uwb_session_%1")
        .arg(QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

SessionRecorder::SessionRecorder(uwb::SampleHub *hub, QObject *parent) : QObject(parent), m_hub(hub) {}

SessionRecorder::~SessionRecorder()
{
    m_stopping = true;
    // Each recorder writes what it still holds as it goes.
    m_recorders.clear();
}

bool SessionRecorder::start(const QString &folder, const QVector<Module> &modules, bool replace, QString *error)
{
    QString scratch;
    if (!error)
        error = &scratch;
    if (isRecording()) {
        *error = QStringLiteral("a session is being recorded already");
        return false;
    }
    if (modules.isEmpty()) {
        *error = QStringLiteral("no module to record");
        return false;
    }
    const QDir dir(folder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QStringList files;
    for (const Module &m : modules) {
        QString name = fileNameFor(m.port);
        // Two ports of one name elsewhere in the tree still get files of their own.
        for (int n = 2; files.contains(dir.filePath(name)); ++n)
            name = fileNameFor(m.port + QStringLiteral("_%1").arg(n));
        const QString path = dir.filePath(name);
        if (!replace && QFileInfo::exists(path)) {
            *error = QStringLiteral("%1 exists").arg(path);
            return false;
        }
        files.append(path);
    }
    for (int i = 0; i < modules.size(); ++i) {
        auto recorder = std::make_unique<PositionRecorder>();
        recorder->start(files.at(i));
        if (!recorder->isRecording()) {
            *error = QStringLiteral("%1: %2").arg(files.at(i), recorder->failureReason());
            stop();
            return false;
        }
        recorder->attachToHub(m_hub, modules.at(i).id);
        connect(recorder.get(), &PositionRecorder::recordingChanged, this, &SessionRecorder::onRecorderChanged);
        m_recorders.push_back(std::move(recorder));
    }
    m_folder = folder;
    m_files = files;
    return true;
}

bool SessionRecorder::stop(QString *error)
{
    m_stopping = true;
    QStringList failures;
    for (const auto &r : m_recorders) {
        r->attachToHub(nullptr);
        if (!r->stopRecording(QString()))
            failures.append(QStringLiteral("%1: %2").arg(r->path(), r->failureReason()));
    }
    m_recorders.clear();
    m_stopping = false;
    if (error)
        *error = failures.join(QLatin1String("; "));
    return failures.isEmpty();
}

qint64 SessionRecorder::rowsInFiles() const
{
    qint64 rows = 0;
    for (const auto &r : m_recorders)
        rows += r->rowsInFile();
    return rows;
}

void SessionRecorder::onRecorderChanged(bool recording)
{
    if (recording || m_stopping)
        return;
    auto *stopped = qobject_cast<PositionRecorder *>(sender());
    const QString reason = stopped ? QStringLiteral("%1: %2").arg(stopped->path(), stopped->failureReason()) : QString();
    emit failed(reason);
}
