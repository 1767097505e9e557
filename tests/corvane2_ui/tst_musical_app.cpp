// The run as main makes it: options, failures kept across the event loop, and the real
// program driven through its windows (the window probe) as it fails to start, fails its
// first download, or waits for a server that never answers.
#include "FatalError.h"
#include "FreeOscPort.h"
#include "GuardedGuiApplication.h"
#include "MusicalApp.h"
#include "zarn_core/ShowStore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace {

int ScanOf(const QStringList& arguments)
{
    QList<QByteArray> bytes;
    std::vector<char*> argv;
    for (const QString& argument : arguments)
        bytes.append(argument.toUtf8());
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    return zarn::qt::MusicalApp::FindConsoleOption(static_cast<int>(bytes.size()), argv.data());
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool Truncate(const QString& path, qint64 size)
{
    QFile file(path);
    return file.exists() && file.resize(size);
}

// Every file and folder under `folder`, hidden ones too, with its size and time of last
// change: equal states mean nothing was written, made or removed in between.
QMap<QString, QString> FolderState(const QString& folder)
{
    QMap<QString, QString> state;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state.insert(QDir(folder).relativeFilePath(info.filePath()),
                     QStringLiteral("%1 %2").arg(info.isDir() ? -1 : info.size()).arg(
                         info.lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

// A local port with nobody listening: the connection is refused at once.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The real program in a home of its own (data and temporary folders), with the window probe
// loaded: what it reports is collected, and commands go to it on standard input.
class ProgramRun
{
public:
    ProgramRun() : homePath_(home_.path())
    {
        QDir(homePath_).mkpath(QStringLiteral("data/corvane"));
        QDir(homePath_).mkpath(QStringLiteral("tmp"));
        Connect();
    }

    // Another start of the program on the same data (the launcher double-clicked); `first`
    // must outlive it.
    explicit ProgramRun(const ProgramRun& first) : homePath_(first.homePath_) { Connect(); }

    ~ProgramRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    QString DataHome() const { return homePath_ + QStringLiteral("/data"); }
    QString DataFolder() const { return DataHome() + QStringLiteral("/corvane"); }
    QString ShowFolder() const { return DataFolder() + QStringLiteral("/lanterns"); }
    QString TemporaryFolder() const { return homePath_ + QStringLiteral("/tmp"); }

    // The demo show in its folder, served from `apiBase`, its OSC server on a free port.
    bool InstallDemoShow(const QString& apiBase)
    {
        std::error_code ec;
        std::filesystem::copy(CORVANE_DEMO_SHOW, ShowFolder().toStdString(), std::filesystem::copy_options::recursive,
                              ec);
        return !ec && RegisterShowOnly(apiBase);
    }

    // The demo show registered with an empty folder, as an installer leaves it.
    bool RegisterShowOnly(const QString& apiBase)
    {
        QFile server(QStringLiteral(CORVANE_DEMO_ROOT "/server.json"));
        if (!server.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject root = QJsonDocument::fromJson(server.readAll()).object();
        cmn::ShowRecord record;
        record.id = root.value("record").toObject().value("id").toString().toStdString();
        record.folder = record.id;
        record.showName = root.value("record").toObject().value("showName").toString().toStdString();
        record.customerName = root.value("record").toObject().value("customerName").toString().toStdString();
        record.authHash = root.value("authHash").toString().toStdString();
        record.apiBaseUrl = apiBase.toStdString();
        cmn::ShowStore::Write(DataFolder().toStdString(), record.id, {record}, apiBase.toStdString());
        // Tests run side by side: each program takes a port of its own for its OSC server.
        UseFreeOscPort(DataFolder().toStdString());
        return true;
    }

    bool Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
        env.insert(QStringLiteral("TMPDIR"), TemporaryFolder());
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(CORVANE_WINDOW_PROBE_DIR));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("corvanewindowprobe"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(homePath_);
        clock_.start();
        process_.start(QStringLiteral(CORVANE_EXECUTABLE), {QStringLiteral("-c")});
        return process_.waitForStarted(30000);
    }

    // Starts the program and waits for the main window with a song loaded: the milliseconds
    // it took, or -1.
    qint64 TimeToShow()
    {
        if (!Start())
            return -1;
        return WaitFor(QStringLiteral("main\t"), 60000).isEmpty() ? -1 : seenAt_.value(QStringLiteral("main"), -1);
    }

    // The fields of the first report that starts with `prefix`, waiting for it up to `ms`.
    QStringList WaitFor(const QString& prefix, int ms)
    {
        QStringList found;
        const auto look = [&] {
            for (const QString& line : lines_) {
                if (line.startsWith(prefix)) {
                    found = Fields(line);
                    return true;
                }
            }
            return false;
        };
        if (!look() && ms > 0 && !QTest::qWaitFor(look, ms))
            found.clear();
        return found;
    }

    // Every window reported, in order.
    QStringList Windows() const
    {
        QStringList windows;
        for (const QString& line : lines_) {
            if (!line.startsWith(QLatin1String("done\t")) && !line.startsWith(QLatin1String("failed\t")) &&
                !line.startsWith(QLatin1String("none\t")) && !line.startsWith(QLatin1String("measure\t")))
                windows << line;
        }
        return windows;
    }

    void Send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }

    // Sends a command and waits for its answer: true when the probe did it.
    bool Do(const QString& command, int ms = 30000) { return Ask(command, ms) == QLatin1String("done"); }

    // Sends a command and waits for its answer: "done", "failed", "none" (nothing to act on), or
    // empty when none came within `ms`.
    QString Ask(const QString& command, int ms = 30000)
    {
        const qsizetype answered = lines_.size();
        Send(command);
        const auto answer = [&]() -> QString {
            for (qsizetype i = answered; i < lines_.size(); ++i) {
                for (const char* outcome : {"done", "failed", "none"}) {
                    if (lines_[i] == QLatin1String(outcome) + QLatin1Char('\t') + command)
                        return QString::fromLatin1(outcome);
                }
            }
            return QString();
        };
        QTest::qWaitFor([&] { return !answer().isEmpty(); }, ms);
        return answer();
    }

    bool IsRunning() const { return process_.state() == QProcess::Running; }

    // Every message on screen or in line answered, one after another, as the operator reads
    // them before closing: a close chosen over an unread message waits for it. False, with the
    // transcript, when a message stays up however it is answered.
    bool AnswerMessages()
    {
        for (int answered = 0; answered < 20; ++answered) {
            const QString outcome = Ask(QStringLiteral("answer"));
            if (outcome == QLatin1String("none"))
                return true;
            if (outcome != QLatin1String("done")) {
                const QString why = outcome.isEmpty() ? QStringLiteral("no reply") : outcome;
                qWarning("a message could not be answered (%s):\n%s", qPrintable(why), qPrintable(Transcript()));
                return false;
            }
        }
        return false;
    }

    // Ends the program as a crash or kill -9 would: nothing of it runs on.
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(30000);
    }

    // The exit code once the program has ended within `ms`, else -1.
    int Finish(int ms)
    {
        if (process_.state() != QProcess::NotRunning &&
            !QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, ms))
            return -1;
        ReadOutput();
        stderr_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    QString Stderr() const { return stderr_; }
    QString Transcript() const { return lines_.join(QLatin1Char('\n')) + QStringLiteral("\n--- stderr:\n") + stderr_; }

private:
    void Connect()
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { ReadOutput(); });
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { stderr_ += QString::fromLocal8Bit(process_.readAllStandardError()); });
    }

    static QStringList Fields(const QString& line)
    {
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString& field : fields) {
            QString plain;
            for (qsizetype i = 0; i < field.size(); ++i) {
                if (field[i] == QLatin1Char('\\') && i + 1 < field.size()) {
                    const QChar next = field[++i];
                    plain += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                             : next == QLatin1Char('t') ? QChar(QLatin1Char('\t')) : next;
                } else {
                    plain += field[i];
                }
            }
            field = plain;
        }
        return fields;
    }

    void ReadOutput()
    {
        output_ += process_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = output_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(output_.left(end));
            output_.remove(0, end + 1);
            if (!line.startsWith(QLatin1String("probe\t")))
                continue;
            const QString report = line.mid(6);
            lines_ << report;
            const QString kind = report.section(QLatin1Char('\t'), 0, 0);
            if (!seenAt_.contains(kind))
                seenAt_.insert(kind, clock_.elapsed());
        }
    }

    QTemporaryDir home_;
    const QString homePath_;
    QProcess process_;
    QElapsedTimer clock_;
    QByteArray output_;
    QStringList lines_;
    QHash<QString, qint64> seenAt_;
    QString stderr_;
};
} // namespace

class TestMusicalApp : public QObject
{
    Q_OBJECT

private slots:
    void consoleOptionScan_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("index");
        QTest::newRow("none") << QStringList{"corvane"} << -1;
        QTest::newRow("-c") << QStringList{"corvane", "-c"} << 1;
        QTest::newRow("--console") << QStringList{"corvane", "--console"} << 1;
        QTest::newRow("other case") << QStringList{"corvane", "--Console"} << -1;
        QTest::newRow("upper C") << QStringList{"corvane", "-C"} << -1;
        QTest::newRow("suffix") << QStringList{"corvane", "--console=1"} << -1;
        QTest::newRow("short suffix") << QStringList{"corvane", "-c1"} << -1;
        QTest::newRow("prefix") << QStringList{"corvane", "x-c"} << -1;
        QTest::newRow("space") << QStringList{"corvane", " -c"} << -1;
        QTest::newRow("first one wins") << QStringList{"corvane", "a", "-c", "--console"} << 2;
        QTest::newRow("program name is not scanned") << QStringList{"-c"} << -1;
    }
    void consoleOptionScan()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, index);
        QCOMPARE(ScanOf(arguments), index);
    }

    // An exception thrown inside the event loop must not unwind through it: it is kept,
    // the loop ends with 1, and it is rethrown afterwards for the error log.
    void exceptionInTheLoopIsKeptAndRethrown()
    {
        // The test runs inside a GuardedGuiApplication (see main below).
        QVERIFY(qobject_cast<zarn::qt::GuardedGuiApplication*>(QCoreApplication::instance()));
        auto* app = QCoreApplication::instance();
        QTimer::singleShot(0, app, [] { throw std::runtime_error("slot failed"); });
        QTimer::singleShot(0, app, [] { throw std::runtime_error("second failure"); });
        QTimer::singleShot(5000, app, [] { QCoreApplication::exit(99); });
        QCOMPARE(QGuiApplication::exec(), 1);
        QVERIFY(zarn::qt::FatalError::HasCaptured());
        try {
            zarn::qt::FatalError::RethrowIfCaptured();
            QFAIL("the kept exception must be rethrown");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("slot failed"));
        }
        QVERIFY(!zarn::qt::FatalError::HasCaptured());
        zarn::qt::FatalError::RethrowIfCaptured();
    }

    // Every failure that ends the start: the real program shows one message window that
    // names the file at fault and where the error log went, writes the log there, names it
    // on standard error, and ends with 1 once the window is closed (OK or its title bar).
    void startupFailureIsAWindowThenAFailedRun_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named"); // the file the message names; "~" is the data home
        QTest::addColumn<QString>("words"); // in the message besides, where the start-up words it
        QTest::addColumn<bool>("logInTemporaryFolder");
        QTest::addColumn<QString>("answer");
        QTest::newRow("no show installed")
            << "no show" << "\"~/corvane/shows.json\" does not exist" << "No show is installed" << false << "okButton";
        // A list of shows that does not read is damaged, not "nothing installed".
        QTest::newRow("shows.json truncated") << "shows.json" << "~/corvane/shows.json" << "is damaged" << false
                                              << "okButton";
        QTest::newRow("shows.json of brackets")
            << "shows.json brackets" << "~/corvane/shows.json" << "is damaged" << false << "okButton";
        QTest::newRow("shows.json without its list")
            << "shows.json no list" << "~/corvane/shows.json" << "is damaged" << false << "okButton";
        QTest::newRow("show.json empty") << "show.json" << "~/corvane/lanterns/show.json" << "" << false << "title bar";
        QTest::newRow("change log truncated") << "change log" << "lanterns-1.0.logdata" << "" << false << "okButton";
        QTest::newRow("data folder is a file")
            << "data folder" << "\"~/corvane\"" << "The data folder" << true << "okButton";
        // The temporary folder is every user's: links laid there in advance at the log's
        // names (the fixed one of old, this user's own) are not written through.
        QTest::newRow("data folder is a file, links laid in the temporary folder")
            << "data folder, links laid" << "\"~/corvane\"" << "The data folder" << true << "okButton";
    }

    void startupFailureIsAWindowThenAFailedRun()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        QFETCH(QString, words);
        QFETCH(bool, logInTemporaryFolder);
        QFETCH(QString, answer);
        ProgramRun run;
        if (fault != "no show")
            QVERIFY(run.InstallDemoShow(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())));
        if (fault == "shows.json")
            QVERIFY(Truncate(run.DataFolder() + "/shows.json", 20));
        if (fault == "shows.json brackets")
            QVERIFY(WriteFile(run.DataFolder() + "/shows.json", QByteArray(1000000, '[')));
        if (fault == "shows.json no list")
            QVERIFY(WriteFile(run.DataFolder() + "/shows.json", "{\"current\":\"lanterns\"}"));
        if (fault == "show.json")
            QVERIFY(Truncate(run.ShowFolder() + "/show.json", 0));
        if (fault == "change log")
            QVERIFY(Truncate(run.ShowFolder() + "/lanterns-1.0.logdata", 100));
        if (fault.startsWith("data folder")) {
            QVERIFY(QDir(run.DataFolder()).removeRecursively());
            QVERIFY(WriteFile(run.DataFolder(), "a file where the data folder belongs\n"));
        }
        const QString ownLog =
            run.TemporaryFolder() + QStringLiteral("/zarn_corvane_error_log-%1.txt").arg(::geteuid());
        const QStringList linked = {run.DataHome() + "/kept-1.txt", run.DataHome() + "/kept-2.txt"};
        if (fault == "data folder, links laid") {
            for (const QString& file : linked)
                QVERIFY(WriteFile(file, "kept\n"));
            QVERIFY(QFile::link(linked[0], run.TemporaryFolder() + "/zarn_corvane_error_log.txt"));
            QVERIFY(QFile::link(linked[1], ownLog));
        }
        QString logPath =
            logInTemporaryFolder ? ownLog : run.DataFolder() + QStringLiteral("/zarn_corvane_error_log.txt");

        QVERIFY(run.Start());
        const QStringList window = run.WaitFor(QStringLiteral("dialog\tCorvane Could Not Start"), 30000);
        QVERIFY2(window.size() == 3, qPrintable(run.Transcript()));
        const QString text = window[2];
        QVERIFY2(text.contains(QString(named).replace(QLatin1Char('~'), run.DataHome())), qPrintable(text));
        QVERIFY2(text.contains(words), qPrintable(text));
        if (words != QLatin1String("No show is installed"))
            QVERIFY2(!text.contains(QLatin1String("No show is installed")), qPrintable(text));
        if (fault == "data folder, links laid") {
            // A name made for this log beside the links, which stay as they were.
            const QString named = text.section(QStringLiteral("The details are in the error log: "), -1);
            const QRegularExpression fresh(
                "^" + QRegularExpression::escape(ownLog.chopped(4)) + QStringLiteral("-[A-Za-z0-9]{6}\\.txt$"));
            QVERIFY2(fresh.match(named).hasMatch(), qPrintable(text));
            logPath = named;
            QVERIFY(QFileInfo(ownLog).isSymLink());
            for (const QString& file : linked)
                QCOMPARE(ReadAll(file), QStringLiteral("kept\n"));
        }
        QVERIFY2(text.endsWith("The details are in the error log: " + logPath), qPrintable(text));
        QVERIFY(!QFileInfo(logPath).isSymLink());
        // One window, nothing behind it.
        QCOMPARE(run.Windows().size(), 1);

        // The window waits for the operator; the log is already written.
        QVERIFY(run.IsRunning());
        const QString log = ReadAll(logPath);
        QVERIFY2(log.startsWith(QStringLiteral("Lantern Hill Studios Error Log\n")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("\nApplication: Corvane\nVersion: ")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral(": An EXCEPTION has been generated by the system.\n")), qPrintable(log));
        QVERIFY2(log.contains(text.left(text.indexOf(QStringLiteral("\n\nThe details are in")))), qPrintable(log));
        QVERIFY(log.endsWith(QStringLiteral("\n\n")));
        QVERIFY2(run.Stderr().contains("The error log is at " + logPath + "\n"), qPrintable(run.Stderr()));
        if (logInTemporaryFolder)
            QVERIFY(!QFileInfo::exists(run.DataFolder() + "/zarn_corvane_error_log.txt"));

        if (answer == "title bar")
            run.Send("close\tCorvane Could Not Start");
        else
            run.Send("click\tCorvane Could Not Start\t" + answer);
        QCOMPARE(run.Finish(30000), 1);
    }

    // Names from the files of any length: the message that ends the start stays within the
    // screen with its button in reach (the text scrolls), and the error log keeps the name
    // whole.
    void messageWindowsStayOnTheScreen_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("length");
        QTest::newRow("show folder name in shows.json") << "folder" << 70000;
        QTest::newRow("song number in show.json") << "song" << 70000;
        QTest::newRow("show folder name of a few lines") << "folder" << 600;
    }

    void messageWindowsStayOnTheScreen()
    {
        QFETCH(QString, fault);
        QFETCH(int, length);
        const QByteArray name(length, 'n');
        ProgramRun run;
        QVERIFY(run.InstallDemoShow(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())));
        if (fault == "folder") {
            QVERIFY(WriteFile(run.DataFolder() + "/shows.json",
                              "{\"current\":\"lanterns\",\"shows\":[{\"id\":\"lanterns\",\"folder\":\"" + name +
                                  "\"}]}"));
        } else {
            const QString showFile = run.ShowFolder() + "/show.json";
            QByteArray show = ReadAll(showFile).toUtf8();
            QVERIFY(show.contains("\"number\": \"1\"") && show.contains("\"number\": \"2\""));
            show.replace("\"number\": \"1\"", "\"number\": \"" + name + '"');
            show.replace("\"number\": \"2\"", "\"number\": \"" + name + '"');
            QVERIFY(WriteFile(showFile, show));
        }

        QVERIFY(run.Start());
        const QStringList window = run.WaitFor(QStringLiteral("dialog\tCorvane Could Not Start"), 60000);
        QVERIFY2(window.size() == 3, qPrintable(run.Transcript().left(4000)));
        QVERIFY(window[2].contains(QString::fromLatin1(name)));

        QVERIFY(run.Do(QStringLiteral("measure\tCorvane Could Not Start\tokButton")));
        const QStringList measured = run.WaitFor(QStringLiteral("measure\t"), 0);
        QCOMPARE(measured.size(), 5);
        const QStringList size = measured[2].split(QLatin1Char('x'));
        const QStringList room = measured[3].split(QLatin1Char('x'));
        const QStringList button = measured[4].split(QLatin1Char(','));
        QCOMPARE(size.size(), 2);
        QCOMPARE(room.size(), 2);
        QCOMPARE(button.size(), 4);
        const QRectF windowRect(0, 0, size[0].toInt(), size[1].toInt());
        QVERIFY2(windowRect.width() <= room[0].toInt() && windowRect.height() <= room[1].toInt(),
                 qPrintable(measured.join(QLatin1Char(' '))));
        const QRectF ok(button[0].toDouble(), button[1].toDouble(), button[2].toDouble(), button[3].toDouble());
        QVERIFY2(!ok.isEmpty() && windowRect.contains(ok), qPrintable(measured.join(QLatin1Char(' '))));

        const QString log = ReadAll(run.DataFolder() + "/zarn_corvane_error_log.txt");
        QVERIFY(log.contains(QString::fromLatin1(name)));
        // The button answers where it is.
        QVERIFY(run.Do(QStringLiteral("click\tCorvane Could Not Start\tokButton")));
        QCOMPARE(run.Finish(30000), 1);
    }

    // The launcher started twice: the second start says the program is already running,
    // opens nothing else, writes nothing, and ends once the operator has read it; the first
    // goes on and saves as before.
    void secondStartLeavesTheFirstAlone()
    {
        ProgramRun first;
        QVERIFY(first.InstallDemoShow(QUrl::fromLocalFile(QStringLiteral(CORVANE_DEMO_ROOT)).toString()));
        QVERIFY2(first.TimeToShow() > 0, qPrintable(first.Transcript()));
        const QString lock = first.DataFolder() + QStringLiteral("/.running.lock");
        QVERIFY(QFileInfo::exists(lock));
        // However long the first has run: a lock of a live run never goes stale.
        QFile lockFile(lock);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        lockFile.close();
        const QMap<QString, QString> before = FolderState(first.DataHome());

        ProgramRun second(first);
        QVERIFY(second.Start());
        const QStringList message = second.WaitFor(QStringLiteral("dialog\tCorvane Is Already Running"), 30000);
        QVERIFY2(message.size() == 3, qPrintable(second.Transcript()));
        QVERIFY2(
            message[2].startsWith("Corvane is already running with the data folder \"" + first.DataFolder() + "\"."),
            qPrintable(message[2]));
        QVERIFY2(second.Stderr().contains(QStringLiteral("Corvane is already running")), qPrintable(second.Stderr()));
        QVERIFY(second.IsRunning());
        QVERIFY(second.Do(QStringLiteral("click\tCorvane Is Already Running\tokButton")));
        QCOMPARE(second.Finish(30000), 0);
        QCOMPARE(second.Windows().size(), 1);
        QCOMPARE(FolderState(first.DataHome()), before);

        // The first still holds the show, and its next save is the next version.
        QVERIFY(first.IsRunning());
        QVERIFY(first.Do(QStringLiteral("invoke\tmain\tresponsiveMenu\tsaveClicked")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first.ShowFolder() + "/lanterns-1.1.logdata"), 30000);
        QVERIFY(first.AnswerMessages());
        first.Send(QStringLiteral("close\tmain"));
        QCOMPARE(first.Finish(30000), 0);
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A lock left by a run on another computer (a data folder on a network home, or one
    // restored from another machine's copy) cannot be checked from here and is never taken
    // over: the start names the lock file, that computer and its process, says how to go on,
    // writes nothing and ends. A lock file that names no run is told alike. Once the file is
    // deleted as told, the next start opens the show.
    void lockOfAnotherComputerIsNamed_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QStringList>("words"); // "%1" is the lock file
        QTest::addColumn<bool>("thenDelete");
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("another host") << QByteArray("4242\ncorvane\nstage-left\n0123456789abcdef\nboot\n")
                                      << QStringList{"Corvane is in use with the data folder \"",
                                                     "\" on another computer, \"stage-left\" (process 4242, corvane): "
                                                     "the folder's lock file \"%1\" says so. Close Corvane on "
                                                     "\"stage-left\", then start it here again. If it is not running "
                                                     "on \"stage-left\", delete \"%1\" and start again."}
                                      << true;
        // Two computers of one name: the machine id tells them apart.
        QTest::newRow("another machine of this host's name")
            << QByteArray("4242\ncorvane\n" + host.toUtf8() + "\n0123456789abcdef\nboot\n")
            << QStringList{"\" on another computer, \"" + host + "\" (process 4242, corvane)", "delete \"%1\""}
            << false;
        QTest::newRow("no run named") << QByteArray()
                                      << QStringList{"is locked, but its lock file \"%1\" does not say by which run.",
                                                     "If it is open nowhere, delete \"%1\" and start again."}
                                      << false;
    }

    void lockOfAnotherComputerIsNamed()
    {
        QFETCH(QByteArray, lock);
        QFETCH(QStringList, words);
        QFETCH(bool, thenDelete);
        if (QTest::currentDataTag() == QLatin1String("another machine of this host's name") &&
            QSysInfo::machineUniqueId().isEmpty())
            QSKIP("Without a machine id of its own, a computer tells others by their host name alone.");
        ProgramRun first;
        QVERIFY(first.InstallDemoShow(QUrl::fromLocalFile(QStringLiteral(CORVANE_DEMO_ROOT)).toString()));
        const QString lockFile = first.DataFolder() + QStringLiteral("/.running.lock");
        QVERIFY(WriteFile(lockFile, lock));
        const QMap<QString, QString> before = FolderState(first.DataHome());

        QVERIFY(first.Start());
        const QStringList message = first.WaitFor(QStringLiteral("dialog\tCorvane Is Already Running"), 30000);
        QVERIFY2(message.size() == 3, qPrintable(first.Transcript()));
        const QString text = message[2];
        QVERIFY2(text.contains("data folder \"" + first.DataFolder() + "\""), qPrintable(text));
        for (const QString& word : words)
            QVERIFY2(text.contains(QString(word).replace(QStringLiteral("%1"), lockFile)), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Use the window that is open")), qPrintable(text));
        QVERIFY2(first.Stderr().contains(text + " This start ends.\n"), qPrintable(first.Stderr()));
        QVERIFY(first.Do(QStringLiteral("click\tCorvane Is Already Running\tokButton")));
        QCOMPARE(first.Finish(30000), 0);
        QCOMPARE(first.Windows().size(), 1);
        QCOMPARE(FolderState(first.DataHome()), before);
        if (!thenDelete)
            return;

        QVERIFY(QFile::remove(lockFile));
        ProgramRun next(first);
        QVERIFY2(next.TimeToShow() > 0, qPrintable(next.Transcript()));
        QVERIFY(next.AnswerMessages());
        next.Send(QStringLiteral("close\tmain"));
        QCOMPARE(next.Finish(30000), 0);
    }

    // A run killed outright leaves its lock behind: the next start takes it over and opens
    // the show.
    void killedRunsLockIsTakenOver()
    {
        ProgramRun first;
        QVERIFY(first.InstallDemoShow(QUrl::fromLocalFile(QStringLiteral(CORVANE_DEMO_ROOT)).toString()));
        QVERIFY2(first.TimeToShow() > 0, qPrintable(first.Transcript()));
        first.Kill();
        const QString lock = first.DataFolder() + QStringLiteral("/.running.lock");
        QVERIFY(QFileInfo::exists(lock));

        ProgramRun next(first);
        QVERIFY2(next.TimeToShow() > 0, qPrintable(next.Transcript()));
        QVERIFY2(next.WaitFor(QStringLiteral("dialog\tCorvane Is Already Running"), 0).isEmpty(),
                 qPrintable(next.Transcript()));
        QVERIFY(next.AnswerMessages());
        next.Send(QStringLiteral("close\tmain"));
        QCOMPARE(next.Finish(30000), 0);
        QVERIFY(!QFileInfo::exists(lock));
    }

    // A first download the server cannot serve, through the real program: the window says
    // so, and Quit ends the run as a failure with the reason in the log, without a second
    // window.
    void unreachableFirstDownloadQuitsAsAFailure()
    {
        ProgramRun run;
        QVERIFY(run.RegisterShowOnly(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort())));
        QVERIFY(run.Start());
        const QStringList prompt = run.WaitFor(QStringLiteral("prompt\tShow Download Failed"), 30000);
        QVERIFY2(prompt.size() == 4, qPrintable(run.Transcript()));
        QVERIFY2(prompt[2].startsWith("The show could not be downloaded: the server cannot be reached.\n\n"),
                 qPrintable(prompt[2]));
        QCOMPARE(prompt[3], QStringLiteral("Quit|Retry"));

        run.Send("click\tShow Download Failed\tcancelButton");
        QCOMPARE(run.Finish(30000), 1);
        QCOMPARE(run.Windows().size(), 1);
        const QString log = ReadAll(run.DataFolder() + "/zarn_corvane_error_log.txt");
        QVERIFY2(log.contains("Quit after a failed show download. The show could not be downloaded: the server "
                              "cannot be reached."),
                 qPrintable(log));
    }

    // A server that takes the connection and never answers: the installed show opens once
    // the check gives up, less than 4 s after a normal start would have, and the main window
    // says the server could not be reached.
    void silentServerDelaysTheShowByLessThanFourSeconds()
    {
        QTcpServer silent; // its connections wait in the backlog, never answered
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));

        qint64 normal = 0;
        for (int run = 0; run < 2; ++run) {
            // The first start warms the caches; the slower of the two counts.
            ProgramRun answered;
            QVERIFY(answered.InstallDemoShow(QUrl::fromLocalFile(QStringLiteral(CORVANE_DEMO_ROOT)).toString()));
            const qint64 took = answered.TimeToShow();
            QVERIFY2(took > 0, qPrintable(answered.Transcript()));
            QVERIFY2(answered.WaitFor(QStringLiteral("dialog\tServer Not Reached"), 0).isEmpty(),
                     qPrintable(answered.Transcript()));
            QVERIFY(answered.AnswerMessages());
            answered.Send("close\tmain");
            QCOMPARE(answered.Finish(30000), 0);
            normal = std::max(normal, took);
        }

        ProgramRun run;
        QVERIFY(run.InstallDemoShow(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
        const qint64 delayed = run.TimeToShow();
        QVERIFY2(delayed > 0, qPrintable(run.Transcript()));
        qInfo("start to the show in the main window: %lld ms with an answering server, %lld ms with a silent one",
              static_cast<long long>(normal), static_cast<long long>(delayed));
        QVERIFY2(delayed - normal < 4000, qPrintable(QString::number(delayed - normal)));

        // Behind the edition's performance notice, which never gives way to another: the
        // operator acknowledges it first.
        if (run.WaitFor(QStringLiteral("dialog\tServer Not Reached"), 0).isEmpty()) {
            const QStringList performance = run.WaitFor(QStringLiteral("dialog\t"), 10000);
            QVERIFY2(performance.size() == 3, qPrintable(run.Transcript()));
            run.Send("click\t" + performance[1] + "\tacknowledgeBox");
            run.Send("click\t" + performance[1] + "\tokButton");
        }
        const QStringList reached = run.WaitFor(QStringLiteral("dialog\tServer Not Reached"), 10000);
        QVERIFY2(reached.size() == 3, qPrintable(run.Transcript()));
        QVERIFY2(reached[2].startsWith("The show's server could not be reached, so the show was not checked for "
                                       "updates. The installed show is open.\n\nGetting file list failed: The "
                                       "server did not answer within 3 s"),
                 qPrintable(reached[2]));
        run.Send("close\tmain");
        QCOMPARE(run.Finish(30000), 0);
    }
};

int main(int argc, char** argv)
{
    zarn::qt::GuardedGuiApplication app(argc, argv);
    TestMusicalApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_musical_app.moc"
