/*
 * Checks the error log writer end to end: its FNV-1a hash against fixed vectors, the exact header
 * a writer puts on its stream when built, the exception and plain-line records appended after that
 * header, and the static WriteOwnFile that places a log in a shared folder. Header tests compare
 * only what follows the creation line, because that line holds the current time. Record tests cut
 * the header off by the stream length measured right after construction. Every writer is built
 * from FixedSystem, so the system section is the same on any machine.
 */
#include "ErrorLogWriter.h"

#include <QtTest>
#include "TestRegistry.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The host name is empty here, and the header then shows Hashed Machine ID cbf29ce484222325, the
// same value as the empty-input FNV-1a vector below.
ErrorLogWriter::SystemInfo FixedSystem()
{
    ErrorLogWriter::SystemInfo info;
    info.cpuArchitecture = "x86_64";
    info.productType = "Debian GNU/Linux 12 (bookworm)";
    info.kernelType = "linux";
    info.kernelVersion = "6.1.0";
    info.hostName = "";
    return info;
}

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
const std::string kSeparator(43, '-');

// Everything after the "Log Created on: " line, which holds the wall-clock time.
std::string AfterCreationLine(const std::string& log)
{
    const auto at = log.find("Log Created on: ");
    // Skips to just past the line feed that ends the creation line.
    return log.substr(log.find('\n', at) + 1);
}

class QuietWriter : public ErrorLogWriter
{
public:
    // Fixes the application name and version so the header lines are known; the version's trailing
    // " - " appears verbatim on the Version line.
    QuietWriter(std::ostream* stream, ErrorLogWriter::SystemInfo info)
        : ErrorLogWriter(stream, "Corvane", "1.2.3 - ", std::move(info))
    {
    }
};

std::string ContentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

class TestErrorLogWriter : public QObject
{
    Q_OBJECT

private slots:
    void fnv1aVectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint64>("hash");
        // Published 64-bit FNV-1a vectors.
        QTest::newRow("empty") << QByteArray("") << quint64(0xcbf29ce484222325ULL);
        QTest::newRow("a") << QByteArray("a") << quint64(0xaf63dc4c8601ec8cULL);
        QTest::newRow("foobar") << QByteArray("foobar") << quint64(0x85944171f73967e8ULL);
    }
    void fnv1aVectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, hash);
        QCOMPARE(ErrorLogWriter::Fnv1a64(std::string_view(bytes.constData(), bytes.size())), hash);
    }

    void headerIsExact()
    {
        auto info = FixedSystem();
        info.hostName = "foobar";
        // Worked sizes: 500 and 1000 GiB print as 500GB/1000GB, half a GiB prints as 0.5GB, and
        // 1234567 GiB plus a third prints in six significant digits as 1.23457e+06GB. The cdrom
        // entry, whose last field is false, is left out of the list.
        info.volumes.push_back({"root", "/", "ext4", 500 * kGiB, 1000 * kGiB, true});
        info.volumes.push_back({"cdrom", "/media/cd", "iso9660", 0, 0, false});
        info.volumes.push_back({"big", "/srv", "xfs", kGiB / 2, 1234567LL * kGiB + kGiB / 3, true});
        std::ostringstream out;
        QuietWriter writer(&out, info);
        const std::string log = out.str();

        const std::string expectedStart = "Lantern Hill Studios Error Log\n" + kSeparator + "\n"
                                          + "Application: Corvane\nVersion: 1.2.3 - \nLog Created on: ";
        QCOMPARE(log.substr(0, expectedStart.size()), expectedStart);
        // ctime's fixed 24-character form plus its own line feed.
        const auto created = log.find("Log Created on: ") + 16;
        // Counts the characters between the prefix and the next line feed.
        QCOMPARE(log.find('\n', created) - created, std::size_t(24));

        // With the host name foobar, the machine ID equals the foobar FNV-1a vector above.
        const std::string expectedRest = kSeparator + "\n" + "System Information:\n"
                                         + "CPU Architecture: x86_64\n"
                                         + "Product Type: Debian GNU/Linux 12 (bookworm)\n"
                                         + "Kernel Type: linux\n" + "Kernel Version: 6.1.0\n"
                                         + "Hashed Machine ID: 85944171f73967e8\n" + kSeparator + "\n"
                                         + "Mounted Volumes:\n"
                                         + "\tName: root \tRoot:/ \tFileSys:ext4 \tDisk Spaces:500GB/1000GB\n"
                                         + "\tName: big \tRoot:/srv \tFileSys:xfs \tDisk Spaces:0.5GB/1.23457e+06GB\n"
                                         + kSeparator + "\n";
        QCOMPARE(AfterCreationLine(log), expectedRest);
    }

    void volumesEdgeCases()
    {
        {
            std::ostringstream out;
            QuietWriter writer(&out, FixedSystem());
            // With no volumes at all, the list reads None.
            QVERIFY(AfterCreationLine(out.str()).find("Mounted Volumes:\nNone.\n" + kSeparator) != std::string::npos);
            QVERIFY(out.str().find("Hashed Machine ID: cbf29ce484222325\n") != std::string::npos);
        }
        {
            auto info = FixedSystem();
            info.volumes.push_back({"cdrom", "/media/cd", "iso9660", 0, 0, false});
            std::ostringstream out;
            QuietWriter writer(&out, info);
            // When every volume is left out, the heading is followed directly by the separator,
            // without None.
            QVERIFY(out.str().find("Mounted Volumes:\n" + kSeparator) != std::string::npos);
        }
    }

    void exceptionRecord_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("message");
        QTest::newRow("runtime_error") << "runtime" << "class std::runtime_error" << "disk gone";
        QTest::newRow("multi-line message") << "runtime" << "class std::runtime_error" << "first\nsecond";
        QTest::newRow("system_error") << "system" << "class std::system_error" << "";
        QTest::newRow("logic_error") << "logic" << "class std::logic_error" << "bad";
    }
    void exceptionRecord()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typeName);
        QFETCH(QString, message);
        std::ostringstream out;
        QuietWriter writer(&out, FixedSystem());
        // Everything beyond this size is what WriteException adds.
        const std::size_t headerSize = out.str().size();

        auto write = [&](const std::exception& e) {
            writer.WriteException(e);
            const std::string line = out.str().substr(headerSize);
            // e.what() is used unchanged, so a multi-line message stays multi-line, and every
            // record ends with a blank line.
            const std::string expectedTail = ": An EXCEPTION has been generated by the system.\n\tException type: "
                                             + typeName.toStdString() + "\n\tException: " + e.what() + "\n\n";
            // The record must be longer than its fixed tail, so that something precedes the colon.
            QVERIFY2(line.size() > expectedTail.size(), line.c_str());
            QCOMPARE(line.substr(line.size() - expectedTail.size()), expectedTail);
            // What precedes the tail is the timestamp, which must be non-empty and made of digits
            // only.
            const std::string stamp = line.substr(0, line.size() - expectedTail.size());
            QVERIFY(!stamp.empty());
            QVERIFY(stamp.find_first_not_of("0123456789") == std::string::npos);
        };
        if (kind == "runtime")
            write(std::runtime_error(message.toStdString()));
        else if (kind == "logic")
            write(std::logic_error(message.toStdString()));
        else
            write(std::system_error(std::make_error_code(std::errc::io_error), ""));
    }

    // The log's place in the system's temporary folder, which every user writes in: a name of
    // this user's own, never written through a link or into anything not this user's own file;
    // a name made for the write where anything else holds it.
    void ownFileInASharedFolder_data()
    {
        QTest::addColumn<QString>("laid"); // at "<stem>-<uid>.txt" before the write
        QTest::addColumn<bool>("atOwnName");
        QTest::newRow("nothing") << "nothing" << true;
        QTest::newRow("this user's earlier log") << "earlier log" << true;
        QTest::newRow("link to another file") << "link" << false;
        QTest::newRow("link to nothing yet") << "dangling link" << false;
        QTest::newRow("another name of another file") << "hard link" << false;
        QTest::newRow("another user's file") << "other user's" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("pipe") << "pipe" << false;
    }

    void ownFileInASharedFolder()
    {
        QFETCH(QString, laid);
        QFETCH(bool, atOwnName);
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        const std::filesystem::path folder = shared.path().toStdString();
        // The own name is the stem, a dash and the effective user id, so each user has a separate
        // name in the shared folder.
        const std::filesystem::path own = folder / ("corvane_test_log-" + std::to_string(::geteuid()) + ".txt");
        // kept and absent lie in a second folder, so links to them point outside the shared
        // folder, and their state afterwards shows whether the write went through a link.
        const std::filesystem::path kept = elsewhere.filePath(QStringLiteral("kept.txt")).toStdString();
        const std::filesystem::path absent = elsewhere.filePath(QStringLiteral("absent.txt")).toStdString();
        std::ofstream(kept) << "kept\n";
        if (laid == "earlier log" || laid == "other user's") {
            // Text longer than the new log shows whether the earlier file is cut short rather than
            // only overwritten from its start.
            std::ofstream(own) << "an earlier log, longer than the new one\n";
            QCOMPARE(::chmod(own.c_str(), 0600), 0);
        }
        if (laid == "other user's") {
            if (::geteuid() != 0)
                QSKIP("Giving a file to another user needs root.");
            // Gives the file to another uid and gid, which needs root, hence the skip above.
            QCOMPARE(::chown(own.c_str(), 65534, 65534), 0);
        }
        if (laid == "link")
            std::filesystem::create_symlink(kept, own);
        if (laid == "dangling link")
            std::filesystem::create_symlink(absent, own);
        if (laid == "hard link")
            std::filesystem::create_hard_link(kept, own);
        if (laid == "folder")
            std::filesystem::create_directory(own);
        if (laid == "pipe")
            QCOMPARE(::mkfifo(own.c_str(), 0600), 0);
        struct stat before {};
        // Confirms the setup: something holds the own name in every row except "nothing".
        QCOMPARE(::lstat(own.c_str(), &before) == 0, laid != "nothing");

        // The path actually written is returned, and the checks below inspect that path rather
        // than assuming the own name.
        const std::filesystem::path path = ErrorLogWriter::WriteOwnFile(folder, "corvane_test_log", "the log\n");

        QCOMPARE(ContentOf(path), std::string("the log\n"));
        struct stat written {};
        QCOMPARE(::lstat(path.c_str(), &written), 0);
        // Whatever name is used, the result is a regular file owned by this user, with one link
        // and mode 0600, directly in the shared folder.
        QVERIFY(S_ISREG(written.st_mode));
        QCOMPARE(written.st_uid, ::geteuid());
        QCOMPARE(written.st_nlink, nlink_t(1));
        QCOMPARE(written.st_mode & 0777, mode_t(0600));
        QCOMPARE(path.parent_path(), folder);
        // Where the name was free or held this user's earlier log, the write must land at the own
        // name; the longer earlier text must be gone, as the ContentOf check above shows.
        if (atOwnName) {
            QCOMPARE(path, own);
            return;
        }
        const QString name = QString::fromStdString(path.filename().string());
        // Otherwise the name is fresh: stem, uid, six letters or digits, then .txt.
        QVERIFY2(QRegularExpression(QStringLiteral("^corvane_test_log-%1-[A-Za-z0-9]{6}\\.txt$").arg(::geteuid()))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));
        // What held the name is as it was, and so is what a link there names.
        struct stat after {};
        QCOMPARE(::lstat(own.c_str(), &after), 0);
        // The same inode, mode, size and modification nanoseconds show that whatever held the own
        // name was neither replaced nor written.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // A link's target keeps its content, and the dangling link's target is never created.
        QCOMPARE(ContentOf(kept), std::string("kept\n"));
        QVERIFY(!std::filesystem::exists(std::filesystem::symlink_status(absent)));
    }

    // Nowhere to write: an error that names the folder, and nothing claimed as written.
    void ownFileWhereNothingCanBeMade()
    {
        QTemporaryDir shared;
        const std::filesystem::path missing = shared.filePath(QStringLiteral("missing")).toStdString();
        try {
            ErrorLogWriter::WriteOwnFile(missing, "corvane_test_log", "the log\n");
            QFAIL("a missing folder takes no file");
        } catch (const std::runtime_error& e) {
            // Only the folder named in the error text is checked; the catch also takes any type
            // derived from std::runtime_error.
            QVERIFY2(std::string(e.what()).find(missing.string()) != std::string::npos, e.what());
        }
    }

    void linesFromManyThreadsStayWhole()
    {
        std::ostringstream out;
        QuietWriter writer(&out, FixedSystem());
        writer.echo = false;
        const std::size_t headerSize = out.str().size();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&writer, t] {
                // Four threads write 200 lines each into the same writer at once.
                for (int i = 0; i < 200; ++i)
                    writer.WriteLine("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& thread : threads)
            thread.join();
        std::istringstream lines(out.str().substr(headerSize));
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            QVERIFY2(line.find(": thread ") != std::string::npos, line.c_str());
        }
        // Each line after the header must still contain ": thread ", so no line was split or
        // merged with another; 4 × 200 gives the 800 lines counted.
        QCOMPARE(count, 800);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestErrorLogWriter)
#include "tst_error_log_writer.moc"
