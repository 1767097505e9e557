// The engine as heard: its musical time is the frames its output renders.
#include "AllocationCounter.h"
#include "EngineFixture.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/EventObserver.h"

#include <QtTest>
#include "TestRegistry.h"
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

using E = notify::EngineEvent;

namespace {

constexpr int kRate = AudioInterface::kSampleRate;

// Song 1 plays a 440 Hz tone at half scale (120 BPM: 960 ticks a second); song 2's file is
// missing; song 3's stem names a path the show does not have.
const char* kShow = R"({"format":"1.0","showId":"sound","ppq":480,
 "songs":[
  {"number":"1","title":"Tone","startTick":0,"lengthTicks":9600,"audioEndTick":9600,"audio":"tone.wav",
   "meters":[{"tick":0,"num":4,"den":4}],"tempos":[{"tick":0,"bpm":120}]},
  {"number":"2","title":"Gone","startTick":0,"lengthTicks":9600,"audio":"missing.wav",
   "meters":[{"tick":0,"num":4,"den":4}],"tempos":[{"tick":0,"bpm":120}]},
  {"number":"3","title":"Astray","startTick":0,"lengthTicks":9600,
   "stems":[{"file":"tone.wav","outputPath":"monitor"}],
   "meters":[{"tick":0,"num":4,"den":4}],"tempos":[{"tick":0,"bpm":120}]}],
 "outputPaths":[{"id":"main","name":"Main"}]})";

void WriteTone(const std::string& path, double seconds)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    QVERIFY(file);
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

// One song of pads with a sharp attack on every bar's first beat (a bar every 2 s), and a
// caesura (the change log's) on bar 3's.
const char* kHeldShow = R"({"format":"1.0","showId":"held","ppq":480,
 "songs":[
  {"number":"1","title":"Held","startTick":0,"lengthTicks":9600,"audio":"beats.wav",
   "meters":[{"tick":0,"num":4,"den":4}],"tempos":[{"tick":0,"bpm":120}]}],
 "outputPaths":[{"id":"main","name":"Main"}]})";
constexpr uint32_t kHeldTick = 3840;

// The pad at 0.1, the attack 0.8 from its first frame (cosine phase), gone within 100 ms.
float HeldBeatSample(int64_t frame)
{
    const double pad = 0.1 * std::sin(2 * M_PI * 220.0 * double(frame) / kRate);
    const int64_t into = frame % (2 * kRate);
    const double attack = into < kRate / 10 ? 0.8 * std::exp(-double(into) / 480.0) * std::cos(2 * M_PI * 2000.0 * double(into) / kRate) : 0.0;
    return static_cast<float>(pad + attack);
}

void WriteHeldBeats(const std::string& folder)
{
    std::ofstream(folder + "/show.json") << kHeldShow;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((folder + "/beats.wav").c_str(), SFM_WRITE, &info);
    QVERIFY(file);
    std::vector<float> samples(size_t(10 * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = HeldBeatSample(int64_t(i));
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    CL::ChangeLogData data;
    data.version = cmn::ZARNVersion(1, 0);
    data.songs["1"].Insert(CL::Caesura(kHeldTick, "N1.1", 0));
    CL::ChangeLogFile::Save(data, folder + "/held-1.0.logdata");
}

// Amplitude of a frequency in the left channel of frames [from, to): a single DFT bin.
double Level(const std::vector<float>& stereo, int64_t from, int64_t to, double hz)
{
    double re = 0, im = 0;
    for (int64_t i = from; i < to; ++i) {
        const double phase = 2 * M_PI * hz * double(i) / kRate;
        re += stereo[size_t(2 * i)] * std::cos(phase);
        im += stereo[size_t(2 * i)] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

struct Capture
{
    std::mutex mutex;
    std::vector<float> frames;
    void operator()(const float* block, int n)
    {
        std::lock_guard lock(mutex);
        frames.insert(frames.end(), block, block + 2 * n);
    }
};

// A receiver of the playhead notices that hangs in its first one until let go, as a screen
// that stalls holds up the engine's delivery thread. Lets go when it ends, so that the engine
// can be taken down whatever the test did.
class StalledReceiver
{
public:
    StalledReceiver()
    {
        observer_.SetCallbackFunc(
            [this](int, int, const char*, void*) {
                std::unique_lock lock(mutex_);
                if (stalled_)
                    return;
                stalled_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            },
            nullptr);
        observer_.Register(E::Playhead, 0);
    }
    ~StalledReceiver() { Release(); }

    bool WaitUntilStalled()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return stalled_; });
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stalled_ = false;
    bool released_ = false;
    notify::EventObserver observer_;
};

// The times the engine's control thread went to sleep so far (each sleep ends in a wake-up);
// -1 while there is no such thread (or no /proc to count them in).
int64_t ControlThreadSleeps()
{
    int64_t total = -1;
#if defined(__linux__)
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "corvane-control")
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total = std::max<int64_t>(total, 0) + std::stoll(line.substr(line.find(':') + 1));
        }
    }
#endif
    return total;
}

// Holds the render thread at one of its moments (AudioInterface::RenderMoment) once armed,
// so a test can put other threads' steps in between; `until` says when to let go (polled, it
// is given up on after `patience`).
class RenderHold
{
public:
    explicit RenderHold(int moment)
        : moment_(moment)
    {
    }
    // For Options::renderMoment, before the engine starts; the engine shares the hold.
    static std::function<void(int)> Hook(const std::shared_ptr<RenderHold>& hold, std::function<bool()> until,
                                         std::chrono::milliseconds patience)
    {
        hold->until_ = std::move(until);
        hold->patience_ = patience;
        return [hold](int moment) { hold->At(moment); };
    }
    void Arm()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        held_ = false;
        metUntil_ = false;
    }
    bool WaitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
    }
    // Whether the render was let go because `until` held (not for want of patience).
    bool MetUntil()
    {
        std::lock_guard lock(mutex_);
        return metUntil_;
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    void At(int moment)
    {
        if (moment != moment_)
            return;
        {
            std::lock_guard lock(mutex_);
            if (!armed_ || released_)
                return;
            armed_ = false;
            held_ = true;
        }
        changed_.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + patience_;
        bool met = false;
        while (!(met = until_()) && std::chrono::steady_clock::now() < deadline) {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::microseconds(200), [this] { return released_; }))
                break;
        }
        std::lock_guard lock(mutex_);
        metUntil_ = met;
    }

    const int moment_;
    std::function<bool()> until_;
    std::chrono::milliseconds patience_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false, held_ = false, metUntil_ = false, released_ = false;
};

// A fade's completion that says whether it ran and on which thread it was destroyed.
struct CompletionWitness
{
    struct Record
    {
        std::mutex mutex;
        std::vector<std::thread::id> destroyedOn;
        std::atomic<int> ran{0};
        size_t Destroyed()
        {
            std::lock_guard lock(mutex);
            return destroyedOn.size();
        }
    };
    struct Mark
    {
        std::shared_ptr<Record> record;
        ~Mark()
        {
            std::lock_guard lock(record->mutex);
            record->destroyedOn.push_back(std::this_thread::get_id());
        }
    };
    static std::function<void()> Make(const std::shared_ptr<Record>& record)
    {
        auto mark = std::make_shared<Mark>();
        mark->record = record;
        return [mark] { ++mark->record->ran; };
    }
};

} // namespace

class TestEngineSound : public QObject
{
    Q_OBJECT

    static void WriteShow(EngineFixture& f)
    {
        std::ofstream(f.showFolder + "/show.json") << kShow;
        WriteTone(f.showFolder + "/tone.wav", 12.0);
    }

    // Cues each musical second of song 1 from tick 960; from tick 2880 a tempo scale of 0.8
    // makes each of those seconds last 1.25 s.
    static void WriteCues(EngineFixture& f)
    {
        CL::ChangeLogData data;
        data.version = cmn::ZARNVersion(1, 0);
        data.networks.push_back(CL::NetworkPath("NETWORK0", "Lights", "127.0.0.1", 53000, 0));
        auto& song = data.songs["1"];
        for (int k = 1; k <= 5; ++k)
            song.Insert(CL::Osc(uint32_t(960 * k), "S" + std::to_string(k) + ".1",
                                CL::OscProperties("/cue/" + std::to_string(k), "NETWORK0")));
        song.Insert(CL::TempoScale(2880, 9600, "T9.1", 0.8));
        CL::ChangeLogFile::Save(data, f.showFolder + "/sound-1.0.logdata");
    }

private slots:
    // However the clock's steps fall, each renders its frames (a fraction carried on) and the
    // musical time is the frames rendered: the tone and the click are where the core says.
    void manualClockRendersTheSound_data()
    {
        QTest::addColumn<int>("stepMicroseconds");
        QTest::addColumn<double>("clickVolume");
        QTest::newRow("5 ms steps") << 5000 << 1.0;
        QTest::newRow("steps of fractional frames") << 333 << 1.0;
        QTest::newRow("steps longer than a block") << 50000 << 1.0;
        QTest::newRow("the mixer's click volume at half") << 5000 << 0.5;
    }
    void manualClockRendersTheSound()
    {
        QFETCH(int, stepMicroseconds);
        QFETCH(double, clickVolume);
        EngineFixture f;
        f.clock = std::make_shared<zarn::player::ManualClock>(std::chrono::microseconds(stepMicroseconds));
        f.sound = true;
        WriteShow(f);
        auto capture = std::make_shared<Capture>();
        AudioInterface::Options options;
        options.renderTap = [capture](const float* block, int n) { (*capture)(block, n); };
        f.engine = f.MakeEngine(std::move(options));
        f.engine->SetVolume(clickVolume, Interface::kClickVolume);
        f.engine->SetVolume(0.8, Interface::kOutputVolume); // the click's level is its own
        f.engine->SetVolume(1.0, Interface::kOutputVolume);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, f.engine->SetVolume(0.5, 3));
        QCOMPARE(f.engine->GetVolume(), 1.0);
        f.Advance(0.1); // idle: silent frames, and the position stays
        QCOMPARE(f.engine->FramesRendered(), int64_t(kRate / 10));
        QCOMPARE(f.engine->GetTickIndex(), 0u);
        f.engine->Play();
        f.Advance(1.0);
        QCOMPARE(f.engine->FramesRendered(), int64_t(kRate + kRate / 10));
        QCOMPARE(f.engine->GetTickIndex(), 960u);
        QVERIFY2(f.engine->GetSoundProblem().find("/tone.wav") == std::string::npos, f.engine->GetSoundProblem().c_str());

        std::vector<float> heard;
        {
            std::lock_guard lock(capture->mutex);
            heard = capture->frames;
        }
        QCOMPARE(heard.size(), size_t(2 * (kRate + kRate / 10)));
        const int64_t play = kRate / 10;
        for (int64_t i = 0; i < play; ++i)
            QCOMPARE(heard[size_t(2 * i)], 0.0f);
        // Between the beats: the tone at its level, nothing of the click.
        QVERIFY(std::abs(Level(heard, play + kRate / 10, play + 45 * kRate / 100, 440.0) - 0.5) < 0.02);
        QVERIFY(Level(heard, play + kRate / 10, play + 45 * kRate / 100, 1000.0) < 0.01);
        // The bar's accent on the first frame, the next beat at 0.5 s (the click's first 6 ms).
        const int64_t click = kRate * 6 / 1000;
        const double accent = Level(heard, play, play + click, 1500.0);
        const double beat = Level(heard, play + kRate / 2, play + kRate / 2 + click, 1000.0);
        QVERIFY2(accent > 0.4 * clickVolume && accent < 0.6 * clickVolume, qPrintable(QString::number(accent)));
        QVERIFY2(beat > 0.25 * clickVolume && beat < 0.35 * clickVolume, qPrintable(QString::number(beat)));
        QVERIFY(Level(heard, play + kRate / 2 - click, play + kRate / 2, 1000.0) < 0.05);
    }

    // A caesura on a bar's first beat whose attack is sharp, heard through the engine: the stem
    // fades out over the 5 ms before the hold and is silent from its last frame until the
    // release, which plays the held beat's attack, once, and the song on from there to the
    // sample.
    void aCaesuraHoldsItsBeatUntilTheRelease()
    {
        EngineFixture f;
        f.sound = true;
        WriteHeldBeats(f.showFolder);
        auto capture = std::make_shared<Capture>();
        AudioInterface::Options options;
        options.renderTap = [capture](const float* block, int n) { (*capture)(block, n); };
        f.engine = f.MakeEngine(std::move(options));
        QCOMPARE(f.engine->GetSoundProblem(), std::string());
        f.engine->SetVolume(0.0, Interface::kClickVolume); // the stem alone
        f.Advance(0.1);
        const int64_t play = f.engine->FramesRendered();
        f.engine->Play();
        f.Advance(4.3);
        QVERIFY(f.engine->GetIsPlaying());
        QCOMPARE(f.engine->GetTickIndex(), kHeldTick); // held
        const int64_t release = f.engine->FramesRendered();
        f.engine->Continue();
        f.Advance(1.0);
        QCOMPARE(f.engine->GetTickIndex(), kHeldTick + 960);

        std::vector<float> heard;
        {
            std::lock_guard lock(capture->mutex);
            heard = capture->frames;
        }
        QCOMPARE(int64_t(heard.size() / 2), release + kRate);
        const int64_t hold = play + 4 * kRate;
        const int64_t fade = kRate / 200;
        for (int64_t k = hold - 1; k < release; ++k)
            QVERIFY2(heard[size_t(2 * k)] == 0.0f, qPrintable(QString("%1 at %2 frames into the hold").arg(heard[size_t(2 * k)]).arg(k - hold)));
        for (int64_t m = 1; m <= kRate / 2; ++m) {
            const float gain = m > fade ? 1.0f : float(std::sin(M_PI / 2 * double(m - 1) / double(fade)));
            const float want = HeldBeatSample(4 * kRate - m) * gain;
            QVERIFY2(std::abs(heard[size_t(2 * (hold - m))] - want) <= 1e-6f,
                     qPrintable(QString("%1 frames before the hold %2, not %3").arg(m).arg(heard[size_t(2 * (hold - m))]).arg(want)));
        }
        for (int64_t k = fade; k < kRate; ++k) {
            if (heard[size_t(2 * (release + k))] != HeldBeatSample(4 * kRate + k))
                QFAIL(qPrintable(QString("%1 frames after the release not the file's frame %2").arg(k).arg(4 * kRate + k)));
        }
        // From bar 2 on, two attacks: bar 2's on its beat, bar 3's at the release.
        std::vector<int64_t> attacks; // above 0.4 after 10 ms below
        for (int64_t k = play + kRate, quiet = kRate; k < int64_t(heard.size() / 2); ++k) {
            if (std::abs(heard[size_t(2 * k)]) <= 0.4f) {
                ++quiet;
                continue;
            }
            if (quiet >= kRate / 100)
                attacks.push_back(k);
            quiet = 0;
        }
        QCOMPARE(attacks.size(), size_t(2));
        QVERIFY2(std::abs(attacks[0] - (play + 2 * kRate)) <= 2, qPrintable(QString::number(attacks[0] - play)));
        QVERIFY2(attacks[1] >= release && attacks[1] <= release + fade, qPrintable(QString::number(attacks[1] - release)));
    }

    // A file that cannot be read and a stem on a path the show lacks are said plainly; the
    // song plays on without that file.
    void soundProblemsAreSaid()
    {
        EngineFixture f;
        f.sound = true;
        WriteShow(f);
        f.engine = f.MakeEngine();
        QVERIFY2(f.engine->GetSoundProblem().find("\"monitor\"") != std::string::npos,
                 f.engine->GetSoundProblem().c_str());
        f.engine->LoadSong("2");
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT((f.Advance(0.01), f.engine->GetSoundProblem().find("missing.wav") != std::string::npos),
                                 5000);
        const uint32_t before = f.engine->GetTickIndex();
        f.Advance(0.5);
        QCOMPARE(f.engine->GetTickIndex(), before + 480);
    }

    // Without a clock of the tests the output is the clock: a null output when there is no
    // sound, consuming frames at real time, and the position is those frames.
    void nullOutputIsTheClock()
    {
        EngineFixture f;
        f.manualClock = false;
        f.Start();
        QVERIFY(!f.engine->IsSoundActive());
        QCOMPARE(f.engine->GetSoundProblem(), std::string());
        const auto started = std::chrono::steady_clock::now();
        const int64_t framesAtPlay = f.engine->FramesRendered();
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() >= 960, 5000);
        const double played = double(f.engine->FramesRendered() - framesAtPlay) / kRate;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A second of music is a second of frames, and frames never come ahead of real time
        // by more than the block in hand. How far behind a busy machine leaves them for a while
        // is bench_engine's figure.
        QVERIFY2(played >= 0.995 && played <= elapsed + 0.02, qPrintable(QString("%1 s of frames in %2 s").arg(played).arg(elapsed)));
        f.engine->Stop();
    }

    // A receiver of the notifications that hangs (a stalled screen) holds up neither the
    // frames nor the musical time.
    void aStalledReceiverDoesNotStallTheClock()
    {
        EngineFixture f;
        f.manualClock = false;
        f.Start();
        StalledReceiver receiver;
        f.engine->Play();
        QVERIFY(receiver.WaitUntilStalled());
        // Frames first: those rendered from here on are at least the music played after.
        const int64_t frames = f.engine->FramesRendered();
        const uint32_t tick = f.engine->GetTickIndex();
        // Two seconds of music go by while the receiver still hangs (how soon is the output's
        // pace, bench_engine's figure).
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() >= tick + 1920, 10000);
        QVERIFY(f.engine->FramesRendered() - frames >= 2 * kRate - 2 * 1024);
        const uint32_t held = f.engine->GetTickIndex();
        receiver.Release();
        // What waited for the receiver arrives late, the playhead as its latest value only:
        // the two seconds of it and more pushed during the hang (80 values and up) come as one.
        // Those pushed after the release come as they go, as many as the pause leaves time for.
        f.engine->Pause(false);
        QTRY_VERIFY_WITH_TIMEOUT(!f.Of(E::PlaybackPaused).empty(), 5000);
        const auto playheads = f.Of(E::Playhead);
        const auto duringTheHang = std::count_if(playheads.begin(), playheads.end(),
                                                 [held](const auto& n) { return n.value <= int(held); });
        QVERIFY2(duringTheHang <= 12, qPrintable(QString("%1 playhead notices from the hang").arg(duringTheHang)));
        // The playhead is told every 25 ms of music: the last one told stands within that of
        // where the music stood after the hang.
        const int told = int(std::ceil(zarn::player::PlaybackCore::kPlayheadInterval * 960));
        QVERIFY2(playheads.back().value + told >= int(tick + 1920),
                 qPrintable(QString("playhead %1 after the hang from %2").arg(playheads.back().value).arg(tick)));
        f.engine->Stop();
    }

    // Stopped, paused or held at a caesura, the output stops pulling frames (here the null
    // output's clock stands) and the musical position stays where it stood; a command that
    // needs time again wakes it, and the first block it renders goes on from exactly there.
    void aStandingShowIdlesWhereItStands()
    {
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow(); // a caesura at tick 11520 of song 1
        struct Blocks
        {
            std::mutex mutex;
            std::vector<int> frames; // of each block rendered since armed
            bool armed = false;
        };
        auto blocks = std::make_shared<Blocks>();
        AudioInterface::Options options;
        options.renderTap = [blocks](const float*, int n) {
            std::lock_guard lock(blocks->mutex);
            if (blocks->armed)
                blocks->frames.push_back(n);
        };
        f.engine = f.MakeEngine(std::move(options));
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000); // stopped from the start
        const auto resumeFrom = [&](uint32_t stood, const std::function<void()>& command) {
            {
                std::lock_guard lock(blocks->mutex);
                blocks->frames.clear();
                blocks->armed = true;
            }
            const int64_t framesBefore = f.engine->FramesRendered();
            command();
            QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > stood + 240, 5000);
            std::lock_guard lock(blocks->mutex);
            blocks->armed = false;
            QVERIFY(!blocks->frames.empty());
            // Every frame since the command is a frame of music from where it stood (960
            // ticks a second: 50 frames a tick). The frames are counted under the engine's
            // lock with the render: the same count on both sides of the tick is a snapshot.
            int64_t rendered = 0;
            uint32_t tick = 0;
            for (int64_t after = -1; after != rendered + framesBefore;) {
                rendered = f.engine->FramesRendered() - framesBefore;
                tick = f.engine->GetTickIndex();
                after = f.engine->FramesRendered();
            }
            QVERIFY2(std::abs(double(tick) - (stood + double(rendered) / 50.0)) < 1.0,
                     qPrintable(QString("tick %1 after %2 frames from %3").arg(tick).arg(rendered).arg(stood)));
        };

        resumeFrom(0, [&] { f.engine->Play(); });
        f.engine->Pause(false);
        const uint32_t paused = f.engine->GetTickIndex();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000);
        QCOMPARE(f.engine->GetTickIndex(), paused);
        resumeFrom(paused, [&] { f.engine->Play(); });

        f.engine->Seek(11520 - 240);
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() == 11520 && f.engine->IsIdle(), 5000);
        QVERIFY(f.engine->GetIsPlaying()); // held, not stopped
        QCOMPARE(f.engine->GetTickIndex(), 11520u);
        resumeFrom(11520, [&] { f.engine->Continue(); });
        f.engine->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000);
    }

    // The render thread asks for real-time scheduling and the console says what it got,
    // once, whatever the machine allowed.
    void theRenderThreadSaysHowItIsScheduled()
    {
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow();
        struct Said
        {
            std::mutex mutex;
            std::vector<std::string> lines;
        };
        auto said = std::make_shared<Said>();
        AudioInterface::Options options;
        options.consoleLine = [said](const std::string& line) {
            std::lock_guard lock(said->mutex);
            said->lines.push_back(line);
        };
        f.engine = f.MakeEngine(std::move(options));
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->RenderPriority().kind != zarn::audio::ThreadPriority::Kind::Unknown, 5000);
        const std::string expected = "Audio render thread without a device: " + f.engine->RenderPriority().Describe();
        const auto count = [&] {
            std::lock_guard lock(said->mutex);
            return std::count(said->lines.begin(), said->lines.end(), expected);
        };
        QTRY_COMPARE_WITH_TIMEOUT(count(), 1L, 5000);
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > 480, 5000);
        f.engine->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000);
        QCOMPARE(count(), 1L);
    }

    // While the output is the clock, the control thread wakes for its looks (the songs' every
    // 50 ms, the underruns' every 250 ms) and when something wakes it, not at every step of a
    // timer: stepping every 5 ms it woke some 200 times a second to find nothing to do.
    void aPlayingShowWakesTheControlThreadOnlyForItsLooks()
    {
#if defined(__linux__)
        const auto sleeps = ControlThreadSleeps;
        EngineFixture f;
        f.manualClock = false;
        f.Start();
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() >= 240, 5000);
        const int64_t before = sleeps();
        QVERIFY(before >= 0);
        const auto started = std::chrono::steady_clock::now();
        const uint32_t tick = f.engine->GetTickIndex();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() >= tick + 1920, 10000); // two seconds of music
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double perSecond = double(sleeps() - before) / elapsed;
        // About 20 a second; a busy machine adds a few where the thread waits for a lock.
        QVERIFY2(perSecond < 80, qPrintable(QString("%1 wake-ups a second").arg(perSecond)));
        f.engine->Stop();
#else
        QSKIP("counts the thread's sleeps in /proc");
#endif
    }

    void aStalledReceiverLosesNothingThatMustArrive_data()
    {
        QTest::addColumn<int>("loads");
        QTest::addColumn<bool>("overflows");
        QTest::newRow("a long stall") << 400 << false;
        QTest::newRow("a stall past what the queue holds") << 3000 << true;
    }
    // A receiver hangs while the show plays and the operator loads songs: the queue to it is
    // bounded and the render never waits for it. What must arrive (each song loaded, in
    // order; a finished fade) arrives once when the receiver takes notices again, the
    // playhead as its latest value only. A stall past what the queue holds loses the ordered
    // notices that did not fit, counted and said, but never the finished fade.
    void aStalledReceiverLosesNothingThatMustArrive()
    {
        QFETCH(int, loads);
        QFETCH(bool, overflows);
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow();
        struct Said
        {
            std::mutex mutex;
            std::string text;
            std::string Text()
            {
                std::lock_guard lock(mutex);
                return text;
            }
        };
        auto lost = std::make_shared<Said>();
        AudioInterface::Options options;
        options.consoleLine = [lost](const std::string& line) {
            std::lock_guard lock(lost->mutex);
            if (line.rfind("Engine notices lost: ", 0) == 0)
                lost->text += line + "\n";
        };
        auto renderThread = std::make_shared<std::atomic<std::thread::id>>();
        options.renderTap = [renderThread](const float*, int) {
            renderThread->store(std::this_thread::get_id(), std::memory_order_relaxed);
        };
        f.engine = f.MakeEngine(std::move(options));
        f.engine->WaitForDeliveries();
        auto completions = std::make_shared<std::atomic<int>>(0);
        auto replaced = std::make_shared<CompletionWitness::Record>();
        constexpr int kReplaced = 12;
        Said& said = *lost;
        f.ClearNotices(); // only the play's and the hang's from here on
        {
            StalledReceiver receiver;
            f.engine->Play();
            QVERIFY(receiver.WaitUntilStalled());
            const int64_t frames = f.engine->FramesRendered();
            for (int i = 0; i < loads; ++i)
                f.engine->LoadSong(i % 2 == 0 ? "2" : "1");
            f.engine->Play();
            // The render goes on: a second of frames while the receiver hangs.
            QTRY_VERIFY_WITH_TIMEOUT(f.engine->FramesRendered() > frames + kRate, 5000);
            // Fades to a level, each replacing the one before at a block of the render (the
            // seek after it waits for that block), the last replaced by the fade-out: none
            // can run, and however full the queue, none is destroyed on the render thread.
            for (int i = 0; i < kReplaced; ++i) {
                f.engine->FadeTo(CompletionWitness::Make(replaced), 30.0f, i % 2 == 0 ? 0.9f : 0.8f);
                if (i % 2 == 0)
                    f.engine->SeekToNextMeasure();
                else
                    f.engine->SeekToPreviousMeasure();
            }
            f.engine->Fade([completions] { ++*completions; }, 0.05f);
            QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetIsFaded(), 5000);
            QCOMPARE(completions->load(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(completions->load(), 1, 5000);
        f.engine->WaitForDeliveries();
        QCOMPARE(completions->load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(replaced->Destroyed(), size_t(kReplaced), 5000);
        QCOMPARE(replaced->ran.load(), 0);
        {
            std::lock_guard lock(replaced->mutex);
            const auto onRender = std::count(replaced->destroyedOn.begin(), replaced->destroyedOn.end(), renderThread->load());
            QVERIFY2(onRender == 0, qPrintable(QString("%1 completions destroyed on the render thread").arg(onRender)));
        }

        const auto loaded = f.Of(E::SongLoaded);
        if (!overflows) {
            QCOMPARE(f.engine->LostDeliveries(), uint64_t(0));
            QCOMPARE(loaded.size(), size_t(loads));
            for (size_t i = 0; i < loaded.size(); ++i)
                QCOMPARE(loaded[i].text, std::string(i % 2 == 0 ? "2" : "1"));
            QVERIFY(said.Text().empty());
        } else {
            // The first ones, in order, up to what the queue holds; the rest counted.
            QVERIFY2(f.engine->LostDeliveries() > 0 && loaded.size() < size_t(loads),
                     qPrintable(QString("%1 loads arrived, %2 lost").arg(loaded.size()).arg(f.engine->LostDeliveries())));
            for (size_t i = 0; i < loaded.size(); ++i)
                QCOMPARE(loaded[i].text, std::string(i % 2 == 0 ? "2" : "1"));
            QVERIFY2(said.Text().find("Engine notices lost: " + std::to_string(f.engine->LostDeliveries())) != std::string::npos,
                     said.Text().c_str());
        }
        // Every playhead of the hang came as the latest of its kind: one, not one a load.
        QVERIFY2(f.Of(E::Playhead).size() <= 3, qPrintable(QString("%1 playheads").arg(f.Of(E::Playhead).size())));
        f.engine->Stop();
    }

    // Each cue falls on its musical time, the tempo scale stretching the seconds it covers:
    // on the manual clock, the moment a cue is handed out plus the delay it is given, exact
    // to the clock's step and the millisecond the delay is counted in.
    void cuesFallOnTheirMusicalTime()
    {
        EngineFixture f;
        WriteShow(f);
        WriteCues(f);
        f.engine = f.MakeEngine();
        f.engine->DoOscProcessing(true);
        f.engine->Play();
        f.Advance(6.0);
        const auto cues = f.Cues();
        QCOMPARE(cues.size(), size_t(5));
        const double expected[] = {1.0, 2.0, 3.0, 4.25, 5.5};
        for (size_t k = 0; k < cues.size(); ++k) {
            QCOMPARE(cues[k].id, "S" + std::to_string(k + 1) + ".1");
            QVERIFY(cues[k].execute);
            const double at = cues[k].at + cues[k].delayMs / 1000.0;
            QVERIFY2(std::abs(at - expected[k]) <= 0.0051, qPrintable(QString("cue %1 at %2 s").arg(k + 1).arg(at)));
        }
    }

    // Cues are timed to the frames they fall on and sent by a thread of their own: a screen
    // that hangs for seconds holds up neither the cues nor the sound.
    void cuesAndSoundGoOnThroughAStall()
    {
        EngineFixture f;
        f.manualClock = false;
        f.sound = true; // no sound server here: the null output renders the tone
        WriteShow(f);
        WriteCues(f);

        struct Sent
        {
            std::string id;
            std::chrono::steady_clock::time_point due, at;
        };
        struct SentCues
        {
            std::mutex mutex;
            std::vector<Sent> list;
        };
        // Shared with the engine's threads, which outlive this scope's locals when a check
        // fails and the engine goes down after them.
        auto sentCues = std::make_shared<SentCues>();
        std::mutex& sentMutex = sentCues->mutex;
        std::vector<Sent>& sent = sentCues->list;
        auto captured = std::make_shared<Capture>();
        Capture& capture = *captured;
        AudioInterface::Options options;
        options.renderTap = [captured](const float* block, int n) { (*captured)(block, n); };
        options.cueTap = [sentCues](const CL::Osc& cue, std::chrono::steady_clock::time_point due) {
            std::lock_guard lock(sentCues->mutex);
            sentCues->list.push_back({cue.EventId(), due, std::chrono::steady_clock::now()});
        };
        f.engine = f.MakeEngine(std::move(options));
        f.engine->DoOscProcessing(true);

        StalledReceiver receiver;
        size_t framesAtPlay = 0;
        {
            std::lock_guard lock(capture.mutex);
            framesAtPlay = capture.frames.size() / 2;
        }
        f.engine->Play();
        QVERIFY(receiver.WaitUntilStalled());
        const auto sentCount = [&] {
            std::lock_guard lock(sentMutex);
            return sent.size();
        };
        // Four cues fall within the receiver's hang (its first 4.25 s, some of it before): it
        // is let go only once they have gone, so a cue that waited for it never goes.
        QTRY_VERIFY_WITH_TIMEOUT(sentCount() >= 4, 10000);
        receiver.Release();
        QTRY_VERIFY_WITH_TIMEOUT(sentCount() >= 5, 5000);
        f.engine->Stop();

        // Every cue once, in order, none before its moment. How late each leaves, and where the
        // moments fall in real time (they follow the output's frames, which a starved machine
        // loses time on), are figures (bench_engine_cues); cuesFallOnTheirMusicalTime checks
        // the moments on the manual clock.
        std::lock_guard lock(sentMutex);
        QCOMPARE(sent.size(), size_t(5));
        for (size_t k = 0; k < sent.size(); ++k) {
            QCOMPARE(sent[k].id, "S" + std::to_string(k + 1) + ".1");
            const double late = std::chrono::duration<double>(sent[k].at - sent[k].due).count();
            QVERIFY2(late >= 0, qPrintable(QString("cue %1 left %2 s before its time").arg(k + 1).arg(-late)));
        }
        // The tone sounds throughout the hang: a render held by it would be silent for all of
        // it, while a busy machine's disk reader or a preempted lock holder costs a few blocks.
        std::lock_guard heardLock(capture.mutex);
        const int64_t from = int64_t(framesAtPlay) + kRate / 10;
        const int64_t to = std::min<int64_t>(int64_t(capture.frames.size() / 2), int64_t(framesAtPlay) + 4 * kRate);
        QVERIFY(to - from > 3 * kRate);
        const int64_t window = kRate / 20;
        int64_t silentRun = 0, longest = 0, longestEnd = from;
        for (int64_t at = from; at + window <= to; at += window) {
            float peak = 0;
            for (int64_t i = at; i < at + window; ++i)
                peak = std::max(peak, std::abs(capture.frames[size_t(2 * i)]));
            silentRun = peak > 0.3f ? 0 : silentRun + window;
            if (silentRun > longest) {
                longest = silentRun;
                longestEnd = at + window;
            }
        }
        QVERIFY2(longest < kRate, qPrintable(QString("%1 s of silence up to %2 s")
                                                 .arg(double(longest) / kRate)
                                                 .arg(double(longestEnd - int64_t(framesAtPlay)) / kRate)));
    }

    void aLevelPostedBeforeACommandIsInForceBeforeIt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("a stop") << QStringLiteral("stop");
        QTest::newRow("another song") << QStringLiteral("next song");
        QTest::newRow("a fade-out") << QStringLiteral("fade out");
        QTest::newRow("a cancel") << QStringLiteral("cancel");
    }
    // A fade to a level posted just before a command, the render held at its block boundary
    // until the command waits in the mailbox behind the level: the level is in force before
    // the command, so the command ends it (its completion never runs). Taken a block after the
    // command, the fade would outlive a stop, a song change or a cancel, or replace the
    // fade-out, and the show would not halt.
    void aLevelPostedBeforeACommandIsInForceBeforeIt()
    {
        QFETCH(QString, command);
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow();
        auto hold = std::make_shared<RenderHold>(AudioInterface::kBlockBoundary);
        AudioInterface::Options options;
        // Let go as soon as the command waits: one that found the render gone for 50 ms would
        // take the core itself.
        options.renderMoment = RenderHold::Hook(
            hold, [&f] { return f.engine->CommandWaiting(); }, std::chrono::milliseconds(1000));
        f.engine = f.MakeEngine(std::move(options));
        // The order is forced only where this thread posts and commands within the render's
        // patience; a busy machine may need more than one try.
        int forced = 0;
        for (int attempt = 0; attempt < 20 && forced < 2; ++attempt) {
            f.engine->Play();
            QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetIsPlaying() && f.engine->GetTickIndex() > 240, 5000);
            auto level = std::make_shared<CompletionWitness::Record>();
            auto fadeOut = std::make_shared<CompletionWitness::Record>();
            hold->Arm();
            QVERIFY(hold->WaitUntilHeld());
            f.engine->FadeTo(CompletionWitness::Make(level), 0.1f, 0.5f);
            if (command == "stop")
                f.engine->Stop();
            else if (command == "next song")
                f.engine->NextSong();
            else if (command == "fade out")
                f.engine->Fade(CompletionWitness::Make(fadeOut), 0.1f);
            else
                f.engine->CancelFade();
            forced += hold->MetUntil() ? 1 : 0;
            // The fade to the level ended with the command, never run: its completion is
            // handed on and destroyed. Left in force, it ends after 0.1 s and runs.
            QTRY_COMPARE_WITH_TIMEOUT(level->Destroyed(), size_t(1), 5000);
            QCOMPARE(level->ran.load(), 0);
            if (command == "fade out") {
                QTRY_COMPARE_WITH_TIMEOUT(fadeOut->ran.load(), 1, 5000);
                QVERIFY(f.engine->GetIsFaded());
            }
            f.engine->Stop();
        }
        QVERIFY2(forced > 0, "the command never came while the render was held");
    }

    // The render, quiet for long enough, looks for levels posted before it asks its output to
    // idle; one posted in that moment is taken at the next block, and the output plays on.
    // The control thread must not see an idling the render takes back: it would sleep until
    // woken, and a GO that runs through the render wakes nothing (the songs after an attacca
    // not made ready, underruns not answered).
    void anIdlingTakenBackLeavesTheControlThreadAwake()
    {
#if defined(__linux__)
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow();
        auto hold = std::make_shared<RenderHold>(AudioInterface::kIdleDecision);
        auto posted = std::make_shared<std::atomic<bool>>(false);
        AudioInterface::Options options;
        options.renderMoment = [posted, held = RenderHold::Hook(hold, [] { return false; }, std::chrono::milliseconds(20000))](
                                   int moment) {
            if (moment == AudioInterface::kLevelPosted)
                posted->store(true);
            held(moment);
        };
        f.engine = f.MakeEngine(std::move(options));
        // Stopped from the start, the output idles; by then the control thread has made the
        // songs ready and sleeps. A short fade wakes both; once it has played out, the render
        // idles again, held at its look. (Held sooner, the control thread's first command
        // would hold the engine's lock while it waits for the core.)
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000);
        hold->Arm();
        f.engine->FadeTo([] {}, 0.05f, 1.0f);
        QVERIFY(hold->WaitUntilHeld());
        // A fade posted while the render looks: the poster sees the look and applies it itself
        // once the render lets go of the core; the render plays it rather than idle.
        auto level = std::make_shared<CompletionWitness::Record>();
        std::thread poster([&f, level] { f.engine->FadeTo(CompletionWitness::Make(level), 3.0f, 0.5f); });
        QTRY_VERIFY_WITH_TIMEOUT(posted->load(), 5000);
        // The control thread goes round while the render looks (it looks every 50 ms at
        // most): had the idling been said in this moment, it would go to sleep for good.
        const int64_t during = ControlThreadSleeps();
        QVERIFY(during >= 0);
        for (QDeadlineTimer patience(1000); !patience.hasExpired() && ControlThreadSleeps() < during + 3;)
            std::this_thread::yield();
        hold->Release();
        poster.join();
        // A GO during the fade runs on the render (it pulls): the control thread looks while
        // the show plays.
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > 240, 5000);
        const int64_t playing = ControlThreadSleeps();
        QTRY_VERIFY_WITH_TIMEOUT(ControlThreadSleeps() >= playing + 4, 5000);
        f.engine->Stop();
#else
        QSKIP("counts the control thread's sleeps in /proc");
#endif
    }

    // Levels (a fader, a desk's stream of them) wait for no block: the latest is in force for
    // the reads at once, the render takes it at its next block before the command that comes
    // after it, and of a stream of fades to a level the last runs its completion once, a
    // replaced one never. An idle output takes none: the caller applies the level and wakes
    // what must play.
    void levelsArePostedAndTakenInOrder()
    {
        EngineFixture f;
        f.manualClock = false;
        f.WriteShow();
        f.engine = f.MakeEngine();
        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > 480, 5000);
        for (int i = 1; i <= 500; ++i) {
            f.engine->SetVolume(i / 1000.0);
            QCOMPARE(f.engine->GetVolume(), i / 1000.0);
        }
        f.engine->SeekToNextMeasure(); // a command: it waits for the block that took the level first
        QCOMPARE(f.Of(E::StatusVolume).back().value, 500);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, f.engine->SetVolume(std::nan("")));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, f.engine->FadeTo([] {}, 0.1f, std::nanf("")));

        f.engine->Stop();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->IsIdle(), 5000);
        f.engine->SetVolume(0.75);
        QCOMPARE(f.Of(E::StatusVolume).back().value, 750);
        QVERIFY(f.engine->IsIdle());
        // A fade that needs time wakes the output and ends.
        auto ended = std::make_shared<std::atomic<int>>(0);
        f.engine->FadeTo([ended] { ++*ended; }, 0.2f, 0.5f);
        QTRY_COMPARE_WITH_TIMEOUT(ended->load(), 1, 5000);
        QCOMPARE(f.Of(E::StatusVolume).back().value, 375);

        f.engine->Play();
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > 480, 5000);
        constexpr int kFades = 50;
        auto runs = std::make_shared<std::array<std::atomic<int>, kFades>>();
        for (int i = 0; i < kFades; ++i)
            f.engine->FadeTo([runs, i] { ++(*runs)[size_t(i)]; }, 0.0f, 0.2f + 0.01f * float(i));
        f.engine->SeekToNextMeasure();
        f.engine->WaitForDeliveries();
        QCOMPARE((*runs)[kFades - 1].load(), 1);
        for (int i = 0; i < kFades - 1; ++i)
            QVERIFY((*runs)[size_t(i)].load() <= 1); // one taken at a block of its own may end before the next
        QCOMPARE(f.Of(E::StatusVolume).back().value,
                 int(std::lround(0.75 * double(0.2f + 0.01f * float(kFades - 1)) * 1000.0)));
        f.engine->Stop();
    }

    // Steady play on the output as the clock, with commands applied at its block boundaries:
    // the render thread (the commands it runs, the core's advance, the stems, the click, the
    // notices queued for delivery, the output's own wait between blocks) allocates and frees
    // nothing and takes no lock, so no other thread can hold a block up. Among the commands,
    // fades are started, replaced and cancelled there with completions whose captures live on
    // the heap: the render must hand the dropped ones on, not destroy them, also while a
    // stalled receiver keeps the delivery queue full.
    void renderThreadAllocatesAndLocksNothing_data()
    {
        QTest::addColumn<bool>("queueFull");
        QTest::newRow("notices taken") << false;
        QTest::newRow("the delivery queue full") << true;
    }
    void renderThreadAllocatesAndLocksNothing()
    {
        QFETCH(bool, queueFull);
        if (!zarn::audio::test::CountAllocations::Available())
            QSKIP("allocations and locks cannot be counted under a sanitizer");
        // The null output, wherever the test runs: a PulseAudio stream's loop thread holds
        // the library's own lock around the render, which is not the engine's to change.
        struct Environment
        {
            const bool had = qEnvironmentVariableIsSet("PULSE_SERVER");
            const QByteArray value = qgetenv("PULSE_SERVER");
            Environment() { qputenv("PULSE_SERVER", "unix:/nonexistent/corvane-no-server"); }
            ~Environment() { had ? qputenv("PULSE_SERVER", value) : qunsetenv("PULSE_SERVER"); }
        } environment;
        EngineFixture f;
        f.manualClock = false;
        f.sound = true;
        WriteShow(f);
        struct Counting
        {
            std::atomic<bool> armed{false};
            std::atomic<int> blocks{0};
            std::atomic<long> allocations{-1};
            std::atomic<long> locks{-1};
        };
        constexpr int kBlocks = 200;
        auto counting = std::make_shared<Counting>();
        AudioInterface::Options options;
        // From the end of one block to the end of the 200th after it: everything the render
        // thread does in between, its output's loop included.
        options.renderTap = [counting](const float*, int) {
            thread_local std::optional<zarn::audio::test::CountAllocations> scope;
            if (!counting->armed)
                return;
            const int n = ++counting->blocks;
            if (n == 1) {
                scope.emplace();
            } else if (n == 1 + kBlocks && scope) {
                counting->locks = scope->Locks();
                counting->allocations = scope->Count();
                scope.reset();
            }
        };
        f.engine = f.MakeEngine(std::move(options));
        QVERIFY(!f.engine->IsSoundActive());
        std::optional<StalledReceiver> receiver;
        if (queueFull) {
            // Loads queue more notices than the queue holds while its receiver hangs.
            receiver.emplace();
            f.engine->Play();
            QVERIFY(receiver->WaitUntilStalled());
            for (int i = 0; i < 3000; ++i)
                f.engine->LoadSong(i % 2 == 0 ? "2" : "1");
        }
        f.engine->Play();
        // Past the start, with the song's streams ready and the first notices out.
        QTRY_VERIFY_WITH_TIMEOUT(f.engine->GetTickIndex() > 480, 5000);
        // A completion too big for std::function's own room, so it holds its captures on the
        // heap, that must never run: each fade it goes with is replaced or cancelled long
        // before its end.
        auto ran = std::make_shared<std::atomic<int>>(0);
        const auto completion = [&ran] {
            return [ran, padding = std::array<char, 64>{}] {
                (void)padding;
                ran->fetch_add(1);
            };
        };
        // A volume and a jump each way, the jumps crossfaded at their block; a fade started,
        // replaced by another and cancelled.
        const auto command = [&](int i) {
            switch (i % 7) {
            case 0: f.engine->SetVolume(0.8); break;
            case 1: f.engine->FadeTo(completion(), 30.0f, 0.9f); break;
            case 2: f.engine->SeekToNextMeasure(); break;
            case 3: f.engine->FadeTo(completion(), 30.0f, 1.0f); break;
            case 4: f.engine->SetVolume(0.9); break;
            case 5: f.engine->CancelFade(); break;
            default: f.engine->SeekToPreviousMeasure(); break;
            }
        };
        // Once before counting: the buffers the core's output goes through take their room.
        for (int i = 0; i < 14; ++i)
            command(i);
        counting->armed = true;
        // Each command waits for the render's next block and is applied there.
        int commands = 0;
        QDeadlineTimer deadline(30000);
        while (counting->allocations < 0 && !deadline.hasExpired()) {
            command(commands++);
            QCoreApplication::processEvents();
        }
        QVERIFY2(counting->allocations >= 0, "the render did not play 200 blocks");
        f.engine->Stop();
        QVERIFY(commands > 0);
        QCOMPARE(counting->allocations.load(), 0L);
        QCOMPARE(counting->locks.load(), 0L);
        if (receiver) {
            receiver->Release();
            QTRY_VERIFY_WITH_TIMEOUT(f.engine->LostDeliveries() > 0, 10000); // it was full
        }
        // Every dropped completion was destroyed, none of them run.
        QTRY_COMPARE_WITH_TIMEOUT(ran.use_count(), 1L, 5000);
        QCOMPARE(ran->load(), 0);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestEngineSound)
#include "tst_engine_sound.moc"
