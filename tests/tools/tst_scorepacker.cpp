/*
 * Tests the packing tools: ScorePacker turns a folder of .png pages into an enciphered archive and
 * reads it back, ShowRootPacker builds a server root from a show folder, and the show packer
 * command wraps it. Scores are checked both through Unpack and the way a viewer reads them, by
 * deciphering with TwoFishCipherStream, dropping a 16-byte prefix and reading the archive. The
 * root tests pack into temporary folders, then read the result back through NetworkApiInterface,
 * ZARNDownloader and the credential the packer wrote, and check which files are left out, in what
 * order and why.
 */
#include "ScorePacker.h"
#include "ShowInstaller.h"
#include "ShowRootPacker.h"

#include "NetworkApiInterface.h"
#include "ServerRootFixture.h"
#include "TestFiles.h"
#include "TwoFishCipher.h"
#include "TwoFishCipherStream.h"
#include "ZARNDownloader.h"
#include "zarn_core/ShowCredential.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <fstream>

using zarn::tools::ScorePacker;
using zarn::tools::ShowRootOptions;
using zarn::tools::ShowRootPacker;

namespace {

// Every file under the folder with a hash of its content.
QStringList Tree(const QString& folder)
{
    QStringList files;
    // Hidden files count too, so stray dotfiles in a root change the snapshot.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Each entry is the relative path plus the SHA-256 hex of the content; sorting makes two
        // snapshots equal only when names and contents match, whatever order the iterator used.
        files << QDir(folder).relativeFilePath(path) + " "
                + QString::fromLatin1(QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex());
    }
    files.sort();
    return files;
}

// A folder of pages as a score's author leaves it: pages, and things that are not pages.
void MakePages(const QString& folder)
{
    QDir().mkpath(folder);
    ServerRootFixture::WriteFile(QDir(folder).filePath("page2.png"), ServerRootFixture::Pattern(70000, 2));
    // Pages are written out of name order so that sorting is the packer's work and not the file
    // system's.
    ServerRootFixture::WriteFile(QDir(folder).filePath("page1.png"), ServerRootFixture::Pattern(40000, 1));
    // page10 sorts between page1 and page2 byte by byte, as the unpacked order below expects, not
    // in page-number order.
    ServerRootFixture::WriteFile(QDir(folder).filePath("page10.png"), ServerRootFixture::Pattern(10, 10));
    // Neither the .txt file nor the hidden .png may end up in the score, which leaves three pages.
    ServerRootFixture::WriteFile(QDir(folder).filePath("notes.txt"), "not a page");
    ServerRootFixture::WriteFile(QDir(folder).filePath(".hidden.png"), "editor's backup");
}

} // namespace

class ScorePackerTest : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::newRow("gzip") << true;
        QTest::newRow("plain tar") << false;
    }
    void roundTrip()
    {
        QFETCH(bool, compress);
        QTemporaryDir dir;
        const QString pages = dir.filePath("pages");
        MakePages(pages);
        // A 32-byte key and 16-byte IV, the sizes the credential check further down expects for a
        // score key.
        const auto key = zarn_sec::RandomBytes(32);
        const auto iv = zarn_sec::RandomBytes(16);
        const std::string score = dir.filePath("show.score").toStdString();
        // The flag picks gzip-compressed or plain tar.
        ScorePacker::Pack(pages.toStdString(), score, key, iv, compress);

        const auto unpacked = ScorePacker::Unpack(score, key, iv);
        QCOMPARE(unpacked.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(unpacked[0].name), QStringLiteral("page1.png"));
        QCOMPARE(QString::fromStdString(unpacked[1].name), QStringLiteral("page10.png"));
        QCOMPARE(QString::fromStdString(unpacked[2].name), QStringLiteral("page2.png"));
        const QByteArray page2 = ReadAll(QDir(pages).filePath("page2.png"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(unpacked[2].bytes.data()), qsizetype(unpacked[2].bytes.size())),
                 page2);

        // What the score view does: decipher, drop 16 bytes, hand the rest to libarchive.
        zarn_sec::TwoFishCipherStream stream(score, key, iv);
        // The deciphered stream is 16 prefix bytes followed by the archive, so skipping exactly 16
        // leaves bytes ReadArchive accepts.
        const std::vector<uint8_t> archive(stream.Bytes().begin() + 16, stream.Bytes().end());
        QCOMPARE(ScorePacker::ReadArchive(archive).size(), std::size_t(3));
        if (compress) {
            QCOMPARE(int(archive[0]), 0x1f); // gzip magic
            QCOMPARE(int(archive[1]), 0x8b);
        }

        // The random prefix makes every packing of the same pages differ.
        const std::string again = dir.filePath("again.score").toStdString();
        ScorePacker::Pack(pages.toStdString(), again, key, iv, compress);
        // Same pages, key, IV and flag, yet the two files differ.
        QVERIFY(ReadAll(QString::fromStdString(score)) != ReadAll(QString::fromStdString(again)));
    }

    void failuresAreClear()
    {
        QTemporaryDir dir;
        const QString pages = dir.filePath("pages");
        MakePages(pages);
        // Fixed key and IV keep the failure cases repeatable.
        std::vector<uint8_t> key(32, 7);
        const std::vector<uint8_t> iv(16, 9);
        const std::string score = dir.filePath("show.score").toStdString();
        ScorePacker::Pack(pages.toStdString(), score, key, iv);

        const auto expectError = [](const std::function<void()>& action, const QString& expected) {
            try {
                action();
                QFAIL("no error");
            } catch (const std::runtime_error& error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(expected), error.what());
            }
        };
        std::vector<uint8_t> wrong = key;
        // Flips one bit of byte 5 of the key; the unpacker must report this rather than return
        // garbage pages.
        wrong[5] ^= 0x40;
        expectError([&] { ScorePacker::Unpack(score, wrong, iv); }, "wrong key or damaged file");

        // Cutting 7 bytes leaves a size that is not a whole number of 16-byte blocks, which is
        // reported before any deciphering.
        QFile::resize(QString::fromStdString(score), QFileInfo(QString::fromStdString(score)).size() - 7);
        expectError([&] { ScorePacker::Unpack(score, key, iv); }, "not a multiple of 16");
        // 7 + 9 = 16 bytes removed in all, one whole block, so the size check passes again.
        QFile::resize(QString::fromStdString(score), QFileInfo(QString::fromStdString(score)).size() - 9);
        // Whole blocks cut off the end: the size fits, the tag does not.
        expectError([&] { ScorePacker::Unpack(score, key, iv); }, "wrong key or damaged file");

        const QString empty = dir.filePath("empty");
        QDir().mkpath(empty);
        expectError([&] { ScorePacker::Pack(empty.toStdString(), dir.filePath("x.score").toStdString(), key, iv); },
                    "No .png pages");
        QVERIFY(!QFileInfo::exists(dir.filePath("x.score")));
        // 600 bytes of 'x' are no archive; the error names the score archive rather than failing
        // silently.
        expectError([&] { ScorePacker::ReadArchive(std::vector<uint8_t>(600, 'x')); }, "score archive");
    }

    // A show folder becomes a server root that the client reads like any other.
    void showRoot()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source");
        ServerRootFixture::WriteFile(QDir(source).filePath("show.json"), "{\"songs\": []}");
        ServerRootFixture::WriteFile(QDir(source).filePath("audio/one.wav"), ServerRootFixture::Pattern(1000, 1));
        ServerRootFixture::WriteFile(QDir(source).filePath("demo-1.0.logdata"), "{\"modified\": 100}");
        // Two change logs whose "modified" values come back below as dates.
        ServerRootFixture::WriteFile(QDir(source).filePath("demo-2.0.logdata"), "{\"modified\": 200}");
        MakePages(dir.filePath("pages"));

        ShowRootOptions options;
        options.showFolder = source.toStdString();
        options.pagesFolder = dir.filePath("pages").toStdString();
        options.scoreName = "Lanterns";
        // A space and a non-ASCII letter in the root's name exercise the path encoding checked
        // further down.
        options.outputRoot = dir.filePath("root dir ü").toStdString();
        options.authHash = "c0ffee";
        options.showId = "lanterns";
        options.showName = "Lanterns";
        options.customerName = "Hall Theatre";
        options.accountData = "acct";
        // Only 2.0 is enciphered; the file list below shows 1.0 but not 2.0, which is reached
        // through its change-log link instead.
        options.encipheredLogs = {"demo-2.0.logdata"};
        ShowRootPacker::Pack(options);
        // Without replace, an existing output root is an error and is left as it is.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ShowRootPacker::Pack(options)); // exists already
        // Beside the root, folders of somebody else's under the names of an older packer's work.
        ServerRootFixture::WriteFile(dir.filePath("root dir ü.building/keep"), "not the packer's");
        ServerRootFixture::WriteFile(dir.filePath("root dir ü.old/keep"), "not the packer's either");
        options.replace = true;
        // With replace set, the existing root is rebuilt; the listing after it shows the .building
        // and .old folders kept their foreign contents and no other siblings appeared.
        ShowRootPacker::Pack(options);
        QStringList beside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        beside.sort();
        QCOMPARE(beside, (QStringList{"pages", "root dir ü", "root dir ü.building", "root dir ü.old", "source"}));
        QCOMPARE(ReadAll(dir.filePath("root dir ü.building/keep")), QByteArray("not the packer's"));
        QCOMPARE(ReadAll(dir.filePath("root dir ü.old/keep")), QByteArray("not the packer's either"));

        // A failed pack leaves the root it would have replaced as it was.
        const QStringList rootBefore = Tree(dir.filePath("root dir ü"));
        ShowRootOptions failing = options;
        // demo-9.0 is not in the source, so this pack fails after replace was requested, and the
        // old root must come out identical by the Tree snapshot.
        failing.encipheredLogs = {"demo-9.0.logdata"};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ShowRootPacker::Pack(failing));
        const QStringList rootAfter = Tree(dir.filePath("root dir ü"));
        QCOMPARE(rootAfter, rootBefore);
        beside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        beside.sort();
        QCOMPARE(beside, (QStringList{"pages", "root dir ü", "root dir ü.building", "root dir ü.old", "source"}));

        // The packer generated the score key and IV and stored them in the root's show credential;
        // unpacking with them yields the three pages.
        const auto credential = cmn::ShowCredential::ReadFromFolder(dir.filePath("root dir ü/show").toStdString());
        QCOMPARE(credential.showId, std::string("lanterns"));
        QCOMPARE(credential.scoreKey.size(), std::size_t(32));
        QCOMPARE(ScorePacker::Unpack(dir.filePath("root dir ü/show/Lanterns.score").toStdString(), credential.scoreKey,
                                     credential.scoreIv)
                     .size(),
                 std::size_t(3));

        // The address as show_installer writes it (percent-encoded), to a folder with a space and a non-ASCII letter.
        const std::string base = zarn::tools::ShowInstaller::FileUrl(dir.filePath("root dir ü").toStdString());
        // The file URL is percent-encoded, so no raw space survives.
        QVERIFY(base.find(' ') == std::string::npos);
        zarn::networking::NetworkApiInterface api(base);
        // "c0ffee" matches the authHash the root was packed with.
        api.SetCredential("c0ffee", 1);
        const auto files = api.GetAllShowFiles();
        QCOMPARE(files.status, zarn::networking::NetworkApiInterface::API_SUCCESS);
        QCOMPARE(files.data->record.customerName, std::string("Hall Theatre"));
        QStringList paths;
        for (const auto& file : files.data->files) paths << QString::fromStdString(file.path);
        paths.sort();
        // Listed paths are relative to show/; credential.json and the score are served, demo-2.0
        // is not.
        QCOMPARE(paths, (QStringList{"Lanterns.score", "audio/one.wav", "credential.json", "demo-1.0.logdata", "show.json"}));

        const auto link = api.GetChangelogLinkByVersion(2, 0);
        QCOMPARE(link.status, zarn::networking::NetworkApiInterface::API_SUCCESS);
        // An enciphered log's link carries the key hex the downloader needs.
        QVERIFY(!link.data->keyHex.empty());
        const QString target = dir.filePath("fetched-2.0.logdata");
        // Deciphering with the key and the show folder must give back the exact plaintext of
        // demo-2.0.
        zarn::networking::ZARNDownloader().DownloadForShow(link.data->link, target.toStdString(), link.data->extra,
                                                           link.data->keyHex, dir.filePath("root dir ü/show").toStdString());
        QCOMPARE(ReadAll(target), QByteArray("{\"modified\": 200}"));
        // The second available log is 2.0, whose date is the 200 from its "modified" field.
        QCOMPARE(api.GetAvailableLogs().data->at(1).date, 200);
    }

    // An operator's own show folder packs into a root without what the program wrote there for
    // that machine alone: served, every machine's next start would take it for its own. A folder
    // of such a name stays out with all it holds: downloaded, it would stand where the program
    // writes its own file. Whatever stays out is named, with why, by the packer and its command.
    void ownFilesStayOutOfTheRoot()
    {
        QTemporaryDir dir;
        const QDir source(dir.filePath("source"));
        const QDir sfx(dir.filePath("sfx"));
        const QByteArray mine = "this machine's";
        // Every name here gets this machine's content and must be left out; each maps to one
        // reason in the list below, covering upper-case and mixed-case spellings, names used as
        // folders, and copies below the top folder.
        for (const char* name : {"loglineage.json", "outputpathdevices.json",
                                 "outputpathdevices.json.broken-20261214-101010", "loglineage.json.broken-20261214-1",
                                 "show.json.tmp-7", ".lanterns-2.0.logdata.fetch-0123abcd", "LANTERNS-4.0.LOGDATA",
                                 "Notes.LogData", "audio/old-1.0.logdata", "audio/loglineage.json",
                                 "LogLineage.JSON/x", "art/loglineage.json/cover.png", "lanterns-5.0.logdata/x",
                                 "sfx/loglineage.json", ".DS_Store", "old.score", "audio/credential.json"}) {
            ServerRootFixture::WriteFile(source.filePath(name), mine);
        }
        cmn::ShowCredential credential;
        credential.showId = "lanterns";
        // The top-level credential is the one the root's show/credential.json is written from, so
        // it is not reported as left out.
        credential.WriteToFolder(source.path().toStdString());
        ServerRootFixture::WriteFile(source.filePath("show.json"), "{\"songs\": []}");
        ServerRootFixture::WriteFile(source.filePath("audio/one.wav"), ServerRootFixture::Pattern(1000, 1));
        ServerRootFixture::WriteFile(source.filePath("lanterns-1.0.logdata"), "{\"modified\": 100}");
        ServerRootFixture::WriteFile(source.filePath("lanterns-3.0.logdata"), "{\"modified\": 300}");
        ServerRootFixture::WriteFile(source.filePath("sfx/old.wav"), ServerRootFixture::Pattern(100, 4));
        // A link to nothing and a link to a folder: neither is followed or packed.
        QVERIFY(QFile::link(dir.filePath("nowhere"), source.filePath("dangling")));
        QVERIFY(QFile::link(sfx.path(), source.filePath("more-sfx")));
        ServerRootFixture::WriteFile(sfx.filePath("bell.wav"), ServerRootFixture::Pattern(100, 3));
        // The sound-effects folder gets its own program files and hidden file, reported separately
        // under that folder's name.
        ServerRootFixture::WriteFile(sfx.filePath("outputpathdevices.json"), mine);
        ServerRootFixture::WriteFile(sfx.filePath("loglineage.json/bell.wav"), mine);
        ServerRootFixture::WriteFile(sfx.filePath(".hidden.wav"), mine);

        const QString lineage = "this machine's own record of what its change logs descend from";
        const QString devices = "this machine's own output-path device map";
        const QString hidden = "a hidden file";
        const QString capitals =
            "a change log whose extension is not \".logdata\" in lower case, which the download would refuse as misnamed";
        // Sorted as the packer reports them; the top credential.json is the root's own, not left out.
        const QStringList showFolderLeftOut{
            "show folder's .DS_Store: " + hidden,
            "show folder's .lanterns-2.0.logdata.fetch-0123abcd: " + hidden,
            "show folder's LANTERNS-4.0.LOGDATA: " + capitals,
            "show folder's LogLineage.JSON/x: under LogLineage.JSON, the name of " + lineage,
            "show folder's Notes.LogData: " + capitals,
            "show folder's art/loglineage.json/cover.png: under loglineage.json, the name of " + lineage,
            "show folder's audio/credential.json: a credential below the top folder; a root's credential is written "
            "from the top folder's alone",
            "show folder's audio/loglineage.json: " + lineage,
            "show folder's audio/old-1.0.logdata: a change log below the top folder; a root serves the top folder's "
            "change logs alone",
            "show folder's dangling: not a regular file (a link to nothing, a pipe or a device)",
            "show folder's lanterns-5.0.logdata/x: under lanterns-5.0.logdata, the name of a change log, which only "
            "a change-log entry may bring",
            "show folder's loglineage.json: " + lineage,
            "show folder's loglineage.json.broken-20261214-1: " + lineage,
            "show folder's more-sfx: a link to a folder, which the packer does not follow",
            "show folder's old.score: a score; a root's score is packed from the pages folder alone",
            "show folder's outputpathdevices.json: " + devices,
            "show folder's outputpathdevices.json.broken-20261214-101010: " + devices,
            "show folder's sfx/loglineage.json: " + lineage,
            "show folder's show.json.tmp-7: a temporary file of the program's own",
        };
        // Given a sound-effects folder, the show folder's own sfx/ gives way to it.
        const QString replaced = "show folder's sfx/old.wav: replaced by the sound-effects folder";
        // Reported after every show-folder entry, in path order within the sound-effects folder.
        const QStringList sfxLeftOut{
            "sound-effects folder's .hidden.wav: " + hidden,
            "sound-effects folder's loglineage.json/bell.wav: under loglineage.json, the name of " + lineage,
            "sound-effects folder's outputpathdevices.json: " + devices,
        };

        ShowRootOptions options;
        options.showFolder = source.path().toStdString();
        // Giving a sound-effects folder makes the show folder's own sfx/ give way to it.
        options.sfxFolder = sfx.path().toStdString();
        options.outputRoot = dir.filePath("root").toStdString();
        options.authHash = "c0ffee";
        options.showId = "lanterns";
        QStringList report;
        // Pack returns what it left out, each with folder, path and reason; the report string is
        // built from those three.
        for (const auto& file : ShowRootPacker::Pack(options))
            report << QString::fromStdString(file.folder + "'s " + file.path + ": " + file.why);
        // In the show folder's order, sfx/old.wav comes last but one.
        QStringList expected = showFolderLeftOut;
        // The list is in byte order, capitals before lower case (LANTERNS and Notes before art).
        // It has 19 entries, so inserting at index 18 places sfx/old.wav after sfx/loglineage.json
        // and before show.json.tmp-7, as "sfx/o" sorts between "sfx/l" and "sho".
        expected.insert(expected.size() - 1, replaced);
        QCOMPARE(report, expected + sfxLeftOut);

        QStringList packed;
        QDirIterator it(dir.filePath("root"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) packed << QDir(dir.filePath("root")).relativeFilePath(it.next());
        packed.sort();
        // Change logs go under changelogs/, show files under show/, beside server.json; sfx/ holds
        // only bell.wav from the sound-effects folder.
        QCOMPARE(packed, (QStringList{"changelogs/lanterns-1.0.logdata", "changelogs/lanterns-3.0.logdata",
                                      "server.json", "show/audio/one.wav", "show/credential.json", "show/sfx/bell.wav",
                                      "show/show.json"}));

        // The command says each on a line of its own, before what it packed; without a
        // sound-effects folder, the show folder's sfx/ goes in.
        QProcess command;
        const QString commandRoot = dir.filePath("command root");
        // No --sfx here, so there is no "replaced" line, and show/sfx/old.wav must be packed from
        // the show folder.
        command.start(QString::fromUtf8(CORVANE_SHOW_PACKER), {"--show", source.path(), "--out", commandRoot, "--auth",
                                                            "c0ffee", "--id", "lanterns"});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
        QStringList said;
        for (const QString& line : QString::fromUtf8(command.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            said << line;
        QStringList expectedSaid;
        for (const QString& line : showFolderLeftOut) expectedSaid << "Left out: " + line;
        expectedSaid << "Packed " + commandRoot;
        // Standard output is one "Left out: " line per entry in the same order, then a final
        // "Packed" line naming the root.
        QCOMPARE(said, expectedSaid);
        QCOMPARE(ReadAll(QDir(commandRoot).filePath("show/sfx/old.wav")), ReadAll(source.filePath("sfx/old.wav")));

        // Asked for by name, such a file is refused, and no root is made.
        ServerRootFixture::WriteFile(dir.filePath("extra/LogLineage.json"), mine);
        options.outputRoot = dir.filePath("second").toStdString();
        // A file named explicitly is matched regardless of case, as LogLineage.json shows, and
        // refused outright instead of being reported.
        options.extraFiles = {dir.filePath("extra/LogLineage.json").toStdString()};
        try {
            ShowRootPacker::Pack(options);
            QFAIL("an extra file of the program's own was packed");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     "Not put in a server root: " + dir.filePath("extra/LogLineage.json")
                         + " is this machine's own record of what its change logs descend from");
        }
        // The refusal comes before any root is made, so the output path does not exist.
        QVERIFY(!QFileInfo::exists(dir.filePath("second")));
    }
};

CORVANE_GUILESS_TEST_CLASS(ScorePackerTest)
#include "tst_scorepacker.moc"
