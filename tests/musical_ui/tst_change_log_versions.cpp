// The version rules of saving and sharing on plain lists of names; the newest local change
// log, the folder listing and the file time on a temporary folder.

#include "ChangeLogVersions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include "TestRegistry.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

using zarn::qt::VersionRefused;

namespace {

// Formats only major and minor as plain numbers, the form every expected string in the tables
// below uses, such as "1.13" or "255.0".
QString Text(const cmn::ZARNVersion& version)
{
    return QStringLiteral("%1.%2").arg(version.major).arg(version.minor);
}

// Turns the rows' file names into the std::string list that NewestLogVersion and the other library
// calls take; the order is kept.
std::vector<std::string> Names(const QStringList& names)
{
    std::vector<std::string> result;
    for (const QString& name : names)
        result.push_back(name.toStdString());
    return result;
}

// The server's listing of these majors, each N.0 as the server numbers shared versions.
zarn::networking::ChangelogInfoList ServerLogs(const QList<int>& majors)
{
    // Each entry gets the major and zeros for its other two fields; the cast to uint8_t keeps only
    // the low 8 bits, so the tables keep their majors within 0 to 255.
    zarn::networking::ChangelogInfoList logs;
    for (const int major : majors)
        logs.push_back({static_cast<uint8_t>(major), 0, 0});
    return logs;
}

// None for "".
std::optional<cmn::ZARNVersion> Version(const QString& text)
{
    // An empty cell stands for no version at all, as in the "base unknown" and "no record" rows,
    // and not for a parsed 0.0.
    if (text.isEmpty())
        return std::nullopt;
    cmn::ZARNVersion read;
    read.SetWithString(text.toStdString());
    return read;
}

// "" for a refusal, else the version as text.
QString NextSave(const QStringList& names)
{
    // The refusal exception becomes an empty string, so a table row expects "" for a refusal. For
    // example, "a-2.255.logdata" is the newest log, and its next save would need minor 256, so it
    // is refused.
    try {
        return Text(zarn::qt::NextSaveVersion(zarn::qt::NewestLogVersion(Names(names))));
    } catch (const VersionRefused&) {
        return QString();
    }
}

QString NextShare(const QList<int>& majors, const QStringList& localNames)
{
    // Server entries get minor 7 here, unlike the zeros in ServerLogs, and the expected shares
    // still end in ".0". The next share is therefore taken from majors alone, with any server
    // minor ignored.
    zarn::networking::ChangelogInfoList logs;
    for (int major : majors)
        logs.push_back({static_cast<std::uint8_t>(major), 7, 0});
    try {
        // The share takes the higher of the server's newest major and the newest local major, plus
        // one, with minor 0. For example, server {1, 2} and local a-3.2 give 4.0.
        return Text(zarn::qt::NextShareVersion(logs, zarn::qt::NewestLogVersion(Names(localNames))));
    } catch (const VersionRefused&) {
        return QString();
    }
}

} // namespace

class TestChangeLogVersions : public QObject
{
    Q_OBJECT

private slots:
    // A save raises the minor of the newest local log by one. "Newest" compares the major first
    // and then the minor as numbers, so with no usable names the next save is 0.1.
    void nextSave_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("next"); // empty: refused
        QTest::newRow("numbers, not text: 1.12 above 1.4")
            << QStringList{"a-1.4.logdata", "a-1.12.logdata", "a-1.9.logdata"} << "1.13";
        QTest::newRow("major first") << QStringList{"a-3.1.logdata", "a-2.200.logdata"} << "3.2";
        QTest::newRow("none") << QStringList{} << "0.1";
        QTest::newRow("only 0.0") << QStringList{"a-0.0.logdata"} << "0.1";
        // Minor 255 has no next minor, so the save is refused. In the next row a newer major, 3.0,
        // is the newest log, so its 3.1 goes through.
        QTest::newRow("minor 255 refused") << QStringList{"a-2.255.logdata"} << "";
        QTest::newRow("minor 255 below a newer major") << QStringList{"a-2.255.logdata", "a-3.0.logdata"} << "3.1";
        // The version is read from the part after the last dash, so "my-show-2-4.7" counts as 4.7
        // and the next save is 4.8.
        QTest::newRow("stem with dashes") << QStringList{"my-show-2-4.7.logdata"} << "4.8";
        // A name counts only in the exact form stem-major.minor.logdata, with the extension in
        // lower case and nothing after it. A major of 300 is skipped rather than truncated, so
        // only a-1.2 is left.
        QTest::newRow("stray names skipped, not cut to 8 bits")
            << QStringList{"a-300.1.logdata", "a1.9.logdata", "a-7.logdata", "a-1.x.logdata", "a-5.0.logdata.bak",
                           "a-6.0.LOGDATA", "a-1.2.logdata"}
            << "1.3";
        QTest::newRow("only stray names") << QStringList{"a-300.1.logdata", "b-1.256.logdata", "notes.txt"} << "0.1";
    }
    void nextSave()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, next);
        QCOMPARE(NextSave(names), next);
    }

    // The messages must name the version that blocked the step and say that nothing was written.
    // Only a refusal caused by the server's list mentions the server.
    void refusalsSayNothingWasWritten()
    {
        try {
            zarn::qt::NextSaveVersion(cmn::ZARNVersion(2, 255));
            QFAIL("a save past minor 255 was not refused");
        } catch (const VersionRefused& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains("2.255") && text.contains("nothing was saved"), e.what());
        }
        try {
            // With no local version, the server's major 255 alone decides the refusal.
            zarn::qt::NextShareVersion({{255, 0, 0}}, std::nullopt);
            QFAIL("a share over major 255 was not refused");
        } catch (const VersionRefused& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains("server") && text.contains("255") && text.contains("nothing was saved or uploaded"),
                     e.what());
        }
        // A local 255 is not blamed on the server.
        try {
            // Local 255.3 is above the server's 12, so the local version causes the refusal and
            // the message quotes it.
            zarn::qt::NextShareVersion({{12, 0, 0}}, cmn::ZARNVersion(255, 3));
            QFAIL("a share over a local major 255 was not refused");
        } catch (const VersionRefused& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(!text.contains("server") && text.contains("255.3")
                         && text.contains("nothing was saved or uploaded"),
                     e.what());
        }
    }

    // A share whose upload failed leaves its major saved here, and saves go on from it: the
    // next share must sort above them all, or it would write over that file and a restart
    // would load the saves instead of it.
    void nextShare_data()
    {
        QTest::addColumn<QList<int>>("serverMajors");
        QTest::addColumn<QStringList>("localNames");
        QTest::addColumn<QString>("next"); // empty: refused
        QTest::newRow("none anywhere") << QList<int>{} << QStringList{} << "1.0";
        QTest::newRow("server empty, local 3.2") << QList<int>{} << QStringList{"a-3.2.logdata"} << "4.0";
        // A local 0.x still gives 1.0, since the share is major 0 plus one.
        QTest::newRow("server empty, local 0.4") << QList<int>{} << QStringList{"a-0.4.logdata"} << "1.0";
        QTest::newRow("server ahead") << QList<int>{0, 3, 2} << QStringList{"a-1.0.logdata", "a-2.9.logdata"}
                                      << "4.0";
        QTest::newRow("local ahead after a failed share")
            << QList<int>{1, 2} << QStringList{"a-2.0.logdata", "a-3.0.logdata", "a-3.1.logdata", "a-3.2.logdata"}
            << "4.0";
        // Logs of every stem count, so b-6.1 lifts the share above the server's 2 to 7.0.
        QTest::newRow("local ahead, other stems") << QList<int>{2} << QStringList{"a-2.0.logdata", "b-6.1.logdata"}
                                                  << "7.0";
        QTest::newRow("equal") << QList<int>{3} << QStringList{"a-3.0.logdata"} << "4.0";
        QTest::newRow("equal, local minors") << QList<int>{3} << QStringList{"a-3.4.logdata"} << "4.0";
        QTest::newRow("stray local names skipped")
            << QList<int>{2} << QStringList{"a-300.0.logdata", "a-9.0.logdata.tmp", "a-9.0.LOGDATA"} << "3.0";
        // 254 plus one still fits, while a newest major of 255 in either place is refused.
        QTest::newRow("server 254") << QList<int>{254} << QStringList{"a-3.0.logdata"} << "255.0";
        QTest::newRow("local 254") << QList<int>{3} << QStringList{"a-254.2.logdata"} << "255.0";
        QTest::newRow("server 255 refused") << QList<int>{12, 255} << QStringList{} << "";
        QTest::newRow("local 255 refused") << QList<int>{12} << QStringList{"a-255.0.logdata"} << "";
    }
    void nextShare()
    {
        QFETCH(QList<int>, serverMajors);
        QFETCH(QStringList, localNames);
        QFETCH(QString, next);
        QCOMPARE(NextShare(serverMajors, localNames), next);
    }

    // Whether a share must ask, and about which version: by descent, never by number.
    void unseenOnServer_data()
    {
        QTest::addColumn<QList<int>>("serverMajors");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("agreed");
        QTest::addColumn<QString>("asked");
        QTest::newRow("nothing shared") << QList<int>{} << "1.0" << "" << "";
        QTest::newRow("the newest is the base") << QList<int>{1, 2} << "2.0" << "" << "";
        QTest::newRow("a newer one") << QList<int>{1, 2} << "1.0" << "" << "2.0";
        // A failed share's 3.0 here, the other machine's 3.0 there: the log here descends from 2.0.
        QTest::newRow("same number as a failed share") << QList<int>{1, 2, 3} << "2.0" << "" << "3.0";
        QTest::newRow("agreed to already") << QList<int>{1, 2} << "1.0" << "2.0" << "";
        QTest::newRow("newer than the one agreed to") << QList<int>{1, 2, 3} << "1.0" << "2.0" << "3.0";
        // A base above everything listed asks nothing, because no server version is newer than it.
        QTest::newRow("older than the base") << QList<int>{1, 2} << "4.0" << "" << "";
        QTest::newRow("base unknown") << QList<int>{1} << "" << "" << "1.0";
        QTest::newRow("base unknown, the newest agreed to") << QList<int>{1, 2} << "" << "2.0" << "";
    }
    void unseenOnServer()
    {
        QFETCH(QList<int>, serverMajors);
        QFETCH(QString, base);
        QFETCH(QString, agreed);
        QFETCH(QString, asked);
        const auto unseen = zarn::qt::UnseenOnServer(ServerLogs(serverMajors), Version(base), Version(agreed));
        QCOMPARE(unseen ? QString::fromStdString(unseen->GetAsString()) : QString(), asked);
    }

    // Whether the share must look at the bytes of the server's file of the loaded log's own
    // number: only when the server lists it and the record does not already reach it.
    void serverVersionToCompare_data()
    {
        QTest::addColumn<QList<int>>("serverMajors");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("compared");
        QTest::newRow("no record, its number listed") << QList<int>{1, 2} << "" << "2.0" << "2.0";
        QTest::newRow("no record, an older number listed") << QList<int>{1, 2} << "" << "1.0" << "1.0";
        QTest::newRow("no record, a minor the server never has") << QList<int>{6} << "" << "6.1" << "";
        QTest::newRow("no record, its number not listed") << QList<int>{1, 2} << "" << "3.0" << "";
        // A base of 6.0 below the own 7.0 that the server lists means the recorded base does not
        // reach 7.0, so the bytes are compared.
        QTest::newRow("recorded older: a failed share's major") << QList<int>{6, 7} << "6.0" << "7.0" << "7.0";
        QTest::newRow("recorded as itself") << QList<int>{6, 7} << "7.0" << "7.0" << "";
        QTest::newRow("recorded newer") << QList<int>{6, 7, 8} << "8.0" << "7.0" << "";
        QTest::newRow("nothing shared") << QList<int>{} << "" << "1.0" << "";
        QTest::newRow("no version in the name") << QList<int>{1} << "" << "" << "";
    }
    void serverVersionToCompare()
    {
        QFETCH(QList<int>, serverMajors);
        QFETCH(QString, base);
        QFETCH(QString, own);
        QFETCH(QString, compared);
        const auto version = zarn::qt::ServerVersionToCompare(ServerLogs(serverMajors), Version(base), Version(own));
        QCOMPARE(version ? QString::fromStdString(version->GetAsString()) : QString(), compared);
    }

    void newestFileName_data()
    {
        // Files as "name@age", age in milliseconds before now, in the order they are made;
        // "name/" a folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("newest");
        QTest::newRow("by version, not by order")
            << QStringList{"a-1.12.logdata@0", "a-2.0.logdata@9000", "a-1.4.logdata@0"} << "a-2.0.logdata";
        QTest::newRow("equal versions: the one written last")
            << QStringList{"a-3.2.logdata@1000", "b-3.2.logdata@5000"} << "a-3.2.logdata";
        QTest::newRow("equal versions, made the other way")
            << QStringList{"b-3.2.logdata@5000", "a-3.2.logdata@1000"} << "a-3.2.logdata";
        QTest::newRow("within one second: full precision")
            << QStringList{"b-3.2.logdata@400", "a-3.2.logdata@100"} << "a-3.2.logdata";
        QTest::newRow("equal times: by name") << QStringList{"b-3.2.logdata@1000", "a-3.2.logdata@1000"}
                                              << "b-3.2.logdata";
        QTest::newRow("a fetched copy written later")
            << QStringList{"lanterns-3.0.logdata@200", "lanterns~2-3.0.logdata@100"} << "lanterns~2-3.0.logdata";
        QTest::newRow("0.0 counts") << QStringList{"a-0.0.logdata@0"} << "a-0.0.logdata";
        QTest::newRow("none") << QStringList{"show.json@0"} << "";
        // Every malformed name, a temporary or fetch leftover, and a major above 255 is passed
        // over without throwing, so a-1.0 wins although it is the oldest file.
        QTest::newRow("stray names never win nor throw")
            << QStringList{"a-300.1.logdata@0", "a-1.0.logdata@5000", "x.logdata@0", "a-.logdata@0",
                           "a-9.9.logdata.tmp@0", "-@0", "a-9.9.9.logdata@0", ".a-9.9.logdata.fetch-1@0"}
            << "a-1.0.logdata";
        // A folder named like a newer log is not a file, so the a-1.0 file wins.
        QTest::newRow("a folder named like a newer log") << QStringList{"a-1.0.logdata@0", "a-2.0.logdata/"}
                                                         << "a-1.0.logdata";
    }
    void newestFileName()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, newest);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A single reference instant is taken from the clock of file_time_type, so every age is an
        // exact offset that last_write_time accepts directly.
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const QString& file : files) {
            // A trailing slash makes a folder named by the rest of the text, with no time set on
            // it.
            if (file.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir(dir.path()).mkdir(file.chopped(1)));
                continue;
            }
            // The file name is the text before '@', and the age is the text after it.
            const std::filesystem::path path = dir.filePath(file.section(QLatin1Char('@'), 0, 0)).toStdString();
            QFile out(QString::fromStdString(path.string()));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.close();
            const int age = file.section(QLatin1Char('@'), 1).toInt();
            // The file is back-dated by its age in milliseconds, so "@0" leaves it at the
            // reference instant and larger ages make older files.
            std::filesystem::last_write_time(path, now - std::chrono::milliseconds(age));
        }
        QCOMPARE(QString::fromStdString(zarn::qt::NewestLogFileName(dir.path().toStdString())), newest);
    }

    // A folder of the same name as a change log is no change log.
    void folderListingHoldsFilesOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("a-1.0.logdata"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir("a-1.1.logdata"));
        QCOMPARE(zarn::qt::FileNamesIn(dir.path().toStdString()), std::vector<std::string>{"a-1.0.logdata"});
        QVERIFY_THROWS_EXCEPTION(std::filesystem::filesystem_error,
                                 zarn::qt::FileNamesIn(dir.filePath("missing").toStdString()));
    }

    void fileTimeSetToNow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("a-1.0.logdata");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("{}"), 2);
        // The file is back-dated three days first, so that a passing check shows the call really
        // moved the time forward.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        file.close();

        // One second of slack lets a modification time that is stored rounded down to the second
        // still pass.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(zarn::qt::SetFileModifiedToNow(path));
        QVERIFY(QFileInfo(path).lastModified() >= before);
        // Only the time may change; the two bytes written before must read back unchanged.
        QFile reread(path);
        QVERIFY(reread.open(QIODevice::ReadOnly));
        QCOMPARE(reread.readAll(), QByteArray("{}"));

        // A missing path gives false and is not created, and a folder path also gives false.
        QVERIFY(!zarn::qt::SetFileModifiedToNow(dir.filePath("missing.logdata")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing.logdata")));
        QVERIFY(!zarn::qt::SetFileModifiedToNow(dir.path()));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestChangeLogVersions)
#include "tst_change_log_versions.moc"
