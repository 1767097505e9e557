/*
 * Tests the engine behind AudioInterface through EngineFixture: each slot builds its own fixture,
 * starts the engine on the fixture's show, drives it and checks what it reports. Time moves when a
 * test calls f.Advance, except in the two tests that take a steady clock or the sound device as
 * the clock. f.Of picks the collected notices of one event kind, each with its text, value and the
 * thread that delivered it, and f.Cues gives the OSC cues the fake OSC side received. Areas
 * covered: construction and show errors, device files, change log versions and saves, playback of
 * every event kind, fades, shutdown, OSC, MIDI learn and output devices.
 */
#include "DeviceControlWin32.h"
#include "EngineFixture.h"
#include "MidiCommandCenter.h"
#include "SteadyClock.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ChangeLogVersionError.h"
#include "zarn_core/Cut.h"
#include "zarn_core/Marker.h"
#include "zarn_core/Osc.h"
#include "zarn_core/ShowCredential.h"
#include "zarn_core/Vamp.h"

#include <QFile>
#include <QtTest>
#include "TestRegistry.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using E = notify::EngineEvent;

namespace {

// Keeps only each notice's value, in delivery order, so one QCOMPARE can check a whole run of
// notices against a list of numbers.
std::vector<int> Values(const std::vector<EngineFixture::Notice>& notices)
{
    std::vector<int> v;
    for (const auto& n : notices)
        v.push_back(n.value);
    return v;
}

// Each flow-control notice becomes its text, with " <value>" appended when the value is not zero:
// text "Vamp" with value 2 gives "Vamp 2", "Caesura" with value 0 stays "Caesura".
std::vector<std::string> FlowLabels(EngineFixture& f)
{
    std::vector<std::string> labels;
    for (const auto& n : f.Of(E::StatusFlowControl))
        labels.push_back(n.text + (n.value ? " " + std::to_string(n.value) : std::string()));
    return labels;
}

} // namespace

// Each private slot runs as its own test with a fresh fixture; a slot ending in _data fills the
// rows that QFETCH reads in the slot of the same name.
class TestAudioInterface : public QObject
{
    Q_OBJECT

private slots:
    void constructionLeavesTheFirstSongCurrent()
    {
        EngineFixture f;
        f.Start();
        QCOMPARE(f.engine->GetCurrentSongNumber(), std::string("1"));
        QVERIFY(f.engine->IsStopped());
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.0"));
        QCOMPARE(QString::fromStdString(f.engine->GetChangelogFilename()),
                 QString::fromStdString(f.showFolder + "/fixture-1.0.logdata"));
        QVERIFY(f.engine->GetChangeLogEditor());
        const auto names = f.engine->GetSongNamesBySongNumber();
        QCOMPARE(names.begin()->first, std::string("1"));
        QCOMPARE(std::prev(names.end())->first, std::string("10"));
        QCOMPARE(f.Of(E::SongLoaded).at(0).text, std::string("1"));
        QCOMPARE(f.Of(E::SongTitle).at(0).text, std::string("Opening"));
        // The load notice comes from an engine thread, never from the thread that built the
        // engine.
        QVERIFY(f.Of(E::SongLoaded).at(0).thread != std::this_thread::get_id());
        QCOMPARE(f.engine->GetAttacca("2"), uint8_t(1));
        // Song numbers are matched after trimming: " 02 " finds song 2 and "010" maps to "10".
        QVERIFY(f.engine->SongExists(" 02 "));
        QCOMPARE(f.engine->GetActualSongNumber("010"), std::string("10"));
        QVERIFY(!f.engine->SongExists("11"));
        // Page 2 lies in song 1 at tick 9600; a page the show does not have throws rather than
        // returning a default.
        QCOMPARE(f.engine->LookupPage(2), (std::pair<std::string, uint32_t>("1", 9600)));
        QVERIFY_EXCEPTION_THROWN(f.engine->LookupPage(9), std::out_of_range);
        QCOMPARE(f.engine->GetOutputPathMap().at("main").GetName(), std::string("Main"));
    }

    // The device file of this machine gives each output path its device; a later choice
    // replaces it; a file that cannot be read leaves the default device and says why.
    void outputPathsTakeThisMachinesDevices_data()
    {
        // An empty cell means the row writes no file at all, and the path keeps its default, empty
        // device id.
        QTest::addColumn<QString>("file"); // empty: no device file
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no file") << QString() << "" << "";
        QTest::newRow("a device") << R"({"outputpaths":[{"id":"main","hwid":"sink-a"}]})" << "sink-a" << "";
        // Two entries for the same path: the later one wins, so "b" replaces "a".
        QTest::newRow("the later entry") << R"({"outputpaths":[{"id":"main","hwid":"a"},{"id":"main","hwid":"b"}]})"
                                         << "b" << "";
        // Cut-off JSON leaves the default device and the sound problem names the file; the next
        // two rows say why their content was left out.
        QTest::newRow("broken") << "{\"outputpaths\":" << "" << "outputpathdevices.json could not be read";
        QTest::newRow("no list") << R"({"paths":[]})" << "" << "no \"outputpaths\" list";
        QTest::newRow("an entry without hwid") << R"({"outputpaths":[{"id":"main"}]})" << "" << "left out";
    }
    void outputPathsTakeThisMachinesDevices()
    {
        QFETCH(QString, file);
        QFETCH(QString, device);
        QFETCH(QString, problem);
        EngineFixture f;
        // The file is written before f.Start(), so the engine that starts afterwards finds it.
        if (!file.isEmpty())
            std::ofstream(f.showFolder + "/outputpathdevices.json") << file.toStdString();
        f.Start();
        QCOMPARE(QString::fromStdString(f.engine->GetOutputPathMap().at("main").GetDeviceId()), device);
        QCOMPARE(f.engine->GetOutputPathMap().at("main").GetName(), std::string("Main"));
        const QString said = QString::fromStdString(f.engine->GetSoundProblem());
        // An empty expected problem requires an empty report; otherwise the report must contain
        // it, and it is printed if it does not.
        QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));

        // A choice made afterwards replaces the device the file gave; the name of the path stays.
        f.engine->onAddOutputhPath(CL::OutputPath("main", "Main", "sink-b"));
        QCOMPARE(f.engine->GetOutputPathMap().at("main").GetDeviceId(), std::string("sink-b"));
    }

    void badShowFolderIsAClearError_data()
    {
        QTest::addColumn<QString>("showJson");
        QTest::addColumn<QString>("mentions");
        // A null QString writes no show.json; the check at 453 uses isNull, so only this row
        // leaves the file out.
        QTest::newRow("missing") << QString() << "cannot be read";
        QTest::newRow("malformed") << "{\"format\":" << "JSON error";
        QTest::newRow("no songs") << R"({"format":"1.0","showId":"x","songs":[]})" << "no song";
    }
    void badShowFolderIsAClearError()
    {
        QFETCH(QString, showJson);
        QFETCH(QString, mentions);
        EngineFixture f;
        if (!showJson.isNull())
            std::ofstream(f.showFolder + "/show.json") << showJson.toStdString();
        try {
            // Building the engine must throw a runtime_error whose message names both the problem
            // and show.json; reaching QFAIL means it did not throw.
            f.MakeEngine();
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains(mentions) && QString(e.what()).contains("show.json"), e.what());
        }
        // A constructor that failed leaves no engine thread running.
        QCOMPARE(AudioInterface::LiveEngineThreads(), 0);
    }

    void newerChangeLogMajorIsAVersionError()
    {
        EngineFixture f;
        f.WriteShow(false);
        // A log one major version above the engine's makes construction throw a version error
        // instead of loading it.
        std::ofstream(f.showFolder + "/fixture-2.0.logdata")
            << R"({"format":"2.0","version":{"major":2,"minor":0},"modified":0,"songs":{}})";
        QVERIFY_EXCEPTION_THROWN(f.MakeEngine(), CL::ChangeLogVersionError);
    }

    void withoutChangeLogStartsEmpty()
    {
        EngineFixture f;
        f.WriteShow(false);
        f.engine = f.MakeEngine();
        // With no log in the folder the engine reports version 0.0, an empty file name and no
        // markers.
        QCOMPARE(f.engine->GetLogVersion(), std::string("0.0"));
        QVERIFY(f.engine->GetChangelogFilename().empty());
        QVERIFY(f.engine->GetMarkers().empty());
    }

    void accountDataComesFromTheShowCredential()
    {
        EngineFixture f;
        f.Start();
        // No credential file yields an empty string, not an exception.
        QCOMPARE(f.engine->GetAccountData(), std::string()); // a show without a credential file
        const cmn::ShowCredential credential{.showId = "fixture", .accountData = "account \"7\""};
        // The file written while the engine runs is read on the next call, with no restart.
        credential.WriteToFolder(f.showFolder);
        QCOMPARE(f.engine->GetAccountData(), credential.accountData);
        // This content makes the next read throw a runtime_error naming credential.json.
        std::ofstream(f.showFolder + "/credential.json") << R"({"accountData":"a","scoreKey":"00"})";
        try {
            f.engine->GetAccountData();
            QFAIL("a broken credential file was read");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains("credential.json"), e.what());
        }
    }

    void startupFailureOfAThreadIsRethrown()
    {
        EngineFixture f;
        f.WriteShow();
        AudioInterface::Options options;
        // The hook throws on an engine thread during startup: construction itself returns, and
        // ThrowIfThreadExceptions rethrows the failure on the calling thread.
        options.startupHook = [] { throw std::runtime_error("MIDI system exploded"); };
        options.clock = f.clock;
        options.sound = false;
        auto engine = std::make_unique<AudioInterface>(f.showFolder, f.dataFolder, f.osc, std::move(options));
        QVERIFY_EXCEPTION_THROWN(engine->ThrowIfThreadExceptions(), std::runtime_error);
        // Destroying the engine after that failure still ends all its threads.
        engine.reset();
        QCOMPARE(AudioInterface::LiveEngineThreads(), 0);
    }

    void playsThroughEveryEventKind()
    {
        EngineFixture f;
        f.Start();
        // OSC processing is turned on before Play so the cue at 4 s goes out; ClearNotices drops
        // the startup notices so only playback's are counted.
        f.engine->DoOscProcessing(true);
        f.ClearNotices();
        f.engine->Play();
        QVERIFY(f.engine->GetIsPlaying());

        // Marker at 2 s, cue at 4 s, cut 5760->7680 at 6 s, vamp 7680..9600 twice, caesura at 11520.
        f.Advance(13.0);
        QCOMPARE(f.engine->GetTickIndex(), 11520u);
        QVERIFY(f.engine->GetIsPlaying());
        QCOMPARE(Values(f.Of(E::Marker)), (std::vector<int>{1920}));
        QCOMPARE(f.Of(E::VampOn).size(), size_t(1));
        QCOMPARE(f.Of(E::VampOff).size(), size_t(1));
        QCOMPARE(FlowLabels(f), (std::vector<std::string>{"Vamp 1", "Vamp 2", "ClearPickupBeat", "Caesura"}));
        const auto heads = Values(f.Of(E::Playhead));
        QCOMPARE(int(std::count(heads.begin(), heads.end(), 7680)), 2); // the cut's landing, the vamp's return
        // Before the cut's landing the playhead only moves forward.
        QVERIFY(std::is_sorted(heads.begin(), std::find(heads.begin(), heads.end(), 7680)));
        for (const auto& n : f.Notices())
            QVERIFY(n.thread != std::this_thread::get_id());

        // The OSC cue went out ahead of its tick with the time still to go.
        const auto cues = f.Cues();
        QCOMPARE(cues.size(), size_t(1));
        QVERIFY(cues[0].execute && cues[0].engineSaidPlaying);
        // The cue's send time plus the delay it carried lands within 5.1 ms of 4 s, the cue's tick
        // 3840 at 960 ticks a second.
        QVERIFY(std::abs(cues[0].at + cues[0].delayMs / 1000.0 - 4.0) <= 0.0051);

        // Continue: repeat 13440..15360 twice, then the skip plays through, the tempo scale and
        // the transposition report, the click changes the grid, the last marker passes.
        f.ClearNotices();
        // Continue releases the caesura's hold.
        f.engine->Continue();
        f.Advance(8.1);
        QCOMPARE(FlowLabels(f), (std::vector<std::string>{"ClearPickupBeat", "Repeat 1", "Repeat 2", "ClearPickupBeat", "Skip"}));
        f.engine->FlowControlExit(); // leave the skip early: jump to its end
        QCOMPARE(f.engine->GetTickIndex(), 19200u);
        // 1920 ticks at 150% tempo, 1440 ticks a second, take 1.333 s, so this passes the scaled
        // stretch plus two seconds, and 0.01 s more to be past its end.
        f.Advance(2.0 + 1920 / 1440.0 + 0.01);
        QCOMPARE(f.Of(E::TempoScale).front().text, std::string("150%"));
        QCOMPARE(f.Of(E::TempoScale).back().text, std::string("100%"));
        f.Advance(4.0);
        QCOMPARE(Values(f.Of(E::Transposition)), (std::vector<int>{-2, 0}));
        f.ClearNotices();
        // Bar 16 starts at 15 × 1920 = 28800; an eighth-note click gives 8 beats in that 4/4 bar,
        // counted below by the "0016|" prefix.
        f.Advance(4.0); // 28800..30720 has an eighth-note click
        int clickedBeats = 0;
        for (const auto& n : f.Of(E::BarBeat))
            clickedBeats += n.text.rfind("0016|", 0) == 0 ? 1 : 0;
        QCOMPARE(clickedBeats, 8);
        f.Advance(4.0);
        QCOMPARE(Values(f.Of(E::Marker)), (std::vector<int>{32640}));

        // The song ends (attacca 0): the tail plays to the audio end, then song 2 is cued, stopped.
        f.ClearNotices();
        // The remaining ten seconds carry playback past the song's end to the next song.
        f.Advance(10.0);
        QCOMPARE(f.engine->GetCurrentSongNumber(), std::string("2"));
        QVERIFY(f.engine->IsStopped());
        QCOMPARE(f.Of(E::PlaybackStopped).size(), size_t(1));
        const auto titles = f.Of(E::SongTitle);
        const auto loaded = f.Of(E::SongLoaded);
        QCOMPARE(titles.back().text, std::string("Waltz"));
        QCOMPARE(loaded.back().text, std::string("2"));
        QCOMPARE(f.Of(E::Key).back().text, std::string("Bb major"));
        QCOMPARE(f.Of(E::Meter).back().text, std::string("3/4"));
    }

    void attaccaContinueKeepsPlayingIntoTheNextSong()
    {
        EngineFixture f;
        f.Start();
        f.engine->LoadSong("2");
        // Song 2 is started 480 ticks before tick 14400; one second, 960 ticks, later it is 480
        // ticks into song 10, since song 2's attacca is 1 (checked at 398).
        f.engine->Seek(14400 - 480);
        f.engine->Play();
        f.Advance(1.0);
        QCOMPARE(f.engine->GetCurrentSongNumber(), std::string("10"));
        QVERIFY(f.engine->GetIsPlaying());
        QCOMPARE(f.engine->GetTickIndex(), 480u);
    }

    void pagesAndMarkersAndGrid()
    {
        EngineFixture f;
        f.Start();
        const auto markers = f.engine->GetMarkers();
        // The fixture's song 1 has two markers, returned in start order.
        QCOMPARE(markers.size(), size_t(2));
        QVERIFY(markers[0]->start() < markers[1]->start());
        // The panel leaves out events with code 'E', the code the marker ids here begin with; nine
        // others remain.
        for (const auto& e : f.engine->GetChangeLogPanelEvents())
            QVERIFY(e->code() != 'E');
        QCOMPARE(f.engine->GetChangeLogPanelEvents().size(), size_t(9));
        // Beats are 480 ticks, bars 1920: tick 2400 is bar 2 beat 2, and 2420 is 20 ticks past it.
        QCOMPARE(f.engine->GetBarString(1920 + 480), std::string("2.2"));
        QCOMPARE(f.engine->GetBarString(1920 + 500), std::string("2.2+20"));
        // Tick 2220 gives the beat at 2400 here, while the left form gives the beat at or before
        // it, 1920.
        QCOMPARE(f.engine->GetBarBeatByTick(1920 + 300).tick(), 1920u + 480u);
        QCOMPARE(f.engine->GetBarBeatLeftByTick(1920 + 300).tick(), 1920u);
        // One tick less than a 480-tick beat is free to shift into after the beat at 1920.
        QCOMPARE(f.engine->GetAvailableShiftAfterBarBeat(1920, true), 479u);
        QCOMPARE(f.engine->GetBarsBeats("1", true).size() - f.engine->GetBarsBeats("1", false).size(), size_t(4));
        QVERIFY(f.engine->SeekToBar("5"));
        // Bar 5 starts after four 1920-tick bars, at 7680.
        QCOMPARE(f.engine->GetTickIndex(), 4u * 1920u);
        f.engine->SeekRight();
        // From 7680, SeekRight goes to 32640, the second marker, which lies on page 2.
        QCOMPARE(f.engine->GetTickIndex(), 32640u);
        QCOMPARE(f.Of(E::PageNum).back().value, 2);
        QCOMPARE(f.engine->GetTimeline().GetMeters()[0].numerator, uint8_t(4));
    }

    void fadeCompletionsRunOnceAndNeverAfterCancel()
    {
        EngineFixture f;
        f.Start();
        std::atomic<int> completed{0};
        std::atomic<bool> onEngineThread{false};
        const auto gui = std::this_thread::get_id();
        f.engine->Play();
        // The completion records whether it ran off the test's thread and counts its runs.
        f.engine->Fade([&] { onEngineThread = std::this_thread::get_id() != gui; ++completed; }, 1.0f);
        f.Advance(0.5);
        QCOMPARE(f.Of(E::PlaybackFading).size(), size_t(1));
        // Half-way through a one-second fade the volume reads about 500 on a 0..1000 scale.
        QVERIFY(std::abs(f.Of(E::StatusVolume).back().value - 500) <= 5);
        f.Advance(0.6);
        QCOMPARE(completed.load(), 1);
        QVERIFY(onEngineThread);
        QVERIFY(f.engine->GetIsFaded());
        QVERIFY(!f.engine->GetIsPlaying());
        // With the fade finished playback has stopped; NextSong then CancelFade moves to song 2
        // and restores full volume.
        f.engine->NextSong();
        f.engine->CancelFade();
        QCOMPARE(f.engine->GetCurrentSongNumber(), std::string("2"));
        QCOMPARE(f.Of(E::StatusVolume).back().value, 1000);

        // Cancelled, superseded and stopped fades never complete.
        f.engine->Play();
        f.engine->Fade([&] { completed += 100; }, 1.0f);
        f.Advance(0.2);
        f.engine->CancelFade();
        f.engine->FadeTo([&] { completed += 1000; }, 1.0f, 0.5f);
        f.engine->FadeTo([&] { completed += 10; }, 0.2f, 0.5f);
        f.Advance(0.5);
        // Only the last FadeTo's completion ran, 10 + the earlier 1 = 11: the cancelled fade's 100
        // and the superseded fade's 1000 never run.
        QCOMPARE(completed.load(), 11);
        QVERIFY(f.engine->GetIsPlaying()); // a fade to a level keeps playing
        f.engine->CancelFade();
        QCOMPARE(f.Of(E::StatusVolume).back().value, 500); // and keeps its level
        f.engine->Fade([&] { completed += 100; }, 0.5f);
        // Stopping before the fade ends means its completion never runs, so the count stays 11.
        f.engine->Stop();
        f.Advance(1.0);
        QCOMPARE(completed.load(), 11);
    }

    void fadeAndStopCompletionMayStopFromItsThread()
    {
        EngineFixture f;
        f.Start();
        f.engine->Play();
        AudioInterface* engine = f.engine.get();
        // The completion calls Stop from the engine's own thread; the test passes only if that
        // returns and leaves the engine stopped at tick 0.
        f.engine->Fade([engine] { engine->Stop(); }, 0.1f);
        f.Advance(0.2);
        QVERIFY(f.engine->IsStopped());
        QCOMPARE(f.engine->GetTickIndex(), 0u);
    }

    void shutdownRacesEndAllCallbacks()
    {
        // Twenty rounds with fades of 20 to 39 ms move the fade's end to different points relative
        // to Shutdown, while a second thread advances the clock.
        for (int round = 0; round < 20; ++round) {
            EngineFixture f;
            f.Start();
            std::atomic<bool> shutDown{false};
            std::atomic<int> late{0};
            f.engine->Play();
            f.engine->Fade([&] { late += shutDown ? 1 : 0; }, 0.02f + 0.001f * round);
            std::thread ticker([&] { f.Advance(0.05); });
            f.engine->Shutdown();
            // Set only after Shutdown returns, so a completion that sees it true ran after
            // shutdown.
            shutDown = true;
            ticker.join();
            // After shutdown, advancing the clock must add no notices and no completions, and no
            // engine thread may remain.
            const size_t before = f.Notices().size();
            f.Advance(0.1);
            QCOMPARE(f.Notices().size(), before);
            QCOMPARE(late.load(), 0);
            QCOMPARE(AudioInterface::LiveEngineThreads(), 0);
        }
    }

    void oscCueReachedWhileStoppedIsHeldBack()
    {
        EngineFixture f;
        f.Start();
        f.engine->DoOscProcessing(true);
        // Seeking onto the cue's tick 3840 while stopped records the cue held back: not executed,
        // no delay.
        f.engine->Seek(3840);
        auto cues = f.Cues();
        QCOMPARE(cues.size(), size_t(1));
        QVERIFY(!cues[0].execute);
        QCOMPARE(cues[0].delayMs, 0u);
        // The fake OSC side records each default port the engine sets.
        f.engine->SetOscControlDefaultPort(53001);
        QCOMPARE(f.osc->ports, (std::vector<uint16_t>{53001}));
        // With OSC processing off nothing goes out.
        f.engine->DoOscProcessing(false);
        // With processing off, five seconds of play past 3840 add no second cue.
        f.engine->Seek(0);
        f.engine->Play();
        f.Advance(5.0);
        QCOMPARE(f.Cues().size(), size_t(1));
    }

    void destinationsChangeWhileCuesGoOut()
    {
        // The program changes the OSC destinations on its thread while the engine's delivery
        // thread resolves each cue's destination in the OSC callback.
        EngineFixture f;
        f.Start();
        // The engine is driven through its Interface base, as the program calls it.
        Interface& engine = *f.engine;
        CL::Editor* editor = engine.GetChangeLogEditor();
        editor->SelectSongLogForEditing("1");
        // A vamp held until released with a cue inside: a cue every tenth of a second.
        editor->AddEvent(CL::Vamp(960, 1056, "V1.3", 0));
        editor->AddEvent(CL::Osc(1008, "S1.3", CL::OscProperties("/cue/vamp", "NETWORK0")));
        // LoadNewChangeLog makes playback take up the editor's edits.
        engine.LoadNewChangeLog();
        engine.DoOscProcessing(true);
        engine.Play();

        const auto destination = [](int i) {
            return CL::NetworkPath("NETWORK0", "Lights", "127.0.0." + std::to_string(1 + i % 2), 53000 + i % 2);
        };
        const auto cueCount = [&f] {
            std::lock_guard lock(f.osc->mutex);
            return f.osc->cues.size();
        };
        constexpr size_t kCues = 100;
        std::atomic<bool> clockDone{false};
        std::thread clock([&] {
            // At most 1000 steps of 0.02 s, stopping early once 100 cues have arrived.
            for (int i = 0; i < 1000 && cueCount() < kCues; ++i) // at most 20 s of engine time
                f.Advance(0.02);
            clockDone = true;
        });
        int updates = 0;
        while (!clockDone) {
            engine.UpdateNetworks({destination(updates++)});
            std::this_thread::yield(); // leave the engine's threads their turn at the lock
        }
        clock.join();

        auto cues = f.Cues();
        QVERIFY2(cues.size() >= kCues, qPrintable(QString::number(cues.size())));
        QVERIFY(updates > 0);
        for (const auto& cue : cues) {
            QVERIFY(cue.execute);
            QVERIFY2(cue.network == destination(0) || cue.network == destination(1),
                     qPrintable(QString::fromStdString(cue.network.IpAddress()) + ":"
                                + QString::number(cue.network.port)));
        }

        // The next cue goes where the last update says.
        engine.UpdateNetworks({CL::NetworkPath("NETWORK0", "Sound", "127.0.0.9", 9000)});
        // Up to 20 steps of 0.05 s, until a cue beyond those already counted arrives.
        for (int i = 0; i < 20 && f.Cues().size() == cues.size(); ++i)
            f.Advance(0.05);
        cues = f.Cues();
        QCOMPARE(cues.back().network.IpAddress(), std::string("127.0.0.9"));
        QCOMPARE(cues.back().network.port, 9000);
        QCOMPARE(engine.GetNetworks().size(), size_t(1));
    }

    void midiLearnCancelAndMatch()
    {
        EngineFixture f;
        f.Start();
        QCOMPARE(f.engine->GetMidiSources().size(), size_t(2));
        QCOMPARE(f.engine->GetMidiSources()[1].GetSourceName(), std::string("Keys"));
        // Source 7 does not exist: nothing is connected and nothing throws.
        f.engine->SetMidiSource(7); // harmless
        QVERIFY(!f.engine->HasMidiSource());
        f.engine->SetMidiSource(1);
        QVERIFY(f.engine->HasMidiSource());
        QCOMPARE(int(f.engine->GetConnectedSourceIndex()), 1);
        QCOMPARE(f.engine->GetCommandNames().at(1), std::string("Play"));

        f.engine->LearnMidiCommand(2);
        QVERIFY(f.engine->IsMidiCommandLearning(2));
        // A second learn cancels the pending one, reported with its command number 2.
        f.engine->LearnMidiCommand(1); // replaces the pending learn
        QCOMPARE(Values(f.Of(E::MIDICommandCanceled)), (std::vector<int>{2}));
        f.midi->Send({0x93, 64, 127});
        // The learned notice packs command 1, status byte 0x93 and note 64 as 0x01 0x93 0x40; the
        // stored record splits the status into 0x90 and channel 3.
        QCOMPARE(Values(f.Of(E::LearnedMIDICommand)), (std::vector<int>{0x019340}));
        QCOMPARE(f.engine->GetLearnedCommands().at(1), (Interface::MidiCommandRecord{0x90, 3, 64}));
        QVERIFY(!f.engine->GetIsPlaying());
        // The same note with another velocity now runs command 1, Play; WaitForDeliveries lets the
        // engine act on it before the check.
        f.midi->Send({0x93, 64, 100});
        f.engine->WaitForDeliveries();
        QVERIFY(f.engine->GetIsPlaying());
        QCOMPARE(f.Of(E::MidiNotification).size(), size_t(2));

        // A learn that nothing answers is cancelled after 30 s of engine time.
        f.engine->Stop();
        f.engine->LearnMidiCommand(3);
        // 31 s passes the 30 s learn timeout, so command 3 is cancelled too.
        f.Advance(31.0);
        QCOMPARE(Values(f.Of(E::MIDICommandCanceled)), (std::vector<int>{2, 3}));

        // Assignments are stored in the data folder.
        f.engine->SetMidiCommand(9, 0xC0, 0, 5);
        QVERIFY(QFile::exists(QString::fromStdString(f.dataFolder + "/midi_commands.json")));
        f.engine->Shutdown();
        f.engine = f.MakeEngine();
        QCOMPARE(f.engine->GetLearnedCommands().at(9).note, uint8_t(5));
        QCOMPARE(f.engine->GetAllowedCommandStatuses(), (std::vector<int>{0x90, 0xB0, 0xC0}));
    }

    void outputDeviceIsValidated()
    {
        EngineFixture f;
        f.Start();
        try {
            // An unknown device id throws invalid_argument with exactly this message.
            f.engine->SetOutputDeviceUid("ghost");
            QFAIL("no exception");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString(e.what()), QString("Audio output device 'ghost' is not available."));
        }
        f.engine->SetOutputDeviceUid("");
        // A fake device list makes "desk" valid for this call; the list is reset afterwards and
        // the chosen id stays.
        zarn::audio::DeviceControlWin32::SetDevicesForTesting(std::vector<zarn::audio::AudioDevice>{{"Desk", "desk"}});
        f.engine->SetOutputDeviceUid("desk");
        zarn::audio::DeviceControlWin32::SetDevicesForTesting(std::nullopt);
        QCOMPARE(f.engine->GetOutputDeviceUid(), std::string("desk"));
        // A volume of 0.25 is reported as 250.
        f.engine->SetVolume(0.25);
        QCOMPARE(f.engine->GetVolume(), 0.25);
        QCOMPARE(f.Of(E::StatusVolume).back().value, 250);
    }

    void changeLogVersionsSaveAndReload()
    {
        EngineFixture f;
        f.Start();
        CL::Editor* editor = f.engine->GetChangeLogEditor();
        editor->SelectSongLogForEditing("1");
        editor->AddEvent(CL::Marker(960, "New", "E1.3"));
        f.engine->LoadNewChangeLog();
        QCOMPARE(f.engine->GetMarkers().size(), size_t(3));
        QCOMPARE(f.engine->GetMarkers()[0]->start(), 960u);

        try {
            // Major version 256 is refused with out_of_range before any file is written.
            f.engine->SaveChangelog(256, 0);
            QFAIL("no exception");
        } catch (const std::out_of_range& e) {
            QVERIFY(QString(e.what()).contains("256.0"));
        }
        QVERIFY(!std::filesystem::exists(f.showFolder + "/fixture-256.0.logdata"));

        // The save returns the new file's full path and the engine switches to it and its version.
        const std::string saved = f.engine->SaveChangelog(1, 1);
        QCOMPARE(saved, f.showFolder + "/fixture-1.1.logdata");
        QCOMPARE(f.engine->GetChangelogFilename(), saved);
        QVERIFY(std::filesystem::exists(saved));
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.1"));
        // The program keeps the editor it fetched before the save: it must be the engine's.
        QCOMPARE(f.engine->GetChangeLogEditor(), editor);
        QCOMPARE(editor->GetVersion().minor, uint16_t(1));
        editor->AddEvent(CL::Marker(480, "After save", "E1.2"));
        f.engine->LoadNewChangeLog();
        QCOMPARE(f.engine->GetMarkers().size(), size_t(4));

        // A bare file name is found in the show folder; another file drops the undo history and
        // shows that file's two markers.
        f.engine->SetChangelogFilename("fixture-1.0.logdata");
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.0"));
        QVERIFY(!editor->CanUndo()); // another file: the edits of the last one are not undoable here
        QCOMPARE(f.engine->GetMarkers().size(), size_t(2));
        QCOMPARE(f.engine->GetChangeLogEditor(), editor);
        f.engine->SetChangelogFilename(f.showFolder + "/fixture-1.1.logdata"); // a full path works too
        QCOMPARE(f.engine->GetMarkers().size(), size_t(3));
        // A name leading outside the show folder is refused.
        QVERIFY_EXCEPTION_THROWN(f.engine->SetChangelogFilename("../elsewhere-1.0.logdata"), std::invalid_argument);

        // A new engine takes the newest version.
        f.engine->Shutdown();
        // A new engine loads the highest version present, 1.1 with its three markers.
        f.engine = f.MakeEngine();
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.1"));
        QCOMPARE(f.engine->GetMarkers().size(), size_t(3));

        f.engine->SetAttacca("1", 2);
        QCOMPARE(f.engine->GetAttacca("1"), uint8_t(2));
        f.engine->NextSong(); // song 2 ...
        f.engine->PrevSong(); // ... and back skips song 1, now skipped: stays at 2
        QCOMPARE(f.engine->GetCurrentSongNumber(), std::string("2"));
    }

    void savesFromAKeptCopyGoOnUnderItsStem_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("saved");
        // A "~" and digits before the version dash are dropped from the saved name; "~b" is kept;
        // a name of only a mark falls back to the show's id "fixture".
        QTest::newRow("copy mark") << "lanterns~2-3.0.logdata" << "lanterns-3.1.logdata";
        QTest::newRow("dashed stem, later copy") << "spring-gala~12-3.0.logdata" << "spring-gala-3.1.logdata";
        QTest::newRow("tilde without digits") << "lanterns~b-3.0.logdata" << "lanterns~b-3.1.logdata";
        QTest::newRow("plain") << "lanterns-3.0.logdata" << "lanterns-3.1.logdata";
        QTest::newRow("nothing but a mark: the show's id") << "~2-3.0.logdata" << "fixture-3.1.logdata";
    }

    // A fetched log kept beside a local file of its version carries a copy mark in its name;
    // what is saved from it must not, or every machine fetching the saves carries it on.
    void savesFromAKeptCopyGoOnUnderItsStem()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, saved);
        EngineFixture f;
        f.Start();
        // The fixture's log is copied under the row's name so there is a file to load.
        std::filesystem::copy_file(f.showFolder + "/fixture-1.0.logdata", f.showFolder + "/" + loaded.toStdString());
        f.engine->SetChangelogFilename(loaded.toStdString());

        // Saving 3.1 uses the loaded file's stem with the copy mark handled as the row says; the
        // loaded file is left in place.
        const std::string path = f.engine->SaveChangelog(3, 1);

        QCOMPARE(QString::fromStdString(std::filesystem::path(path).filename().string()), saved);
        QVERIFY(std::filesystem::exists(path));
        QCOMPARE(f.engine->GetChangelogFilename(), path);
        QVERIFY(std::filesystem::exists(f.showFolder + "/" + loaded.toStdString()));
    }

    void saveKeepsUndoAndPlaybackFollowsTheUndo()
    {
        EngineFixture f;
        f.Start();
        CL::Editor* editor = f.engine->GetChangeLogEditor();
        editor->SelectSongLogForEditing("1");
        // Seek 4800, then 1.5 s is 1440 ticks: 6240 without the cut, or 5760 → 7680 plus 0.5 s,
        // 8160, with it.
        const auto playFromBeforeTheCut = [&f] {
            f.engine->Seek(4800);
            f.engine->Play();
            f.Advance(1.0); // 960 ticks: at the cut's start, 5760
            f.Advance(0.5);
            const uint32_t tick = f.engine->GetTickIndex();
            f.engine->Stop();
            return tick;
        };

        // Removes the fixture's cut from 5760 to 7680.
        editor->DeleteEvent(CL::Cut(5760, 7680, "B4.1", 0));
        f.engine->LoadNewChangeLog();
        QCOMPARE(playFromBeforeTheCut(), 6240u); // plays through where the cut was

        // The save keeps the same editor, its selected song and its undo history.
        const std::string saved = f.engine->SaveChangelog(1, 1);
        QCOMPARE(f.engine->GetChangeLogEditor(), editor);
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.1"));
        QCOMPARE(editor->GetSelectedSong(), std::string("1"));
        QVERIFY(editor->CanUndo());

        // Undo after the save brings the cut back, and playback takes it up on reload.
        QCOMPARE(CL::GetAffectedCodes(editor->Undo()), std::vector<int>{'B'});
        QCOMPARE(editor->GetSongLog("1")->GetCuts().size(), size_t(1));
        QCOMPARE(f.engine->GetLogVersion(), std::string("1.1"));
        f.engine->LoadNewChangeLog();
        QCOMPARE(playFromBeforeTheCut(), 8160u); // jumps 5760 -> 7680, then half a second on

        // The file holds what was saved: the log without the cut.
        const auto onDisk = CL::ChangeLogFile::Load(saved);
        QVERIFY(onDisk.data.songs.at("1").GetCuts().empty());
        QCOMPARE(onDisk.data.version.GetAsString(), std::string("1.1"));
        QCOMPARE(onDisk.data.modified, editor->Data().modified);

        // Redo walks on over the save as well.
        QVERIFY(editor->CanRedo());
        editor->Redo();
        f.engine->LoadNewChangeLog();
        QCOMPARE(playFromBeforeTheCut(), 6240u);
    }

    // Paused a moment before a cue (it is already timed, its frame not yet rendered) and
    // played on: the cue goes once, with the music, not during the pause and again after it.
    // Paused after its frame was rendered, it goes as the device plays that frame, once.
    // Either way of the race with the output, each cue leaves exactly once.
    void pausesAroundCuesSendEachCueOnce()
    {
        EngineFixture f;
        // Playback follows the sound output, so pauses race with rendering as in a show.
        f.manualClock = false;
        f.sound = true; // the device (or the null output) is the clock, as in a show
        f.WriteShow(false);
        CL::ChangeLogData data;
        data.version = cmn::ZARNVersion(1, 0);
        data.networks.push_back(CL::NetworkPath("NETWORK0", "Lights", "127.0.0.1", 53000, 0));
        constexpr int kCues = 16;
        // Sixteen cues, every 240 ticks from 240 to 3840.
        for (int k = 1; k <= kCues; ++k)
            data.songs["1"].Insert(CL::Osc(uint32_t(240 * k), "S" + std::to_string(k), CL::OscProperties("/cue", "NETWORK0")));
        CL::ChangeLogFile::Save(data, f.showFolder + "/pauses-1.0.logdata");
        f.engine = f.MakeEngine();
        f.engine->DoOscProcessing(true);
        f.engine->Play();
        // Pauses between 8 and 40 ms of musical time before each cue (960 ticks a second).
        for (int k = 1; k <= kCues; ++k) {
            // Pauses 8 to 40 ticks before cue k: k = 1 gives 8 + 7 = 15, pausing at tick 225.
            const uint32_t pauseAt = uint32_t(240 * k) - uint32_t(8 + (k * 7) % 33);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Polls every 200 µs, up to 10 s per cue.
            while (f.engine->GetTickIndex() < pauseAt && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            f.engine->Pause(false);
            QVERIFY(f.engine->GetIsPaused());
            f.engine->Play();
        }
        const auto sentCount = [&] { return f.Cues().size(); };
        // Waits up to 10 s for every cue, then requires each id exactly once and no others.
        QTRY_VERIFY_WITH_TIMEOUT(sentCount() >= size_t(kCues), 10000);
        f.engine->Stop();
        std::map<std::string, int> times;
        for (const auto& cue : f.Cues())
            ++times[cue.id];
        for (int k = 1; k <= kCues; ++k)
            QVERIFY2(times["S" + std::to_string(k)] == 1,
                     qPrintable(QString("cue %1 went %2 times").arg(k).arg(times["S" + std::to_string(k)])));
        QCOMPARE(times.size(), size_t(kCues));
    }

    void realClockPlaysWithOrderedNotificationsOnAnEngineThread()
    {
        EngineFixture f;
        f.WriteShow();
        AudioInterface::Options options;
        // A steady clock instead of the fixture's manual one: music time follows wall time.
        options.clock = std::make_shared<zarn::player::SteadyClock>();
        f.engine = f.MakeEngine(std::move(options));
        f.ClearNotices();
        const auto started = std::chrono::steady_clock::now();
        f.engine->Play();
        // Two seconds of music, 1920 ticks at 960 a second.
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() >= 1920, 10000);
        const uint32_t tick = f.engine->GetTickIndex();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        f.engine->Stop();
        const auto heads = f.Of(E::Playhead);
        // Two seconds of playheads, one every few hundredths of one; a busy machine's late
        // delivery hands on the latest of those that waited.
        QVERIFY2(heads.size() >= 20, qPrintable(QString("%1 playheads").arg(heads.size())));
        // Every playhead comes from an engine thread and never goes backward, the last one aside.
        for (size_t i = 0; i + 1 < heads.size(); ++i) {
            QVERIFY(heads[i].thread != std::this_thread::get_id());
            if (i + 2 < heads.size()) // the last one is the stop's return to the start
                QVERIFY(heads[i].value <= heads[i + 1].value);
        }
        // The music's time is the wall time: it never runs ahead of it (the clock's first step
        // after Play may reach back to the step before, late on a starved machine). How far
        // behind a busy machine leaves it is bench_engine's drift figure.
        const double music = tick / 960.0;
        QVERIFY2(music <= elapsed + 0.5, qPrintable(QString("%1 s of music in %2 s").arg(music).arg(elapsed)));
    }
};

// Registers the class with the test runner; the .moc include provides the Qt code Q_OBJECT needs
// in a .cpp file.
CORVANE_GUILESS_TEST_CLASS(TestAudioInterface)
#include "tst_audio_interface.moc"
