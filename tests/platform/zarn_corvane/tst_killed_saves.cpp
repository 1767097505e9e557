// Saves that never finish: a saving process killed at random moments, one killed half-way on
// purpose, a fetch killed before its file was placed, and saves onto a full disk and into a
// read-only show folder. Every change log stays whole and the old files stay as they were; the
// next start of the show leaves no temporary file behind. The saving runs in
// corvane_save_helper, through the engine's own save.

#include "EngineFixture.h"
#include "zarn_core/AtomicFile.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/FetchTemporary.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "TestRegistry.h"

#include <filesystem>

namespace {

constexpr int kKills = 50;
constexpr int kPatienceMs = 60000;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Anything named like a temporary file, the writer's scheme or not.
QStringList TemporaryFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Anything named like a fetch's temporary file, the fetch's scheme or not.
QStringList FetchTemporaries(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.fetch-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Every entry under the folder with its content's hash, so a new, missing or changed file shows.
QStringList Listing(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray hash = it.fileInfo().isFile()
            ? QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex().left(16)
            : QByteArray("folder");
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(hash);
    }
    entries.sort();
    return entries;
}

// A change log is whole when it reads back as the version its name carries.
QString BrokenLog(const QString& folder)
{
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.logdata")}, QDir::Files)) {
        const std::string path = QDir(folder).filePath(name).toStdString();
        try {
            const auto loaded = CL::ChangeLogFile::Load(path);
            if (loaded.data.version != *CL::ChangeLogName::VersionOf(path))
                return name + QStringLiteral(": another version inside");
        } catch (const std::exception& error) {
            return name + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
    }
    return {};
}

class Helper
{
public:
    // With `outputFile`, what the helper prints goes there, to be read once it has ended: the
    // last lines of a helper that ends by itself can be lost from its pipe when its end is
    // noticed first.
    explicit Helper(const QStringList& arguments, const QString& outputFile = {})
    {
        process_.setProgram(QStringLiteral(CORVANE_SAVE_HELPER));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!outputFile.isEmpty())
            process_.setStandardOutputFile(outputFile);
        process_.start();
    }
    ~Helper()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The next line the helper prints; empty when it ends or stays silent too long.
    QString NextLine()
    {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!process_.canReadLine()) {
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired()
                || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).trimmed() : QString();
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    void Kill()
    {
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }

    // Waits for the end; the exit code, or -1 when it did not end by itself.
    int Finish()
    {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kPatienceMs))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    QString Rest() { return QString::fromUtf8(process_.readAllStandardOutput()); }

private:
    QProcess process_;
};

} // namespace

class TestKilledSaves : public QObject
{
    Q_OBJECT

private slots:
    // The delays before each kill are the experiment: whether a kill lands in the middle of a
    // write, a flush or a rename, the outcome must be the same.
    void killedWhileSavingLeavesWholeLogs()
    {
        EngineFixture f;
        f.WriteShow();
        const QString show = QString::fromStdString(f.showFolder);
        const QByteArray installed = ReadAll(QDir(show).filePath(QStringLiteral("fixture-1.0.logdata")));
        int leftBehind = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            const QStringList leftovers = TemporaryFiles(show);
            Helper helper({QStringLiteral("loop"), show});
            QCOMPARE(helper.NextLine(), QStringLiteral("started"));
            // The start has taken away what the last kill left.
            for (const QString& name : leftovers)
                QVERIFY2(!QFileInfo::exists(QDir(show).filePath(name)), qPrintable(name));
            QVERIFY(helper.NextLine().startsWith(QStringLiteral("saved ")));
            QThread::usleep(QRandomGenerator::global()->bounded(20000));
            helper.Kill();

            const QString broken = BrokenLog(show);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("after kill %1: %2").arg(kill + 1).arg(broken)));
            QCOMPARE(ReadAll(QDir(show).filePath(QStringLiteral("fixture-1.0.logdata"))), installed);
            leftBehind += TemporaryFiles(show).isEmpty() ? 0 : 1;
        }
        qInfo("%d of %d kills left a temporary file behind", leftBehind, kKills);

        f.engine = f.MakeEngine();
        QCOMPARE(TemporaryFiles(show), QStringList());
        QVERIFY(BrokenLog(show).isEmpty());
        // Every kill came after a save: the newest saved version is the one the start loads.
        QStringList saved = QDir(show).entryList({QStringLiteral("fixture-1.[123].logdata")}, QDir::Files);
        QVERIFY(!saved.isEmpty());
        saved.sort();
        QCOMPARE(QStringLiteral("fixture-%1.logdata").arg(QString::fromStdString(f.engine->GetLogVersion())),
                 saved.back());
    }

    // Not left to chance: a save stopped half-way, first while it still runs, then killed.
    void aSaveInProgressIsLeftAloneAndItsRemainsGoAtTheNextStart()
    {
        EngineFixture f;
        f.WriteShow();
        const QString show = QString::fromStdString(f.showFolder);
        const QByteArray installed = ReadAll(QDir(show).filePath(QStringLiteral("fixture-1.0.logdata")));
        Helper helper({QStringLiteral("hold"), show});
        QCOMPARE(helper.NextLine(), QStringLiteral("writing"));
        const QStringList writing = TemporaryFiles(show);
        QCOMPARE(writing.size(), 1);
        QVERIFY(zarn::AtomicFile::IsTemporaryName(writing.front().toStdString()));

        // Another start of the show meanwhile (a second copy of the program) takes nothing away.
        QCOMPARE(zarn::AtomicFile::RemoveLeftovers(f.showFolder).size(), std::size_t(0));
        QCOMPARE(TemporaryFiles(show), writing);

        helper.Kill();
        QCOMPARE(TemporaryFiles(show), writing);
        QCOMPARE(ReadAll(QDir(show).filePath(QStringLiteral("fixture-1.0.logdata"))), installed);

        f.engine = f.MakeEngine();
        QCOMPARE(TemporaryFiles(show), QStringList());
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.0"));
        QCOMPARE(ReadAll(QDir(show).filePath(QStringLiteral("fixture-1.0.logdata"))), installed);
    }

    // A fetch stopped after its download, before its file went to its place: a start of the
    // show while it runs takes nothing away; the next start after it was killed takes its file.
    void aFetchInProgressIsLeftAloneAndItsRemainsGoAtTheNextStart()
    {
        EngineFixture f;
        f.WriteShow();
        const QString show = QString::fromStdString(f.showFolder);
        Helper helper({QStringLiteral("fetch"), show});
        QCOMPARE(helper.NextLine(), QStringLiteral("fetching"));
        const QStringList fetching = FetchTemporaries(show);
        QCOMPARE(fetching.size(), 1);
        QVERIFY(CL::FetchTemporary::IsName(fetching.front().toStdString()));

        f.engine = f.MakeEngine();
        QCOMPARE(FetchTemporaries(show), fetching);
        f.engine->Shutdown();

        helper.Kill();
        QCOMPARE(FetchTemporaries(show), fetching);
        f.engine = f.MakeEngine();
        QCOMPARE(FetchTemporaries(show), QStringList());
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.0"));
    }

    // The first of each pair takes the disk away as the machine allows, by a private mount where
    // it can; the second as a machine that refuses private mounts (a container with the usual
    // limits) must, so that this way is tried on every machine too.
    void aDiskThatTakesNothingKeepsTheOldFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("confinedBy"); // empty: whichever the helper could
        QTest::addColumn<QStringList>("reasons"); // one of them names the failure
        const QString full = QStringLiteral("full-disk");
        const QString readOnly = QStringLiteral("read-only");
        const QString noMounts = QStringLiteral("--no-mounts");
        QTest::newRow("full disk") << QStringList{full} << QString()
                                   << QStringList{"No space left on device", "File too large"};
        QTest::newRow("full disk, no private mounts")
            << QStringList{noMounts, full} << QStringLiteral("a file-size limit") << QStringList{"File too large"};
        QTest::newRow("read-only show folder") << QStringList{readOnly} << QString()
                                               << QStringList{"Read-only file system", "Permission denied"};
        QTest::newRow("read-only show folder, no private mounts")
            << QStringList{noMounts, readOnly} << QStringLiteral("a folder without write permission")
            << QStringList{"Permission denied"};
    }
    void aDiskThatTakesNothingKeepsTheOldFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, confinedBy);
        QFETCH(QStringList, reasons);
        EngineFixture f;
        f.WriteShow();
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString source = QDir(work.path()).filePath(QStringLiteral("source"));
        std::filesystem::copy(f.showFolder, source.toStdString(), std::filesystem::copy_options::recursive);
        WriteAll(QDir(source).filePath(QStringLiteral("mon-backup.logdata")), "the operator's own copy");
        const QStringList before = Listing(source);

        QTemporaryDir output;
        QVERIFY(output.isValid());
        const QString saidFile = output.filePath(QStringLiteral("said.txt"));
        Helper helper(QStringList{QStringLiteral("confined")} + arguments + QStringList{work.path()}, saidFile);
        const int ended = helper.Finish();
        const QStringList said = QString::fromUtf8(ReadAll(saidFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (said.isEmpty() && ended == 77)
            QSKIP("The disk cannot be taken away here: no private mounts, and this user writes anyway.");
        QVERIFY2(said.size() == 3 && said.front().startsWith(QStringLiteral("confined ")),
                 qPrintable(said.join(QLatin1Char('\n'))));
        qInfo("%s", qPrintable(said.front()));
        if (!confinedBy.isEmpty())
            QCOMPARE(said.front(), QStringLiteral("confined ") + confinedBy);
        for (int index : {1, 2}) {
            const QString& line = said[index];
            const char* file = index == 1 ? "fixture-1.1.logdata" : "fixture-1.0.logdata";
            QVERIFY2(line.startsWith(QStringLiteral("failed ")) && line.contains(QLatin1String(file)),
                     qPrintable(line));
            bool named = false;
            for (const QString& reason : reasons)
                named = named || line.contains(reason);
            QVERIFY2(named, qPrintable(line));
        }
        QCOMPARE(ended, 0);

        QCOMPARE(Listing(QDir(work.path()).filePath(QStringLiteral("after"))), before);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestKilledSaves)
#include "tst_killed_saves.moc"
