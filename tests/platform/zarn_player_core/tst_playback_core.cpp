/*
 * Drives the playback core through a three-song fixture show and checks what it reports. Ev builds
 * flow events, such as cuts, vamps, repeats, caesuras, skips, tempo scales, transpositions,
 * markers and OSC cues, and MakeCore compiles them into a FlowSnapshot. A Recorder then advances
 * the core in fixed wall-clock slices and collects everything TakeOutput hands back: notices,
 * cues, fade completions and retired callbacks. The tests compare ticks, notice kinds and texts,
 * and the look-ahead queries SecondsToNextBoundary, UpcomingSoundChanges and SecondsToHold,
 * against numbers worked out from the fixture's 960 ticks a second.
 */
#include "PlaybackCore.h"

#include <QtTest>
#include "TestRegistry.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace zarn::player;
using Kind = EngineEventKind;

namespace {

// Three songs at 120 BPM (960 ticks a second) in 4/4; song 2 starts with a pickup.
std::shared_ptr<const ShowDefinition> FixtureShow()
{
    // Song 1's tempo halves at 15360, so 60 BPM gives 480 ticks a second. Its material past the
    // 19200 double bar runs to 21120, which is 1920 ticks or 4 s. Pages 1 and 2 fall in song 1 and
    // page 3 in song 2.
    return std::make_shared<const ShowDefinition>(ShowDefinition::Parse(R"({
      "format":"1.0","showId":"fixture",
      "songs":[
        {"number":"1","title":"Opening","startTick":0,"lengthTicks":19200,"audioEndTick":21120,
         "tempos":[{"tick":0,"bpm":120},{"tick":15360,"bpm":60}],
         "keys":[{"tick":0,"sf":0,"mi":0},{"tick":7680,"sf":2,"mi":0}]},
        {"number":"2","title":"Second","startTick":1440,"lengthTicks":9600,"firstBarNumber":0},
        {"number":"3","title":"Third","startTick":0,"lengthTicks":3840}],
      "pages":[{"page":1,"song":"1","tick":0},{"page":2,"song":"1","tick":3840},{"page":3,"song":"2","tick":0}]
    })", "fixture"));
}

// End, intValue and floatValue default to zero, so single-tick events such as markers and caesuras
// pass only a start.
FlowEvent Ev(char code, const char* id, uint32_t start, uint32_t end = 0, int i = 0, double f = 0.0)
{
    FlowEvent e;
    e.code = code;
    e.id = id;
    e.start = start;
    e.end = end;
    e.intValue = i;
    e.floatValue = f;
    // Only OSC events get a message path built from the id and a network id; the cue tests compare
    // cues by id.
    if (code == flow_code::kOsc) {
        e.oscMessage = std::string("/cue/") + id;
        e.oscNetworkId = "NETWORK0";
    }
    return e;
}

// Collects the core's output across many TakeOutput calls, so a test can inspect everything
// reported over a run, in order.
struct Recorder
{
    std::vector<EngineNotice> notices;
    std::vector<PlaybackCore::CueDispatch> cues;
    std::vector<PlaybackCore::Completion> completions;
    std::vector<std::function<void()>> retired;
    std::vector<double> cueTimes; // wall time at which each cue was handed out

    // Simulated wall-clock seconds, advanced by Run. Clear leaves it alone, so cue times stay on
    // one timeline.
    double now = 0.0;

    // Each part of the output is appended to its own list. Each cue is paired with the simulated
    // time of the slice that produced it, so cues and cueTimes stay index-aligned.
    void Take(PlaybackCore& core)
    {
        auto out = core.TakeOutput();
        for (auto& n : out.notices)
            notices.push_back(std::move(n));
        for (auto& c : out.cues) {
            cues.push_back(std::move(c));
            cueTimes.push_back(now);
        }
        for (auto& c : out.completions)
            completions.push_back(std::move(c));
        for (auto& f : out.retired)
            retired.push_back(std::move(f));
    }
    // Plays for the given seconds in equal slices of 5 ms by default, taking output after every
    // slice. For example, 2.02 s becomes 404 slices.
    void Run(PlaybackCore& core, double seconds, double step = 0.005)
    {
        // Rounding rather than truncating keeps a quotient that falls a rounding error below a
        // whole number from losing a slice.
        const int steps = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < steps; ++i) {
            now += step;
            core.Advance(step);
            Take(core);
        }
    }
    // Keeps the order of arrival, so back() is the latest notice of that kind.
    std::vector<EngineNotice> Of(Kind k) const
    {
        std::vector<EngineNotice> r;
        for (const auto& n : notices) {
            if (n.kind == k)
                r.push_back(n);
        }
        return r;
    }
    // Every Playhead report in order. Tests search it for exact jump targets such as a cut's end
    // or a vamp's start.
    std::vector<int> PlayheadJumps() const
    {
        std::vector<int> r;
        for (const auto& n : notices) {
            if (n.kind == Kind::Playhead)
                r.push_back(n.value);
        }
        return r;
    }
    // Empties every list but keeps now.
    void Clear()
    {
        notices.clear();
        cues.clear();
        completions.clear();
        retired.clear();
        cueTimes.clear();
    }
};

// Builds a core on the fixture with per-song flow events and per-song attacca states. It then
// discards the output of construction and SetFlow, so a test's Recorder sees only what follows.
PlaybackCore MakeCore(std::map<std::string, std::vector<FlowEvent>> events, std::map<std::string, uint8_t> attacca = {})
{
    auto show = FixtureShow();
    PlaybackCore core(show);
    core.SetFlow(FlowSnapshot::Build(*show, std::move(events), attacca));
    core.TakeOutput();
    return core;
}

} // namespace

class TestPlaybackCore : public QObject
{
    Q_OBJECT

private slots:
    // Construction alone, with no flow set, loads the first song stopped and reports its title,
    // number, first bar and beat, meter, key and page.
    void constructionCuesTheFirstSong()
    {
        PlaybackCore core(FixtureShow());
        QCOMPARE(core.CurrentSong(), std::string("1"));
        QVERIFY(core.IsStopped());
        Recorder r;
        r.Take(core);
        QCOMPARE(r.Of(Kind::SongTitle).at(0).text, std::string("Opening"));
        QCOMPARE(r.Of(Kind::SongLoaded).at(0).text, std::string("1"));
        QCOMPARE(r.Of(Kind::BarBeat).at(0).text, std::string("0001|01"));
        QCOMPARE(r.Of(Kind::Meter).at(0).text, std::string("4/4"));
        QCOMPARE(r.Of(Kind::Key).at(0).text, std::string("C major"));
        QCOMPARE(r.Of(Kind::PageNum).at(0).value, 1);
    }

    void playheadFollowsTempoMapExactly()
    {
        PlaybackCore core = MakeCore({});
        Recorder r;
        core.Play();
        r.Run(core, 1.0);
        // At 960 ticks a second, one second lands exactly on tick 960.
        QCOMPARE(core.Tick(), 960u);
        core.Seek(14400); // one second before the tempo halves at 15360
        r.Run(core, 2.0);
        // One second at 960 ticks a second reaches 15360; the next second at 60 BPM adds 480.
        QCOMPARE(core.Tick(), 15360u + 480u);
        QCOMPARE(r.Of(Kind::Tempo).back().text, std::string("60 BPM"));
        // Playhead reports at least every 40 ms of playing.
        r.Clear();
        r.Run(core, 0.5);
        // Half a second with a report at least every 40 ms gives at least 12 reports (0.5 / 0.04 =
        // 12.5).
        QVERIFY(r.Of(Kind::Playhead).size() >= 12);
    }

    void cutJumpsToItsEndOnTheExactTick()
    {
        // A cut from 1920 to 5760, with a marker on its start; 1920 is reached after 2 s.
        PlaybackCore core = MakeCore({{"1", {Ev('B', "B1", 1920, 5760), Ev('E', "E1", 1920)}}});
        Recorder r;
        core.Play();
        r.Run(core, 2.02);
        // The marker at the cut's start fires before the jump.
        QCOMPARE(r.Of(Kind::Marker).size(), size_t(1));
        const auto heads = r.PlayheadJumps();
        QVERIFY(std::find(heads.begin(), heads.end(), 5760) != heads.end());
        // The last 0.02 s plays on from 5760 and adds about 19 ticks. The tick therefore lies just
        // past the cut's end and never near 1920.
        QVERIFY(core.Tick() > 5760 && core.Tick() < 5760 + 40);
    }

    // A count of 0 loops without end until FlowControlExit. An exitAfterPass of 0 means no exit is
    // requested.
    void vampLoopsItsCountAndExitLeavesAtPassEnd_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("exitAfterPass");
        QTest::addColumn<int>("expectedPasses");
        QTest::newRow("twice") << 2 << 0 << 2;
        QTest::newRow("endless, released in pass 3") << 0 << 3 << 3;
        QTest::newRow("five, released in pass 1") << 5 << 1 << 1;
    }
    // The vamp runs from 1900 to 3840 with the given count. Its 1940 ticks take about 2.02 s a
    // pass at 960 ticks a second.
    void vampLoopsItsCountAndExitLeavesAtPassEnd()
    {
        QFETCH(int, count);
        QFETCH(int, exitAfterPass);
        QFETCH(int, expectedPasses);
        // Starts off the 25 ms playhead grid, so only the jumps report it.
        PlaybackCore core = MakeCore({{"1", {Ev('@', "V1", 1900, 3840, count)}}});
        Recorder r;
        core.Play();
        int passesSeen = 0;
        // Each pass takes 2 s; play a little into each pass, then decide.
        for (int second = 0; second < 40 && passesSeen < 20; ++second) {
            r.Run(core, 0.5);
            const auto flow = r.Of(Kind::StatusFlowControl);
            // The latest flow-control status value is read as the pass number; it stays 0 until
            // one is reported.
            passesSeen = flow.empty() ? 0 : flow.back().value;
            // Exit is requested once the wanted pass is reported. The vamp then plays out that
            // pass and leaves at its end, so passes never exceeds exitAfterPass.
            if (exitAfterPass && passesSeen == exitAfterPass)
                core.FlowControlExit();
            // Stops once the playhead is clearly past the vamp's end.
            if (core.Tick() > 3840 + 100)
                break;
        }
        QVERIFY(core.Tick() > 3840);
        QCOMPARE(r.Of(Kind::VampOn).size(), size_t(1));
        QCOMPARE(r.Of(Kind::VampOff).size(), size_t(1));
        int maxPass = 0;
        for (const auto& n : r.Of(Kind::StatusFlowControl)) {
            if (n.text == "Vamp")
                maxPass = std::max(maxPass, n.value);
        }
        // Only "Vamp" statuses count as passes. After leaving, the last status is ClearPickupBeat.
        QCOMPARE(maxPass, expectedPasses);
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("ClearPickupBeat"));
        // Every jump back lands on the vamp's start exactly.
        const auto heads = r.PlayheadJumps();
        // N passes take N - 1 jumps back, each landing on 1900.
        QCOMPARE(int(std::count(heads.begin(), heads.end(), 1900)), expectedPasses - 1);
    }

    void repeatPlaysItsRangeCountTimes()
    {
        // Repeats 0 to 960 three times, one second a pass. The last 0.2 s adds 192 ticks, ending
        // near 1152.
        PlaybackCore core = MakeCore({{"1", {Ev('A', "A1", 0, 960, 3)}}});
        Recorder r;
        core.Stop();
        core.Play();
        r.Run(core, 3.2);
        std::vector<int> passes;
        for (const auto& n : r.Of(Kind::StatusFlowControl)) {
            if (n.text == "Repeat")
                passes.push_back(n.value);
        }
        QCOMPARE(passes, (std::vector<int>{1, 2, 3}));
        QVERIFY(core.Tick() > 960 && core.Tick() < 1200);
    }

    void caesuraHoldsUntilContinue()
    {
        // The caesura at 960 is reached after 1 s. Time then stands there for the remaining 2 s,
        // while the core still counts as playing.
        PlaybackCore core = MakeCore({{"1", {Ev('N', "N1", 960)}}});
        Recorder r;
        core.Play();
        r.Run(core, 3.0);
        QCOMPARE(core.Tick(), 960u);
        QVERIFY(core.IsPlaying());
        QVERIFY(core.IsHolding());
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("Caesura"));
        core.Continue();
        r.Run(core, 0.5);
        // Playback resumes from 960, and half a second adds 480.
        QCOMPARE(core.Tick(), 960u + 480u);
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("ClearPickupBeat"));
    }

    void skipPlaysThroughUnlessLeft()
    {
        // A skip from 960 to 4800. After 1.5 s the tick is 1440, inside it, and Continue is the
        // request to leave.
        PlaybackCore core = MakeCore({{"1", {Ev('M', "S1", 960, 4800)}}});
        Recorder r;
        core.Play();
        r.Run(core, 1.5);
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("Skip"));
        core.Continue();
        // The jump to the skip's end happens inside Continue, with no Advance needed.
        QCOMPARE(core.Tick(), 4800u);
        // The status notice for the jump only shows up with the next Take.
        QCOMPARE(r.Of(Kind::StatusFlowControl).size(), size_t(1));
        r.Take(core);
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("ClearPickupBeat"));
        // Without a request a skip plays through.
        core.Seek(0);
        r.Clear();
        // From 0, 4800 is reached at 5 s, so 5.1 s plays through the skip.
        r.Run(core, 5.1);
        QVERIFY(core.Tick() > 4800);
        QCOMPARE(r.Of(Kind::StatusFlowControl).back().text, std::string("ClearPickupBeat"));
    }

    void tempoScaleAndTranspositionReportAndRate()
    {
        // A tempo scale of 1.5 over 960–2880 and a transposition of -2 over 960–1920.
        PlaybackCore core = MakeCore(
            {{"1", {Ev('D', "T1", 960, 2880, 0, 1.5), Ev('C', "C1", 960, 1920, -2)}}});
        Recorder r;
        core.Play();
        r.Run(core, 1.5); // 1 s to 960, then 0.5 s at 1.5 times the rate
        QVERIFY(!r.Of(Kind::TempoScale).empty() && !r.Of(Kind::Transposition).empty());
        QCOMPARE(r.Of(Kind::TempoScale).back().text, std::string("150%"));
        QCOMPARE(r.Of(Kind::Transposition).back().value, -2);
        // 960 + 0.5 s × 1440 ticks a second = 1680.
        QVERIFY(std::abs(core.Position() - 1680.0) < 0.01);
        r.Run(core, 0.5);
        // Another 0.5 s at 1440 ticks a second reaches 2400, past the transposition's end at 1920
        // but still inside the scale.
        QCOMPARE(r.Of(Kind::Transposition).back().value, 0);
        QCOMPARE(r.Of(Kind::TempoScale).back().text, std::string("150%"));
        r.Run(core, 0.5);
        QCOMPARE(r.Of(Kind::TempoScale).back().text, std::string("100%"));
        // 480 ticks to the scale's end at 2880 take 1/3 s. The remaining 1/6 s at 960 ticks a
        // second adds 160, giving 3040.
        QVERIFY(std::abs(core.Position() - 3040.0) < 0.01);
    }

    void markersPagesAndKeysCrossed()
    {
        // Markers at 2000 and 4000. After 8.5 s the tick is 8160, past page 2 at 3840 and the key
        // change at 7680.
        PlaybackCore core = MakeCore({{"1", {Ev('E', "E1", 2000), Ev('E', "E2", 4000)}}});
        Recorder r;
        core.Play();
        r.Run(core, 8.5);
        const auto markers = r.Of(Kind::Marker);
        QCOMPARE(markers.size(), size_t(2));
        QCOMPARE(markers[0].value, 2000);
        QCOMPARE(markers[1].value, 4000);
        QCOMPARE(r.Of(Kind::PageNum).back().value, 2);
        QCOMPARE(r.Of(Kind::Key).back().text, std::string("D major"));
        core.Stop();
        // Stop has returned the tick to 0, so the first SeekRight reaches the first marker.
        // SeekLeft steps back one marker.
        core.SeekRight();
        QCOMPARE(core.Tick(), 2000u);
        core.SeekRight();
        QCOMPARE(core.Tick(), 4000u);
        core.SeekLeft();
        QCOMPARE(core.Tick(), 2000u);
    }

    void songEndFollowsAttacca_data()
    {
        QTest::addColumn<int>("attacca");
        QTest::addColumn<bool>("secondSkipped");
        QTest::addColumn<QString>("nextSong");
        QTest::addColumn<bool>("keepsPlaying");
        QTest::newRow("play") << 0 << false << "2" << false;
        QTest::newRow("continue") << 1 << false << "2" << true;
        QTest::newRow("continue past a skipped song") << 1 << true << "3" << true;
    }
    void songEndFollowsAttacca()
    {
        QFETCH(int, attacca);
        QFETCH(bool, secondSkipped);
        QFETCH(QString, nextSong);
        QFETCH(bool, keepsPlaying);
        // An attacca of 0 stops at the next song and 1 plays straight into it. State 2 on song 2
        // marks it skipped, so song 3 follows.
        std::map<std::string, uint8_t> states{{"1", uint8_t(attacca)}};
        if (secondSkipped)
            states["2"] = 2;
        PlaybackCore core = MakeCore({}, states);
        Recorder r;
        core.Seek(19200 - 480); // one second before the double bar at 60 BPM
        core.Play();
        // At 480 ticks a second, 1.2 s ends 0.2 s past the double bar.
        r.Run(core, 1.2);
        if (keepsPlaying) {
            QCOMPARE(QString::fromStdString(core.CurrentSong()), nextSong);
            QVERIFY(core.IsPlaying());
            QCOMPARE(core.Tick(), core.CurrentStartTick() + 192); // 0.2 s into the next song
        } else {
            // The tail past the double bar plays out (1920 ticks at 60 BPM: 4 s) first.
            QCOMPARE(core.CurrentSong(), std::string("1"));
            // Four seconds finish the 1920-tick tail, and the next song is then loaded, stopped,
            // at its start tick.
            r.Run(core, 4.0);
            QCOMPARE(QString::fromStdString(core.CurrentSong()), nextSong);
            QVERIFY(!core.IsPlaying());
            QVERIFY(core.IsStopped());
            QCOMPARE(core.Tick(), core.CurrentStartTick());
        }
        QCOMPARE(QString::fromStdString(r.Of(Kind::SongLoaded).back().text), nextSong);
    }

    void nextAndPreviousSong()
    {
        // With song 2 skipped, NextSong from 1 goes to 3, and PrevSong from 3's start goes back to
        // 1.
        PlaybackCore core = MakeCore({}, {{"2", 2}});
        core.NextSong();
        QCOMPARE(core.CurrentSong(), std::string("3"));
        core.Seek(480);
        core.PrevSong(); // past the start: back to its start
        QCOMPARE(core.CurrentSong(), std::string("3"));
        QCOMPARE(core.Tick(), 0u);
        core.PrevSong();
        QCOMPARE(core.CurrentSong(), std::string("1"));
    }

    void fadeHaltsAndCompletesOnce()
    {
        PlaybackCore core = MakeCore({});
        Recorder r;
        int ran = 0;
        core.Play();
        // A one-second fade out while playing.
        core.Fade([&] { ++ran; }, 1.0);
        r.Take(core);
        QCOMPARE(r.Of(Kind::PlaybackFading).size(), size_t(1));
        r.Run(core, 0.5);
        // Halfway through the fade, the gain has fallen to half.
        QVERIFY(std::abs(core.FadeGain() - 0.5) < 0.01);
        // Half a second with a volume report every 50 ms gives at least 9 reports, allowing slack
        // at the edges.
        QVERIFY(r.Of(Kind::StatusVolume).size() >= 9); // every 50 ms
        r.Run(core, 0.6);
        QVERIFY(core.IsFaded());
        QVERIFY(!core.IsPlaying());
        // The callback is handed out as a completion for the caller to run, tagged with its fade's
        // generation.
        QCOMPARE(r.completions.size(), size_t(1));
        QCOMPARE(r.completions[0].generation, core.FadeGeneration());
        QCOMPARE(r.Of(Kind::StatusVolume).back().value, 0);
        // A cancel after the end makes the completion stale; Play restores full level.
        core.CancelFade();
        QVERIFY(r.completions[0].generation != core.FadeGeneration());
        core.Play();
        // Play after a finished and cancelled fade brings the gain back to 1.0.
        QCOMPARE(core.FadeGain(), 1.0);
    }

    void fadeSupersededOrStoppedDropsCompletion()
    {
        PlaybackCore core = MakeCore({});
        Recorder r;
        core.Play();
        core.Fade([] {}, 1.0);
        // FadeTo supersedes the 1 s fade with a 0.2 s fade down to 0.5.
        core.FadeTo([] {}, 0.2, 0.5);
        r.Run(core, 0.3);
        QCOMPARE(r.completions.size(), size_t(1)); // only the second one
        QVERIFY(std::abs(core.FadeGain() - 0.5) < 1e-9);
        // A fade to a level above zero leaves playback running.
        QVERIFY(core.IsPlaying());
        core.CancelFade(); // keeps the level reached
        QVERIFY(std::abs(core.FadeGain() - 0.5) < 1e-9);
        core.Fade([] {}, 1.0);
        r.Run(core, 0.2);
        // Stopping during a fade drops its completion and restores full gain.
        core.Stop();
        r.Run(core, 1.0);
        QCOMPARE(r.completions.size(), size_t(1));
        QCOMPARE(core.FadeGain(), 1.0);
    }

    // Whatever ends a fade before its time hands its completion out as retired, for the
    // caller to destroy where freeing is allowed: the core (on the render thread) keeps and
    // destroys none of it, and it is not among the completions that may run.
    void droppedFadeCompletionIsHandedOutRetired_data()
    {
        QTest::addColumn<QString>("drop");
        for (const char* drop : {"fade", "fade to a level", "fade at once", "cancel", "stop", "pause while faded",
                                 "another song", "the song's end", "shutdown"})
            QTest::newRow(drop) << QString::fromLatin1(drop);
    }
    void droppedFadeCompletionIsHandedOutRetired()
    {
        QFETCH(QString, drop);
        PlaybackCore core = MakeCore({});
        Recorder r;
        // The token's use count shows whether copies of the completion are alive: one is held by
        // the test and one by the captured callback.
        auto token = std::make_shared<int>(0);
        int ran = 0;
        // Fading while stopped completes at once, and Play is skipped, so the later Pause acts on
        // a faded core.
        if (drop == "pause while faded")
            core.Fade([] {}, 1.0); // stopped: faded out at once
        else if (drop == "the song's end")
            core.Seek(21120 - 96); // 0.2 s before the end of its material, at 60 BPM
        if (drop != "pause while faded")
            core.Play();
        // A ten-second fade, so it is still in force after 0.1 s.
        core.FadeTo([token, &ran] { ran += *token + 1; }, 10.0, 0.5);
        r.Run(core, 0.1);
        QCOMPARE(token.use_count(), 2L); // in force, held by the core
        QVERIFY(r.retired.empty());
        r.Clear();
        if (drop == "fade")
            core.Fade([] {}, 1.0);
        else if (drop == "fade to a level")
            core.FadeTo([] {}, 1.0, 0.2);
        else if (drop == "fade at once")
            core.FadeTo([] {}, 0.0, 0.2);
        else if (drop == "cancel")
            core.CancelFade();
        else if (drop == "stop")
            core.Stop();
        else if (drop == "pause while faded")
            core.Pause();
        else if (drop == "another song")
            core.NextSong();
        else if (drop == "the song's end")
            r.Run(core, 0.5);
        else
            core.InvalidateCompletions();
        r.Take(core);
        if (drop == "the song's end")
            QCOMPARE(core.CurrentSong(), std::string("2"));
        // Exactly the dropped callback is handed out retired.
        QCOMPARE(r.retired.size(), size_t(1));
        // The count is still 2: the test's token plus the retired callback. The core keeps no
        // copy.
        QCOMPARE(token.use_count(), 2L);
        for (const auto& c : r.completions)
            QCOMPARE(c.generation, core.FadeGeneration()); // only a new fade's, if any
        // Destroying the retired callback frees its capture. ran stays 0 because the callback was
        // never invoked.
        r.retired.clear();
        QCOMPARE(token.use_count(), 1L);
        QCOMPARE(ran, 0);
    }

    void oscCuesAreHandedOutAheadWithTheirDelay()
    {
        // Two cues on tick 960 and one on 2400.
        PlaybackCore core = MakeCore({{"1", {Ev('S', "S1", 960), Ev('S', "S2", 960), Ev('S', "S3", 2400)}}});
        core.SetOscProcessing(true);
        Recorder r;
        core.Play();
        r.Run(core, 3.0);
        QCOMPARE(r.cues.size(), size_t(3));
        for (size_t i = 0; i < r.cues.size(); ++i) {
            QVERIFY(r.cues[i].execute);
            // A cue's due time is its tick over 960. The handing-out time plus the cue's delay
            // must land within a millisecond of it.
            const double due = r.cues[i].cue.start / 960.0;
            const double when = r.cueTimes[i] + r.cues[i].delayMs / 1000.0;
            QVERIFY2(std::abs(when - due) <= 0.001, qPrintable(QString::number(when - due)));
            // Cues are handed out no more than 50 ms ahead.
            QVERIFY(r.cues[i].delayMs <= 50);
        }
    }

    void reloadingTheChangeLogDoesNotResendCues()
    {
        const std::map<std::string, std::vector<FlowEvent>> events{{"1", {Ev('S', "S1", 960)}}};
        PlaybackCore core = MakeCore(events);
        core.SetOscProcessing(true);
        Recorder r;
        core.Play();
        r.Run(core, 0.96); // handed out 40 ms ahead
        QCOMPARE(r.cues.size(), size_t(1));
        // Rebuilding the same flow after the cue went out must not make it due again.
        core.SetFlow(FlowSnapshot::Build(core.Show(), events, {}));
        r.Run(core, 0.5);
        QCOMPARE(r.cues.size(), size_t(1));
    }

    void oscCueBehindAJumpIsNotHandedOutEarly()
    {
        // The cue at 970 lies inside the cut from 960 to 1920. Playback never reaches it, so the
        // look-ahead must not hand it out before the jump.
        PlaybackCore core = MakeCore({{"1", {Ev('B', "B1", 960, 1920), Ev('S', "S1", 970)}}});
        core.SetOscProcessing(true);
        Recorder r;
        core.Play();
        r.Run(core, 2.0);
        QVERIFY(r.cues.empty());
    }

    void oscCueReachedWhileStoppedIsHeldBack()
    {
        PlaybackCore core = MakeCore({{"1", {Ev('S', "S1", 0), Ev('S', "S2", 1920)}}});
        core.SetOscProcessing(true);
        Recorder r;
        r.Take(core);
        QCOMPARE(r.cues.size(), size_t(1)); // the cue at the song's start, on turning OSC on
        // Cues reached while stopped come out with execute false.
        QVERIFY(!r.cues[0].execute);
        core.Seek(1920);
        r.Take(core);
        QCOMPARE(r.cues.size(), size_t(2));
        QCOMPARE(r.cues[1].cue.id, std::string("S2"));
        QVERIFY(!r.cues[1].execute);
        // Playing on from there does not send it a second time.
        core.Play();
        r.Run(core, 0.5);
        QCOMPARE(r.cues.size(), size_t(2));
        // Processing off: nothing at all.
        core.SetOscProcessing(false);
        core.Seek(0);
        r.Take(core);
        QCOMPARE(r.cues.size(), size_t(2));
    }

    void currentStartTickMovesPastALeadingCut()
    {
        // A cut starting on song 2's first tick moves its effective start to the cut's end.
        PlaybackCore core = MakeCore({{"2", {Ev('B', "B1", 0, 1920)}}});
        core.LoadSong("2");
        QCOMPARE(core.CurrentStartTick(), 1920u);
        QCOMPARE(core.Tick(), 1920u);
        // An unknown song throws, and the current song stays loaded.
        QVERIFY_EXCEPTION_THROWN(core.LoadSong("nope"), std::invalid_argument);
        QCOMPARE(core.CurrentSong(), std::string("2"));
    }

    void seekToBarAndMeasures()
    {
        PlaybackCore core = MakeCore({});
        core.LoadSong("2");
        // Surrounding spaces are ignored. In 4/4 at 960 ticks a second a bar is 1920 ticks, and
        // bar 3 lands on tick 5760.
        QVERIFY(core.SeekToBar(" 3 "));
        QCOMPARE(core.Tick(), 3u * 1920u);
        // A bar beyond the song returns false.
        QVERIFY(!core.SeekToBar("99"));
        core.SeekToNextMeasure();
        QCOMPARE(core.Tick(), 4u * 1920u);
        core.Seek(4u * 1920u + 10);
        // From 10 ticks past 7680, SeekToPreviousMeasure goes back to 7680.
        core.SeekToPreviousMeasure();
        QCOMPARE(core.Tick(), 4u * 1920u);
    }

    void pauseToggleStates()
    {
        PlaybackCore core = MakeCore({});
        Recorder r;
        core.Play();
        r.Run(core, 0.1);
        core.Pause();
        QVERIFY(core.IsPaused() && !core.IsPlaying() && !core.IsStopped());
        const auto at = core.Tick();
        r.Run(core, 0.5);
        QCOMPARE(core.Tick(), at);
        core.Play();
        QVERIFY(core.IsPlaying() && !core.IsPaused());
        core.Play(); // again: nothing changes
        r.Take(core);
        // One PlaybackStarted comes from the first Play and one from resuming after Pause; the
        // repeated Play adds none.
        QCOMPARE(r.Of(Kind::PlaybackStarted).size(), size_t(2));
        core.Stop();
        QVERIFY(core.IsStopped());
        // Stop returns the tick to 0.
        QCOMPARE(core.Tick(), 0u);
    }

    void runawayFlowDoesNotHang()
    {
        // An endless vamp whose whole body is cut away would jump forever.
        PlaybackCore core = MakeCore({{"1", {Ev('@', "V1", 960, 1920, 0), Ev('B', "B1", 960, 1920)}}});
        Recorder r;
        core.Play();
        r.Run(core, 3.0);
        // Playback must get past the vamp's end within 3 s.
        QVERIFY(core.Tick() > 1920);
    }
    // Advancing by SecondsToNextBoundary lands exactly on each boundary, and a vamp's jump back
    // is taken within that very call; a hold stops the clock, and a fade that halts playback
    // is a boundary of its own. Only moves that are not time passing count as new positions.
    void secondsToNextBoundaryLandsOnEachBoundary()
    {
        // A tempo scale of 0.8 over 1000–3000 (768 ticks a second), a vamp over 1000–2000 played
        // twice, and a caesura at 2500.
        PlaybackCore core = MakeCore({{"1", {Ev('D', "T1", 1000, 3000, 0, 0.8), Ev('@', "V1", 1000, 2000, 2),
                                             Ev('N', "N1", 2500)}}});
        // Stopped, there is no boundary ahead.
        QVERIFY(std::isinf(core.SecondsToNextBoundary()));
        const uint64_t generation = core.PositionGeneration();
        core.Play();
        std::vector<double> positions;
        std::vector<uint64_t> generations;
        for (int i = 0; i < 20 && !core.IsHolding(); ++i) {
            const double seconds = core.SecondsToNextBoundary();
            QVERIFY(seconds > 0.0 && std::isfinite(seconds));
            core.Advance(seconds);
            positions.push_back(core.Position());
            generations.push_back(core.PositionGeneration() - generation);
        }
        // From 1920 the next boundary is the vamp's end at 2000. Its jump back to 1000 is taken in
        // the same Advance, so 1000 follows 1920. The second pass ends at 2000 without a jump.
        QCOMPARE(positions, (std::vector<double>{480, 960, 1000, 1440, 1920, 1000, 1440, 1920, 2000, 2400, 2500}));
        // Only the jump back counts as a new position; every other step is time passing.
        QCOMPARE(generations, (std::vector<uint64_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
        QVERIFY(std::isinf(core.SecondsToNextBoundary()));
        // Holding inside the scale: 960 × 0.8 = 768 ticks a second.
        QCOMPARE(core.TicksPerSecond(), 960.0 * 0.8);

        core.Continue(); // released where it held: no new position
        QCOMPARE(core.PositionGeneration() - generation, uint64_t(1));
        // 380 ticks from 2500 at 768 ticks a second.
        QCOMPARE(core.SecondsToNextBoundary(), 380.0 / 768.0);
        core.Fade({}, 0.25);
        // The 0.25 s fade ends sooner than that, so it becomes the next boundary.
        QCOMPARE(core.SecondsToNextBoundary(), 0.25);
        core.Advance(0.25);
        QVERIFY(!core.IsPlaying());
        QVERIFY(std::isinf(core.SecondsToNextBoundary()));

        core.Seek(100);
        core.Stop();
        core.LoadSong("2");
        // Seek, Stop and LoadSong each count as a new position: 1 + 3 = 4.
        QCOMPARE(core.PositionGeneration() - generation, uint64_t(4));
    }

    // The tempo scale and transposition that playing on will bring, up to the first jump, hold
    // or cut; a vamp that will not repeat (its last pass, or left) does not stop the look ahead.
    void upcomingSoundChangesStopAtTheNextJump_data()
    {
        QTest::addColumn<uint32_t>("from");
        QTest::addColumn<int>("vampCount");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<double>("until");
        QTest::addColumn<QString>("expected"); // tick:scale:semitones
        // Each entry is tick:scale:semitones. With one pass, the look-ahead passes the vamp's end
        // and picks up 4500 before stopping at the cut at 5000. A repeating vamp stops it at 4000.
        QTest::newRow("vamp played once: up to the cut")
            << 0u << 1 << false << 1e9 << "1000:0.8:0 1500:0.8:3 2500:0.8:0 3000:1:0 4500:1.25:0";
        QTest::newRow("vamp repeats: up to its end") << 0u << 2 << false << 1e9 << "1000:0.8:0 1500:0.8:3 2500:0.8:0 3000:1:0";
        // The horizon at 1600 leaves only the changes at 1000 and 1500.
        QTest::newRow("a horizon") << 0u << 2 << false << 1600.0 << "1000:0.8:0 1500:0.8:3";
        // From 2200 the scale and transposition already in force are not listed, only the changes
        // at 2500 and 3000.
        QTest::newRow("inside the vamp") << 2200u << 2 << false << 1e9 << "2500:0.8:0 3000:1:0";
        QTest::newRow("inside an endless vamp, left") << 2200u << 0 << true << 1e9 << "2500:0.8:0 3000:1:0 4500:1.25:0";
    }
    void upcomingSoundChangesStopAtTheNextJump()
    {
        QFETCH(uint32_t, from);
        QFETCH(int, vampCount);
        QFETCH(bool, leave);
        QFETCH(double, until);
        QFETCH(QString, expected);
        // A scale of 0.8 over 1000–3000, +3 semitones over 1500–2500, a vamp over 2000–4000, a cut
        // over 5000–5500 and a scale of 1.25 over 4500–6000.
        PlaybackCore core = MakeCore({{"1", {Ev('D', "T1", 1000, 3000, 0, 0.8), Ev('C', "C1", 1500, 2500, 3),
                                             Ev('@', "V1", 2000, 4000, vampCount), Ev('B', "B1", 5000, 5500),
                                             Ev('D', "T2", 4500, 6000, 0, 1.25)}}});
        core.Seek(from);
        core.Play();
        if (leave)
            core.FlowControlExit();
        PlaybackCore::SoundChange out[8];
        // Fills at most 8 entries and returns how many it filled.
        const int n = core.UpcomingSoundChanges(until, out, 8);
        QStringList got;
        for (int i = 0; i < n; ++i)
            got << QString("%1:%2:%3").arg(out[i].tick).arg(out[i].scale).arg(out[i].semitones);
        QCOMPARE(got.join(' '), expected);
        if (from == 2200) {
            QCOMPARE(core.CurrentTransposition(), 3);
            QCOMPARE(core.TicksPerSecond(), 960.0 * 0.8);
        }
    }

    // Where playing on comes to stand at a caesura, in seconds through a tempo scale, and the
    // tick it stands at: the caesura's, or that of a jump onto one (a vamp going round to a
    // caesura on its start, a cut to one on its end). A caesura on a loop's end holds only on
    // the pass that goes on. None when a jump elsewhere comes first or the hold lies past the
    // horizon. Advancing by the core's boundaries, the renderer's way, it holds exactly then.
    void secondsToHoldIsWhereTimeStands_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<uint32_t>("from");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<double>("within");
        QTest::addColumn<int>("tick"); // -1: no hold
        QTest::addColumn<double>("seconds");
        // 1000 ticks at 960 a second, then 1000 more at 768 a second, reach the caesura at 2000.
        const double scaled = 1000.0 / 960.0 + 1000.0 / 768.0;
        QTest::newRow("through a tempo scale") << "scaled" << 0u << false << 10.0 << 2000 << scaled;
        // A 2 s horizon ends before the 2.34 s needed.
        QTest::newRow("past the horizon") << "scaled" << 0u << false << 2.0 << -1 << 0.0;
        // From 1200 it is 800 ticks to the vamp's end at 2000. The jump back there lands on the
        // caesura at 1000, and the reported tick is that of the jump.
        QTest::newRow("a vamp going round onto one") << "vamp start" << 1200u << false << 10.0 << 2000 << 800.0 / 960.0;
        QTest::newRow("a vamp's last pass") << "vamp start once" << 1200u << false << 10.0 << -1 << 0.0;
        QTest::newRow("on a loop's end, going round") << "vamp end" << 1200u << false << 10.0 << -1 << 0.0;
        QTest::newRow("on a loop's end, left") << "vamp end" << 1200u << true << 10.0 << 2000 << 800.0 / 960.0;
        // The cut at 1000 lands on the caesura at its end, so the hold is reported at 1000 after
        // 1000 / 960 s.
        QTest::newRow("a cut onto one") << "cut onto" << 0u << false << 10.0 << 1000 << 1000.0 / 960.0;
        // The cut to 2000 comes before the caesura at 3000, so no hold is reported.
        QTest::newRow("a cut elsewhere first") << "cut past" << 0u << false << 10.0 << -1 << 0.0;
    }
    void secondsToHoldIsWhereTimeStands()
    {
        QFETCH(QString, flow);
        QFETCH(uint32_t, from);
        QFETCH(bool, leave);
        QFETCH(double, within);
        QFETCH(int, tick);
        QFETCH(double, seconds);
        const std::map<QString, std::vector<FlowEvent>> flows{
            {"scaled", {Ev('D', "T1", 1000, 3000, 0, 0.8), Ev('N', "N1", 2000)}},
            {"vamp start", {Ev('@', "V1", 1000, 2000, 2), Ev('N', "N1", 1000)}},
            {"vamp start once", {Ev('@', "V1", 1000, 2000, 1), Ev('N', "N1", 1000)}},
            {"vamp end", {Ev('@', "V1", 1000, 2000, 2), Ev('N', "N1", 2000)}},
            {"cut onto", {Ev('B', "B1", 1000, 2000), Ev('N', "N1", 2000)}},
            {"cut past", {Ev('B', "B1", 1000, 2000), Ev('N', "N1", 3000)}}};
        PlaybackCore core = MakeCore({{"1", flows.at(flow)}});
        core.Seek(from);
        QVERIFY(std::isinf(core.SecondsToHold(within))); // stopped
        core.Play();
        if (leave)
            core.FlowControlExit();
        uint32_t at = 0;
        // at receives the tick at which playback will stand.
        const double toHold = core.SecondsToHold(within, &at);
        if (tick < 0) {
            QVERIFY2(std::isinf(toHold), qPrintable(QString::number(toHold)));
            return;
        }
        QCOMPARE(int(at), tick);
        QCOMPARE(toHold, seconds);
        double played = 0.0;
        for (int i = 0; i < 20 && !core.IsHolding(); ++i) {
            const double step = core.SecondsToNextBoundary();
            core.Advance(step);
            played += step;
        }
        QVERIFY(core.IsHolding());
        // A 1e-12 tolerance leaves room only for floating-point rounding between the summed
        // boundary steps and the prediction.
        QVERIFY2(std::abs(played - toHold) < 1e-12, qPrintable(QString("held after %1 s, not %2").arg(played, 0, 'g', 17).arg(toHold, 0, 'g', 17)));
        // Once holding, no further hold lies ahead.
        QVERIFY(std::isinf(core.SecondsToHold(within)));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestPlaybackCore)
#include "tst_playback_core.moc"
