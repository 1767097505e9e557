/*
 * Checks the two clocks a playback loop can wait on. The manual clock's Advance blocks until an
 * attached consumer has taken and acknowledged every fixed step, and after Detach it only moves
 * time. The steady clock steps in real time and can be woken early.
 */
#include "ManualClock.h"
#include "SteadyClock.h"

#include <QtTest>
#include "TestRegistry.h"

#include <atomic>
#include <thread>

using namespace zarn::player;
using namespace std::chrono;

class TestManualClock : public QObject
{
    Q_OBJECT

private slots:
    void advanceWaitsUntilEveryStepIsHandled()
    {
        // Steps are 5 ms, so advancing by 23 ms hands out 5, 10, 15, 20 and then the partial step
        // ending at 23.
        ManualClock clock(milliseconds(5));
        std::atomic<bool> stop{false};
        std::vector<Clock::Duration> seen;
        const Clock::Duration start = clock.Attach();
        std::thread consumer([&] {
            Clock::Duration last = start;
            while (!stop) {
                last = clock.WaitForNextStep(last);
                if (stop)
                    break;
                seen.push_back(last);
                clock.StepDone(last);
            }
        });
        clock.Advance(milliseconds(23));
        // Returned only after the consumer handled all five steps (5,10,15,20,23).
        QCOMPARE(seen.size(), size_t(5));
        QCOMPARE(seen.back(), Clock::Duration(milliseconds(23)));
        stop = true;
        // The consumer is blocked in WaitForNextStep; Wake lets it return, see stop and leave the
        // loop, so join can finish.
        clock.Wake();
        consumer.join();
        clock.Detach();
        clock.Advance(milliseconds(100)); // without a consumer time just moves
        QCOMPARE(clock.Now(), Clock::Duration(milliseconds(123)));
    }

    void steadyClockStepsAndWakes()
    {
        SteadyClock clock(milliseconds(5));
        const auto a = clock.Now();
        const auto b = clock.WaitForNextStep(a);
        // Allows a millisecond of timer slack below the 5 ms step.
        QVERIFY(b - a >= milliseconds(4));
        clock.Wake();
        // The test expects a Wake issued before this call to cut a 10 s wait to under 5 s.
        const auto c = clock.WaitForNextStep(b + seconds(10));
        QVERIFY(c - b < seconds(5));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestManualClock)
#include "tst_manual_clock.moc"
