// Where a fetched change log lands in the show folder (PlaceFetchedLog), on a temporary
// folder with a download that writes as the downloader does (zarn::AtomicFile, replacing the
// path it is given): never over a file, a copy of these very bytes reused, the temporary
// never left behind.

// Qt's headers first: the moc cannot read <compare> (ZARNVersion.h) before one of them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include "TestFiles.h"
#include "TestRegistry.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/FetchTemporary.h"
#include "zarn_core/FetchedLog.h"
#include "zarn_core/NewestChangeLog.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <vector>

namespace {

// The bytes every download writes unless a row gives its own; the same-bytes rows compare folder
// files against this content.
const QByteArray kFetched("{\"songs\":{},\"from\":\"the server\"}");

// Every entry of a folder, hidden ones too: a file's bytes, "(folder)", or "(link to x)".
QMap<QString, QByteArray> FolderState(const QString& folder)
{
    // Hidden and system entries are listed too, so a fetch temporary left in the folder would show
    // as a difference.
    QMap<QString, QByteArray> state;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The link test comes first because QFileInfo follows links, so isDir would be true for a
        // link to a folder and a dangling link would be read as a file.
        if (entry.isSymLink())
            state[entry.fileName()] = "(link to " + entry.symLinkTarget().toUtf8() + ")";
        else if (entry.isDir())
            state[entry.fileName()] = "(folder)";
        else
            state[entry.fileName()] = ReadAll(entry.filePath());
    }
    return state;
}

// "name=bytes" a file, "name/" a folder, "name->target" a symbolic link.
void Make(const QString& folder, const QString& entry)
{
    // A trailing slash makes a folder by that name, without the slash.
    if (entry.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir(folder).mkpath(entry.chopped(1)));
    } else if (entry.contains(QStringLiteral("->"))) {
        // The link is named by the text before "->" and points to the text after it, which need
        // not exist.
        const QString link = QDir(folder).filePath(entry.section(QStringLiteral("->"), 0, 0));
        QVERIFY(QFile::link(entry.section(QStringLiteral("->"), 1), link));
    } else {
        // Everything after the first '=' is the file's content, so "name=" makes an empty file.
        Write(QDir(folder).filePath(entry.section(QLatin1Char('='), 0, 0)), entry.section(QLatin1Char('='), 1).toUtf8());
    }
}

// How the fake fetch behaves: it writes the bytes, throws before writing anything, or throws after
// writing.
enum class Download { Writes, ThrowsBeforeWriting, ThrowsAfterWriting };

} // namespace

// Download has to be a meta type to be used as a test data column.
Q_DECLARE_METATYPE(Download)

class TestFetchedLog : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void namesRefusedBeforeTheFetch_data();
    void namesRefusedBeforeTheFetch();
    void aStartDuringTheFetchTakesNothing();
    void sameBytes_data();
    void sameBytes();
};

void TestFetchedLog::placement_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QByteArray>("fetched");
    QTest::addColumn<Download>("download");
    QTest::addColumn<QString>("placed"); // empty: the fetch throws
    QTest::addColumn<bool>("created");
    const QString same = QString::fromUtf8(kFetched);
    // The server's name carries version 3.0, matching the {3, 0} version passed to PlaceFetchedLog
    // in every row.
    const QString server = QStringLiteral("lanterns-3.0.logdata");
    const auto writes = Download::Writes;
    // The name is free, so the log is stored under the server's name and counts as created.
    QTest::newRow("no file of that version")
        << QStringList{"lanterns-2.0.logdata=two"} << server << kFetched << writes << server << true;
    // A file with the same name and the same bytes is reused, and nothing is written.
    QTest::newRow("that name with the same bytes")
        << QStringList{"lanterns-3.0.logdata=" + same} << server << kFetched << writes << server << false;
    // The server's name holds other bytes, so the log gets the numbered name "~2" of the same
    // stem.
    QTest::newRow("that name with other bytes") << QStringList{"lanterns-3.0.logdata=mine"} << server << kFetched
                                                << writes << "lanterns~2-3.0.logdata" << true;
    // Same bytes under another stem of the same version: that file is reused under its own name.
    QTest::newRow("another stem of that version, same bytes")
        << QStringList{"gala-3.0.logdata=" + same} << server << kFetched << writes << "gala-3.0.logdata" << false;
    // Another stem with other bytes leaves the server's name free, so that name is used.
    QTest::newRow("another stem of that version, other bytes")
        << QStringList{"gala-3.0.logdata=mine"} << server << kFetched << writes << server << true;
    // With the plain name and "~2" both taken by other bytes, the numbering goes on to "~3".
    QTest::newRow("the name and its second name taken")
        << QStringList{"lanterns-3.0.logdata=mine", "lanterns~2-3.0.logdata=older"} << server << kFetched << writes
        << "lanterns~3-3.0.logdata" << true;
    QTest::newRow("the same bytes under the second name")
        << QStringList{"lanterns-3.0.logdata=mine", "lanterns~2-3.0.logdata=" + same} << server << kFetched << writes
        << "lanterns~2-3.0.logdata" << false;
    // Same bytes under another version do not count, so a new file is made.
    QTest::newRow("the same bytes under another version")
        << QStringList{"lanterns-2.0.logdata=" + same} << server << kFetched << writes << server << true;
    // A ".bak" suffix or an upper-case extension is not a log name, so neither file is reused.
    QTest::newRow("the same bytes in files that are no logs")
        << QStringList{"lanterns-3.0.logdata.bak=" + same, "lanterns-3.0.LOGDATA=" + same} << server << kFetched
        << writes << server << true;
    // A folder holding the name counts as taken and is never replaced.
    QTest::newRow("a folder under the server's name")
        << QStringList{"lanterns-3.0.logdata/"} << server << kFetched << writes << "lanterns~2-3.0.logdata" << true;
    // A link holding the name counts as taken even when its target is missing.
    QTest::newRow("a dangling link under the server's name")
        << QStringList{"lanterns-3.0.logdata->missing-3.0.logdata"} << server << kFetched << writes
        << "lanterns~2-3.0.logdata" << true;
    // A server name that already has "~2", with that name taken, goes on to "~3" instead of
    // "~2~2".
    QTest::newRow("the server's name carries a number")
        << QStringList{"lanterns~2-3.0.logdata=mine"} << "lanterns~2-3.0.logdata" << kFetched << writes
        << "lanterns~3-3.0.logdata" << true;
    // An empty download beside an empty file of that name counts as the same bytes.
    QTest::newRow("empty, beside an empty local file")
        << QStringList{"lanterns-3.0.logdata="} << server << QByteArray() << writes << server << false;
    QTest::newRow("download fails, name free") << QStringList{"lanterns-2.0.logdata=two"} << server << kFetched
                                               << Download::ThrowsBeforeWriting << "" << false;
    // The name is taken and the download fails after writing; the throw must leave the folder
    // exactly as it was.
    QTest::newRow("download fails after writing, name taken")
        << QStringList{"lanterns-3.0.logdata=mine"} << server << kFetched << Download::ThrowsAfterWriting << ""
        << false;
}

void TestFetchedLog::placement()
{
    QFETCH(QStringList, before);
    QFETCH(QString, serverName);
    QFETCH(QByteArray, fetched);
    QFETCH(Download, download);
    QFETCH(QString, placed);
    QFETCH(bool, created);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Make reports failures with QVERIFY, which returns only from Make, so each step checks
    // whether the test has already failed.
    for (const QString& entry : before) {
        Make(dir.path(), entry);
        if (QTest::currentTestFailed())
            return;
    }
    // A snapshot of the folder before the fetch; both outcomes are compared with it.
    const QMap<QString, QByteArray> state = FolderState(dir.path());
    const std::filesystem::path folder = dir.path().toStdString();
    // The newest log before the fetch, compared later with the newest log seen while the download
    // sat on disk.
    const std::string newestBefore = CL::NewestLogIn(folder);
    std::filesystem::path temporary;
    bool madeBeforehand = false;
    std::string newestMeanwhile;
    // The fake fetch records the path it was given and whether a regular file was already there,
    // then writes or throws as the row says.
    const auto fetch = [&](const std::filesystem::path& path) {
        temporary = path;
        madeBeforehand = std::filesystem::is_regular_file(path);
        if (download == Download::ThrowsBeforeWriting)
            throw std::runtime_error("Download failed: no answer from the server");
        // Writes the way the downloader does, replacing the path it is given.
        zarn::AtomicFile::Write(path, std::string_view(fetched.constData(), static_cast<std::size_t>(fetched.size())));
        // Read while the downloaded bytes are on disk, before PlaceFetchedLog has placed them.
        newestMeanwhile = CL::NewestLogIn(folder);
        if (download == Download::ThrowsAfterWriting)
            throw std::runtime_error("Download failed: the file is damaged");
    };

    // An empty placed name means the fetch throws; the exception must come through and leave no
    // trace in the folder.
    if (placed.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 CL::PlaceFetchedLog(folder, serverName.toStdString(), {3, 0}, fetch));
        QCOMPARE(FolderState(dir.path()), state);
    } else {
        const CL::PlacedLog result = CL::PlaceFetchedLog(folder, serverName.toStdString(), {3, 0}, fetch);
        QCOMPARE(QString::fromStdString(result.fileName), placed);
        QCOMPARE(result.created, created);
        // The placed name, numbered or not, must still read as version 3.0.
        QCOMPARE(CL::ChangeLogName::VersionOf(result.fileName), std::optional(cmn::ZARNVersion(3, 0)));
        // Nothing replaced, nothing else changed, and no temporary left.
        QMap<QString, QByteArray> expected = state;
        // A created file must not have existed before; the old files must stay the same.
        if (created) {
            QVERIFY(!state.contains(placed));
            expected[placed] = fetched;
        }
        QCOMPARE(FolderState(dir.path()), expected);
        // The temporary holding the download is never taken as the newest log.
        QCOMPARE(newestMeanwhile, newestBefore);
    }
    // The download went to a hidden file of the fetch's own, made before it, in the folder,
    // under a name no listing takes for a log.
    QCOMPARE(temporary.parent_path(), folder);
    // The fetch was given a file that already existed, not just a free path.
    QVERIFY(madeBeforehand);
    const std::string temporaryName = temporary.filename().string();
    QVERIFY2(temporaryName.starts_with('.') && !CL::ChangeLogName::VersionOf(temporaryName), temporaryName.c_str());
    // One a killed fetch leaves is taken away at the show's next start.
    QVERIFY2(CL::FetchTemporary::IsName(temporaryName), temporaryName.c_str());
}

// Another start of the show (a second copy of the program) sweeps the folder while the fetch
// runs: before the download and after it has replaced the temporary, nothing is taken.
void TestFetchedLog::aStartDuringTheFetchTakesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    std::vector<std::filesystem::path> swept;
    const auto fetch = [&](const std::filesystem::path& path) {
        // The first sweep runs before anything is written, while only the fetch's own temporary
        // exists.
        swept = CL::FetchTemporary::RemoveLeftovers(folder);
        zarn::AtomicFile::Write(path, std::string_view(kFetched.constData(), static_cast<std::size_t>(kFetched.size())));
        // The second sweep runs after the download has replaced the temporary.
        for (const std::filesystem::path& file : CL::FetchTemporary::RemoveLeftovers(folder))
            swept.push_back(file);
    };

    const CL::PlacedLog placed = CL::PlaceFetchedLog(folder, "lanterns-3.0.logdata", {3, 0}, fetch);

    // Neither sweep may remove the running fetch's temporary.
    QCOMPARE(swept.size(), std::size_t(0));
    QCOMPARE(placed.fileName, std::string("lanterns-3.0.logdata"));
    // After the fetch, the only entry left is the placed log, with no temporary.
    QCOMPARE(FolderState(dir.path()), (QMap<QString, QByteArray>{{QStringLiteral("lanterns-3.0.logdata"), kFetched}}));
}

void TestFetchedLog::namesRefusedBeforeTheFetch_data()
{
    QTest::addColumn<QString>("serverName");
    // A name whose version differs from the {3, 0} asked for.
    QTest::newRow("another version's name") << "lanterns-4.0.logdata";
    QTest::newRow("no version in the name") << "lanterns.logdata";
    // Names that lead out of the folder or into a sub-folder.
    QTest::newRow("parent folder") << "../lanterns-3.0.logdata";
    QTest::newRow("sub-folder") << "sub/lanterns-3.0.logdata";
    QTest::newRow("empty") << "";
}

void TestFetchedLog::namesRefusedBeforeTheFetch()
{
    QFETCH(QString, serverName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "sub" folder exists, so "sub/lanterns-3.0.logdata" would name a real place if it were
    // accepted.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QMap<QString, QByteArray> state = FolderState(dir.path());
    bool asked = false;
    // Each such name throws std::invalid_argument.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             CL::PlaceFetchedLog(dir.path().toStdString(), serverName.toStdString(), {3, 0},
                                                       [&asked](const std::filesystem::path&) { asked = true; }));
    // The name is refused before the fetch is called.
    QVERIFY(!asked);
    // Nothing is made in the folder, not even a temporary.
    QCOMPARE(FolderState(dir.path()), state);
}

void TestFetchedLog::sameBytes_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    // 200 KiB of one byte; the changed copy differs only at offset 150 KiB, far past the start.
    const QByteArray big(200 * 1024, 'x');
    QByteArray bigChanged = big;
    bigChanged[150 * 1024] = 'y';
    QTest::newRow("equal") << QByteArray("abc") << QByteArray("abc") << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("one byte differs") << QByteArray("abc") << QByteArray("abd") << false;
    // A prefix is not the same, even though every shared byte matches.
    QTest::newRow("a prefix") << QByteArray("abc") << QByteArray("abcd") << false;
    QTest::newRow("past the first block, equal") << big << big << true;
    QTest::newRow("past the first block, one byte differs") << big << bigChanged << false;
}

void TestFetchedLog::sameBytes()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Write(dir.filePath("a"), a);
    Write(dir.filePath("b"), b);
    QCOMPARE(CL::SameFileBytes(dir.filePath("a").toStdString(), dir.filePath("b").toStdString()), same);
    // Comparing with a file that does not exist gives false rather than an error.
    QVERIFY(!CL::SameFileBytes(dir.filePath("a").toStdString(), dir.filePath("missing").toStdString()));
    // A folder compared with itself is not treated as the same bytes.
    QVERIFY(!CL::SameFileBytes(dir.path().toStdString(), dir.path().toStdString()));
}

CORVANE_TEST_CLASS(TestFetchedLog)
#include "tst_fetched_log.moc"
