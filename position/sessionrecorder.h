#pragma once

// A session: every open module's accepted live samples in one folder, one recording per module.
// Each file has the recording's 21 columns and header, so each reads as a single recording does,
// and the folder plays back on one time line. Each module's rows are taken from the sample hub
// on its link's thread by a recorder of its own.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class PositionRecorder;

namespace uwb {
class SampleHub;
}

class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    struct Module {
        quint16 id = 0; // the hub's module id
        QString port;   // names its file
    };

    // "uwb_position_frames_<port>.csv" with the port's path after "/dev/" ("ttyUSB0", "pts_3"),
    // anything but letters, digits, '.', '-' and '_' as '_'.
    static QString fileNameFor(const QString &port);
    // "uwb_session_<yyyyMMdd_HHmmss>", local time now (or at `nowMs`, ms since the epoch).
    static QString defaultFolderName();
    static QString defaultFolderName(qint64 nowMs);

    explicit SessionRecorder(uwb::SampleHub *hub, QObject *parent = nullptr);
    ~SessionRecorder() override;

    // Makes the folder when needed and starts a recording per module. False with the reason
    // (and nothing left recording) when the folder cannot be made, a file exists and `replace`
    // is false, or a file cannot be started.
    bool start(const QString &folder, const QVector<Module> &modules, bool replace, QString *error);
    // Ends every module's recording; false with the reasons when a file lost rows.
    bool stop(QString *error = nullptr);

    bool isRecording() const { return !m_recorders.empty(); }
    QString folder() const { return m_folder; }
    QStringList files() const { return m_files; }
    int moduleCount() const { return int(m_recorders.size()); }
    PositionRecorder *recorder(int index) const { return m_recorders.at(size_t(index)).get(); }
    // Rows the files hold together.
    qint64 rowsInFiles() const;

signals:
    // A module's recording stopped by itself (its file could not take more): the session ends.
    void failed(const QString &reason);

private:
    void onRecorderChanged(bool recording);

    uwb::SampleHub *m_hub;
    QString m_folder;
    QStringList m_files;
    std::vector<std::unique_ptr<PositionRecorder>> m_recorders;
    bool m_stopping = false;
};
