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
        const char* const own[] = {
            "loglineage.json", "LogLineage.JSON", "outputpathdevices.json", "audio/loglineage.json",
            "sub\\outputpathdevices.json", "outputpathdevices.json.broken-20261214-101010-2", "show.json.tmp-4294967295",
            "lanterns-1.0.logdata", "LANTERNS-3.0.LOGDATA", "notes.logdata", "audio/old-1.0.logdata",
        };
        const char* const theShows[] = {
            "show.json", "credential.json", "AlbumArtwork.jpg", "audio/song 1.wav", "lanterns.score",
            "loglineage.json.bak", "my-loglineage.json", "outputpathdevices.jsonx", "lanterns-2.0.logdata.enc",
            "show.json.tmp-012", "show.json.tmp-", "logdata", "sfx/bell.wav",
        };
        for (const char* name : own)
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name : theShows)
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, own);
        QCOMPARE(OwnShowFiles::IsOwn(name.toStdString()), own);
        QCOMPARE(OwnShowFiles::Why(name.toStdString()).empty(), !own);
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
