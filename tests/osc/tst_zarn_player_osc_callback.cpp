/*
 * Exercises ZarnPlayerOscCallback, which sends each OSC cue handed to ExecuteEvent after its delay
 * from a capped pool of send threads, to a LoopbackReceiver that records each datagram with its
 * arrival time. With a playing engine set by SetPlayer, a cue goes to the network path the engine
 * holds for the cue's network id. With no engine, after ClearPlayer, or for an unknown network id,
 * it goes to localhost at the default port. While an engine is set but not playing, the cue is
 * dropped. Each completed send raises OutgoingNotification, which NotificationCounter tallies on
 * the test thread, while EnqueueEvent only emits enqueueOscCommand.
 */
#include "LoopbackReceiver.h"
#include "OscFakeEngine.h"
#include "OscMessage.h"
#include "StreamCapture.h"
#include "ZarnPlayerOscCallback.h"
#include "zarn_core/Osc.h"

#include <QtTest>
#include "TestRegistry.h"

#include <chrono>
#include <thread>

using zarn::ZarnPlayerOscCallback;
using namespace std::chrono;

namespace {

// The default network id "console" is the name the tests below register in the fake engine's
// networks, so a cue built without one resolves to that path.
CL::Osc cue(const std::string& message, const std::string& networkId = "console")
{
    return CL::Osc(960, "S1", CL::OscProperties(message, networkId));
}

// Counts OutgoingNotification on the test's thread (queued from the pool threads).
class NotificationCounter : public QObject
{
public:
    // count is read only on the test thread and changes only while its event loop runs, so every
    // check of it follows a QTRY_ macro or a qWait.
    explicit NotificationCounter(ZarnPlayerOscCallback* callback)
    {
        connect(callback, &ZarnPlayerOscCallback::OutgoingNotification, this, [this] { ++count; });
    }
    int count = 0;
};

// The exact bytes a send should put on the wire, so a received datagram is compared whole rather
// than parsed.
QByteArray encoded(const char* command)
{
    return zarn::osc::EncodeOscMessage(QString::fromUtf8(command));
}

} // namespace

class TestZarnPlayerOscCallback : public QObject
{
    Q_OBJECT
private slots:
    void sendsAfterDelayAndReturnsAtOnce();
    void playingEngineSendsToTheCueDestination();
    void droppedWhileNotPlaying();
    void unknownDestinationGoesToDefaults();
    void withoutEngineEverythingGoesToDefaults();
    void refusedDefaultPortSendsNothing_data();
    void refusedDefaultPortSendsNothing();
    void blankCommandSendsNothing();
    void enqueueOnlySignals();
    void poolIsCappedAtEightThreads();
    void destructionCancelsWaitingCues();
    void setAndClearPlayerRaceExecuteEvent();
};

void TestZarnPlayerOscCallback::sendsAfterDelayAndReturnsAtOnce()
{
    LoopbackReceiver receiver;
    ZarnPlayerOscCallback callback(receiver.port());
    NotificationCounter notifications(&callback);

    // A delay long enough that even a starved machine gets back from the call first.
    const auto handOff = steady_clock::now();
    // The delay is in milliseconds: 2000 is the same 2 s the lateness check below subtracts.
    callback.ExecuteEvent(cue("/zarn/fadeto -6 2.5"), 2000);
    const auto returned = steady_clock::now();
    // Back before the cue is due, with the cue still waiting on a send thread. How long the
    // call itself takes (the pool starting its first thread) depends on the machine's load.
    QVERIFY(returned - handOff < milliseconds(2000));
    // A cue counts as pending from the hand-off until it has gone out, so 1 here shows it was
    // accepted and is still waiting.
    QCOMPARE(callback.pendingSends(), 1);
    QCOMPARE(receiver.count(), std::size_t(0));

    // Never before its delay. How soon after is bench_osc_cue_timing's figure.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.count(), std::size_t(1), 6000);
    const auto arrival = receiver.arrivals().front();
    QCOMPARE(arrival.datagram, encoded("/zarn/fadeto -6 2.5"));
    // Lateness is arrival minus hand-off minus the delay. An arrival at 2003 ms gives 3, and any
    // negative value means the cue left early.
    const auto late = duration_cast<milliseconds>(arrival.time - handOff) - milliseconds(2000);
    QVERIFY2(late >= milliseconds(0), qPrintable(QString::number(late.count())));
    QTRY_COMPARE(notifications.count, 1);
}

void TestZarnPlayerOscCallback::playingEngineSendsToTheCueDestination()
{
    LoopbackReceiver destination;
    LoopbackReceiver fallback;
    auto engine = std::make_shared<OscFakeEngine>();
    engine->networks["console"] = CL::NetworkPath("console", "Lighting", "127.0.0.1", destination.port());
    engine->playing = true;
    ZarnPlayerOscCallback callback(fallback.port());
    NotificationCounter notifications(&callback);
    callback.SetPlayer(engine);

    callback.ExecuteEvent(cue("/cue/12/go"), 0);
    QTRY_COMPARE(destination.count(), std::size_t(1));
    QCOMPARE(destination.arrivals().front().datagram, encoded("/cue/12/go"));
    QTRY_COMPARE(notifications.count, 1);
    // Nothing reached the default port, so the engine's path replaced the fallback rather than
    // adding a second send.
    QCOMPARE(fallback.count(), std::size_t(0));
}

void TestZarnPlayerOscCallback::droppedWhileNotPlaying()
{
    LoopbackReceiver destination;
    auto engine = std::make_shared<OscFakeEngine>();
    engine->networks["console"] = CL::NetworkPath("console", "Lighting", "127.0.0.1", destination.port());
    // The default port is the destination's own, so a cue that wrongly fell back would still be
    // counted and fail the check.
    ZarnPlayerOscCallback callback(destination.port());
    NotificationCounter notifications(&callback);
    callback.SetPlayer(engine);

    callback.ExecuteEvent(cue("/cue/12/go"), 0);
    // Zero straight after the call: the dropped cue never reaches a send thread.
    QCOMPARE(callback.pendingSends(), 0);
    QTest::qWait(100);
    QCOMPARE(destination.count(), std::size_t(0));
    QCOMPARE(notifications.count, 0);
}

void TestZarnPlayerOscCallback::unknownDestinationGoesToDefaults()
{
    LoopbackReceiver ownServer;
    auto engine = std::make_shared<OscFakeEngine>();
    engine->playing = true;
    ZarnPlayerOscCallback callback(ownServer.port());
    callback.SetPlayer(engine);

    StreamCapture errors(stderr);
    callback.ExecuteEvent(cue("/zarn/play", "nowhere"), 0);
    // The fallback is reported inside ExecuteEvent itself, before any send thread runs, so the
    // text is compared without waiting.
    QCOMPARE(errors.text(), QString("Unable to fully configure OSC Send command: No network destination nowhere. "
                                    "Using default values of localhost:%1\n")
                                .arg(ownServer.port()));
    QTRY_COMPARE(ownServer.count(), std::size_t(1));
    QCOMPARE(ownServer.arrivals().front().datagram, encoded("/zarn/play"));
}

void TestZarnPlayerOscCallback::withoutEngineEverythingGoesToDefaults()
{
    LoopbackReceiver ownServer;
    auto engine = std::make_shared<OscFakeEngine>(); // not playing
    ZarnPlayerOscCallback callback(ownServer.port());

    callback.ExecuteEvent(cue("/a 1"), 0); // before SetPlayer
    QTRY_COMPARE(ownServer.count(), std::size_t(1));
    callback.SetPlayer(engine);
    callback.ExecuteEvent(cue("/a 2"), 0); // dropped: not playing
    callback.ClearPlayer();
    callback.ExecuteEvent(cue("/a 3"), 0); // defaults again
    QTRY_COMPARE(ownServer.count(), std::size_t(2));
    // Gives a wrongly sent "/a 2" time to arrive before the list is read.
    QTest::qWait(50);
    const auto arrivals = ownServer.arrivals();
    QCOMPARE(arrivals.size(), std::size_t(2));
    QCOMPARE(arrivals[0].datagram, encoded("/a 1"));
    QCOMPARE(arrivals[1].datagram, encoded("/a 3"));
    // One lookup, made while the engine was set; the calls with no engine never consult it.
    QCOMPARE(engine->networkLookups.load(), 1);

    // 1 is the lowest port the refusal message below accepts.
    callback.SetDefaultPort(1);
    QCOMPARE(callback.defaultPort(), 1);
}

void TestZarnPlayerOscCallback::refusedDefaultPortSendsNothing_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("zero") << 0;
    // 74536 is refused outright. Had it been cut to 16 bits, it would have landed on 9000 (74536 −
    // 65536).
    QTest::newRow("above 16 bits") << 65536 + 9000;
}

void TestZarnPlayerOscCallback::refusedDefaultPortSendsNothing()
{
    QFETCH(int, port);
    ZarnPlayerOscCallback callback(port);
    NotificationCounter notifications(&callback);
    StreamCapture errors(stderr);
    callback.ExecuteEvent(cue("/zarn/play"), 0);
    // Polled, as the refusal may be printed after ExecuteEvent returns.
    QTRY_COMPARE(errors.text(), QString("OSC send refused: port %1 is not between 1 and 65535\n").arg(port));
    QTest::qWait(20);
    QCOMPARE(notifications.count, 0);
}

void TestZarnPlayerOscCallback::blankCommandSendsNothing()
{
    LoopbackReceiver ownServer;
    ZarnPlayerOscCallback callback(ownServer.port());
    NotificationCounter notifications(&callback);
    // Both an empty command and one of only spaces count as blank.
    callback.ExecuteEvent(cue(""), 0);
    callback.ExecuteEvent(cue("   "), 0);
    QTest::qWait(50);
    QCOMPARE(ownServer.count(), std::size_t(0));
    QCOMPARE(notifications.count, 0);
}

void TestZarnPlayerOscCallback::enqueueOnlySignals()
{
    LoopbackReceiver ownServer;
    ZarnPlayerOscCallback callback(ownServer.port());
    QList<QPair<QString, uint32_t>> queued;
    // The signal is emitted on another thread, so the slot receives the cue by value through a
    // queued connection.
    connect(&callback, &ZarnPlayerOscCallback::enqueueOscCommand, this, [&](CL::Osc osc, uint32_t delay) {
        queued.append({QString::fromStdString(osc.osc_properties().Message()), delay});
    });
    // From an engine thread, as the engine does: the cue crosses to this thread by value.
    std::thread engineThread([&] { callback.EnqueueEvent(cue("/cue/7/go"), 250); });
    engineThread.join();
    QTRY_COMPARE(queued.size(), 1);
    QCOMPARE(queued.front().first, QString("/cue/7/go"));
    QCOMPARE(queued.front().second, 250u);
    // EnqueueEvent only signals. With no slot here to execute the cue, nothing reaches the server.
    QTest::qWait(50);
    QCOMPARE(ownServer.count(), std::size_t(0));
}

void TestZarnPlayerOscCallback::poolIsCappedAtEightThreads()
{
    LoopbackReceiver ownServer;
    ZarnPlayerOscCallback callback(ownServer.port());
    // A delay long enough that a starved machine starts its eight threads before it ends.
    const auto handOff = steady_clock::now();
    // Nine cues, one more than the eight threads the pool is capped at, so one cue has no thread.
    for (int i = 0; i < 9; ++i)
        callback.ExecuteEvent(cue(QString("/cue/%1/go").arg(i).toStdString()), 2000);
    // All nine count as pending at once, including the ninth while it waits for a thread.
    QCOMPARE(callback.pendingSends(), 9);
    QTRY_COMPARE(callback.activeSendThreads(), ZarnPlayerOscCallback::kMaxSendThreads);
    // The thread count is still at the cap after a pause, so the ninth did not start a thread of
    // its own.
    QTest::qWait(100);
    QCOMPARE(callback.activeSendThreads(), ZarnPlayerOscCallback::kMaxSendThreads);
    QCOMPARE(callback.pendingSends(), 9);
    QTRY_COMPARE_WITH_TIMEOUT(ownServer.count(), std::size_t(9), 10000);
    // The ninth waited for a free thread, then went out without adding its delay again.
    const auto arrivals = ownServer.arrivals();
    const auto ninth = std::find_if(arrivals.begin(), arrivals.end(),
                                    [](const auto& a) { return a.datagram == encoded("/cue/8/go"); });
    QVERIFY(ninth != arrivals.end());
    // Even the ninth never leaves before its 2 s counted from the hand-off.
    QVERIFY(ninth->time - handOff >= milliseconds(2000));
    // Measured from the first cue out rather than from the hand-off, which a loaded machine
    // delays by the time it takes to start eight threads: had the ninth waited its 2 s again,
    // it would come a whole delay after the first.
    auto first = ninth->time;
    for (const auto& arrival : arrivals)
        first = std::min(first, arrival.time);
    const auto afterFirst = duration_cast<milliseconds>(ninth->time - first);
    // For example, a first cue out at 2010 ms and a ninth at 2040 ms give 30. A ninth that waited
    // again would come near 4000 ms, about 2000 after the first.
    QVERIFY2(afterFirst < milliseconds(1000), qPrintable(QString::number(afterFirst.count())));
}

void TestZarnPlayerOscCallback::destructionCancelsWaitingCues()
{
    LoopbackReceiver ownServer;
    // Held in a unique_ptr so the moment of destruction can be chosen and timed.
    auto callback = std::make_unique<ZarnPlayerOscCallback>(ownServer.port());
    NotificationCounter notifications(callback.get());
    // Twelve cues against the cap of eight: some hold threads and others wait for one, and all are
    // due only after 10 s.
    for (int i = 0; i < 12; ++i)
        callback->ExecuteEvent(cue("/late"), 10000);
    QTRY_COMPARE(callback->activeSendThreads(), ZarnPlayerOscCallback::kMaxSendThreads);

    // Without waiting out the cues' ten seconds.
    const auto before = steady_clock::now();
    callback.reset();
    // 3 s is far below the cues' 10 s, so the destructor did not wait them out.
    QVERIFY(steady_clock::now() - before < milliseconds(3000));
    QTest::qWait(100);
    // No cancelled cue goes out later and none raises a notification.
    QCOMPARE(ownServer.count(), std::size_t(0));
    QCOMPARE(notifications.count, 0);
}

void TestZarnPlayerOscCallback::setAndClearPlayerRaceExecuteEvent()
{
    LoopbackReceiver ownServer;
    auto engine = std::make_shared<OscFakeEngine>();
    engine->networks["console"] = CL::NetworkPath("console", "Lighting", "127.0.0.1", ownServer.port());
    engine->playing = true;
    auto callback = std::make_unique<ZarnPlayerOscCallback>(ownServer.port());

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Odd passes set the engine and even passes clear it, so ExecuteEvent sees the player
        // change under it.
        for (int i = 0; !stop; ++i) {
            if (i % 2)
                callback->SetPlayer(engine);
            else
                callback->ClearPlayer();
            callback->SetDefaultPort(ownServer.port());
        }
    });
    std::vector<std::thread> engineThreads;
    for (int t = 0; t < 4; ++t) {
        engineThreads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Every thread writes playing, so calls see it true and false in turn and both the
                // send and the drop paths run.
                engine->playing = (i % 3) != 0;
                // Delays cycle through 0 to 4 ms.
                callback->ExecuteEvent(cue("/race " + std::to_string(t)), std::uint32_t(i % 5));
                callback->EnqueueEvent(cue("/race"), 0);
            }
        });
    }
    for (auto& thread : engineThreads)
        thread.join();
    stop = true;
    swapper.join();
    callback.reset(); // waits only for sends under way
    // Only ExecuteEvent sends: 4 threads × 200 calls gives at most 800. The EnqueueEvent calls add
    // none, as nothing executes what they signal.
    QVERIFY(ownServer.count() <= std::size_t(800));
}

CORVANE_GUILESS_TEST_CLASS(TestZarnPlayerOscCallback)
#include "tst_zarn_player_osc_callback.moc"
