#pragma once

// The generated show of the timeline and edit benchmarks: two songs of 300 bars, as long as
// a real show's. Song 1 has tempo and meter changes (4/4, 5/4, 3/4, 4/4) and 200 change-log
// events, song 2 is in 4/4 with tempo changes and has 500 events, of every kind. Written
// into a temporary folder by the benchmark itself, with the real engine on it (manual clock,
// no sound).
#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "ManualClock.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/ChangeLogFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace long_show {

constexpr std::uint32_t kTicksPerBeat = 480;
constexpr std::uint32_t kTicksPerBar = 4 * kTicksPerBeat;
constexpr std::uint32_t kBars = 300;
constexpr std::uint32_t kSongLength = kBars * kTicksPerBar;

// Two long songs with a few tempo and key changes, so the key and tempo rows hold items too.
inline const char* kShowJson = R"({"format":"1.0","showId":"bench","ppq":480,
 "songs":[
  {"number":"1","title":"Long One","startTick":0,"lengthTicks":576000,
   "meters":[{"tick":0,"num":4,"den":4},{"tick":192000,"num":5,"den":4},{"tick":336000,"num":3,"den":4},{"tick":422400,"num":4,"den":4}],
   "tempos":[{"tick":0,"bpm":120},{"tick":115200,"bpm":96},{"tick":230400,"bpm":132},{"tick":345600,"bpm":108},{"tick":460800,"bpm":120}],
   "keys":[{"tick":0,"sf":0,"mi":0},{"tick":192000,"sf":-2,"mi":0},{"tick":384000,"sf":1,"mi":1}]},
  {"number":"2","title":"Long Two","startTick":0,"lengthTicks":576000,
   "meters":[{"tick":0,"num":4,"den":4}],
   "tempos":[{"tick":0,"bpm":140},{"tick":192000,"bpm":112},{"tick":384000,"bpm":150}],
   "keys":[{"tick":0,"sf":-3,"mi":0},{"tick":288000,"sf":2,"mi":0}]}],
 "pages":[{"page":1,"song":"1","tick":0},{"page":2,"song":"2","tick":0}],
 "outputPaths":[{"id":"main","name":"Main"}]})";

// Song 1's bars: 100 of 4/4, 60 of 5/4, 60 of 3/4, 80 of 4/4; 300 in all, as song 2's.
static_assert(100 * 1920 + 60 * 2400 + 60 * 1440 + 80 * 1920 == kSongLength);

inline std::uint32_t BeatFloor(std::uint32_t tick)
{
    return tick / kTicksPerBeat * kTicksPerBeat;
}

// `count` events spread evenly over the song from bar 2 to the last bar but one; a range
// takes about half the distance to the next one, so the ranges of a row never overlap.
struct Spread
{
    std::uint32_t count;
    std::uint32_t Start(std::uint32_t i) const
    {
        const std::uint64_t span = kSongLength - 2 * kTicksPerBar;
        return BeatFloor(kTicksPerBar + static_cast<std::uint32_t>(span * i / count));
    }
    std::uint32_t Length() const
    {
        const std::uint32_t half = BeatFloor((kSongLength - 2 * kTicksPerBar) / count / 2);
        return std::max(kTicksPerBeat, half);
    }
};

// A tenth of the events of each kind: markers, cues, transpositions, click changes, tempo
// scales, and on the edits row cuts, vamps, repeats, skips and caesuras in turn.
inline void AddEvents(CL::SongLog& log, std::uint32_t count)
{
    if (count % 10 != 0)
        throw std::logic_error("the event count must be a multiple of ten");
    const std::uint32_t perKind = count / 10;

    const Spread edits{5 * perKind};
    for (std::uint32_t i = 0; i < edits.count; ++i) {
        const std::uint32_t s = edits.Start(i);
        const std::uint32_t e = s + edits.Length();
        const std::string n = std::to_string(i / 5 + 1);
        switch (i % 5) {
        case 0: log.Insert(CL::Cut(s, e, "B" + n, 0)); break;
        case 1: log.Insert(CL::Vamp(s, e, "V" + n, 2)); break;
        case 2: log.Insert(CL::Repeat(s, e, "A" + n, 2)); break;
        case 3: log.Insert(CL::Fermata(s, e, "M" + n, 0)); break;
        default: log.Insert(CL::Caesura(s, "N" + n, 0)); break;
        }
    }

    // Each of these kinds has a row of its own (or shares it only with point items), so
    // every row is spread on its own, shifted so the rows do not line up.
    const Spread row{perKind};
    for (std::uint32_t i = 0; i < perKind; ++i) {
        const std::uint32_t s = row.Start(i);
        const std::string n = std::to_string(i + 1);
        log.Insert(CL::Marker(s, "Letter " + n, "E" + n));
        log.Insert(CL::Osc(s + kTicksPerBeat, "S" + n,
                           CL::OscProperties("/cue/" + n + "/go", "NETWORK0")));
        log.Insert(CL::Transpose(s, s + row.Length(), "C" + n, i % 2 ? -2 : 3));
        log.Insert(CL::Click(s + kTicksPerBar, s + kTicksPerBar + row.Length(), "L" + n, 8));
        log.Insert(CL::TempoScale(s + 2 * kTicksPerBeat, s + 2 * kTicksPerBeat + row.Length(),
                                  "T" + n, i % 2 ? 0.75 : 1.5));
    }
    if (log.EventCount() != count)
        throw std::logic_error("the generated song has " + std::to_string(log.EventCount())
                               + " events, not " + std::to_string(count));
}

// The show written into `dir` and the engine on it.
inline std::shared_ptr<AudioInterface> MakeEngine(const QTemporaryDir& dir)
{
    const std::string show = dir.filePath(QStringLiteral("show")).toStdString();
    const std::string data = dir.filePath(QStringLiteral("data")).toStdString();
    QDir().mkpath(QString::fromStdString(show));
    std::ofstream(show + "/show.json") << kShowJson;

    CL::ChangeLogData log;
    log.version = cmn::ZARNVersion(1, 0);
    log.networks.push_back(CL::NetworkPath("NETWORK0", "Lights", "127.0.0.1", 53000, 0));
    AddEvents(log.songs["1"], 200);
    AddEvents(log.songs["2"], 500);
    CL::ChangeLogFile::Save(log, show + "/bench-1.0.logdata");

    AudioInterface::Options options;
    options.clock = std::make_shared<zarn::player::ManualClock>();
    options.sound = false;
    options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
    auto engine = std::make_shared<AudioInterface>(show, data, nullptr, std::move(options));
    engine->ThrowIfThreadExceptions();
    return engine;
}

} // namespace long_show
