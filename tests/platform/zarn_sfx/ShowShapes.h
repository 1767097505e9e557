#pragma once

// Shapes of song that show.json allows and the demo show does not have, for playing them
// offline (tst_show_render) and through the engine (tst_engine_show_shapes) alike: each song
// has stems of plain sines, so what is heard at every frame says which frame of the files
// it is, and where a stem must be silent.

#include <QString>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn::audio::test {

struct ShapeEvent
{
    char code = 0; // '@' a vamp, 'A' a repeat, 'N' a caesura, 'S' a cue
    uint32_t start = 0;
    uint32_t end = 0;
    int value = 0; // a vamp's passes
};

struct ShowShape
{
    const char* name = "";
    uint32_t startTick = 0;
    uint32_t audioStartTick = 0;
    uint32_t audioEndTick = 0; // 0: not given (the song's end)
    uint32_t lengthTicks = 0;
    std::vector<std::pair<uint32_t, double>> tempos; // tick, bpm
    std::string more;   // further fields of the song: meters, first bar number
    int stems = 1;      // 1: "audio"; more: "stems"
    double fileSeconds = 0.0;
    std::vector<ShapeEvent> events;
    uint32_t countInTick = 0; // a seek between the song's first tick and its audio's start
    uint32_t pastTick = 0;    // a seek past the audio's start

    // Seconds from one tick to another at the written tempos (480 ticks a quarter note),
    // straight through, without the flow.
    double SecondsBetween(uint32_t from, uint32_t to) const
    {
        double seconds = 0.0;
        for (size_t i = 0; i < tempos.size(); ++i) {
            const double a = std::max<double>(from, i == 0 ? 0.0 : tempos[i].first);
            const double b = std::min<double>(to, i + 1 < tempos.size() ? tempos[i + 1].first : 1e12);
            if (b > a)
                seconds += (b - a) / (tempos[i].second * 480.0 / 60.0);
        }
        return seconds;
    }

    std::string StemFile(int i) const { return "stem" + std::to_string(i) + ".wav"; }

    std::string SongJson() const
    {
        std::string json = R"({"number":"1","title":"Shape","startTick":)" + std::to_string(startTick)
            + R"(,"lengthTicks":)" + std::to_string(lengthTicks) + R"(,"audioStartTick":)" + std::to_string(audioStartTick);
        if (audioEndTick > 0)
            json += R"(,"audioEndTick":)" + std::to_string(audioEndTick);
        if (stems == 1) {
            json += R"(,"audio":")" + StemFile(0) + "\"";
        } else {
            json += R"(,"stems":[)";
            for (int i = 0; i < stems; ++i)
                json += std::string(i ? "," : "") + R"({"file":")" + StemFile(i) + R"(","outputPath":"main"})";
            json += "]";
        }
        json += R"(,"tempos":[)";
        for (size_t i = 0; i < tempos.size(); ++i)
            json += std::string(i ? "," : "") + R"({"tick":)" + std::to_string(tempos[i].first) + R"(,"bpm":)"
                + std::to_string(tempos[i].second) + "}";
        json += "]";
        if (!more.empty())
            json += "," + more;
        return json + "}";
    }
    std::string ShowJson(const std::string& showId) const
    {
        return R"({"format":"1.0","showId":")" + showId + R"(","ppq":480,"songs":[)" + SongJson()
            + R"(],"outputPaths":[{"id":"main","name":"Main"}]})";
    }
};

// Stem i of a shape: a sine of its own pitch, so that stems summed on one path still say
// which frame of their files plays. The value as a float file holds it.
inline float ShapeStemSample(int stem, int64_t frame, int rate)
{
    const double hz = 440.0 + 220.0 * stem;
    return float(0.3 * std::sin(2 * M_PI * hz * double(frame) / rate));
}
// What the stems of a shape sum to at a frame of their files: silence outside them.
inline float ShapeSound(const ShowShape& shape, int64_t fileFrame, int64_t fileFrames, int rate)
{
    if (fileFrame < 0 || fileFrame >= fileFrames)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < shape.stems; ++i)
        sum += ShapeStemSample(i, fileFrame, rate);
    return sum;
}

// The shapes. At 120 BPM a tick is 50 frames at 48 kHz; every place named below falls on a
// whole frame.
inline std::vector<ShowShape> ShowShapes()
{
    std::vector<ShowShape> shapes;
    const std::vector<std::pair<uint32_t, double>> steady{{0, 120.0}};
    // Two bars of click, then the band for 3 s; the song ends a bar later.
    ShowShape late;
    late.name = "audio after the first tick";
    late.audioStartTick = 3840;
    late.lengthTicks = 3840 + 2880 + 1920;
    late.tempos = steady;
    late.fileSeconds = 3.0;
    late.countInTick = 960;
    late.pastTick = 4800;
    shapes.push_back(late);

    ShowShape stems = late;
    stems.name = "stems after the first tick";
    stems.stems = 3;
    shapes.push_back(stems);

    ShowShape ends = late;
    ends.name = "audio ending before the song's end";
    ends.audioStartTick = 960;
    ends.audioEndTick = 960 + 2880;
    ends.lengthTicks = ends.audioEndTick + 3840;
    ends.countInTick = 480;
    ends.pastTick = 2880;
    shapes.push_back(ends);

    ShowShape caesura = late;
    caesura.name = "a caesura in the count-in";
    caesura.events = {{'N', 1920}};
    shapes.push_back(caesura);

    ShowShape vamp = late;
    vamp.name = "a vamp in the count-in";
    vamp.events = {{'@', 1920, 2880, 3}};
    shapes.push_back(vamp);

    // A repeat from the first tick over the audio's start (the demo's second song with its
    // audio moved a bar in): the second pass plays the count-in again, the stems silent
    // there, after the first second of the files.
    ShowShape repeat = late;
    repeat.name = "a repeat from the first tick over the audio's start";
    repeat.events = {{'A', 0, 5760, 2}};
    repeat.countInTick = 960;
    repeat.pastTick = 6000;
    shapes.push_back(repeat);

    ShowShape cue = late;
    cue.name = "a cue in the count-in";
    cue.events = {{'S', 1920}};
    shapes.push_back(cue);

    // A pickup beat numbered bar 0, the band from bar 1.
    ShowShape pickup;
    pickup.name = "a pickup, first bar 0";
    pickup.startTick = 1440;
    pickup.audioStartTick = 1920;
    pickup.lengthTicks = 1920 + 2880 + 960;
    pickup.tempos = steady;
    pickup.more = R"("firstBarNumber":0)";
    pickup.fileSeconds = 3.0;
    pickup.countInTick = 1680;
    pickup.pastTick = 2880;
    shapes.push_back(pickup);

    // From the first tick 150 BPM in 3/4: two bars of click (2.4 s), then the band.
    ShowShape atFirst;
    atFirst.name = "tempo and meter change at the first tick";
    atFirst.startTick = 960;
    atFirst.audioStartTick = 960 + 2880;
    atFirst.lengthTicks = atFirst.audioStartTick + 3600 + 1440;
    atFirst.tempos = {{0, 120.0}, {960, 150.0}};
    atFirst.more = R"("meters":[{"tick":0,"num":4,"den":4},{"tick":960,"num":3,"den":4}])";
    atFirst.fileSeconds = 3.0;
    atFirst.countInTick = 2400;
    atFirst.pastTick = 4440;
    shapes.push_back(atFirst);

    // 120 BPM, 90 from tick 960 and 150 from 2880, after the audio's start at 2400; 4/4,
    // 2/4 from bar 2, 3/4 from bar 3.
    ShowShape after;
    after.name = "tempo and meter changes after the first tick";
    after.audioStartTick = 2400;
    after.lengthTicks = 6000;
    after.tempos = {{0, 120.0}, {960, 90.0}, {2880, 150.0}};
    after.more = R"("meters":[{"tick":0,"num":4,"den":4},{"tick":1920,"num":2,"den":4},{"tick":2880,"num":3,"den":4}])";
    after.fileSeconds = 3.0;
    after.countInTick = 1200;
    after.pastTick = 4080;
    shapes.push_back(after);
    return shapes;
}

// Where a GO starts a shape: from the top, after a seek into the count-in, after a seek
// past the audio's start.
enum class ShapeStart
{
    Top,
    CountIn,
    Past,
};

inline uint32_t ShapeStartTick(const ShowShape& shape, ShapeStart start)
{
    switch (start) {
    case ShapeStart::Top:
        return shape.startTick;
    case ShapeStart::CountIn:
        return shape.countInTick;
    case ShapeStart::Past:
        return shape.pastTick;
    }
    return shape.startTick;
}

// Whether a GO at `from` meets a loop: before it, or inside it (that pass counts as its first).
inline bool ShapeLoops(const ShapeEvent& e, uint32_t from)
{
    return (e.code == '@' || e.code == 'A') && from < e.end;
}

// Seconds from a GO at `from` to the audio's first frame after the flow's loops have played
// all their passes (negative: the GO starts inside the audio), not counting a hold.
inline double ShapeSecondsToAudio(const ShowShape& shape, uint32_t from)
{
    double seconds = from <= shape.audioStartTick ? shape.SecondsBetween(from, shape.audioStartTick)
                                                  : -shape.SecondsBetween(shape.audioStartTick, from);
    for (const ShapeEvent& e : shape.events) {
        if (ShapeLoops(e, from))
            seconds += (e.value - 1) * shape.SecondsBetween(e.start, e.end);
    }
    return seconds;
}

// The files' frame heard `k` frames after a GO at `from` (not counting a hold), through the
// loops the GO meets, each going back to its start until it has played its passes. A loop
// that spans the audio's start plays its frames before the audio (silence) again.
// `sinceJump`: frames since the last jump back, or -1 before the first.
inline int64_t ShapeFileFrame(const ShowShape& shape, uint32_t from, int64_t k, int rate, int64_t* sinceJump = nullptr)
{
    const double toAudio = from <= shape.audioStartTick ? shape.SecondsBetween(from, shape.audioStartTick)
                                                        : -shape.SecondsBetween(shape.audioStartTick, from);
    int64_t frame = k - std::llround(toAudio * rate);
    int64_t delay = 0; // frames of the earlier loops' passes played again
    int64_t since = -1;
    for (const ShapeEvent& e : shape.events) {
        if (!ShapeLoops(e, from))
            continue;
        const int64_t length = std::llround(shape.SecondsBetween(e.start, e.end) * rate);
        const int64_t firstJump = std::llround(shape.SecondsBetween(from, e.end) * rate) + delay;
        for (int pass = 1; pass < e.value && k >= firstJump + (pass - 1) * length; ++pass) {
            frame -= length;
            since = k - (firstJump + (pass - 1) * length);
        }
        delay += (e.value - 1) * length;
    }
    if (sinceJump)
        *sinceJump = since;
    return frame;
}

// The hold a GO at `from` meets before the audio: its tick, or -1.
inline int64_t ShapeHoldTick(const ShowShape& shape, uint32_t from)
{
    for (const ShapeEvent& e : shape.events) {
        if (e.code == 'N' && from < e.start)
            return e.start;
    }
    return -1;
}

// Each shape from the top, from its count-in and from past its audio's start, as test rows.
inline void AddShapeRows()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("start");
    const auto shapes = ShowShapes();
    for (size_t i = 0; i < shapes.size(); ++i) {
        QTest::addRow("%s, from the top", shapes[i].name) << int(i) << int(ShapeStart::Top);
        QTest::addRow("%s, from the count-in", shapes[i].name) << int(i) << int(ShapeStart::CountIn);
        QTest::addRow("%s, from past the audio's start", shapes[i].name) << int(i) << int(ShapeStart::Past);
    }
}

// The output frames (from the GO) a shape's check covers: where the files' first frame plays
// and the last frame checked, moved on by a hold once the test has let it go.
struct ShapeWindow
{
    int64_t audioAt = 0;
    int64_t end = 0;
    int64_t heldFrom = 0; // output frames from here play `held` frames later
    int64_t held = 0;

    ShapeWindow(const ShowShape& shape, uint32_t from, int64_t fileFrames, int rate)
    {
        audioAt = std::llround(ShapeSecondsToAudio(shape, from) * rate);
        const int64_t songEnd = audioAt + std::llround(shape.SecondsBetween(shape.audioStartTick, shape.lengthTicks) * rate);
        end = std::min(audioAt + fileFrames + rate / 4, songEnd - rate / 20);
        heldFrom = end;
    }
    // The hold reached at output frame `holdAt` was let go at `release`.
    void Released(int64_t holdAt, int64_t release)
    {
        audioAt += release - holdAt;
        end += release - holdAt;
        heldFrom = holdAt;
        held = release - holdAt;
    }
};

// The first output frame that is not the files' frame the show puts there (a loop's
// crossfade and the first `fade` frames of audio at the GO aside), as a message; empty when
// every frame is. `heard(k)`: the left channel `k` frames after the GO.
inline QString ShapeMismatch(const ShowShape& shape, uint32_t from, const ShapeWindow& w, int64_t fileFrames, int rate,
                             int64_t fade, const std::function<float(int64_t)>& heard)
{
    for (int64_t k = w.audioAt < fade ? fade : 0; k < w.end; ++k) {
        int64_t sinceJump = -1;
        const int64_t file = ShapeFileFrame(shape, from, k >= w.heldFrom ? k - w.held : k, rate, &sinceJump);
        if (sinceJump >= 0 && sinceJump < fade)
            continue; // a loop's jump back crossfades
        const float want = ShapeSound(shape, file, fileFrames, rate);
        const float got = heard(k);
        if (std::abs(got - want) > 1e-6f)
            return QString("%1 frames after the GO: %2, not %3 (the files' frame %4)").arg(k).arg(got).arg(want).arg(file);
    }
    return {};
}

} // namespace zarn::audio::test
