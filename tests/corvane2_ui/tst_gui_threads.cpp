// The real program's threads on a virtual display, with an input method over a session bus
// of the test's own, so that Qt starts a D-Bus thread as it makes the application: only the
// GUI thread and the X event reader are raised, and the program's lines say what each has.
#include "RealTimeRefusal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A thread of a process as /proc shows it.
struct ProcThread
{
    QString tid;
    QString name;
    int policy = -1;
    int realTimePriority = 0;
    int nice = 0;
};

QList<ProcThread> ThreadsOf(qint64 pid)
{
    QList<ProcThread> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm");
        QFile stat(tasks + "/" + tid + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        ProcThread thread;
        thread.tid = tid;
        thread.name = QString::fromUtf8(comm.readAll()).trimmed();
        // The fields after the name, which may hold spaces: the 3rd field first.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 39)
            continue;
        thread.nice = fields[19 - 3].toInt();
        thread.realTimePriority = fields[40 - 3].toInt();
        thread.policy = fields[41 - 3].toInt();
        threads << thread;
    }
    return threads;
}

// As the program's lines put it.
QString Described(const ProcThread& thread)
{
    if (thread.policy == SCHED_FIFO)
        return QStringLiteral("real-time priority (SCHED_FIFO %1)").arg(thread.realTimePriority);
    if (thread.policy == SCHED_OTHER && thread.nice < 0)
        return QStringLiteral("raised priority (nice %1)").arg(thread.nice);
    return thread.policy == SCHED_OTHER ? QStringLiteral("ordinary priority")
                                        : QStringLiteral("policy %1").arg(thread.policy);
}

QString Table(const QList<ProcThread>& threads)
{
    QStringList lines;
    for (const ProcThread& t : threads)
        lines << QStringLiteral("%1 %2: %3 (nice %4)").arg(t.tid, t.name, Described(t)).arg(t.nice);
    return lines.join(QLatin1Char('\n'));
}

bool HasNiceCapability()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << CAP_SYS_NICE);
    }
    return false;
}

// Whether a child of this process may take these limits: without the right to raise them,
// only limits no higher than its own.
bool MaySetLimits(rlim_t rtprio, rlim_t nice)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit rt{rtprio, rtprio};
        const rlimit ni{nice, nice};
        _exit(setrlimit(RLIMIT_RTPRIO, &rt) == 0 && setrlimit(RLIMIT_NICE, &ni) == 0 ? 0 : 1);
    }
    int status = 1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class PrioritySetup
{
    AsThisProcessMay,
    RealTimeRefused, // a nice value is left to the capability and the limits
    LimitsAlone, // without the capability: no real time, a nice value down to -10
};

} // namespace

Q_DECLARE_METATYPE(PrioritySetup)

class TestGuiThreads : public QObject
{
    Q_OBJECT

    QProcess bus_;
    QString busAddress_;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/setup-deps)");
        if (getpriority(PRIO_PROCESS, 0) < 0)
            QSKIP("the test runs raised itself: the program's threads would all start so");
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        QVERIFY(bus_.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(bus_.canReadLine() || bus_.state() != QProcess::Running, 10000);
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QVERIFY2(!busAddress_.isEmpty(), bus_.readAllStandardError().constData());
    }

    void cleanupTestCase()
    {
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(10000);
        }
    }

    void onlyTheGuiThreadAndTheEventReaderAreRaised_data()
    {
        QTest::addColumn<PrioritySetup>("setup");
        QTest::addColumn<QString>("expected"); // what the two have; empty: whatever the system gives
        QTest::newRow("as this process may") << PrioritySetup::AsThisProcessMay << QString();
        QTest::newRow("real time refused")
            << PrioritySetup::RealTimeRefused
            << (HasNiceCapability() ? QStringLiteral("raised priority (nice -20)") : QString());
        QTest::newRow("limits alone") << PrioritySetup::LimitsAlone << QStringLiteral("raised priority (nice -10)");
    }
    void onlyTheGuiThreadAndTheEventReaderAreRaised()
    {
        QFETCH(PrioritySetup, setup);
        QFETCH(QString, expected);
        if (setup == PrioritySetup::LimitsAlone && !MaySetLimits(0, 30))
            QSKIP("the process may not raise its nice limit to 30");
        if (setup == PrioritySetup::RealTimeRefused && !RefusalWorksHere())
            QSKIP("real time cannot be refused here");

        // No show installed: the start fails and the program waits with its message window,
        // every thread of its start made and no engine, whose threads ask for real time of
        // their own.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("data/corvane")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("tmp")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        env.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("IBUS_ADDRESS"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.path());
        program.setChildProcessModifier([setup] {
            if (setup == PrioritySetup::RealTimeRefused && !RefuseRealTime())
                _exit(120);
            if (setup == PrioritySetup::LimitsAlone) {
                // Root's capability ends with the next program; a user has none to drop.
                if (prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0) != 0 && geteuid() == 0)
                    _exit(121);
                const rlimit rt{0, 0};
                const rlimit ni{30, 30};
                if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &ni) != 0)
                    _exit(122);
            }
        });
        QString err;
        connect(&program, &QProcess::readyReadStandardError,
                [&] { err += QString::fromLocal8Bit(program.readAllStandardError()); });
        program.start(QStringLiteral(CORVANE_EXECUTABLE), {QStringLiteral("-c")});
        QVERIFY(program.waitForStarted(30000));
        const auto cleanup = qScopeGuard([&] {
            program.kill();
            program.waitForFinished(30000);
        });
        QTRY_VERIFY2_WITH_TIMEOUT(err.contains(QStringLiteral("The error log is at")) ||
                                      program.state() != QProcess::Running,
                                  qPrintable(err), 60000);
        QVERIFY2(program.state() == QProcess::Running, qPrintable(err));
        // The input method's D-Bus thread names itself once it runs.
        const auto named = [&](const QString& name) {
            for (const ProcThread& t : ThreadsOf(program.processId())) {
                if (t.name == name)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(named(QStringLiteral("QDBusConnection")),
                                  qPrintable(Table(ThreadsOf(program.processId()))), 30000);

        const QList<ProcThread> threads = ThreadsOf(program.processId());
        const QString table = Table(threads);
        qInfo("%s", qPrintable(table));
        QString guiHas;
        QStringList readersHave;
        for (const ProcThread& t : threads) {
            if (t.tid == QString::number(program.processId()))
                guiHas = Described(t);
            else if (t.name == QLatin1String("QXcbEventQueue"))
                readersHave << Described(t);
            else
                QVERIFY2(t.policy == SCHED_OTHER && t.nice >= 0, qPrintable(t.name + " is raised:\n" + table));
        }
        QCOMPARE(readersHave, QStringList{guiHas});
        if (!expected.isEmpty())
            QCOMPARE(guiHas, expected);

        // One line for each, saying what it has.
        const auto said = [&](const QString& who) {
            const QRegularExpression line(QStringLiteral("^%1: (.*)$").arg(who), QRegularExpression::MultilineOption);
            QStringList found;
            for (auto it = line.globalMatch(err); it.hasNext();)
                found << it.next().captured(1);
            return found;
        };
        QCOMPARE(said(QStringLiteral("GUI thread")), QStringList{guiHas});
        QCOMPARE(said(QStringLiteral("X event reader thread")), QStringList{guiHas});
    }

private:
    // A child that refuses itself real time, then asks for it.
    static bool RefusalWorksHere()
    {
        const pid_t pid = fork();
        if (pid == 0) {
            sched_param param{};
            param.sched_priority = 1;
            _exit(RefuseRealTime() && sched_setscheduler(0, SCHED_FIFO, &param) != 0 ? 0 : 1);
        }
        int status = 1;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

CORVANE_GUILESS_TEST_CLASS(TestGuiThreads)
#include "tst_gui_threads.moc"
