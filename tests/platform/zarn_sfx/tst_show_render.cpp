#include "AllocationCounter.h"
#include "AudioTestSignals.h"
#include "ShowRender.h"
#include "ShowShapes.h"

#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <cmath>

using namespace zarn::audio;
using namespace zarn::audio::test;
using namespace zarn::player;

namespace {

constexpr int kRenderRate = 48000;

FlowEvent Ev(char code, uint32_t start, uint32_t end = 0, int i = 0, double f = 0.0)
{
    static int ids = 0;
    FlowEvent e;
    e.code = code;
    e.id = std::string(1, code) + std::to_string(++ids);
    e.start = start;
    e.end = end;
    e.intValue = i;
    e.floatValue = f;
    return e;
}

using Flow = std::map<std::string, std::vector<FlowEvent>>;

// A show in a temporary folder, its playback core and its render, played as a device would
// play it: blocks of frames, with the control thread's work (taking the core's output,
// preparing songs) between them. What is rendered piles up in `stems` and `click`.
struct Rig
{
    QTemporaryDir dir;
    std::shared_ptr<const ShowDefinition> show;
    std::unique_ptr<PlaybackCore> core;
    std::unique_ptr<ShowRender> render;
    std::vector<float> stems;
    std::vector<float> click;
    std::map<EngineEventKind, EngineNotice> latest;
    int64_t dropped = 0;   // frames rendered before `stems` was last cleared
    int64_t callStart = 0; // the output frame where the Render call under way began

    std::string Path(const std::string& name) const { return (dir.path() + "/" + QString::fromStdString(name)).toStdString(); }

    // Files go into dir first: the render opens them as it prepares.
    void Start(const std::string& json, const Flow& flow = {}, std::map<std::string, uint8_t> attacca = {},
               int rate = kRenderRate)
    {
        show = std::make_shared<const ShowDefinition>(ShowDefinition::Parse(json, "test show"));
        core = std::make_unique<PlaybackCore>(show);
        core->SetFlow(FlowSnapshot::Build(*show, flow, attacca));
        ShowRenderSettings settings;
        settings.sampleRate = rate;
        settings.waitForDisk = true;
        render = std::make_unique<ShowRender>(*core, dir.path().toStdString(), settings);
        Command([] {});
    }

    // A command from the control thread: the core changes, the render prepares for it.
    template <typename F> void Command(F command)
    {
        command();
        Take();
        render->Prepare();
    }
    // The control thread's hand-out: the latest of each notice kind, as the banner shows it.
    void Take()
    {
        for (const EngineNotice& n : core->TakeOutput().notices)
            latest[n.kind] = n;
    }
    bool WaitReady()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!render->Ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void Play(int64_t frames, int block = 512)
    {
        for (int64_t at = 0; at < frames;) {
            const int64_t n = std::min<int64_t>(block, frames - at);
            const size_t from = stems.size();
            stems.resize(from + size_t(n) * 2, 0.0f);
            click.resize(from + size_t(n) * 2, 0.0f);
            RenderTargets targets;
            targets.click = click.data() + from;
            targets.stems.fill(stems.data() + from); // every stem on the one path
            callStart = dropped + int64_t(from / 2);
            render->Render(n, targets);
            Take();
            render->Prepare();
            at += n;
        }
    }
    void PlayTo(int64_t frame, int block = 512) { Play(frame - Rendered(), block); }
    int64_t Rendered() const { return dropped + int64_t(stems.size() / 2); }
    void Clear()
    {
        dropped = Rendered();
        stems.clear();
        click.clear();
    }
    // The frame-index file's frame heard at a (global) output frame.
    int64_t IndexAt(int64_t frame) const { return IndexOf(&stems[size_t((frame - dropped) * 2)]); }
};

std::string OneSong(const std::string& fields)
{
    return R"({"format":"1.0","showId":"render","songs":[{"number":"1","title":"One","startTick":0,)" + fields + "}]}";
}

// TonePower of the left channel at `hz` over a Hann window (Goertzel), and the strongest
// frequency within 15% of `around`.
double TonePower(const std::vector<float>& stereo, int64_t from, int64_t frames, double hz, int rate)
{
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(frames - 1));
        const double s0 = stereo[size_t((from + i) * 2)] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}
double ToneHz(const std::vector<float>& stereo, int64_t from, int64_t frames, double around, int rate = kRenderRate)
{
    double best = 0.0, bestPower = -1.0;
    for (double hz = around * 0.85; hz <= around * 1.15; hz += 0.25) {
        const double p = TonePower(stereo, from, frames, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

float LargestStep(const std::vector<float>& stereo)
{
    float step = 0.0f;
    for (size_t i = 2; i < stereo.size(); ++i)
        step = std::max(step, std::abs(stereo[i] - stereo[i - 2]));
    return step;
}

float PeakBetween(const std::vector<float>& stereo, int64_t from, int64_t to)
{
    float peak = 0.0f;
    for (int64_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(stereo[size_t(i * 2)]));
    return peak;
}

// Where each click starts: above `threshold` after at least 10 ms below it.
std::vector<int64_t> ClickOnsets(const std::vector<float>& stereo, float threshold)
{
    std::vector<int64_t> onsets;
    int64_t quiet = kRenderRate;
    for (size_t i = 0; i < stereo.size() / 2; ++i) {
        if (std::abs(stereo[2 * i]) > threshold) {
            if (quiet >= kRenderRate / 100)
                onsets.push_back(int64_t(i));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// A pad at 0.1 with a sharp attack on every bar's first beat (120 BPM in 4/4: a bar every 2 s),
// 0.8 from its first frame (cosine phase) and gone within 100 ms.
constexpr int64_t kHeldBarFrames = 2 * kRenderRate;
constexpr float kHeldPadLevel = 0.1f;
double HeldPad(int64_t frame)
{
    return kHeldPadLevel * std::sin(2 * M_PI * 220.0 * double(frame) / kRenderRate);
}
double HeldAttack(int64_t frame)
{
    const int64_t into = frame % kHeldBarFrames;
    return into < kRenderRate / 10 ? 0.8 * std::exp(-double(into) / 480.0) * std::cos(2 * M_PI * 2000.0 * double(into) / kRenderRate) : 0.0;
}
double PadWithAttacks(int64_t frame, int)
{
    return HeldPad(frame) + HeldAttack(frame);
}
float PadWithAttacksAt(int64_t frame)
{
    return float(PadWithAttacks(frame, 0));
}

} // namespace

Q_DECLARE_METATYPE(std::vector<zarn::player::FlowEvent>)
Q_DECLARE_METATYPE(std::vector<int64_t>)

class TestShowRender : public QObject
{
    Q_OBJECT

private slots:
    // A vamp of 1 s (48000 frames) played three times: every pass is the file's same frames,
    // to the frame, and the seam is crossfaded: a sine whose phase does not meet itself there
    // steps no more than the sine and the 5 ms equal-power fade do.
    void vampLoopsToTheFrame()
    {
        Rig rig;
        WriteIndexWav(rig.Path("index.wav"), kRenderRate, 12 * kRenderRate);
        WriteAudioFile(rig.Path("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 12 * kRenderRate, Sine(kRenderRate, {300.25}));
        rig.Start(R"({"format":"1.0","showId":"render","songs":[
            {"number":"1","title":"Index","startTick":0,"lengthTicks":9600,"audio":"index.wav"},
            {"number":"2","title":"Sine","startTick":0,"lengthTicks":9600,"audio":"sine.wav"}]})",
                  {{"1", {Ev('@', 960, 1920, 3)}}, {"2", {Ev('@', 960, 1920, 3)}}});
        QVERIFY(rig.WaitReady());
        // Where the pieces of the 441-frame blocks end: one ends on each seam.
        struct Pieces
        {
            Rig* rig;
            std::vector<int64_t> ends;
        } pieces{&rig, {}};
        rig.render->SetPieceHook([](void* c, int64_t frame) {
            auto* p = static_cast<Pieces*>(c);
            p->ends.push_back(p->rig->callStart + frame);
        }, &pieces);
        rig.Command([&] { rig.core->Play(); });
        rig.Play(5 * kRenderRate, 441);
        for (const int64_t seam : {2 * kRenderRate, 3 * kRenderRate, 4 * kRenderRate})
            QVERIFY(std::count(pieces.ends.begin(), pieces.ends.end(), seam) == 1);
        rig.render->SetPieceHook(nullptr, nullptr);
        const int64_t fade = rig.render->CrossfadeFrames();
        struct Span
        {
            int64_t output, file, frames;
        };
        for (const Span& span : {Span{0, 0, 2 * kRenderRate}, Span{2 * kRenderRate, kRenderRate, kRenderRate}, Span{3 * kRenderRate, kRenderRate, kRenderRate},
                                 Span{4 * kRenderRate, 2 * kRenderRate, kRenderRate}}) {
            for (int64_t k = fade; k < span.frames; ++k) {
                if (rig.IndexAt(span.output + k) != span.file + k)
                    QFAIL(qPrintable(QString("output frame %1 plays file frame %2, not %3")
                                         .arg(span.output + k).arg(rig.IndexAt(span.output + k)).arg(span.file + k)));
            }
        }
        QCOMPARE(rig.render->UnreadyJumps(), int64_t(0));

        rig.Command([&] { rig.core->LoadSong("2"); });
        QVERIFY(rig.WaitReady());
        rig.Clear();
        rig.Command([&] { rig.core->Play(); });
        rig.Play(5 * kRenderRate, 441);
        const float sineStep = float(0.5 * 2 * M_PI * 300.25 / kRenderRate);
        QVERIFY2(LargestStep(rig.stems) < 2.0f * sineStep,
                 qPrintable(QString("a step of %1 (the sine's own: %2)").arg(LargestStep(rig.stems)).arg(sineStep)));
        QVERIFY(PeakBetween(rig.stems, 2 * kRenderRate - 100, 2 * kRenderRate + 100) > 0.45f); // the seam is not a dip
        QCOMPARE(rig.render->UnreadyJumps(), int64_t(0));
    }

    // A cut jumps when it is reached, a skip when it is left; either lands on its end's frame,
    // also where the tick falls between two frames (90 BPM: 66.67 frames a tick).
    void cutAndSkipLandOnTheirFrames_data()
    {
        QTest::addColumn<double>("bpm");
        QTest::addColumn<char>("code");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int64_t>("leaveAt"); // output frame of the Continue that leaves a skip; -1: none
        QTest::addColumn<int64_t>("jumpAt");  // first output frame of the new place
        QTest::addColumn<int64_t>("lands");   // the file frame it plays
        QTest::newRow("cut") << 120.0 << 'B' << 1920 << 2880 << int64_t(-1) << int64_t(2 * kRenderRate) << int64_t(3 * kRenderRate);
        QTest::newRow("skip left") << 120.0 << 'M' << 1920 << 3840 << int64_t(100000) << int64_t(100000) << int64_t(4 * kRenderRate);
        QTest::newRow("skip played through") << 120.0 << 'M' << 1920 << 3840 << int64_t(-1) << int64_t(4 * kRenderRate) << int64_t(4 * kRenderRate);
        // The cut starts at 66666.67 and ends at 133333.33: frame 66667 plays 133333.67.
        QTest::newRow("cut between frames") << 90.0 << 'B' << 1000 << 2000 << int64_t(-1) << int64_t(66667) << int64_t(133334);
    }
    void cutAndSkipLandOnTheirFrames()
    {
        QFETCH(double, bpm);
        QFETCH(char, code);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int64_t, leaveAt);
        QFETCH(int64_t, jumpAt);
        QFETCH(int64_t, lands);
        Rig rig;
        WriteIndexWav(rig.Path("index.wav"), kRenderRate, 10 * kRenderRate);
        rig.Start(OneSong(R"("lengthTicks":9600,"audio":"index.wav","tempos":[{"tick":0,"bpm":)" + std::to_string(bpm) + "}]"),
                  {{"1", {Ev(code, uint32_t(start), uint32_t(end))}}});
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        if (leaveAt >= 0) {
            rig.Play(leaveAt);
            rig.Command([&] { rig.core->Continue(); });
        }
        rig.Play(jumpAt + kRenderRate - rig.Rendered(), 500);
        for (int64_t k = jumpAt - 2000; k < jumpAt; ++k)
            QCOMPARE(rig.IndexAt(k), k);
        for (int64_t k = jumpAt + rig.render->CrossfadeFrames(); k < jumpAt + kRenderRate; ++k) {
            if (rig.IndexAt(k) != lands + k - jumpAt)
                QFAIL(qPrintable(QString("frame %1 plays %2, not %3").arg(k).arg(rig.IndexAt(k)).arg(lands + k - jumpAt)));
        }
        QCOMPARE(rig.render->UnreadyJumps(), int64_t(0));
    }

    // A 4 s tone of 440 Hz under a range: a tempo scale of 0.8 makes it last 1.25 times as long
    // at the same pitch, and the musical position reaches the range's end with it; a
    // transposition of an octave keeps its length and doubles its pitch. A scale edited in
    // while the tone plays stretches the rest of it.
    void scaleAndTranspositionInTheSound_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<int>("semitones");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("hz");
        QTest::addColumn<int64_t>("editAt"); // output frame where the range is added; -1: there from the start
        QTest::newRow("tempo scale 0.8") << 'D' << 0 << 0.8 << 440.0 << int64_t(-1);
        QTest::newRow("transposition +12") << 'C' << 12 << 1.0 << 880.0 << int64_t(-1);
        QTest::newRow("tempo scale 0.8 edited in") << 'D' << 0 << 0.8 << 440.0 << int64_t(2 * kRenderRate);
    }
    void scaleAndTranspositionInTheSound()
    {
        QFETCH(char, code);
        QFETCH(int, semitones);
        QFETCH(double, scale);
        QFETCH(double, hz);
        QFETCH(int64_t, editAt);
        Rig rig;
        // Silence for 1 s, the tone from tick 960 to 4800, silence again.
        const auto sine = Sine(kRenderRate, {440.0});
        WriteAudioFile(rig.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 8 * kRenderRate,
                       [&](int64_t f, int c) { return f >= kRenderRate && f < 5 * kRenderRate ? sine(f, c) : 0.0; });
        const Flow range{{"1", {Ev(code, 960, 4800, semitones, code == 'D' ? scale : 0.0)}}};
        rig.Start(OneSong(R"("lengthTicks":9600,"audio":"tone.wav")"), editAt < 0 ? range : Flow{});
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        const auto toneFrames = editAt < 0 ? int64_t(std::llround(4 * kRenderRate / scale))
                                           : editAt - kRenderRate + int64_t(std::llround((5 * kRenderRate - editAt) / scale));
        if (editAt >= 0) {
            rig.Play(editAt);
            rig.Command([&] { rig.core->SetFlow(FlowSnapshot::Build(*rig.show, range, {})); });
        }
        rig.Play(kRenderRate + toneFrames - rig.Rendered(), 480);
        QVERIFY2(std::abs(rig.core->Position() - 4800.0) < 1e-6, qPrintable(QString::number(rig.core->Position(), 'f', 9)));
        rig.Play(kRenderRate);

        const float level = PeakBetween(rig.stems, 2 * kRenderRate, 3 * kRenderRate);
        QVERIFY2(level > 0.005f, qPrintable(QString("level %1").arg(level)));
        int64_t first = -1, last = -1;
        for (int64_t i = 0; i < rig.Rendered(); ++i) {
            if (std::abs(rig.stems[size_t(i * 2)]) > level / 2) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        QVERIFY2(std::abs(first - kRenderRate) <= kRenderRate / 200, qPrintable(QString("the tone starts at %1").arg(first)));
        QVERIFY2(std::abs((last - first) - toneFrames) <= toneFrames / 100,
                 qPrintable(QString("the tone lasts %1 frames, not %2").arg(last - first).arg(toneFrames)));
        const double peak = ToneHz(rig.stems, kRenderRate + toneFrames / 2 - kRenderRate / 2, kRenderRate, hz);
        QVERIFY2(std::abs(peak - hz) <= hz * 0.01, qPrintable(QString("peak at %1 Hz, not %2").arg(peak).arg(hz)));
    }

    // The click on the tempo map's beats (120 BPM, then 90 from bar 3; 4/4, then 3/4 from
    // bar 4), to the millisecond, the first beat of each bar accented: as the song's map has
    // it, at half notes where a click value of 2 says so, at a tempo scale's pace inside it.
    void clickOnTheBeats_data()
    {
        QTest::addColumn<std::vector<FlowEvent>>("events");
        QTest::addColumn<int>("beatsBeforeBar4"); // bars 1-3 of 4/4
        QTest::newRow("as written") << std::vector<FlowEvent>{} << 12;
        QTest::newRow("click value 2") << std::vector<FlowEvent>{Ev('L', 0, 5760, 2)} << 6;
        QTest::newRow("tempo scale 0.8") << std::vector<FlowEvent>{Ev('D', 1920, 5760, 0, 0.8)} << 12;
    }
    void clickOnTheBeats()
    {
        QFETCH(std::vector<FlowEvent>, events);
        QFETCH(int, beatsBeforeBar4);
        Rig rig;
        rig.Start(OneSong(R"("lengthTicks":10080,"tempos":[{"tick":0,"bpm":120},{"tick":3840,"bpm":90}],)"
                          R"("meters":[{"tick":0,"num":4,"den":4},{"tick":5760,"num":3,"den":4}])"),
                  {{"1", events}});
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        const SongTimeMap& map = rig.core->TimeMapOf("1");
        const auto scales = rig.core->CurrentScales();
        const double seconds = map.SecondsBetween(0, 10080, scales);
        rig.Play(int64_t((seconds - 0.1) * kRenderRate), 512);

        auto grid = rig.core->GridOf("1", true);
        std::erase_if(grid, [&](const GridEntry& g) { return map.SecondsBetween(0, g.tick, scales) >= seconds - 0.1; });
        const auto onsets = ClickOnsets(rig.click, 0.01f);
        QCOMPARE(onsets.size(), grid.size());
        QCOMPARE(int(std::count_if(grid.begin(), grid.end(), [](const GridEntry& g) { return g.tick < 5760; })), beatsBeforeBar4);
        for (size_t i = 0; i < grid.size(); ++i) {
            const double expected = map.SecondsBetween(0, grid[i].tick, scales) * kRenderRate;
            QVERIFY2(std::abs(double(onsets[i]) - expected) <= kRenderRate / 1000.0,
                     qPrintable(QString("beat %1 at frame %2, not %3").arg(i).arg(onsets[i]).arg(expected)));
            const float level = PeakBetween(rig.click, onsets[i], onsets[i] + kRenderRate / 500);
            QVERIFY2(grid[i].beat == 1 ? level > 0.7f : level < 0.6f,
                     qPrintable(QString("beat %1 of bar %2 at level %3").arg(grid[i].beat).arg(QString::fromStdString(grid[i].bar)).arg(level)));
        }
        QVERIFY(PeakBetween(rig.stems, 0, rig.Rendered()) == 0.0f); // no stems: nothing but the click
    }

    // Through a vamp of three passes ending on a tempo and key change, a repeat ending on a
    // meter and key change, a cut, a skip left early and a caesura: every click on its beat
    // within a millisecond, the caesura's beat at the release and nothing during the hold;
    // and the banner's tempo, key and meter those at the playhead in the middle of every
    // stretch, on every pass. A loop's end tick belongs to the music after the loop.
    void clickAndBannerFollowTheFlow()
    {
        Rig rig;
        rig.Start(OneSong(R"("lengthTicks":23040,"tempos":[{"tick":0,"bpm":120},{"tick":7680,"bpm":90},{"tick":15840,"bpm":120}],)"
                          R"("meters":[{"tick":0,"num":4,"den":4},{"tick":11520,"num":3,"den":4}],)"
                          R"("keys":[{"tick":0,"sf":0,"mi":0},{"tick":7680,"sf":2,"mi":0},{"tick":11520,"sf":-3,"mi":1}])"),
                  {{"1", {Ev('@', 3840, 7680, 3), Ev('A', 9600, 11520, 2), Ev('B', 12960, 14400), Ev('M', 17280, 18720),
                          Ev('N', 20160)}}});
        QVERIFY(rig.WaitReady());
        // A song loaded says its tempo scale and transposition, so the banner never waits for them.
        QCOMPARE(rig.latest[EngineEventKind::TempoScale].text, SongTimeMap::ScaleText(1.0));
        QVERIFY(rig.latest.count(EngineEventKind::Transposition));
        QCOMPARE(rig.latest[EngineEventKind::Transposition].value, 0);
        rig.Command([&] { rig.core->Play(); });

        const SongTimeMap& map = rig.core->TimeMapOf("1");
        const auto grid = rig.core->GridOf("1", true);
        std::vector<double> expected; // the frames the beats are heard at
        int64_t at = 0;               // the output frame where the stretch under way began
        auto frameOf = [&](uint32_t from, double tick) { return double(at) + map.SecondsBetween(from, tick, {}) * kRenderRate; };
        auto bannerIsTrue = [&](const char* where) {
            const uint32_t tick = rig.core->Tick();
            const QString place = QString("%1, tick %2").arg(where).arg(tick);
            QVERIFY2(rig.latest[EngineEventKind::Tempo].text == SongTimeMap::TempoText(map.TempoAt(tick).bpm), qPrintable(place));
            QVERIFY2(rig.latest[EngineEventKind::Key].text == SongTimeMap::KeyText(map.KeyAt(tick)), qPrintable(place));
            QVERIFY2(rig.latest[EngineEventKind::Meter].text == SongTimeMap::MeterText(map.MeterAt(tick)), qPrintable(place));
        };
        // Plays [from, to) and, unless a command ends it, on into where the flow goes next.
        auto stretch = [&](uint32_t from, uint32_t to, const char* name) {
            for (const GridEntry& g : grid) {
                if (g.tick >= from && g.tick < to)
                    expected.push_back(frameOf(from, g.tick));
            }
            const auto end = std::llround(frameOf(from, to));
            rig.PlayTo((at + end) / 2);
            bannerIsTrue(name);
            rig.PlayTo(end);
            at = end;
        };
        stretch(0, 3840, "before the vamp");
        for (const char* pass : {"vamp, pass 1", "vamp, pass 2", "vamp, pass 3"})
            stretch(3840, 7680, pass);
        stretch(7680, 11520, "repeat, pass 1");
        stretch(9600, 11520, "repeat, pass 2");
        stretch(11520, 12960, "after the repeat");
        // The skip is left a little over half a second in, between two beats.
        stretch(14400, 17808, "after the cut, into the skip");
        QVERIFY(std::abs(rig.core->Position() - 17808) < 0.5);
        rig.Command([&] { rig.core->Continue(); });
        stretch(18720, 20160, "after the skip");
        // Held at the caesura for 0.6 s: silence, then its beat with the release.
        QVERIFY(rig.core->IsHolding());
        const int64_t held = rig.Rendered();
        rig.PlayTo(held + kRenderRate * 6 / 10);
        QCOMPARE(PeakBetween(rig.click, held + kRenderRate / 100, rig.Rendered()), 0.0f);
        at = rig.Rendered();
        rig.Command([&] { rig.core->Continue(); });
        stretch(20160, 21600, "after the caesura");

        const auto onsets = ClickOnsets(rig.click, 0.01f);
        QCOMPARE(onsets.size(), expected.size());
        for (size_t i = 0; i < onsets.size(); ++i) {
            QVERIFY2(std::abs(double(onsets[i]) - expected[i]) <= kRenderRate / 1000.0,
                     qPrintable(QString("beat %1 at frame %2, not %3").arg(i).arg(onsets[i]).arg(expected[i])));
        }
    }

    // A caesura on a bar's first beat, whose attack is sharp: the stems fade out over the 5 ms
    // before the hold, silent on its last frame and all through it; the held beat sounds once,
    // from the release, and the click's beat with it; the rest plays sample-aligned as ever.
    // Also where a jump lands on the hold (a vamp going round onto it, a cut), in small blocks
    // or a piece split just before it, stretched or transposed, nearer than the fade to a
    // start, a seek or the edit that brings it. One edited away in its fade comes back in
    // without a step, and where a stretcher's input had already stopped at it, the beat that
    // was to be held still sounds on its bar line.
    void caesuraHoldsItsBeatBackUntilTheRelease_data()
    {
        QTest::addColumn<std::vector<FlowEvent>>("events");
        QTest::addColumn<int>("startTick");
        QTest::addColumn<int>("block");
        QTest::addColumn<int64_t>("actAt"); // output frame of a seek or an edit; -1: none
        QTest::addColumn<int>("seekTo");    // the seek's tick; -1: the edit
        QTest::addColumn<std::vector<FlowEvent>>("edited");
        QTest::addColumn<std::vector<int64_t>>("held"); // per hold: the file frame played up to it, the one the release plays
        QTest::addColumn<bool>("exact");     // the whole 5 ms fade, checked frame by frame against the file
        QTest::addColumn<int64_t>("offset"); // file frame minus output frame up to the first hold; -1: not one
        QTest::addColumn<int>("attacks");    // attacks heard in all
        using V = std::vector<FlowEvent>;
        using H = std::vector<int64_t>;
        const auto n = [](uint32_t tick) { return Ev('N', tick); };
        const int64_t none = -1;
        QTest::newRow("on a downbeat") << V{n(3840)} << 0 << 512 << none << -1 << V{} << H{192000, 192000} << true << int64_t(0) << 5;
        QTest::newRow("blocks of 100 frames") << V{n(3840)} << 0 << 100 << none << -1 << V{} << H{192000, 192000} << true << int64_t(0) << 5;
        QTest::newRow("a piece split in the fade") << V{Ev('E', 3839), n(3840)} << 0 << 441 << none << -1 << V{} << H{192000, 192000} << true
                                                   << int64_t(0) << 5;
        QTest::newRow("a vamp going round onto it") << V{Ev('@', 3840, 5760, 2), n(3840)} << 0 << 512 << none << -1 << V{}
                                                    << H{192000, 192000, 288000, 192000} << true << int64_t(0) << 6;
        QTest::newRow("a cut onto it") << V{Ev('B', 2880, 3840), n(3840)} << 0 << 512 << none << -1 << V{} << H{144000, 192000} << true
                                       << int64_t(0) << 5;
        QTest::newRow("tempo scale 0.8") << V{Ev('D', 1920, 7680, 0, 0.8), n(3840)} << 0 << 512 << none << -1 << V{} << H{192000, 192000}
                                         << false << none << 5;
        QTest::newRow("transposition +2") << V{Ev('C', 1920, 7680, 2), n(3840)} << 0 << 512 << none << -1 << V{} << H{192000, 192000}
                                          << false << none << 5;
        QTest::newRow("played from a tick before it") << V{n(3840)} << 3839 << 512 << none << -1 << V{} << H{192000, 192000} << false
                                                      << int64_t(191950) << 3;
        QTest::newRow("a seek to a tick before it") << V{n(3840)} << 0 << 512 << int64_t(48000) << 3839 << V{} << H{192000, 192000}
                                                    << false << none << 4;
        QTest::newRow("edited in 3 ms before it") << V{} << 0 << 512 << int64_t(192000 - 144) << -1 << V{n(3840)} << H{192000, 192000}
                                                  << false << int64_t(0) << 5;
        QTest::newRow("edited away in its fade") << V{n(3840)} << 0 << 512 << int64_t(192000 - 100) << -1 << V{} << H{} << false
                                                 << int64_t(0) << 5;
        QTest::newRow("stretched, edited away after the stretcher read past it")
            << V{Ev('D', 1920, 7680, 0, 0.8), n(3840)} << 0 << 512 << int64_t(216000 - 1000) << -1 << V{Ev('D', 1920, 7680, 0, 0.8)} << H{}
            << false << none << 5;
    }
    void caesuraHoldsItsBeatBackUntilTheRelease()
    {
        QFETCH(std::vector<FlowEvent>, events);
        QFETCH(int, startTick);
        QFETCH(int, block);
        QFETCH(int64_t, actAt);
        QFETCH(int, seekTo);
        QFETCH(std::vector<FlowEvent>, edited);
        QFETCH(std::vector<int64_t>, held);
        QFETCH(bool, exact);
        QFETCH(int64_t, offset);
        QFETCH(int, attacks);
        struct Heard
        {
            std::vector<float> stems, click;
            std::vector<int64_t> holds, released; // output frames where each hold began and was let go
            std::vector<int64_t> bars;            // output frames where playing reached a bar line
            int64_t fade = 0;
            int64_t unreadyJumps = 0;
        };
        // Plays the song to its end, letting each hold go 0.3 s after the block that reached it.
        const auto play = [&](const std::function<double(int64_t, int)>& audio, Heard& heard) {
            Rig rig;
            WriteAudioFile(rig.Path("held.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 10 * kRenderRate, audio);
            rig.Start(OneSong(R"("lengthTicks":9600,"audio":"held.wav")"), {{"1", events}});
            QVERIFY(rig.WaitReady());
            if (startTick > 0) {
                rig.Command([&] { rig.core->Seek(uint32_t(startTick)); });
                QVERIFY(rig.WaitReady());
            }
            // A hold begins at the end of the piece that reached it.
            struct Holds
            {
                Rig* rig;
                Heard* heard;
                bool holding = false;
            } holds{&rig, &heard};
            rig.render->SetPieceHook([](void* c, int64_t frame) {
                auto* h = static_cast<Holds*>(c);
                if (h->rig->core->IsHolding() && !h->holding)
                    h->heard->holds.push_back(h->rig->callStart + frame);
                const double position = h->rig->core->Position();
                if (position > 0.0 && std::fmod(position, 1920.0) == 0.0 && !h->rig->core->IsHolding())
                    h->heard->bars.push_back(h->rig->callStart + frame);
                h->holding = h->rig->core->IsHolding();
            }, &holds);
            // Played before the render is prepared for playing on: that lets go of the cue at
            // the position it stood at.
            rig.core->Play();
            rig.Take();
            int64_t releaseAt = -1;
            while (!rig.core->IsStopped() && rig.Rendered() < 20 * kRenderRate) {
                int64_t frames = block;
                for (const int64_t due : {actAt, releaseAt}) {
                    if (due > rig.Rendered())
                        frames = std::min(frames, due - rig.Rendered());
                }
                rig.Play(frames, block);
                if (rig.Rendered() == actAt) {
                    if (seekTo >= 0)
                        rig.Command([&] { rig.core->Seek(uint32_t(seekTo)); });
                    else
                        rig.Command([&] { rig.core->SetFlow(FlowSnapshot::Build(*rig.show, {{"1", edited}}, {})); });
                }
                if (rig.core->IsHolding() && releaseAt < 0)
                    releaseAt = rig.Rendered() + 3 * kRenderRate / 10;
                if (rig.Rendered() == releaseAt) {
                    // An operator's hold outlasts the disk reader's readying of the held tick
                    // (new where the hold was edited in): rendered offline, it is waited for.
                    QVERIFY(rig.WaitReady());
                    rig.Command([&] { rig.core->Continue(); });
                    heard.released.push_back(rig.Rendered());
                    releaseAt = -1;
                }
            }
            rig.render->SetPieceHook(nullptr, nullptr);
            QVERIFY(rig.core->IsStopped()); // played to the song's end
            heard.stems = std::move(rig.stems);
            heard.click = std::move(rig.click);
            heard.fade = rig.render->CrossfadeFrames();
            heard.unreadyJumps = rig.render->UnreadyJumps();
        };
        Heard heard;
        play(PadWithAttacks, heard);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(heard.holds.size(), held.size() / 2);
        QCOMPARE(heard.released.size(), heard.holds.size());
        if (seekTo < 0)
            QCOMPARE(heard.unreadyJumps, int64_t(0));

        // Nothing of the held beat before the hold, stretched or not: up to the first hold, the
        // sound is that of the same song whose beat there (and every one after) has no attack.
        if (!held.empty()) {
            const int64_t quietFrom = held[0];
            Heard without;
            play([quietFrom](int64_t frame, int) { return HeldPad(frame) + (frame < quietFrom ? HeldAttack(frame) : 0.0); }, without);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(without.holds, heard.holds);
            for (int64_t k = 0; k < heard.holds[0]; ++k) {
                if (heard.stems[size_t(k * 2)] != without.stems[size_t(k * 2)])
                    QFAIL(qPrintable(QString("frame %1 of %2 before the hold has the held beat in it: %3, not %4")
                                         .arg(k)
                                         .arg(heard.holds[0])
                                         .arg(heard.stems[size_t(k * 2)], 0, 'g', 9)
                                         .arg(without.stems[size_t(k * 2)], 0, 'g', 9)));
            }
        }

        const int64_t fade = heard.fade;
        for (size_t i = 0; i < heard.holds.size(); ++i) {
            const int64_t h = heard.holds[i];
            const int64_t r = heard.released[i];
            const QString where = QString("hold %1 (frames %2 to %3)").arg(i).arg(h).arg(r);
            QVERIFY2(PeakBetween(heard.stems, h - 1, r) == 0.0f, qPrintable(where + ": not silent from its last frame before"));
            // The click rings out from its last beat; the held beat's sounds on the release.
            QVERIFY2(PeakBetween(heard.click, h, r) == 0.0f, qPrintable(where + ": a click"));
            QVERIFY2(std::abs(heard.click[size_t(r * 2)]) > 0.01f, qPrintable(where + ": the held beat's click is not on the release"));
            if (!exact)
                continue;
            // The file's frames up to the hold, their last 5 ms faded along the equal-power curve
            // to silence; from the release's fade-in on, the file from the held tick.
            const int64_t before = held[2 * i];
            const int64_t resumes = held[2 * i + 1];
            for (int64_t m = 1; m <= kRenderRate / 10; ++m) {
                const float gain = m > fade ? 1.0f : float(std::sin(M_PI / 2 * double(m - 1) / double(fade)));
                const float want = PadWithAttacksAt(before - m) * gain;
                if (std::abs(heard.stems[size_t((h - m) * 2)] - want) > 1e-6f)
                    QFAIL(qPrintable(where + QString(": %1 frames before it %2, not %3").arg(m).arg(heard.stems[size_t((h - m) * 2)]).arg(want)));
            }
            for (int64_t k = fade; k < kRenderRate / 2; ++k) {
                if (heard.stems[size_t((r + k) * 2)] != PadWithAttacksAt(resumes + k))
                    QFAIL(qPrintable(where + QString(": %1 frames after the release not file frame %2").arg(k).arg(resumes + k)));
            }
        }
        // Up to the first hold, the file's frames at a gain that moves without a step: the
        // fade-in from the start, the fade ahead of a hold however short, and back.
        if (offset >= 0) {
            const int64_t end = heard.holds.empty() ? 6 * kRenderRate : heard.holds[0];
            double last = 0.0;
            int64_t lastAt = 0;
            for (int64_t k = 0; k < end; ++k) {
                const float want = PadWithAttacksAt(k + offset);
                if (std::abs(want) < 0.05f)
                    continue;
                const double gain = double(heard.stems[size_t(k * 2)]) / want;
                QVERIFY2(gain > -1e-6 && gain < 1.0 + 1e-6, qPrintable(QString("gain %1 at frame %2").arg(gain).arg(k)));
                QVERIFY2(std::abs(gain - last) <= 0.05 * double(k - lastAt),
                         qPrintable(QString("the gain steps from %1 to %2 at frame %3").arg(last).arg(gain).arg(k)));
                last = gain;
                lastAt = k;
            }
        }
        // Every attack once, the held beat's at its release; without a hold, each on its bar line.
        const auto onsets = ClickOnsets(heard.stems, 0.4f);
        QCOMPARE(int(onsets.size()), attacks);
        const auto attackAfter = [&](int64_t frame, int64_t slack) {
            return std::any_of(onsets.begin(), onsets.end(), [&](int64_t o) { return o >= frame - slack && o <= frame + fade + slack; });
        };
        for (const int64_t r : heard.released)
            QVERIFY2(attackAfter(r, 0), qPrintable(QString("no attack after the release at %1").arg(r)));
        for (size_t i = 0; held.empty() && i < heard.bars.size(); ++i)
            QVERIFY2(attackAfter(heard.bars[i], kRenderRate / 200), qPrintable(QString("no attack on the bar line at %1").arg(heard.bars[i])));
        if (held.empty())
            QCOMPARE(int(heard.bars.size()), attacks - 1);
    }

    // A hold reached on the last frame of a block and let go before the next block: no piece
    // sees the core holding. Inside a transposition or a tempo-scale range the stretchers have
    // read ahead up to the hold, so the streams stand there; the release must still play the
    // held beat as promptly as outside a range, on frames made ready for it.
    void releaseInTheBlockAfterTheHold_data()
    {
        QTest::addColumn<std::vector<FlowEvent>>("range");
        QTest::addColumn<int64_t>("holdAt"); // output frame where the hold is reached
        QTest::newRow("transposition +2") << std::vector<FlowEvent>{Ev('C', 1920, 7680, 2)} << int64_t(192000);
        QTest::newRow("tempo scale 0.8") << std::vector<FlowEvent>{Ev('D', 1920, 7680, 0, 0.8)} << int64_t(216000);
    }
    void releaseInTheBlockAfterTheHold()
    {
        QFETCH(std::vector<FlowEvent>, range);
        QFETCH(int64_t, holdAt);
        struct Heard
        {
            int64_t firstLoud = -1; // frames from the release to the first above 0.1
            float attack = 0.0f;    // the loudest in the 100 ms after the release
            int64_t unreadyJumps = 0;
        };
        const auto play = [](std::vector<FlowEvent> events, int64_t holdAt, Heard& heard) {
            Rig rig;
            WriteAudioFile(rig.Path("held.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 10 * kRenderRate, PadWithAttacks);
            events.push_back(Ev('N', 3840));
            rig.Start(OneSong(R"("lengthTicks":9600,"audio":"held.wav")"), {{"1", events}});
            QVERIFY(rig.WaitReady());
            rig.Command([&] { rig.core->Play(); });
            rig.PlayTo(holdAt, 480); // its last block ends on the hold
            QVERIFY(rig.core->IsHolding());
            QCOMPARE(rig.core->Position(), 3840.0);
            QVERIFY(rig.WaitReady());
            rig.Command([&] { rig.core->Continue(); });
            const int64_t release = rig.Rendered();
            rig.Play(kRenderRate / 2, 480);
            for (int64_t k = release; k < rig.Rendered() && heard.firstLoud < 0; ++k) {
                if (std::abs(rig.stems[size_t(k * 2)]) > 0.1f)
                    heard.firstLoud = k - release;
            }
            heard.attack = PeakBetween(rig.stems, release, release + kRenderRate / 10);
            heard.unreadyJumps = rig.render->UnreadyJumps();
        };
        Heard inRange, plain;
        play(range, holdAt, inRange);
        if (QTest::currentTestFailed())
            return;
        play({}, 192000, plain);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(inRange.unreadyJumps, int64_t(0));
        QVERIFY2(plain.firstLoud >= 0 && plain.firstLoud < kRenderRate / 100, qPrintable(QString::number(plain.firstLoud)));
        // A stretcher spreads the attack over its window a little, either way.
        QVERIFY2(inRange.firstLoud >= 0 && std::abs(inRange.firstLoud - plain.firstLoud) <= kRenderRate / 1000,
                 qPrintable(QString("first loud frame %1 after the release, %2 outside the range").arg(inRange.firstLoud).arg(plain.firstLoud)));
        QVERIFY2(inRange.attack > 0.3f, qPrintable(QString("the held beat's attack at %1").arg(inRange.attack)));
    }

    // Songs whose audio does not span them from the first tick to the last (bars of click
    // first, the audio over before the end, a count-in with a hold, a loop or a cue in it, a
    // pickup bar, tempo and meter changes at and after the first tick), each played from the
    // top, after a seek into the count-in and after a seek past the audio's start: every frame
    // of the stems is the files' frame the show puts there, silence before and after them.
    void showShapesPlayTheirStemsWhereTheShowPutsThem_data()
    {
        AddShapeRows();
    }
    void showShapesPlayTheirStemsWhereTheShowPutsThem()
    {
        QFETCH(int, shape);
        QFETCH(int, start);
        const ShowShape s = ShowShapes()[size_t(shape)];
        const uint32_t from = ShapeStartTick(s, ShapeStart(start));
        const auto fileFrames = int64_t(std::llround(s.fileSeconds * kRenderRate));
        Rig rig;
        for (int i = 0; i < s.stems; ++i) {
            WriteAudioFile(rig.Path(s.StemFile(i)), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, fileFrames,
                           [i](int64_t f, int) { return ShapeStemSample(i, f, kRenderRate); });
        }
        std::vector<FlowEvent> events;
        for (const ShapeEvent& e : s.events) {
            events.push_back(Ev(e.code, e.start, e.end, e.value));
            if (e.code == 'S')
                events.back().oscMessage = "/cue/count-in";
        }
        rig.Start(R"({"format":"1.0","showId":"render","songs":[)" + s.SongJson() + "]}", {{"1", events}});
        QVERIFY(rig.WaitReady());
        rig.Play(480); // stopped: the output's gain settles
        if (from != s.startTick) {
            rig.Command([&] { rig.core->Seek(from); });
            QVERIFY(rig.WaitReady());
        }
        rig.Clear(); // from here, rig.stems holds the frames from the GO on
        const int64_t go = rig.Rendered();
        // Prepared for playing on before the first block, as the engine does: the GO's jump
        // still lands on the frames made ready where the seek left the position.
        rig.Command([&] { rig.core->Play(); });

        // The output frame (from the GO) where the files' first frame plays, and the last checked.
        ShapeWindow w(s, from, fileFrames, kRenderRate);
        const int64_t holdTick = ShapeHoldTick(s, from);
        if (holdTick >= 0) {
            // Held for a quarter of a second and more, let go at the end of a block.
            const int64_t holdAt = std::llround(s.SecondsBetween(from, uint32_t(holdTick)) * kRenderRate);
            rig.PlayTo(go + holdAt + kRenderRate / 4);
            QVERIFY(rig.core->IsHolding());
            QCOMPARE(rig.core->Position(), double(holdTick));
            rig.Command([&] { rig.core->Continue(); });
            const int64_t release = rig.Rendered() - go;
            w.Released(holdAt, release);
        }
        rig.PlayTo(go + w.end);
        QVERIFY(rig.core->IsPlaying());
        QCOMPARE(int64_t(rig.stems.size() / 2), w.end);

        const int64_t fade = rig.render->CrossfadeFrames();
        const QString mismatch = ShapeMismatch(s, from, w, fileFrames, kRenderRate, fade,
                                               [&](int64_t k) { return rig.stems[size_t(k * 2)]; });
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QCOMPARE(rig.render->UnreadyJumps(), int64_t(0));
        QCOMPARE(rig.render->UnderrunFrames(), int64_t(0));
    }

    // A stop, a pause or a seek fades the old place's continuation out over 5 ms along the
    // equal-power curve (at a seek, crossfading into the new place), to the sample, with a
    // caesura just past the fade's reach.
    void stopPauseAndSeekFadeTheContinuation_data()
    {
        QTest::addColumn<int>("seekTo"); // -1: stop, -2: pause
        QTest::newRow("stop") << -1;
        QTest::newRow("pause") << -2;
        QTest::newRow("seek") << 960;
    }
    void stopPauseAndSeekFadeTheContinuation()
    {
        QFETCH(int, seekTo);
        Rig rig;
        WriteAudioFile(rig.Path("held.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 10 * kRenderRate, PadWithAttacks);
        rig.Start(OneSong(R"("lengthTicks":9600,"audio":"held.wav")"), {{"1", {Ev('N', 3840)}}});
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        const int64_t fade = rig.render->CrossfadeFrames();
        const int64_t at = 192000 - 2 * fade;
        rig.Play(at, 480);
        rig.Command([&] {
            if (seekTo == -1)
                rig.core->Stop();
            else if (seekTo == -2)
                rig.core->Pause();
            else
                rig.core->Seek(uint32_t(seekTo));
        });
        rig.Play(kRenderRate / 10, 480);
        for (int64_t k = 0; k < kRenderRate / 10; ++k) {
            float want = k < fade ? PadWithAttacksAt(at + k) * float(std::sin(M_PI / 2 * double(fade - k) / double(fade))) : 0.0f;
            if (seekTo >= 0)
                want += PadWithAttacksAt(seekTo * 50 + k) * (k < fade ? float(std::sin(M_PI / 2 * double(k) / double(fade))) : 1.0f);
            if (std::abs(rig.stems[size_t((at + k) * 2)] - want) > 1e-6f)
                QFAIL(qPrintable(QString("%1 frames after the command %2, not %3").arg(k).arg(rig.stems[size_t((at + k) * 2)]).arg(want)));
        }
    }

    // Over ten minutes of play with vamps, a repeat, a cut, tempo scales (one inside a vamp)
    // and a transposition, the musical position stays on the frames rendered and the stem on
    // the musical position: at the middle of every unscaled stretch the position is the tick
    // a model of the flow says, exactly, and the frames heard are the file's frames for it.
    // At 8 kHz and 100 BPM a tick is 10 frames, 12.5 at a scale of 0.8 and 8 at 1.25.
    void tenMinutesWithoutDrift()
    {
        constexpr int rate = 8000;
        Rig rig;
        WriteIndexWav(rig.Path("index.wav"), rate, 432000 * 10);
        rig.Start(OneSong(R"("lengthTicks":432000,"audio":"index.wav","tempos":[{"tick":0,"bpm":100}])"),
                  {{"1",
                    {Ev('@', 48000, 64000, 3), Ev('D', 96000, 144000, 0, 0.8), Ev('@', 200000, 208000, 4),
                     Ev('D', 202000, 206000, 0, 0.8), Ev('D', 240000, 272000, 0, 1.25), Ev('A', 300000, 304000, 2),
                     Ev('C', 300200, 300800, 2), Ev('B', 320000, 328000)}}},
                  {}, rate);
        struct Stretch
        {
            uint32_t from, to;
            double scale;
        };
        std::vector<Stretch> model{{0, 48000, 1}};
        for (int i = 0; i < 3; ++i)
            model.push_back({48000, 64000, 1});
        model.insert(model.end(), {{64000, 96000, 1}, {96000, 144000, 0.8}, {144000, 200000, 1}});
        for (int i = 0; i < 4; ++i)
            model.insert(model.end(), {{200000, 202000, 1}, {202000, 206000, 0.8}, {206000, 208000, 1}});
        model.insert(model.end(), {{208000, 240000, 1}, {240000, 272000, 1.25}, {272000, 300000, 1}});
        for (int i = 0; i < 2; ++i)
            model.push_back({300000, 304000, 1});
        model.insert(model.end(), {{304000, 320000, 1}, {328000, 432000, 1}});

        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        int64_t at = 0; // output frame where the stretch starts
        int checked = 0;
        for (const Stretch& s : model) {
            const auto frames = int64_t(std::llround((s.to - s.from) * 10 / s.scale));
            if (s.scale == 1.0 && frames >= 200) {
                const int64_t middle = at + frames / 2;
                rig.Clear();
                rig.Play(middle - rig.Rendered(), 512);
                const double tick = s.from + double(middle - at) / 10;
                QVERIFY2(std::abs(rig.core->Position() - tick) < 1e-6,
                         qPrintable(QString("at frame %1 the position is %2, not %3").arg(middle).arg(rig.core->Position(), 0, 'f', 6).arg(tick)));
                for (int64_t k = middle - 100; k < middle; ++k)
                    QCOMPARE(rig.IndexAt(k), int64_t(s.from) * 10 + (k - at));
                ++checked;
            }
            at += frames;
        }
        QCOMPARE(checked, 20);
        QVERIFY2(at > 10 * 60 * rate, qPrintable(QString("only %1 s").arg(double(at) / rate)));
        QCOMPARE(rig.render->UnreadyJumps(), int64_t(0));
        QCOMPARE(rig.render->UnderrunFrames(), int64_t(0));
    }

    // Two stems of a song (a mono FLAC at 44.1 kHz, an Ogg file), each into its own buffer (its
    // output path).
    void stemsLandOnTheirOwnBuffers()
    {
        Rig rig;
        WriteAudioFile(rig.Path("low.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 3 * 44100, Sine(44100, {440.0}));
        WriteAudioFile(rig.Path("high.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, kRenderRate, 2, 3 * kRenderRate, Sine(kRenderRate, {660.0}));
        rig.Start(OneSong(R"("lengthTicks":3840,"stems":[{"file":"low.flac"},{"file":"high.ogg"}])"));
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        std::vector<float> low(size_t(2 * kRenderRate) * 2), high(low.size());
        RenderTargets targets;
        targets.stems[0] = low.data();
        targets.stems[1] = high.data();
        rig.render->Render(2 * kRenderRate, targets);
        const auto from = [](const std::vector<float>& v) { return std::vector<float>(v.begin() + kRenderRate / 10, v.end()); };
        QVERIFY2(std::abs(Frequency(from(low), 1, kRenderRate) - 440.0) < 1.0, qPrintable(QString::number(Frequency(from(low), 1, kRenderRate))));
        QVERIFY2(std::abs(Frequency(from(high), 0, kRenderRate) - 660.0) < 1.0, qPrintable(QString::number(Frequency(from(high), 0, kRenderRate))));
        QVERIFY(rig.render->TakeProblems().empty());
    }

    // A stem that cannot be read: its error names the file, the song plays on without it
    // (the click goes on), and the next song (attacca) sounds.
    void unreadableStemAndTheNextSongPlays_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << QByteArray() << "Audio file not found: ";
        QTest::newRow("corrupt") << QByteArray("RIFF\x24\0\0\0WAVEfmt this is no wave file at all", 40) << "bad.wav";
    }
    void unreadableStemAndTheNextSongPlays()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        Rig rig;
        if (!content.isEmpty()) {
            QFile file(QString::fromStdString(rig.Path("bad.wav")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        WriteAudioFile(rig.Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, kRenderRate, 2, 4 * kRenderRate, Sine(kRenderRate, {440.0}));
        rig.Start(R"({"format":"1.0","showId":"render","songs":[
            {"number":"1","title":"Bad","startTick":0,"lengthTicks":1920,"audio":"bad.wav"},
            {"number":"2","title":"Good","startTick":0,"lengthTicks":3840,"audio":"good.wav"}]})",
                  {}, {{"1", 1}});
        QVERIFY(rig.WaitReady());
        std::vector<std::string> problems;
        for (int i = 0; i < 1000 && problems.empty(); ++i) {
            problems = rig.render->TakeProblems();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCOMPARE(problems.size(), size_t(1));
        QVERIFY2(QString::fromStdString(problems[0]).contains(says) && QString::fromStdString(problems[0]).contains("bad.wav"),
                 problems[0].c_str());
        rig.Command([&] { rig.core->Play(); });
        rig.Play(4 * kRenderRate);
        QCOMPARE(rig.core->CurrentSong(), std::string("2"));
        QCOMPARE(PeakBetween(rig.stems, 0, 2 * kRenderRate), 0.0f);
        QVERIFY(PeakBetween(rig.click, 0, 2 * kRenderRate) > 0.5f);
        QVERIFY(std::abs(Frequency(std::vector<float>(rig.stems.begin() + 2 * (2 * kRenderRate + 480), rig.stems.end()), 0, kRenderRate) - 440.0) < 4.4);
        QVERIFY(rig.render->TakeProblems().empty()); // each problem once
    }

    // Play starts from silence with a fade-in; a pause fades out and the continue fades back
    // in where it paused; a seek while playing crossfades; a volume change glides; a stop fades
    // out to silence. Nowhere a step beyond the sine's own.
    void startsStopsAndSeeksWithoutAStep()
    {
        Rig rig;
        WriteAudioFile(rig.Path("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRenderRate, 2, 10 * kRenderRate, Sine(kRenderRate, {500.0}));
        rig.Start(OneSong(R"("lengthTicks":9600,"audio":"sine.wav")"));
        QVERIFY(rig.WaitReady());
        const int64_t fade = rig.render->CrossfadeFrames();
        rig.Command([&] { rig.core->Play(); });
        rig.Play(kRenderRate / 2);
        QVERIFY(std::abs(rig.stems[0]) < 0.01f);
        rig.Command([&] { rig.core->Pause(); });
        const int64_t paused = rig.Rendered();
        rig.Play(kRenderRate / 5);
        QCOMPARE(PeakBetween(rig.stems, paused + fade, rig.Rendered()), 0.0f);
        rig.Command([&] { rig.core->Continue(); });
        const int64_t resumed = rig.Rendered();
        rig.Play(kRenderRate / 2);
        rig.Command([&] { rig.core->Seek(5000); });
        rig.Play(kRenderRate / 2);
        rig.Command([&] { rig.core->SetVolume(0.25); });
        rig.Play(kRenderRate / 2);
        QVERIFY(std::abs(PeakBetween(rig.stems, rig.Rendered() - kRenderRate / 4, rig.Rendered()) - 0.125f) < 0.005f);
        rig.Command([&] { rig.core->Stop(); });
        const int64_t stopped = rig.Rendered();
        rig.Play(kRenderRate / 5);
        QCOMPARE(PeakBetween(rig.stems, stopped + fade, rig.Rendered()), 0.0f);

        // The pause lost nothing: the sine goes on in phase, 0.5 s in.
        const auto sine = Sine(kRenderRate, {500.0});
        for (int64_t k = resumed + fade; k < resumed + fade + 100; ++k)
            QVERIFY(std::abs(rig.stems[size_t(k * 2)] - float(sine(k - resumed + kRenderRate / 2, 0))) < 1e-6f);
        const float sineStep = float(0.5 * 2 * M_PI * 500.0 / kRenderRate);
        QVERIFY2(LargestStep(rig.stems) < 2.0f * sineStep,
                 qPrintable(QString("a step of %1 (the sine's own: %2)").arg(LargestStep(rig.stems)).arg(sineStep)));
    }

    // Steady rendering allocates nothing, bypassed or stretching. (The core's notices grow a
    // vector now and then: the core has piled some up before the count, so they do not.)
    void steadyBlocksAllocateNothing_data()
    {
        QTest::addColumn<char>("code");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("semitones");
        QTest::newRow("bypass") << 'E' << 1.0 << 0;
        QTest::newRow("tempo scale") << 'D' << 0.8 << 0;
        QTest::newRow("transposition") << 'C' << 1.0 << 3;
    }
    void steadyBlocksAllocateNothing()
    {
        if (!CountAllocations::Available())
            QSKIP("allocations are not counted under a sanitizer");
        QFETCH(char, code);
        QFETCH(double, scale);
        QFETCH(int, semitones);
        Rig rig;
        WriteAudioFile(rig.Path("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRenderRate, 2, 20 * kRenderRate, Sine(kRenderRate, {440.0}));
        rig.Start(OneSong(R"("lengthTicks":19200,"audio":"sine.wav")"), {{"1", {Ev(code, 960, 19000, semitones, scale)}}});
        QVERIFY(rig.WaitReady());
        rig.Command([&] { rig.core->Play(); });
        std::vector<float> stems(1024 * 2), click(1024 * 2);
        RenderTargets targets;
        targets.click = click.data();
        targets.stems[0] = stems.data();
        for (int i = 0; i < 10 * kRenderRate / 512; ++i)
            rig.render->Render(512, targets);
        CountAllocations count;
        for (int i = 0; i < kRenderRate / 512; ++i)
            rig.render->Render(i % 2 ? 256 : 1024, targets);
        QCOMPARE(count.Count(), 0L);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestShowRender)
#include "tst_show_render.moc"
