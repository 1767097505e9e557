// A render thread asks for real-time scheduling and takes what the process may have: real
// time, else a raised priority, else none, and says which.
#include "ThreadPriority.h"

#include <QtTest>
#include "TestRegistry.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

using zarn::audio::ChildThreads;
using zarn::audio::PriorityAttempts;
using zarn::audio::PriorityLimits;
using zarn::audio::RaiseThisThread;
using zarn::audio::ThreadPriority;

namespace {

// In a child process with these limits (and, run as root, without root's right to ignore
// them): what a thread got and whether the scheduler agrees, packed into the exit status.
// Only system calls between the fork and _exit.
int InChild(rlim_t rtprio, rlim_t nice, int* kind, int* value)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit rt{rtprio, rtprio};
        const rlimit ni{nice, nice};
        if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &ni) != 0)
            _exit(100);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(101);
        const ThreadPriority got = RaiseThisThread(4);
        int policy = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        const int niceNow = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        bool agrees = false;
        switch (got.kind) {
        case ThreadPriority::Kind::RealTime: agrees = policy == SCHED_FIFO && param.sched_priority == got.value; break;
        case ThreadPriority::Kind::Raised: agrees = policy == SCHED_OTHER && niceNow == got.value; break;
        case ThreadPriority::Kind::Ordinary: agrees = policy == SCHED_OTHER && niceNow == 0; break;
        default: break;
        }
        if (!agrees)
            _exit(102);
        _exit(static_cast<int>(got.kind) * 40 + (got.value + 20));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    *kind = code / 40;
    *value = code % 40 - 20;
    return code;
}

} // namespace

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
        QTest::addColumn<QString>("attempts");
        QTest::newRow("no limits: real time as asked, else nice -20") << 4 << unlimited << unlimited << 0 << "fifo 4, nice -20";
        QTest::newRow("real time below the wish") << 4 << 2L << 0L << 0 << "fifo 4, fifo 2, nice -20";
        QTest::newRow("real time up to the wish") << 4 << 4L << 0L << 0 << "fifo 4, nice -20";
        QTest::newRow("no real time, nice to -11") << 4 << 0L << 31L << 0 << "fifo 4, nice -20, nice -11";
        QTest::newRow("nice limit to -20 adds nothing") << 1 << 0L << 40L << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit past -20") << 1 << 0L << 60L << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit no lower than now") << 1 << 0L << 20L << 0 << "fifo 1, nice -20";
        QTest::newRow("nice limit lower than a raised thread's") << 1 << 0L << 25L << 2 << "fifo 1, nice -20, nice -5";
        QTest::newRow("nice limit above a lowered thread's") << 1 << 0L << 25L << -10 << "fifo 1, nice -20";
        QTest::newRow("a wish out of range") << 0 << unlimited << 0L << 0 << "fifo 1, nice -20";
        QTest::newRow("a wish past the top") << 200 << 50L << 0L << 0 << "fifo 99, fifo 50, nice -20";
    }
    void triesTheBestTheLimitsMayAllowFirst()
    {
        QFETCH(int, wanted);
        QFETCH(long, rtprio);
        QFETCH(long, nice);
        QFETCH(int, currentNice);
        QFETCH(QString, attempts);
        PriorityLimits limits;
        limits.realTime = rtprio;
        limits.nice = nice;
        limits.currentNice = currentNice;
        QStringList tried;
        for (const ThreadPriority& p : PriorityAttempts(wanted, limits)) {
            QVERIFY(p.kind == ThreadPriority::Kind::RealTime || p.kind == ThreadPriority::Kind::Raised);
            tried << QString(p.kind == ThreadPriority::Kind::RealTime ? "fifo %1" : "nice %1").arg(p.value);
        }
        QCOMPARE(tried.join(", "), attempts);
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

    void takesWhatTheLimitsAllow_data()
    {
        QTest::addColumn<int>("rtprio");
        QTest::addColumn<int>("nice");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::newRow("real time as asked") << 50 << 0 << int(ThreadPriority::Kind::RealTime) << 4;
        QTest::newRow("real time up to the limit") << 2 << 0 << int(ThreadPriority::Kind::RealTime) << 2;
        QTest::newRow("no real time: the lowest nice allowed") << 0 << 31 << int(ThreadPriority::Kind::Raised) << -11;
        QTest::newRow("neither: as it was") << 0 << 0 << int(ThreadPriority::Kind::Ordinary) << 0;
    }
    void takesWhatTheLimitsAllow()
    {
        QFETCH(int, rtprio);
        QFETCH(int, nice);
        QFETCH(int, kind);
        QFETCH(int, value);
        int gotKind = -1, gotValue = 0;
        const int code = InChild(rlim_t(rtprio), rlim_t(nice), &gotKind, &gotValue);
        // Only lower limits can be set without the right to raise them: a process started
        // with lower ones than a row needs cannot show it.
        if (code == 100)
            QSKIP("the process may not raise its limits that far");
        QVERIFY2(code < 100, qPrintable(QString("the child failed (%1)").arg(code)));
        QCOMPARE(gotKind, kind);
        QCOMPARE(gotValue, value);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestThreadPriority)
#include "tst_thread_priority.moc"
