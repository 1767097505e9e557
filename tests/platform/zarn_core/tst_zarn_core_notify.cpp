/*
 * Exercises two notification paths. The first half drives the process-wide callbackDispatcher:
 * callbacks are added under a target address and a name, fired by Notify with an untyped payload
 * pointer, and dropped per target by RemoveCallbacksForTarget. Those tests check the calling
 * order, re-entrant Notify, adding and removing from inside a running callback, and use from
 * several threads. The second half drives EngineEventHub::Post through EventObserver objects, each
 * of which registers its own id per event kind and gets (id, value, text, context) through one
 * callback function. Those tests check routing, the hub's observer count, threading, and how an
 * observer's destruction interacts with callbacks in flight.
 */
#include "zarn_core/CallbackDispatcher.h"
#include "zarn_core/EngineEventHub.h"
#include "zarn_core/EventObserver.h"
#include "zarn_core/NotifyNames.h"

#include <QtTest>
#include "TestRegistry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using notify::EngineEvent;
using notify::EngineEventHub;

class TestZarnCoreNotify : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void callsInRegistrationOrder();
    void reentrantNotify();
    void removalDuringCall();
    void addDuringCallRunsNextTime();
    void payloadOnlyDuringCall();
    void busFromSeveralThreads();
    void namesAreTheEight();

    void observerGetsRegisteredKinds();
    void allTwentyTwoRegistrations();
    void observerFromSeveralThreads();
    void destructionWaitsForRunningCallback();
    void callbackMayDestroyItsObserver();
    void teardownDuringDelivery();
};

namespace {
// Only the addresses of these ints matter: they serve as distinct dispatcher targets, and their
// values are never read.
int targetA = 0;
int targetB = 0;
int targetC = 0;
// Two names, so a test can show that Notify reaches only the callbacks registered under the name
// it is given.
const std::string kName = "test.name";
const std::string kOther = "test.other";
} // namespace

// QtTest calls cleanup after every test function. The dispatcher outlives each test, so without
// this a callback that captured a local of a finished test could fire in the next one.
void TestZarnCoreNotify::cleanup()
{
    for (void* t : {static_cast<void*>(&targetA), static_cast<void*>(&targetB), static_cast<void*>(&targetC)})
        notify::callbackDispatcher.RemoveCallbacksForTarget(t);
}

// The test expects calls in the order they were added across all targets, not grouped by target:
// B, A, then B's second callback gives "BAb", and the kOther callback never runs. Removing targetB
// drops both of its callbacks, which leaves "A". A Notify on a name nobody registered must simply
// return.
void TestZarnCoreNotify::callsInRegistrationOrder()
{
    std::string order;
    notify::callbackDispatcher.AddCallback(&targetB, kName, [&order](void*) { order += "B"; });
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&order](void*) { order += "A"; });
    notify::callbackDispatcher.AddCallback(&targetC, kOther, [&order](void*) { order += "X"; });
    notify::callbackDispatcher.AddCallback(&targetB, kName, [&order](void*) { order += "b"; });
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("BAb"));
    notify::callbackDispatcher.RemoveCallbacksForTarget(&targetB);
    order.clear();
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("A"));
    notify::callbackDispatcher.Notify("nobody listens", nullptr);
}

void TestZarnCoreNotify::reentrantNotify()
{
    // A selection posts a second notification from inside the first, as the event list does.
    std::string order;
    // Trace: Notify(kName, &row) appends "1(7)" and then calls Notify(kOther). That call runs "2"
    // and then C at depth 1, which notifies again ("2", C at depth 2, again "2", C at depth 3 adds
    // "3"). The nested calls unwind with "3" and "3", and "1end" comes last. Notify must therefore
    // allow re-entry from its own callbacks on the same thread.
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&order](void* payload) {
        order += "1(" + std::to_string(*static_cast<int*>(payload)) + ")";
        notify::callbackDispatcher.Notify(kOther, nullptr);
        order += "1end";
    });
    notify::callbackDispatcher.AddCallback(&targetB, kOther, [&order](void*) { order += "2"; });
    int depth = 0;
    notify::callbackDispatcher.AddCallback(&targetC, kOther, [&depth, &order](void*) {
        // Re-entering the same name, bounded.
        if (++depth < 3)
            notify::callbackDispatcher.Notify(kOther, nullptr);
        order += "3";
    });
    // The payload pointer reaches the callback unchanged, so the first callback reads 7 through
    // it.
    int row = 7;
    notify::callbackDispatcher.Notify(kName, &row);
    QCOMPARE(order, std::string("1(7)2" "2" "2" "333" "1end"));
}

void TestZarnCoreNotify::removalDuringCall()
{
    std::string order;
    // B is removed before its turn in the current pass, so it is skipped. A removes itself while
    // it is still running, yet it finishes and appends "a". C is unaffected, which gives "AaC" now
    // and "C" on the next Notify.
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&order](void*) {
        order += "A";
        notify::callbackDispatcher.RemoveCallbacksForTarget(&targetB); // a later one
        notify::callbackDispatcher.RemoveCallbacksForTarget(&targetA); // itself, while running
        order += "a";
    });
    notify::callbackDispatcher.AddCallback(&targetB, kName, [&order](void*) { order += "B"; });
    notify::callbackDispatcher.AddCallback(&targetC, kName, [&order](void*) { order += "C"; });
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("AaC"));
    order.clear();
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("C"));
}

void TestZarnCoreNotify::addDuringCallRunsNextTime()
{
    std::string order;
    // The guard order.size() == 1 is true only on the first run, so B is added exactly once. The
    // test expects a callback added during a pass not to run in that pass. The first Notify gives
    // "A", and the second appends "A" then "B", giving "AAB".
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&order](void*) {
        order += "A";
        if (order.size() == 1)
            notify::callbackDispatcher.AddCallback(&targetB, kName, [&order](void*) { order += "B"; });
    });
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("A"));
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(order, std::string("AAB"));
}

void TestZarnCoreNotify::payloadOnlyDuringCall()
{
    std::vector<void*> seen;
    // The dispatcher only forwards the pointer it is given. The test expects the pointer seen
    // during the call to be the live payload, and the next call to see its own nullptr.
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&seen](void* p) { seen.push_back(p); });
    {
        auto payload = std::make_unique<bool>(true);
        notify::callbackDispatcher.Notify(kName, payload.get());
        QCOMPARE(seen.back(), static_cast<void*>(payload.get()));
    }
    // The bus kept nothing: the next call carries its own payload (here none).
    notify::callbackDispatcher.Notify(kName, nullptr);
    QCOMPARE(seen.back(), nullptr);
    QCOMPARE(seen.size(), std::size_t(2));
}

void TestZarnCoreNotify::busFromSeveralThreads()
{
    // This counter is atomic because Notify runs the callback on each of the three notifying
    // threads.
    std::atomic<int> calls{0};
    notify::callbackDispatcher.AddCallback(&targetA, kName, [&calls](void*) { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &calls] {
            for (int i = 0; i < 2000; ++i) {
                // Thread 3 only adds and removes a callback for targetC while threads 0–2 notify.
                // The exact total of 3 × 2000 = 6000 shows that this churn neither drops nor
                // repeats any of targetA's calls.
                if (t == 3) {
                    // Churn: add and remove while others notify.
                    notify::callbackDispatcher.AddCallback(&targetC, kName, [](void*) {});
                    notify::callbackDispatcher.RemoveCallbacksForTarget(&targetC);
                } else {
                    notify::callbackDispatcher.Notify(kName, nullptr);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    QCOMPARE(calls.load(), 3 * 2000);
}

void TestZarnCoreNotify::namesAreTheEight()
{
    // Each of the eight name constants must hold the exact text of its own identifier. The
    // comparison fails if any one of them is renamed or altered.
    const std::vector<std::string> names = {
        notify::names::EVT_MARKER_PANEL_SELECTED,        notify::names::EVT_CHANGE_LOG_PANEL_SELECTED,
        notify::names::editModelUpdatedSelectedZarnEvent, notify::names::zarnEventWidgetSelected,
        notify::names::editControllerShowEditor,          notify::names::editControllerMarkerListSelected,
        notify::names::editModelChangeLogNeedsSave,       notify::names::editModelChangeLogNeedsUpload};
    QCOMPARE(names, (std::vector<std::string>{"EVT_MARKER_PANEL_SELECTED", "EVT_CHANGE_LOG_PANEL_SELECTED",
                                              "editModelUpdatedSelectedZarnEvent", "zarnEventWidgetSelected",
                                              "editControllerShowEditor", "editControllerMarkerListSelected",
                                              "editModelChangeLogNeedsSave", "editModelChangeLogNeedsUpload"}));
}

// --- Engine notifications ---

namespace {

// Records every engine callback as (id, value, text). The mutex lets Record append from whatever
// thread Post is called on.
struct Received
{
    std::mutex mutex;
    std::vector<std::tuple<int, int, std::string>> calls;
};

// Plain function with the observer callback signature, where context is the Received given to
// SetCallbackFunc. The tests expect the hub to deliver an empty text rather than null, because
// building a std::string from null is undefined.
void Record(int id, int value, const char* text, void* context)
{
    auto* r = static_cast<Received*>(context);
    std::lock_guard lock(r->mutex);
    r->calls.emplace_back(id, value, text);
}

} // namespace

void TestZarnCoreNotify::observerGetsRegisteredKinds()
{
    // The count is read relative to its starting value, because other observers may already exist.
    const auto before = EngineEventHub::ObserverCount();
    Received first;
    Received second;
    {
        notify::EventObserver a;
        notify::EventObserver b;
        // Constructing an observer is expected to add it to the hub's count, with no registration
        // needed.
        QCOMPARE(EngineEventHub::ObserverCount(), before + 2);
        a.SetCallbackFunc(&Record, &first);
        b.SetCallbackFunc(&Record, &second);
        a.RegisterPlayhead(13);
        a.RegisterSongLoaded(15);
        b.RegisterPlayhead(99);

        // Each observer receives only the kinds it registered, tagged with its own id. A Playhead
        // posted without text arrives as "", text with spaces is passed unchanged, and a null text
        // also arrives as "".
        EngineEventHub::Post(EngineEvent::Playhead, 1920);
        std::string text = "  12  ";
        EngineEventHub::Post(EngineEvent::SongLoaded, 0, text);
        // Tempo reaches neither observer, so neither list grows.
        EngineEventHub::Post(EngineEvent::Tempo, 0, "120.00"); // nobody registered
        EngineEventHub::Post(EngineEvent::SongLoaded, 0, static_cast<const char*>(nullptr));

        using Call = std::tuple<int, int, std::string>;
        QCOMPARE(first.calls, (std::vector<Call>{{13, 1920, ""}, {15, 0, "  12  "}, {15, 0, ""}}));
        QCOMPARE(second.calls, (std::vector<Call>{{99, 1920, ""}}));
    }
    // Leaving the scope destroys both observers, which must bring the count back and stop any
    // further delivery to first.
    QCOMPARE(EngineEventHub::ObserverCount(), before);
    // Destroyed observers are not called.
    EngineEventHub::Post(EngineEvent::Playhead, 1);
    QCOMPARE(first.calls.size(), std::size_t(3));
}

void TestZarnCoreNotify::allTwentyTwoRegistrations()
{
    Received received;
    notify::EventObserver observer;
    // Every event kind is registered here with the id given beside it.
    observer.SetCallbackFunc(&Record, &received);
    // The main window's order and ids.
    observer.RegisterPageNum(12);
    observer.RegisterPlayhead(13);
    observer.RegisterPlaybackStarted(0);
    observer.RegisterPlaybackStopped(1);
    observer.RegisterPlaybackPaused(2);
    observer.RegisterPlaybackFading(3);
    observer.RegisterKey(5);
    observer.RegisterTempo(6);
    observer.RegisterMeter(7);
    observer.RegisterTransposition(8);
    observer.RegisterTempoScale(9);
    observer.RegisterVampOn(19);
    observer.RegisterVampOff(20);
    observer.RegisterBarBeat(10);
    observer.RegisterSongTitle(14);
    observer.RegisterSongLoaded(15);
    observer.RegisterStatusFlowControl(4);
    observer.RegisterMidiNotification(18);
    observer.RegisterLearnedMIDICommand(16);
    observer.RegisterMIDICommandCanceled(17);
    observer.RegisterStatusVolume(21);
    observer.RegisterMarker(11);
    const std::vector<std::pair<EngineEvent, int>> expected = {
        {EngineEvent::PageNum, 12},          {EngineEvent::Playhead, 13},          {EngineEvent::PlaybackStarted, 0},
        {EngineEvent::PlaybackStopped, 1},   {EngineEvent::PlaybackPaused, 2},     {EngineEvent::PlaybackFading, 3},
        {EngineEvent::Key, 5},               {EngineEvent::Tempo, 6},              {EngineEvent::Meter, 7},
        {EngineEvent::Transposition, 8},     {EngineEvent::TempoScale, 9},         {EngineEvent::VampOn, 19},
        {EngineEvent::VampOff, 20},          {EngineEvent::BarBeat, 10},           {EngineEvent::SongTitle, 14},
        {EngineEvent::SongLoaded, 15},       {EngineEvent::StatusFlowControl, 4},  {EngineEvent::MidiNotification, 18},
        {EngineEvent::LearnedMIDICommand, 16}, {EngineEvent::MIDICommandCanceled, 17}, {EngineEvent::StatusVolume, 21},
        {EngineEvent::Marker, 11}};
    // This check ties the table to the number of kinds, so a kind added later cannot go untested.
    QCOMPARE(int(expected.size()), notify::kEngineEventCount);
    // Posting each kind must give exactly one call carrying that kind's id. This shows that every
    // kind maps to its own id and that no post reaches another registration.
    for (const auto& [kind, id] : expected) {
        received.calls.clear();
        EngineEventHub::Post(kind, 5, "t");
        QCOMPARE(received.calls.size(), std::size_t(1));
        QCOMPARE(std::get<0>(received.calls[0]), id);
    }
}

void TestZarnCoreNotify::observerFromSeveralThreads()
{
    std::atomic<int> calls{0};
    std::atomic<long long> sum{0};
    notify::EventObserver observer;
    // The counters are atomic because the callback runs on the four posting threads.
    observer.SetCallbackFunc(
        [&calls, &sum](int, int value, const char* text, void*) {
            ++calls;
            sum += value;
            QVERIFY(std::string(text) == "bar");
        },
        nullptr);
    observer.RegisterBarBeat(10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 5000; ++i)
                EngineEventHub::Post(EngineEvent::BarBeat, 1, "bar");
        });
    }
    for (auto& t : threads)
        t.join();
    // 4 threads × 5000 posts each gives 20000 calls, and each carries value 1, so the sum is also
    // 20000.
    QCOMPARE(calls.load(), 20000);
    QCOMPARE(sum.load(), 20000LL);
}

// The engine thread blocks inside the callback until release is set. Meanwhile a second thread
// destroys the observer, and the test expects that destruction to wait until the callback has
// returned.
void TestZarnCoreNotify::destructionWaitsForRunningCallback()
{
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    std::atomic<bool> callbackReturned{false};
    std::atomic<bool> destroyed{false};
    // This is a plain bool, written only by the owner thread and read after owner.join(), which
    // orders the write before the read.
    bool returnedBeforeDestroyed = false;

    auto observer = std::make_unique<notify::EventObserver>();
    observer->SetCallbackFunc(
        [&](int, int, const char*, void*) {
            std::unique_lock lock(mutex);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            callbackReturned = true;
        },
        nullptr);
    observer->RegisterPlaybackStopped(1);

    std::thread engine([] { EngineEventHub::Post(EngineEvent::PlaybackStopped); });
    {
        std::unique_lock lock(mutex);
        // The reset must start only while a callback is in flight, so the test waits here until
        // the callback has signalled entered.
        cv.wait(lock, [&] { return entered; });
    }
    std::thread owner([&] {
        observer.reset();
        returnedBeforeDestroyed = callbackReturned.load();
        destroyed = true;
    });
    // The owner must still be waiting while the callback runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // 50 ms gives the owner thread time to finish if it did not wait. destroyed still being false
    // shows that reset() is blocked.
    QVERIFY(!destroyed.load());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    owner.join();
    engine.join();
    QVERIFY(destroyed.load());
    // The owner saw callbackReturned set before it set destroyed, so the destructor returned only
    // after the callback did.
    QVERIFY(returnedBeforeDestroyed);
}

void TestZarnCoreNotify::callbackMayDestroyItsObserver()
{
    // The callback resets the very unique_ptr that owns the observer, on the posting thread and
    // during delivery.
    auto observer = std::make_unique<notify::EventObserver>();
    int calls = 0;
    observer->SetCallbackFunc(
        [&](int, int, const char*, void*) {
            ++calls;
            observer.reset(); // must not wait for itself
        },
        nullptr);
    observer->RegisterMarker(11);
    // Both registrations share the Marker kind, so one Post would reach both. calls == 1 shows
    // that once the first callback has destroyed the observer, the second id is not called.
    observer->RegisterMarker(12); // a second id: not called after the observer is gone
    EngineEventHub::Post(EngineEvent::Marker, 1920);
    QVERIFY(!observer);
    QCOMPARE(calls, 1);
}

// Three engine threads post Playhead without pause while 300 rounds each create, register and
// destroy an observer. The callback's context is the Owner, which is freed right after the
// observer.
void TestZarnCoreNotify::teardownDuringDelivery()
{
    // Observers come and go while engine threads post; a callback never runs on an
    // observer (and its owner) after destruction. Run under ASan to see a late call.
    struct Owner
    {
        std::atomic<int> calls{0};
        // This flag is lowered only after observer.reset() has returned.
        std::atomic<bool> alive{true};
        std::unique_ptr<notify::EventObserver> observer = std::make_unique<notify::EventObserver>();
    };
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::vector<std::thread> engines;
    for (int t = 0; t < 3; ++t) {
        engines.emplace_back([&stop] {
            while (!stop)
                EngineEventHub::Post(EngineEvent::Playhead, 1);
        });
    }
    for (int round = 0; round < 300; ++round) {
        auto owner = std::make_unique<Owner>();
        // Passing owner.get() as context lets the callback reach the Owner's flag and counter with
        // no capture.
        owner->observer->SetCallbackFunc(
            [&lateCalls](int, int, const char*, void* context) {
                auto* o = static_cast<Owner*>(context);
                if (!o->alive)
                    ++lateCalls;
                ++o->calls;
            },
            owner.get());
        owner->observer->RegisterPlayhead(13);
        std::this_thread::yield();
        // Any call that sees the flag down ran after the observer's destructor returned.
        owner->observer.reset();
        owner->alive = false;
        std::this_thread::yield();
        // The Owner is freed here, so any callback still to come would touch freed memory.
        owner.reset();
    }
    // stop ends the engine loops, and the threads are joined before lateCalls is read.
    stop = true;
    for (auto& t : engines)
        t.join();
    QCOMPARE(lateCalls.load(), 0);
}

CORVANE_GUILESS_TEST_CLASS(TestZarnCoreNotify)
#include "tst_zarn_core_notify.moc"
