// A render thread asks for real-time scheduling and takes what the process may have: real
// time, else a raised priority, else none, and says which.
#include "ThreadPriority.h"

#include <QtTest>
#include "RealTimeRefusal.h"
#include "TestRegistry.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using zarn::audio::ChildThreads;
using zarn::audio::PriorityAttempts;
using zarn::audio::PriorityLimits;
using zarn::audio::PriorityOf;
using zarn::audio::RaiseThread;
using zarn::audio::RaiseThisThread;
using zarn::audio::ThreadsNamed;
using zarn::audio::ThreadPriority;

namespace {

// How a child process is set up before its thread asks for priority.
struct PriorityChild
{
    rlim_t rtprio = 0; // the limits it asks under
    rlim_t nice = 0;
    int startFifo = 0; // real time the thread has already (0: none)
    int startNice = 0; // else its nice value
    bool keepRoot = false; // run as root, the capability kept (else as nobody, without it)
    bool refuseRealTime = false;
    ChildThreads children = ChildThreads::Inherit;
};

// Why a child could not show a row: this process's limits or rights.
enum PriorityChildFailure
{
    kCannotSetLimits = 100,
    kCannotSetStart,
    kNotRoot,
    kCannotRefuse,
    kCannotDropRoot,
};

// What the thread was told and what the scheduler says of it afterwards.
struct PriorityChildReport
{
    int packed = 0; // ThreadPriority::Pack
    int policy = -1; // SCHED_RESET_ON_FORK included
    int realTimePriority = 0;
    int nice = 0;
};

// In a child process set up as asked: what a thread told RaiseThisThread(4) got. 0 with the
// report, else what stopped the child. Only system calls between the fork and _exit.
int InChild(const PriorityChild& setup, PriorityChildReport* report)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const auto tid = static_cast<pid_t>(syscall(SYS_gettid));
        // Set while the process may: a lowered limit binds only what is asked after it.
        sched_param start{};
        start.sched_priority = setup.startFifo;
        if (setup.startFifo > 0 && sched_setscheduler(0, SCHED_FIFO, &start) != 0)
            _exit(kCannotSetStart);
        if (setup.startNice != 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), setup.startNice) != 0)
            _exit(kCannotSetStart);
        const rlimit rt{setup.rtprio, setup.rtprio};
        const rlimit ni{setup.nice, setup.nice};
        if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &ni) != 0)
            _exit(kCannotSetLimits);
        if (setup.refuseRealTime && !RefuseRealTime())
            _exit(kCannotRefuse);
        if (setup.keepRoot && geteuid() != 0)
            _exit(kNotRoot);
        // Root's right to ignore the limits goes with root.
        if (!setup.keepRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(kCannotDropRoot);
        PriorityChildReport said;
        said.packed = RaiseThisThread(4, setup.children).Pack();
        said.policy = sched_getscheduler(0);
        sched_param param{};
        sched_getparam(0, &param);
        said.realTimePriority = param.sched_priority;
        said.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        _exit(write(channel[1], &said, sizeof said) == sizeof said ? 0 : -1);
    }
    close(channel[1]);
    const bool reported = read(channel[0], report, sizeof *report) == sizeof *report;
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return reported ? 0 : code == 0 ? -1 : code;
}

} // namespace

Q_DECLARE_METATYPE(PriorityChild)

class TestThreadPriority : public QObject
{
    Q_OBJECT

private slots:
    void describesWhatItGot()
    {
        using Kind = ThreadPriority::Kind;
        const auto make = [](Kind kind, int value) {
            ThreadPriority p;
            p.kind = kind;
            p.value = value;
            return p;
        };
        QCOMPARE(make(Kind::RealTime, 10).Describe(), std::string("real-time priority (SCHED_FIFO 10)"));
        QCOMPARE(make(Kind::Raised, -11).Describe(), std::string("raised priority (nice -11)"));
        QCOMPARE(make(Kind::Ordinary, 0).Describe(), std::string("ordinary priority"));
        for (const ThreadPriority p : {make(Kind::RealTime, 99), make(Kind::Raised, -20), make(Kind::Raised, 19), ThreadPriority{}}) {
            const ThreadPriority back = ThreadPriority::Unpack(p.Pack());
            QCOMPARE(back.kind, p.kind);
            QCOMPARE(back.value, p.value);
        }
    }

    // Whatever this process may have, what a thread is told it got is how it is scheduled.
    void saysWhatTheThreadGot()
    {
        ThreadPriority got;
        int policy = -1, fifo = -1, nice = 99;
        std::thread([&] {
            got = RaiseThisThread(4);
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
            fifo = param.sched_priority;
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        }).join();
        qInfo("this process gives a render thread %s", got.Describe().c_str());
        switch (got.kind) {
        case ThreadPriority::Kind::RealTime:
            QCOMPARE(policy, SCHED_FIFO);
            QCOMPARE(fifo, got.value);
            QVERIFY(got.value >= 1 && got.value <= 4);
            break;
        case ThreadPriority::Kind::Raised:
            QCOMPARE(policy, SCHED_OTHER);
            QCOMPARE(nice, got.value);
            QVERIFY(got.value < 0);
            break;
        case ThreadPriority::Kind::Ordinary:
            QCOMPARE(policy, SCHED_OTHER);
            break;
        default:
            QFAIL("no answer");
        }
    }

    // The order of what is tried, from the limits alone: the system's answer to each is
    // taken in takesWhatTheLimitsAllow.
    void triesTheBestTheLimitsMayAllowFirst_data()
    {
        const long unlimited = PriorityLimits::kUnlimited;
        QTest::addColumn<int>("wanted");
        QTest::addColumn<long>("rtprio");
        QTest::addColumn<long>("nice");
        QTest::addColumn<int>("currentNice");
        QTest::addColumn<int>("currentRealTime");
        QTest::addColumn<QString>("attempts");
        QTest::newRow("no limits: real time as asked, else nice -20") << 4 << unlimited << unlimited << 0 << 0 << "fifo 4, nice -20";
        QTest::newRow("real time below the wish") << 4 << 2L << 0L << 0 << 0 << "fifo 4, fifo 2, nice -20";
        QTest::newRow("real time up to the wish") << 4 << 4L << 0L << 0 << 0 << "fifo 4, nice -20";
        QTest::newRow("no real time, nice to -11") << 4 << 0L << 31L << 0 << 0 << "fifo 4, nice -20, nice -11";
        QTest::newRow("nice limit to -20 adds nothing") << 1 << 0L << 40L << 0 << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit past -20") << 1 << 0L << 60L << 0 << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit no lower than now") << 1 << 0L << 20L << 0 << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit lower than a raised thread's") << 1 << 0L << 25L << 2 << 0 << "fifo 1, nice -20, nice -5";
        QTest::newRow("nice limit above a lowered thread's") << 1 << 0L << 25L << -10 << 0 << "fifo 1, nice -20";
        QTest::newRow("a wish out of range") << 0 << unlimited << 0L << 0 << 0 << "fifo 1, nice -20";
        QTest::newRow("a wish past the top") << 200 << 50L << 0L << 0 << 0 << "fifo 99, fifo 50, nice -20";
        // No nice value for a real-time thread: it would end its real time.
        QTest::newRow("real time already, no limit") << 4 << 0L << 31L << 0 << 3 << "fifo 4, fifo 3";
        QTest::newRow("real time already, above the limit") << 4 << 2L << 0L << 0 << 3 << "fifo 4, fifo 3";
        QTest::newRow("real time already, below the limit") << 4 << 3L << 0L << 0 << 2 << "fifo 4, fifo 3";
        QTest::newRow("real time already, above the wish") << 4 << 0L << 0L << 0 << 6 << "fifo 4";
    }
    void triesTheBestTheLimitsMayAllowFirst()
    {
        QFETCH(int, wanted);
        QFETCH(long, rtprio);
        QFETCH(long, nice);
        QFETCH(int, currentNice);
        QFETCH(int, currentRealTime);
        QFETCH(QString, attempts);
        PriorityLimits limits;
        limits.realTime = rtprio;
        limits.nice = nice;
        limits.currentNice = currentNice;
        limits.currentRealTime = currentRealTime;
        QStringList tried;
        for (const ThreadPriority& p : PriorityAttempts(wanted, limits)) {
            QVERIFY(p.kind == ThreadPriority::Kind::RealTime || p.kind == ThreadPriority::Kind::Raised);
            tried << QString(p.kind == ThreadPriority::Kind::RealTime ? "fifo %1" : "nice %1").arg(p.value);
        }
        QCOMPARE(tried.join(", "), attempts);
    }

    // What is said of a thread is read from the system afterwards, whatever was granted.
    void saysWhatTheSchedulingAmountsTo_data()
    {
        QTest::addColumn<bool>("realTime");
        QTest::addColumn<int>("realTimePriority");
        QTest::addColumn<int>("nice");
        QTest::addColumn<QString>("said");
        QTest::newRow("real time") << true << 4 << 0 << "real-time priority (SCHED_FIFO 4)";
        QTest::newRow("real time, its nice value aside") << true << 1 << -10 << "real-time priority (SCHED_FIFO 1)";
        QTest::newRow("the lowest nice") << false << 0 << -20 << "raised priority (nice -20)";
        QTest::newRow("a nice value of a limit") << false << 0 << -10 << "raised priority (nice -10)";
        QTest::newRow("barely raised") << false << 0 << -1 << "raised priority (nice -1)";
        QTest::newRow("as started") << false << 0 << 0 << "ordinary priority";
        QTest::newRow("lowered") << false << 0 << 5 << "ordinary priority";
    }
    void saysWhatTheSchedulingAmountsTo()
    {
        QFETCH(bool, realTime);
        QFETCH(int, realTimePriority);
        QFETCH(int, nice);
        QFETCH(QString, said);
        QCOMPARE(QString::fromStdString(PriorityOf(realTime, realTimePriority, nice).Describe()), said);
    }

    // A thread another library started, found by its name and raised from this one: it alone
    // is raised, for itself alone.
    void raisesAnotherThreadFoundByName()
    {
        std::mutex lock;
        std::condition_variable changed;
        long targetId = 0;
        bool done = false;
        int childPolicy = -1, childNice = 99;
        std::thread target([&] {
            pthread_setname_np(pthread_self(), "prio-target");
            std::unique_lock<std::mutex> held(lock);
            targetId = static_cast<long>(syscall(SYS_gettid));
            changed.notify_all();
            changed.wait(held, [&] { return done; });
            std::thread([&] {
                childPolicy = sched_getscheduler(0);
                childNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            }).join();
        });
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return targetId != 0; });
        }
        QCOMPARE(ThreadsNamed("prio-target"), std::vector<long>{targetId});
        QVERIFY(ThreadsNamed("prio-none").empty());
        const auto self = static_cast<pid_t>(syscall(SYS_gettid));
        const int selfPolicy = sched_getscheduler(self);
        const int selfNice = getpriority(PRIO_PROCESS, static_cast<id_t>(self));

        const ThreadPriority got = RaiseThread(targetId, 2, ChildThreads::Ordinary);
        const int policy = sched_getscheduler(static_cast<pid_t>(targetId));
        sched_param param{};
        sched_getparam(static_cast<pid_t>(targetId), &param);
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(targetId));
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        changed.notify_all();
        target.join();

        qInfo("a thread raised by its id: %s", got.Describe().c_str());
        QCOMPARE(sched_getscheduler(self), selfPolicy);
        QCOMPARE(getpriority(PRIO_PROCESS, static_cast<id_t>(self)), selfNice);
        switch (got.kind) {
        case ThreadPriority::Kind::RealTime:
            QCOMPARE(policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
            QCOMPARE(param.sched_priority, got.value);
            break;
        case ThreadPriority::Kind::Raised:
            QCOMPARE(policy, SCHED_OTHER | SCHED_RESET_ON_FORK);
            QCOMPARE(nice, got.value);
            break;
        case ThreadPriority::Kind::Ordinary:
            QCOMPARE(policy & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
            break;
        default:
            QFAIL("no answer");
        }
        QCOMPARE(childPolicy, SCHED_OTHER);
        QVERIFY(childNice >= 0);
        // A thread that is gone is left alone, and not called raised.
        QCOMPARE(RaiseThread(targetId, 2, ChildThreads::Ordinary).kind, ThreadPriority::Kind::Ordinary);
    }

    // A thread raised for itself alone (the GUI's) starts threads of ordinary scheduling;
    // one raised as before lets them inherit what it got.
    void threadsItStartsInheritOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("inherit");
        QTest::newRow("ordinary children") << false;
        QTest::newRow("inheriting children") << true;
    }
    void threadsItStartsInheritOnlyWhenAsked()
    {
        QFETCH(bool, inherit);
        ThreadPriority got;
        int parentPolicy = -1, parentNice = 99, childPolicy = -1, childFifo = -1, childNice = 99, before = 99;
        std::thread([&] {
            const auto tid = [] { return static_cast<id_t>(syscall(SYS_gettid)); };
            before = getpriority(PRIO_PROCESS, tid());
            got = RaiseThisThread(2, inherit ? ChildThreads::Inherit : ChildThreads::Ordinary);
            parentPolicy = sched_getscheduler(0);
            parentNice = getpriority(PRIO_PROCESS, tid());
            std::thread([&] {
                childPolicy = sched_getscheduler(0);
                sched_param param{};
                sched_getparam(0, &param);
                childFifo = param.sched_priority;
                childNice = getpriority(PRIO_PROCESS, tid());
            }).join();
        }).join();
        const int policyOf = parentPolicy & ~SCHED_RESET_ON_FORK;
        QCOMPARE(bool(parentPolicy & SCHED_RESET_ON_FORK), !inherit && got.kind == ThreadPriority::Kind::RealTime);
        switch (got.kind) {
        case ThreadPriority::Kind::RealTime:
            QCOMPARE(policyOf, SCHED_FIFO);
            QCOMPARE(childPolicy, inherit ? SCHED_FIFO : SCHED_OTHER);
            QCOMPARE(childFifo, inherit ? got.value : 0);
            break;
        case ThreadPriority::Kind::Raised:
            QCOMPARE(policyOf, SCHED_OTHER);
            QCOMPARE(parentNice, got.value);
            QCOMPARE(childPolicy, SCHED_OTHER);
            // A nice value below 0 is reset to 0, the ordinary one.
            QCOMPARE(childNice, inherit ? got.value : std::max(got.value, 0));
            break;
        case ThreadPriority::Kind::Ordinary:
            QCOMPARE(childPolicy, SCHED_OTHER);
            QCOMPARE(childNice, !inherit && before < 0 ? 0 : before);
            break;
        default:
            QFAIL("no answer");
        }
    }

    // The system's answers, in a child process set up for each row. What a thread is told
    // is what it has: raised before and allowed no lower, it is still raised; real time
    // before and limited below it, it keeps its real time.
    void takesWhatTheLimitsAllow_data()
    {
        QTest::addColumn<PriorityChild>("setup");
        QTest::addColumn<QString>("got");
        const auto add = [](const char* name, const PriorityChild& setup, const char* got) {
            QTest::newRow(name) << setup << QString::fromLatin1(got);
        };
        const auto limits = [](rlim_t rtprio, rlim_t nice) {
            PriorityChild setup;
            setup.rtprio = rtprio;
            setup.nice = nice;
            return setup;
        };
        add("real time as asked", limits(50, 0), "real-time priority (SCHED_FIFO 4)");
        add("real time up to the limit", limits(2, 0), "real-time priority (SCHED_FIFO 2)");
        add("no real time: the lowest nice allowed", limits(0, 31), "raised priority (nice -11)");
        add("neither: as it was", limits(0, 0), "ordinary priority");
        for (const ChildThreads children : {ChildThreads::Inherit, ChildThreads::Ordinary}) {
            const bool ordinary = children == ChildThreads::Ordinary;
            PriorityChild raised = limits(0, 0);
            raised.startNice = -5;
            raised.children = children;
            add(ordinary ? "raised before, allowed no lower, ordinary children" : "raised before, allowed no lower",
                raised, "raised priority (nice -5)");
            PriorityChild atFloor = limits(0, 30);
            atFloor.startNice = -10;
            atFloor.children = children;
            add(ordinary ? "raised before to the nice limit, ordinary children" : "raised before to the nice limit",
                atFloor, "raised priority (nice -10)");
        }
        PriorityChild realTime = limits(0, 0);
        realTime.startFifo = 3;
        realTime.children = ChildThreads::Ordinary;
        add("real time before, above the limit", realTime, "real-time priority (SCHED_FIFO 3)");
        realTime.rtprio = 2;
        add("real time before, above a limit of its own", realTime, "real-time priority (SCHED_FIFO 3)");
        PriorityChild refused = limits(0, 0);
        refused.keepRoot = true;
        refused.refuseRealTime = true;
        refused.children = ChildThreads::Ordinary;
        add("real time refused, the capability's nice", refused, "raised priority (nice -20)");
    }
    void takesWhatTheLimitsAllow()
    {
        QFETCH(PriorityChild, setup);
        QFETCH(QString, got);
        PriorityChildReport report;
        const int code = InChild(setup, &report);
        switch (code) {
        // Only lower limits can be set without the right to raise them: a process started
        // with lower ones than a row needs cannot show it.
        case kCannotSetLimits: QSKIP("the process may not raise its limits that far");
        case kCannotSetStart: QSKIP("the process may not give a thread that start");
        case kNotRoot: QSKIP("the row is root's");
        case kCannotRefuse: QSKIP("real time cannot be refused here");
        default: break;
        }
        QVERIFY2(code == 0, qPrintable(QString("the child failed (%1)").arg(code)));
        // What the scheduler says, as the program's line would put it.
        const int policy = report.policy & ~SCHED_RESET_ON_FORK;
        QVERIFY(policy == SCHED_FIFO || policy == SCHED_OTHER);
        const QString has = policy == SCHED_FIFO ? QString("real-time priority (SCHED_FIFO %1)").arg(report.realTimePriority)
                            : report.nice < 0    ? QString("raised priority (nice %1)").arg(report.nice)
                                                 : QString("ordinary priority");
        QCOMPARE(has, got);
        QCOMPARE(QString::fromStdString(ThreadPriority::Unpack(report.packed).Describe()), got);
        // A thread raised for itself alone starts ordinary threads.
        if (setup.children == ChildThreads::Ordinary && got != "ordinary priority")
            QVERIFY(report.policy & SCHED_RESET_ON_FORK);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestThreadPriority)
#include "tst_thread_priority.moc"
