/*
 * Exercises the audio engine against the bundled demo show. It checks that the demo's audio files
 * equal what the synthesizer renders, and that the show covers the meters, tempo and key changes,
 * pickups and change-log kinds it is meant to. The remaining tests play through a private
 * PulseAudio server, and each skips when that server failed to start. Each builds an engine on a
 * copy of the show, drives it with Play, Stop and Shutdown, and watches the server through
 * PulseProbe connections. It polls with timeouts because the engine and the server work on threads
 * of their own.
 */
#include "AudioInterface.h"
#include "DemoAudioSynth.h"
#include "DeviceControlWin32.h"
#include "FakeMidiInputBackend.h"
#include "ManualClock.h"
#include "PulseNullSink.h"
#include "PulseProbe.h"
#include "WavFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <cmath>
#include <functional>
#include <set>

namespace {

// Points at the function-local static in initMain, which owns the server; every sound test reads
// Started and Problem through it, so initMain must have run first.
PulseNullSink* g_sink = nullptr; // started before the application object

QString DemoShow()
{
    // audioIsWhatTheGeneratorMakes reads this directory in place; every other use copies it first.
    return QStringLiteral(CORVANE_DEMO_SHOW);
}

// A copy of the demo show, so nothing the engine writes lands in the source tree.
bool CopyShow(const QString& from, const QString& to)
{
    QDir source(from);
    // Walks files and subdirectories, recursing into each directory. Hidden entries are not listed
    // with these filters. Any failure returns false at once and leaves a partial copy.
    for (const QFileInfo& info : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isDir()) {
            // The directory is made before recursing, because QFile::copy does not create missing
            // parent directories.
            if (!QDir().mkpath(target) || !CopyShow(info.filePath(), target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            // QFile::copy refuses to overwrite, so copying into a directory that already holds the
            // file fails here.
            return false;
        }
    }
    return true;
}

// A copy of the demo show in `show` whose one output path is bound to the sink `sink`.
bool CopyShowOnSink(const QString& show, const char* sink)
{
    // The top directory is made here because CopyShow only creates subdirectories.
    if (!QDir().mkpath(show) || !CopyShow(DemoShow(), show))
        return false;
    // WriteOnly truncates whatever outputpathdevices.json the copy brought. The show then has
    // exactly one path, main, bound to the given sink; for example "corvane_pit" gives hwid
    // corvane_pit.
    QFile devices(show + "/outputpathdevices.json");
    return devices.open(QIODevice::WriteOnly)
        && devices.write(QStringLiteral(R"({"outputpaths":[{"id":"main","hwid":"%1"}]})").arg(sink).toUtf8()) > 0;
}

// Builds an engine with a fake MIDI backend given an empty list, and with an empty clock or
// lossTap when none is passed. ThrowIfThreadExceptions runs right after construction, so a failure
// on the engine's threads surfaces in the test that made it.
std::unique_ptr<AudioInterface> MakeEngine(const QString& show, const QString& data, bool sound,
                                           std::shared_ptr<zarn::player::Clock> clock = {},
                                           std::function<void()> lossTap = {})
{
    AudioInterface::Options options;
    options.clock = std::move(clock);
    options.lossTap = std::move(lossTap);
    options.sound = sound;
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    auto engine = std::make_unique<AudioInterface>(show.toStdString(), data.toStdString(), nullptr, std::move(options));
    engine->ThrowIfThreadExceptions();
    return engine;
}

} // namespace

// Private slots run in declaration order after initTestCase. dir_ is removed with the object and
// holds show_ and data_, shared by the tests that need no private copy.
class TestDemoShow : public QObject
{
    Q_OBJECT

public:
    // The private sound server starts before the application object, which connects to
    // it; it stops when the program ends, after the application object is gone.
    static void initMain()
    {
        // A function-local static is destroyed after main returns, so the server outlives the
        // application object and every engine.
        static PulseNullSink sink;
        g_sink = &sink;
    }

private:
    QTemporaryDir dir_;
    QString show_;
    QString data_;

private slots:
    void initTestCase()
    {
        show_ = dir_.filePath("show");
        data_ = dir_.filePath("data");
        QVERIFY(QDir().mkpath(show_));
        QVERIFY(CopyShow(DemoShow(), show_));
    }

    // Each song's file in the demo show must equal DemoAudioSynth::Render of the same song, sample
    // for sample. A show or synthesizer change that was not re-rendered therefore fails here, with
    // the file name as the message.
    void audioIsWhatTheGeneratorMakes()
    {
        const auto show = zarn::player::ShowDefinition::LoadFromFile((DemoShow() + "/show.json").toStdString());
        for (const auto& song : show.songs) {
            const auto wav = zarn::audio::WavFile::Load((DemoShow() + "/" + QString::fromStdString(song.audio)).toStdString());
            QCOMPARE(wav.sampleRate, zarn::tools::DemoAudioSynth::kSampleRate);
            QVERIFY2(wav.samples == zarn::tools::DemoAudioSynth::Render(song), song.audio.c_str());
        }
    }

    void meetsItsBrief()
    {
        // Sound off and a ManualClock, so this test reads timelines without the sound server and
        // does not check g_sink.
        auto engine = MakeEngine(show_, data_, false, std::make_shared<zarn::player::ManualClock>());
        const auto songs = engine->GetSongNamesBySongNumber();
        QVERIFY(songs.size() >= 4 && songs.size() <= 6);
        std::set<std::string> meters;
        bool tempoChange = false, keyChange = false, pickup = false, explicitBars = false, tail = false;
        std::set<char> kinds;
        // Each flag turns true once any song shows the feature. For example, a bar grid starting
        // at bar "0" sets pickup, and a bar numbered "4A" sets explicitBars.
        for (const auto& [number, title] : songs) {
            engine->LoadSong(number);
            const auto timeline = engine->GetTimeline();
            for (const auto& m : timeline.GetMeters())
                meters.insert(std::to_string(m.numerator) + "/" + std::to_string(m.denominator));
            tempoChange = tempoChange || timeline.GetTempos().size() > 1;
            keyChange = keyChange || timeline.GetKeys().size() > 1;
            const auto grid = engine->GetBarsBeats(number, false);
            pickup = pickup || grid[0].bar_number() == "0";
            for (const auto& b : grid)
                explicitBars = explicitBars || b.bar_number() == "4A";
            // tail means a song's audio runs past its end: an audio end tick greater than the song
            // length.
            tail = tail || engine->GetSongAudioEndTick(number) > engine->GetSongLength(number);
            for (const auto& e : engine->GetChangeLogPanelEvents())
                kinds.insert(e->code());
            // 'E' is added for markers rather than taken from an event code, so the expected set
            // mixes both sources.
            if (!engine->GetMarkers().empty())
                kinds.insert('E');
        }
        QVERIFY(meters.count("4/4") && meters.count("3/4") && meters.count("6/8"));
        QVERIFY(tempoChange && keyChange && pickup && explicitBars && tail);
        // An exact set, so an extra kind fails as surely as a missing one.
        QCOMPARE(kinds, (std::set<char>{'N', 'L', 'B', 'E', 'M', '@', 'S', 'C', 'D', 'A'}));
        engine->Shutdown();
    }

    void playsIntoANullSink()
    {
        // Skips rather than fails where PulseAudio cannot run, with the reason from Problem.
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        // The first listed output device is used; the test only needs the list to be non-empty.
        const auto devices = zarn::audio::DeviceControlWin32().GetOutputDevices();
        QVERIFY(!devices.empty());
        auto engine = MakeEngine(show_, data_, true);
        engine->SetOutputDeviceUid(devices.front().uid);
        engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->IsSoundActive(), 5000);
        // The stream must show up on the server; trimmed() lets whitespace-only output count as no
        // sink input.
        QTRY_VERIFY_WITH_TIMEOUT(!g_sink->SinkInputs().trimmed().isEmpty(), 5000);
        QVERIFY2(engine->GetSoundProblem().empty(), engine->GetSoundProblem().c_str());
        engine->Shutdown();
        // After Shutdown the stream must be gone from the server, not merely silent.
        QTRY_VERIFY_WITH_TIMEOUT(g_sink->SinkInputs().trimmed().isEmpty(), 5000);
    }

    // Stopped, the engine's stream is corked: neither the sound server nor the engine wakes
    // for it. Play uncorks it and the show is heard on the sink; a stop corks it again.
    void aStoppedShowCorksItsStream()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());
        auto engine = MakeEngine(show_, data_, true);
        // Here sound must be active straight after construction, before any Play.
        QVERIFY2(engine->IsSoundActive(), engine->GetSoundProblem().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(engine->IsIdle(), 5000);
        // A stopped engine still has its stream: exactly one sink input on corvane_null, and it is
        // corked.
        QTRY_COMPARE_WITH_TIMEOUT(probe.CorkedSinkInputsOn("corvane_null"), 1, 5000);
        // Records corvane_null's monitor at 48000 Hz so the probe can detect when sound arrives.
        QVERIFY(probe.Record("corvane_null.monitor", 48000));
        for (int round = 0; round < 3; ++round) {
            // Re-armed each round at a 0.01 threshold, so an onset from an earlier round cannot
            // satisfy the wait.
            probe.ArmOnset(0.01f);
            engine->Play();
            QTRY_VERIFY_WITH_TIMEOUT(probe.Onset().has_value(), 5000);
            QCOMPARE(probe.CorkedSinkInputsOn("corvane_null"), 0);
            QVERIFY(engine->GetTickIndex() > 0);
            engine->Stop();
            QTRY_VERIFY_WITH_TIMEOUT(engine->IsIdle(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(probe.CorkedSinkInputsOn("corvane_null"), 1, 5000);
            // Stop corks the same stream rather than closing it: there is still exactly one sink
            // input.
            QCOMPARE(probe.SinkInputsOn("corvane_null"), 1);
        }
        QVERIFY2(engine->GetSoundProblem().empty(), engine->GetSoundProblem().c_str());
        engine->Shutdown();
    }

    // A device that runs dry again and again (here the render is held up on purpose): the
    // engine enlarges its buffer step by step, saying so, and says the underruns of the
    // minute on the console once the show stands.
    void recurringUnderrunsEnlargeTheBuffer()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        // Collects the engine's console lines. The mutex guards lines between the callback
        // appending and the test reading. Find returns the first line with a prefix and FindLast
        // the latest, or an empty string if none.
        struct Said
        {
            std::mutex mutex;
            std::vector<std::string> lines;
            bool Has(const std::string& start)
            {
                std::lock_guard lock(mutex);
                // rfind starting at position 0 can only match there, so this is a starts-with
                // test.
                return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; });
            }
            std::string Find(const std::string& start)
            {
                std::lock_guard lock(mutex);
                for (const auto& l : lines) {
                    if (l.rfind(start, 0) == 0)
                        return l;
                }
                return {};
            }
            std::string FindLast(const std::string& start)
            {
                std::lock_guard lock(mutex);
                for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
                    if (l->rfind(start, 0) == 0)
                        return *l;
                }
                return {};
            }
        };
        // The callbacks capture shared_ptr copies, so the collector and the flag stay valid for as
        // long as the engine keeps those callbacks.
        auto said = std::make_shared<Said>();
        auto stall = std::make_shared<std::atomic<bool>>(false);
        AudioInterface::Options options;
        options.sound = true;
        options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
        // While stall is set, each render call sleeps 30 ms, holding up rendering so the device
        // runs dry again and again.
        options.renderTap = [stall](const float*, int) {
            if (stall->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
        };
        options.consoleLine = [said](const std::string& line) {
            std::lock_guard lock(said->mutex);
            said->lines.push_back(line);
        };
        QTemporaryDir dir;
        // Built directly because MakeEngine has no renderTap or consoleLine parameters; the data
        // directory is a fresh one.
        AudioInterface engine(show_.toStdString(), dir.filePath("data").toStdString(), nullptr, std::move(options));
        engine.ThrowIfThreadExceptions();
        QVERIFY2(engine.IsSoundActive(), engine.GetSoundProblem().c_str());
        const double granted = engine.OutputBufferSeconds();
        // The first grant must be positive and at most kOutputBufferSeconds, with 1e-6 of slack
        // for rounding.
        QVERIFY2(granted > 0.0 && granted <= AudioInterface::kOutputBufferSeconds + 1e-6, qPrintable(QString::number(granted)));
        engine.Play();
        // Waits until playback is past tick 480 before stalling.
        QTRY_VERIFY_WITH_TIMEOUT(engine.GetTickIndex() > 480, 5000);

        *stall = true;
        // Each step is said with the buffer the server granted, which the stream reports.
        const std::string step = "Audio buffer on Null Output enlarged to ";
        QTRY_VERIFY_WITH_TIMEOUT(said->Has(step), 10000);
        // The stream's buffer must now exceed the first grant, not only be announced.
        QTRY_VERIFY_WITH_TIMEOUT(engine.OutputBufferSeconds() > granted, 5000);
        *stall = false;
        engine.Stop();
        QTRY_VERIFY_WITH_TIMEOUT(engine.IsIdle(), 5000);
        // The buffer never shrinks, so the last step said is the buffer the stream has (once
        // a step under way has been said).
        const auto saysGranted = [&] {
            const std::string last = said->FindLast(step);
            // Takes the word after the prefix as milliseconds. For example, "...enlarged to 85.3
            // ms after repeated underruns" gives 85.3, which must match OutputBufferSeconds()*1000
            // within 0.06 ms.
            const double ms = QString::fromStdString(last.substr(step.size())).section(' ', 0, 0).toDouble();
            return last.find(" ms after repeated underruns") != std::string::npos
                   && std::fabs(ms - engine.OutputBufferSeconds() * 1000.0) < 0.06;
        };
        // Retried, since a step may still be under way after Stop; on failure it prints the last
        // line and the stream's buffer.
        QTRY_VERIFY2_WITH_TIMEOUT(saysGranted(), qPrintable(QString("%1; the stream has %2 s")
                                                                .arg(said->FindLast(step).c_str())
                                                                .arg(engine.OutputBufferSeconds())),
                                  5000);
        const std::string prefix = "Audio underruns on Null Output: ";
        // The summary must read, for example, "5 in the last minute". The count must be at least 2
        // and no more than the engine's total OutputUnderruns.
        QTRY_VERIFY_WITH_TIMEOUT(said->Has(prefix), 5000);
        const std::string line = said->Find(prefix);
        const QString tail = QString::fromStdString(line.substr(prefix.size()));
        QVERIFY2(tail.endsWith(" in the last minute"), line.c_str());
        const long long count = tail.section(' ', 0, 0).toLongLong();
        QVERIFY2(count >= 2 && count <= engine.OutputUnderruns(),
                 qPrintable(QString("%1 of %2").arg(line.c_str()).arg(engine.OutputUnderruns())));
        engine.Shutdown();
    }

    // One row leaves the sink away; the other recreates it from lossTap, before the engine watches
    // for its return.
    void playsOnWhenItsDeviceIsLost_data()
    {
        QTest::addColumn<bool>("backBeforeWatched");
        QTest::newRow("stays away") << false;
        QTest::newRow("back before the engine watches for it") << true;
    }

    // The show's path is bound to a device that goes away while playing: the engine says so,
    // and plays on from where it was without a device. A device back in the moment between
    // the engine taking in its loss and starting to watch for its return is listed when the
    // watch begins but never announced: the engine must still play on it again.
    void playsOnWhenItsDeviceIsLost()
    {
        QFETCH(bool, backBeforeWatched);
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());
        // A dedicated sink, so unloading it loses only this test's device and not the shared
        // corvane_null.
        const uint32_t module = probe.LoadNullSink("corvane_pit", "Pit sink");
        QVERIFY(module != PA_INVALID_INDEX);
        QTemporaryDir dir;
        const QString show = dir.filePath("show");
        QVERIFY(CopyShowOnSink(show, "corvane_pit"));

        // Stays PA_INVALID_INDEX unless lossTap recreated the sink. It is atomic because lossTap
        // writes it on another thread while the test polls it.
        std::atomic<uint32_t> back{PA_INVALID_INDEX};
        std::function<void()> lossTap;
        if (backBeforeWatched) {
            lossTap = [&back] {
                PulseProbe control; // on the engine's control thread: a connection of its own
                back = control.LoadNullSink("corvane_pit", "Pit sink");
            };
        }
        auto engine = MakeEngine(show, dir.filePath("data"), true, {}, std::move(lossTap));
        QVERIFY2(engine->IsSoundActive(), engine->GetSoundProblem().c_str());
        // The engine's stream must be on corvane_pit before the loss, showing that the binding
        // took effect.
        QTRY_VERIFY_WITH_TIMEOUT(probe.SinkInputsOn("corvane_pit") == 1, 5000);
        engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->GetTickIndex() > 480, 5000);
        // Removes the sink from under the playing stream.
        QVERIFY(probe.Unload(module));
        if (backBeforeWatched) {
            // The recreated sink was never announced. The stream must still return to it, with no
            // problem left and playback never stopped.
            QTRY_VERIFY_WITH_TIMEOUT(back != PA_INVALID_INDEX, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(engine->IsSoundActive(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(probe.SinkInputsOn("corvane_pit"), 1, 5000);
            QTRY_COMPARE(QString::fromStdString(engine->GetSoundProblem()), QString());
            QVERIFY(engine->GetIsPlaying());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!engine->IsSoundActive(), 5000);
            // Tick at the loss; more than 480 further ticks show that playback goes on with no
            // device.
            const uint32_t atLoss = engine->GetTickIndex();
            QCOMPARE(QString::fromStdString(engine->GetSoundProblem()),
                     QString("Audio device lost: Pit sink. Sound is off until it returns or another device is chosen."));
            QVERIFY(engine->GetIsPlaying());
            QTRY_VERIFY_WITH_TIMEOUT(engine->GetTickIndex() > atLoss + 480, 5000);
        }
        engine->Shutdown();
        // The engine is destroyed before the recreated sink, if any, is unloaded.
        engine.reset();
        if (back != PA_INVALID_INDEX)
            QVERIFY(probe.Unload(back));
    }

    // Played on the system's default device, the show goes where the default goes, and back.
    void followsTheSystemDefault()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());
        const uint32_t module = probe.LoadNullSink("corvane_other", "Other sink");
        QVERIFY(module != PA_INVALID_INDEX);
        // Its destructor puts corvane_null back as default whenever the test leaves, including an
        // early return from a failed QVERIFY.
        struct DefaultBack
        {
            PulseProbe& probe;
            ~DefaultBack() { probe.SetDefaultSink("corvane_null"); }
        } defaultBack{probe};
        QTemporaryDir dir;
        const QString show = dir.filePath("show");
        // A plain copy with no rebinding, so the path plays on the system default.
        QVERIFY(QDir().mkpath(show) && CopyShow(DemoShow(), show));

        auto engine = MakeEngine(show, dir.filePath("data"), true);
        QVERIFY2(engine->IsSoundActive(), engine->GetSoundProblem().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(probe.SinkInputsOn("corvane_null"), 1, 5000);
        engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->GetTickIndex() > 480, 5000);
        // Changing the default must move the single stream to corvane_other and off corvane_null,
        // with sound active and play going on.
        QVERIFY(probe.SetDefaultSink("corvane_other"));
        QTRY_COMPARE_WITH_TIMEOUT(probe.SinkInputsOn("corvane_other"), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(probe.SinkInputsOn("corvane_null"), 0, 5000);
        QVERIFY(engine->IsSoundActive());
        QVERIFY(engine->GetIsPlaying());
        const uint32_t moved = engine->GetTickIndex();
        QTRY_VERIFY_WITH_TIMEOUT(engine->GetTickIndex() > moved + 480, 5000);
        // Restoring the default must bring the stream back, with no problem reported.
        QVERIFY(probe.SetDefaultSink("corvane_null"));
        QTRY_COMPARE_WITH_TIMEOUT(probe.SinkInputsOn("corvane_null"), 1, 5000);
        QCOMPARE(QString::fromStdString(engine->GetSoundProblem()), QString());
        engine->Shutdown();
        engine.reset();
        QVERIFY(probe.Unload(module));
    }

    // Two output paths bound to two devices: each stem is heard on its own device only; the
    // click is on the click's path.
    void pathsPlayOnTheirOwnDevices()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot start here: " + g_sink->Problem()));
        // control only watches sink inputs; frontEar and stageEar below are separate connections,
        // each recording one monitor.
        PulseProbe control;
        QVERIFY2(control.Connected(), control.Problem().c_str());
        const uint32_t front = control.LoadNullSink("corvane_front", "Front sink");
        const uint32_t stage = control.LoadNullSink("corvane_stage", "Stage sink");
        QVERIFY(front != PA_INVALID_INDEX && stage != PA_INVALID_INDEX);
        QTemporaryDir dir;
        const QString show = dir.filePath("show");
        QVERIFY(QDir().mkpath(show));
        // Writes 20 s of mono 48 kHz sine at amplitude 12000 of 32767, about 0.37 of full scale.
        const auto tone = [&](const QString& name, double hz) {
            std::vector<int16_t> samples(size_t(48000 * 20));
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = int16_t(12000 * std::sin(2 * M_PI * hz * double(i) / 48000));
            zarn::audio::WavFile::Save(QDir(show).filePath(name).toStdString(), 48000, 1, samples);
        };
        tone("low.wav", 440);
        tone("high.wav", 660);
        {
            QFile file(show + "/show.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One song with each stem on its own path and the click on stage. 19200 ticks at ppq
            // 480 is 40 beats, which at 120 bpm lasts 20 s, the tones' length.
            file.write(R"({"format":"1.0","showId":"paths","ppq":480,"clickOutputPath":"stage",
 "songs":[{"number":"1","title":"Two","startTick":0,"lengthTicks":19200,"audioEndTick":19200,
  "stems":[{"file":"low.wav","outputPath":"front"},{"file":"high.wav","outputPath":"stage"}],
  "meters":[{"tick":0,"num":4,"den":4}],"tempos":[{"tick":0,"bpm":120}]}],
 "outputPaths":[{"id":"front","name":"Front"},{"id":"stage","name":"Stage"}]})");
        }
        {
            QFile file(show + "/outputpathdevices.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"outputpaths":[{"id":"front","hwid":"corvane_front"},{"id":"stage","hwid":"corvane_stage"}]})");
        }
        auto engine = MakeEngine(show, dir.filePath("data"), true);
        QVERIFY2(engine->IsSoundActive(), engine->GetSoundProblem().c_str());
        // Each path opens its own stream: one sink input per device.
        QTRY_VERIFY_WITH_TIMEOUT(control.SinkInputsOn("corvane_front") == 1 && control.SinkInputsOn("corvane_stage") == 1, 5000);
        PulseProbe frontEar, stageEar;
        QVERIFY(frontEar.Record("corvane_front.monitor", 48000) && stageEar.Record("corvane_stage.monitor", 48000));
        engine->Play();
        std::vector<float> atFront, onStage;
        // Appends what the ear recorded since the last Take and returns the total. Samples are
        // interleaved stereo, so 2*48000*3/2 = 144000 floats is 1.5 s.
        const auto more = [](std::vector<float>& to, PulseProbe& ear) {
            const auto taken = ear.Take();
            to.insert(to.end(), taken.begin(), taken.end());
            return to.size();
        };
        // Both recordings grow on each retry, but the stage ear is only drained once the front
        // total passes 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(more(atFront, frontEar) > 2 * 48000 * 3 / 2 && more(onStage, stageEar) > 2 * 48000 * 3 / 2, 10000);
        engine->Shutdown();
        // The last second recorded: well into the song on both devices. A tone's level is the
        // median over its ten 100 ms windows (each a whole number of periods of both tones),
        // so a block the busy sound server dropped or recorded twice, which turns the tone's
        // phase, costs one window rather than cancelling the tone over the whole second.
        const auto level = [](const std::vector<float>& stereo, double hz) {
            // 4800 frames is 100 ms at 48 kHz: 44 periods of 440 Hz and 66 of 660 Hz. The loop
            // covers the last ten windows of size/2 frames, reading the left channel at even
            // indices.
            const size_t window = 4800;
            std::vector<double> levels;
            for (size_t from = stereo.size() / 2 - 10 * window; from + window <= stereo.size() / 2; from += window) {
                double re = 0, im = 0;
                for (size_t i = 0; i < window; ++i) {
                    const double phase = 2 * M_PI * hz * double(i) / 48000;
                    re += stereo[2 * (from + i)] * std::cos(phase);
                    im += stereo[2 * (from + i)] * std::sin(phase);
                }
                // 2*|sum|/N recovers the sine's amplitude at hz; a full tone of about 0.37 gives
                // about 0.37.
                levels.push_back(2 * std::hypot(re, im) / double(window));
            }
            // nth_element places the median, index 5 of ten levels, without a full sort.
            std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
            return levels[levels.size() / 2];
        };
        const double frontLow = level(atFront, 440), frontHigh = level(atFront, 660);
        const double stageLow = level(onStage, 440), stageHigh = level(onStage, 660);
        // 10 ms stretches of the last second without sound.
        const auto quiet = [](const std::vector<float>& stereo) {
            int n = 0;
            // Steps over the last 96000 floats, one second of stereo, in 960-float blocks of 10
            // ms. Each block peaks over the left channel and counts as quiet when under 0.05.
            for (size_t at = stereo.size() - 2 * 48000; at + 960 <= stereo.size(); at += 960) {
                float peak = 0;
                for (size_t i = at; i < at + 960; i += 2)
                    peak = std::max(peak, std::abs(stereo[i]));
                n += peak < 0.05f;
            }
            return n;
        };
        // The quiet counts only go into the failure message; no check uses them.
        const QString heard = QString("front 440 Hz %1, 660 Hz %2; stage 440 Hz %3, 660 Hz %4; quiet %5 %6")
                                  .arg(frontLow).arg(frontHigh).arg(stageLow).arg(stageHigh).arg(quiet(atFront)).arg(quiet(onStage));
        // Each tone at a good part of its level (a starved sound server may cost a block)
        // and the other device's tone nowhere.
        QVERIFY2(frontLow > 0.1 && frontHigh < frontLow / 20, qPrintable(heard));
        // 0.1 leaves room below the 0.37 written; the other device's tone must stay under a
        // twentieth of the own tone.
        QVERIFY2(stageHigh > 0.1 && stageLow < stageHigh / 20, qPrintable(heard));
        // The two sinks are unloaded only after the engine was shut down above.
        QVERIFY(control.Unload(front) && control.Unload(stage));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestDemoShow)

#include "tst_demo_show.moc"
