// Which names in a show folder are the program's own, never to come from a server nor go into
// a server root: caught wherever and in whatever letter case they lie, and the show's own
// files, names that merely look alike among them, left alone.

#include "zarn_core/BrokenFile.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/OwnShowFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include "TestFiles.h"
#include "TestRegistry.h"

using cmn::OwnShowFiles;

class TestOwnShowFiles : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        // The folder on the way the reason names, for a path that is own by a folder on it.
        QTest::addColumn<QString>("underFolder");
        const char* const own[] = {
            "loglineage.json", "LogLineage.JSON", "outputpathdevices.json", "audio/loglineage.json",
            "sub\\outputpathdevices.json", "outputpathdevices.json.broken-20261214-101010-2", "show.json.tmp-4294967295",
            "lanterns-1.0.logdata", "LANTERNS-3.0.LOGDATA", "notes.logdata", "audio/old-1.0.logdata",
        };
        // Made by a download, each would leave a folder where the program writes its own file.
        const struct {
            const char* name;
            const char* folder;
        } ownFolders[] = {
            {"loglineage.json/x", "loglineage.json"},
            {"LogLineage.JSON\\x", "LogLineage.JSON"},
            {"x-3.0.logdata/x", "x-3.0.logdata"},
            {"audio/outputpathdevices.json/y.wav", "outputpathdevices.json"},
            {"loglineage.json.broken-20261214-101010/x", "loglineage.json.broken-20261214-101010"},
            {"show.json.tmp-12/x", "show.json.tmp-12"},
            {".x-3.0.logdata.fetch-0123abcd/x", ".x-3.0.logdata.fetch-0123abcd"},
            {"a\\b/NOTES.LogData/c/d.wav", "NOTES.LogData"},
            // The outermost own name is the one in the way, whatever lies under it.
            {"loglineage.json/outputpathdevices.json", "loglineage.json"},
        };
        const char* const theShows[] = {
            "show.json", "credential.json", "AlbumArtwork.jpg", "audio/song 1.wav", "lanterns.score",
            "loglineage.json.bak", "my-loglineage.json", "outputpathdevices.jsonx", "lanterns-2.0.logdata.enc",
            "show.json.tmp-012", "show.json.tmp-", "logdata", "sfx/bell.wav",
            "loglineage.json.bak/x", "my-loglineage.json/x", "outputpathdevices.jsonx\\y.wav", "logdata/x",
            "lanterns-2.0.logdata.enc/x", "show.json.tmp-012/x", "credential.json/x", "audio//song.wav",
        };
        for (const char* name : own)
            QTest::newRow(name) << QString::fromLatin1(name) << true << QString();
        for (const auto& row : ownFolders)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << true << QString::fromLatin1(row.folder);
        for (const char* name : theShows)
            QTest::newRow(name) << QString::fromLatin1(name) << false << QString();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QFETCH(QString, underFolder);
        const QString why = QString::fromStdString(OwnShowFiles::Why(name.toStdString()));
        QCOMPARE(OwnShowFiles::IsOwn(name.toStdString()), own);
        QCOMPARE(why.isEmpty(), !own);
        // Read after "is" in a log line: a folder on the way is named as written, the last
        // component goes by what it is.
        if (!underFolder.isEmpty())
            QVERIFY2(why.startsWith("under " + underFolder + ", the name of "), qPrintable(why));
        else
            QVERIFY2(!why.startsWith(QLatin1String("under ")), qPrintable(why));
    }

    // The names the program's own writers give are caught as they make them.
    void namesTheWritersGive()
    {
        QTemporaryDir folder;
        const QString record = QDir(folder.path()).filePath(QLatin1String(OwnShowFiles::kLogLineage));
        Write(record, "{");
        const auto setAside = zarn::BrokenFile::SetAside(record.toStdString());
        QVERIFY(OwnShowFiles::IsOwn(setAside.filename().string()));
        QVERIFY(OwnShowFiles::IsOwn(CL::FetchTemporary::Name("lanterns-2.0.logdata", 0x0123abcdu)));
    }
};

CORVANE_TEST_CLASS(TestOwnShowFiles)
#include "tst_own_show_files.moc"
