// The hidden file a fetched change log is downloaded to: the one shape of its name, and what
// the show's start takes away (what killed fetches left) and what it leaves (everything else,
// and the temporaries of fetches that still run).

#include "zarn_core/AtomicFile.h"
#include "zarn_core/FetchTemporary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestFiles.h"
#include "TestRegistry.h"

#include <filesystem>

namespace {

// Every entry under the folder, hidden ones too, "/" after a folder.
QStringList FetchFolderEntries(const QString& folder)
{
    // Hidden is needed because every fetch temporary's name starts with a dot, and Subdirectories
    // lists a nested entry as "sub/name", so a test sees whether clean-up reached into a
    // subfolder.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // A link never gets the trailing slash, even to a folder, so the listing tells a link from
        // the folder it might point at.
        entries << QDir(folder).relativeFilePath(path) + (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    // Sorted so that comparisons do not depend on the order the directory is walked in.
    entries.sort();
    return entries;
}

// Keeps only the last component of each path, so what RemoveLeftovers returns compares against
// bare names, whatever form the folder was given in.
QStringList FetchFileNames(const std::vector<std::filesystem::path>& paths)
{
    QStringList names;
    for (const auto& path : paths)
        names << QString::fromStdString(path.filename().string());
    names.sort();
    return names;
}

} // namespace

class TestFetchTemporary : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fetchTemporary");
        QTest::newRow("as made") << ".lanterns-3.0.logdata.fetch-0123abcd" << true;
        QTest::newRow("all digits") << ".lanterns-3.0.logdata.fetch-00000000" << true;
        QTest::newRow("dashed stem, copy mark") << ".spring-gala~2-1.12.logdata.fetch-ffffffff" << true;
        // A name already hidden on the server still counts once the extra leading dot is put
        // before it.
        QTest::newRow("hidden server name") << "..lanterns-3.0.logdata.fetch-0123abcd" << true;
        QTest::newRow("not hidden") << "lanterns-3.0.logdata.fetch-0123abcd" << false;
        // The suffix must be exactly eight lower-case hexadecimal digits; this row and the next
        // three each break one of those conditions.
        QTest::newRow("upper-case digits") << ".lanterns-3.0.logdata.fetch-0123ABCD" << false;
        QTest::newRow("seven digits") << ".lanterns-3.0.logdata.fetch-0123abc" << false;
        QTest::newRow("nine digits") << ".lanterns-3.0.logdata.fetch-0123abcde" << false;
        QTest::newRow("not hexadecimal") << ".lanterns-3.0.logdata.fetch-0123abcg" << false;
        QTest::newRow("another marker") << ".lanterns-3.0.logdata.fetched-0123abcd" << false;
        QTest::newRow("something after") << ".lanterns-3.0.logdata.fetch-0123abcd~" << false;
        // The name must end at the eight digits, so a writer's own temporary made beside a fetch
        // temporary is not taken for one.
        QTest::newRow("a writer's temporary of it") << ".lanterns-3.0.logdata.fetch-0123abcd.tmp-5" << false;
        QTest::newRow("no server name") << ".fetch-0123abcd" << false;
        QTest::newRow("not a log's name") << ".notes.txt.fetch-0123abcd" << false;
        QTest::newRow("no version") << ".lanterns.logdata.fetch-0123abcd" << false;
        QTest::newRow("upper-case extension") << ".lanterns-3.0.LOGDATA.fetch-0123abcd" << false;
        // Each version number must fit 0 to 255, so a major of 256 makes the whole name fail.
        QTest::newRow("version out of range") << ".lanterns-256.0.logdata.fetch-0123abcd" << false;
        QTest::newRow("not a plain name") << ".a..b-3.0.logdata.fetch-0123abcd" << false;
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, fetchTemporary);
        QCOMPARE(CL::FetchTemporary::IsName(name.toStdString()), fetchTemporary);
    }

    // Whatever the random part, the name made is one the clean-up knows.
    void madeNamesAreKnown()
    {
        // 0 and 0xa show that short values are padded to eight digits (0xa gives "0000000a", as
        // the comparison below checks), and 0xffffffff is the widest a 32-bit suffix gets.
        for (const std::uint32_t suffix : {0u, 0xau, 0x0123abcdu, 0xffffffffu}) {
            const std::string name = CL::FetchTemporary::Name("lanterns~2-3.0.logdata", suffix);
            QVERIFY2(CL::FetchTemporary::IsName(name), name.c_str());
        }
        QCOMPARE(CL::FetchTemporary::Name("lanterns-3.0.logdata", 0xa), std::string(".lanterns-3.0.logdata.fetch-0000000a"));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            // The constructor makes an empty file in the given folder at once, so the name is
            // already taken before any download is written.
            CL::FetchTemporary temporary(dir.path().toStdString(), "lanterns-3.0.logdata");
            QCOMPARE(temporary.Path().parent_path(), std::filesystem::path(dir.path().toStdString()));
            QVERIFY(CL::FetchTemporary::IsName(temporary.Path().filename().string()));
            QVERIFY(std::filesystem::is_regular_file(temporary.Path()));
            QCOMPARE(std::filesystem::file_size(temporary.Path()), std::uintmax_t(0));
        }
        // Not placed: it went with the fetch.
        QCOMPARE(FetchFolderEntries(dir.path()), QStringList());
        // A server name with no version, one with a path part and an empty one each throw, and the
        // listing after shows no file was made for them.
        for (const char* serverName : {"lanterns.logdata", "../lanterns-3.0.logdata", ""})
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CL::FetchTemporary(dir.path().toStdString(), serverName));
        QCOMPARE(FetchFolderEntries(dir.path()), QStringList());
    }

    // What killed fetches left goes; what anybody else put there stays, and so does everything
    // while a fetch runs, before and after its download replaced its file.
    void leftoversGoOnlyWhenNoFetchRuns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir folder(dir.path());
        const std::filesystem::path path = dir.path().toStdString();
        // Near misses of the temporary's shape, a plain log, and a well-formed name inside a
        // subfolder: all must stay, the last because clean-up does not go below the folder's own
        // entries.
        for (const char* name : {"lanterns-3.0.logdata.fetch-0123abcd", ".lanterns-3.0.logdata.fetch-0123ABCD",
                                 ".lanterns-3.0.logdata.fetch-0123abc", ".notes.txt.fetch-0123abcd",
                                 ".lanterns-3.0.logdata.fetch-0123abcd.tmp-5", "lanterns-3.0.logdata",
                                 "sub/.lanterns-3.0.logdata.fetch-0123abcd"})
            Write(folder.filePath(name), "someone's");
        // A folder and a link with a temporary's name must stay too, so these cases show only
        // files of that shape being taken.
        QVERIFY(folder.mkpath(".folder-3.0.logdata.fetch-0123abcd"));
        QVERIFY(QFile::link(folder.filePath("lanterns-3.0.logdata"), folder.filePath(".link-3.0.logdata.fetch-0123abcd")));
        const QStringList others = FetchFolderEntries(dir.path());
        // As killed fetches leave them: empty, or holding a whole download.
        const QStringList leftovers{".lanterns-3.0.logdata.fetch-00c0ffee", ".lanterns~2-4.1.logdata.fetch-9abcdef0"};
        Write(folder.filePath(leftovers[0]), "");
        Write(folder.filePath(leftovers[1]), "{\"songs\":{}}");

        {
            // While this object lives, RemoveLeftovers takes nothing, not even the two leftovers
            // written above.
            CL::FetchTemporary live(path, "lanterns-5.0.logdata");
            const QString liveName = QString::fromStdString(live.Path().filename().string());
            QCOMPARE(FetchFileNames(CL::FetchTemporary::RemoveLeftovers(path)), QStringList());
            // The download replaces the file with its own, as the downloader does.
            zarn::AtomicFile::Write(live.Path(), "{\"songs\":{}}");
            QCOMPARE(FetchFileNames(CL::FetchTemporary::RemoveLeftovers(path)), QStringList());
            QStringList held = others;
            held << leftovers << liveName;
            held.sort();
            QCOMPARE(FetchFolderEntries(dir.path()), held);
            // Placed comes before the rename; after the block only the renamed log is added to the
            // listing, so the destructor leaves it where it was put.
            live.Placed();
            std::filesystem::rename(live.Path(), path / "lanterns-5.0.logdata");
        }

        // With no fetch running, exactly the two leftovers are returned and removed, and nothing
        // else in the listing changes.
        QCOMPARE(FetchFileNames(CL::FetchTemporary::RemoveLeftovers(path)), leftovers);
        QStringList left = others;
        left << QStringLiteral("lanterns-5.0.logdata");
        left.sort();
        QCOMPARE(FetchFolderEntries(dir.path()), left);
        // The link still points at its target, so clean-up did not follow it or replace it.
        QCOMPARE(QFileInfo(folder.filePath(".link-3.0.logdata.fetch-0123abcd")).symLinkTarget(),
                 folder.filePath("lanterns-3.0.logdata"));
        // A folder that is not there is nothing to clean.
        QVERIFY(CL::FetchTemporary::RemoveLeftovers(path / "missing").empty());
    }
};

CORVANE_GUILESS_TEST_CLASS(TestFetchTemporary)
#include "tst_fetch_temporary.moc"
