// Where file dialogs start: the folder last chosen for that kind of file, else the last one of
// any kind, else the documents folder; a folder that is gone is not offered.

#include "link/lastfolder.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestLastFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

    static QString documents()
    {
        const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileInfo(d).isDir() ? d : QDir::homePath();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, m_settings.path());
    }

    void init()
    {
        QSettings().clear();
    }

    void startsInDocumentsAtFirst()
    {
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config")), documents());
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config"), QStringLiteral("a.json")),
                 QDir(documents()).filePath(QStringLiteral("a.json")));
    }

    void followsTheLastChoice()
    {
        QTemporaryDir configs;
        QTemporaryDir recordings;
        uwb::rememberDialogChoice(QStringLiteral("config"), configs.filePath(QStringLiteral("golden.json")));
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config")), configs.path());
        // A kind never used starts where the last dialog ended.
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("stats"), QStringLiteral("s.csv")),
                 configs.filePath(QStringLiteral("s.csv")));
        uwb::rememberDialogChoice(QStringLiteral("recording"), recordings.path(), true);
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("recording")), recordings.path());
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config")), configs.path());
        // Cancelled: nothing changes. An absolute suggestion stands as it is.
        uwb::rememberDialogChoice(QStringLiteral("config"), QString());
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config")), configs.path());
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config"), QStringLiteral("/tmp/x.json")),
                 QStringLiteral("/tmp/x.json"));
    }

    void aRemovedFolderIsNotOffered()
    {
        QString gone;
        {
            QTemporaryDir dir;
            gone = dir.path();
            uwb::rememberDialogChoice(QStringLiteral("config"), dir.filePath(QStringLiteral("a.json")));
        }
        QVERIFY(!QFileInfo::exists(gone));
        QCOMPARE(uwb::dialogStartPath(QStringLiteral("config")), documents());
    }
};

QTEST_GUILESS_MAIN(TestLastFolder)
#include "tst_lastfolder.moc"
