// The timeline's figures on a large generated show, driven as the main window drives it:
//   taskset -c 2,3 bench_timeline --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and, for the figures that include a rendered frame, the same under a GL display:
//   taskset -c 2,3 sh tests/zarn_ui/run_under_xvfb.sh bench_timeline --benchmark_filter=Frame ...
// The show has two songs of 300 bars: song 1 with tempo and meter changes (4/4, 5/4, 3/4, 4/4)
// and 200 change-log events, song 2 in 4/4 with tempo changes and 500 events, of every kind.
// Built once per process, on the real engine (manual clock, no sound).
// - song load: engine load, the controller's rebuild of every item and of the grid's bar
//   lines, and the deletion of the previous song's items (alternating between the songs);
//   and its parts alone: the controller's rebuild, the bar lines, their label layout, the
//   deletion;
// - one zoom step above 1.0, and one across 1.0 where the beat lines fade; the bar lines'
//   part of a step alone;
// - the playhead moved within the view, and moved out of it so the view jumps.
// - the edit panel's event list refilled from the engine on song 2, in its own window, up to
//   the visible rows made and their bar texts read.
// - a scroll step (the wheel's 25 pixels) and a jump of one view width;
// - the zoom and scroll steps again up to the frame that shows them (the "Frame" figures).
// Every figure is the time of the step alone (manual time); what the event loop does
// between the steps (rendering, animations) runs untimed. The counter cpu_ms is the process's
// CPU time in the timed step (every thread: the renderer's too), per step; items counts the
// items under the strip's content after the step, bar lines and labels included.
#include "QuickBenchmarkMain.h"
#include "AudioInterface.h"
#include "LongShow.h"
#include "BarsBeatsViewController.h"
#include "EventListController.h"
#include "EventListModel.h"
#include "TimelineController.h"
#include "TimelineFixture.h"
#include "TimelineGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using namespace long_show;

// The show on disk, the engine on it and the harness window with the controller.
struct Bench
{
    QTemporaryDir dir;
    std::unique_ptr<TimelineFixture> fixture;
    std::string loaded;

    Bench()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        std::shared_ptr<AudioInterface> engine = MakeEngine(dir);
        fixture = std::make_unique<TimelineFixture>(engine);
        fixture->audio = engine.get();
    }

    void Load(const std::string& song)
    {
        fixture->engine->LoadSong(song);
        fixture->controller->OnSongLoaded(song);
        TimelineFixture::FlushDeletes();
        QCoreApplication::processEvents();
        loaded = song;
    }

    // The items the controller put into the rows for the loaded song; the bar lines apart.
    std::size_t RowItemCount() const
    {
        const auto& c = *fixture->controller;
        return c.GetRegionItems().size() + c.GetCaesuraItems().size() + c.GetMarkerItems().size()
            + c.GetKeyItems().size() + c.GetTempoItems().size() + c.GetMeterItems().size()
            + c.GetGlyphItems().size();
    }
    std::size_t BarLineCount() const { return std::size_t(fixture->controller->GetBarsBeatsView()->GetGrid()->lineCount()); }

    // The edit panel's event list on the harness page, with the controller the fixture made
    // as the edit controller would, over the timeline's engine and edit model.
    QQuickItem* list = nullptr;

    zarn::qt::EventListController& EventList()
    {
        if (!list) {
            list = fixture->PanelPart("eventListControl")->findChild<QQuickItem*>(QStringLiteral("list"));
            if (!list)
                throw std::runtime_error("the event list holds no list");
        }
        return *fixture->eventList;
    }

    // The row delegates the list holds now (the visible ones and its cache).
    int RowItemsMade() const
    {
        int made = 0;
        for (int row = 0;; ++row) {
            QQuickItem* delegate = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
            if (!delegate)
                return made;
            ++made;
        }
    }

    int ViewStart() const { return fixture->timeline->property("viewStart").toInt(); }
    int ViewEnd() const { return fixture->timeline->property("viewEnd").toInt(); }
};

std::unique_ptr<Bench> g_bench;

Bench& TheBench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The process's CPU time, every thread's, in seconds.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The wall and CPU time of the timed steps of one benchmark.
struct StepTimer
{
    Clock::time_point wall0;
    double cpu0 = 0;
    double cpu = 0;

    void Start()
    {
        wall0 = Clock::now();
        cpu0 = CpuSeconds();
    }
    void Stop(benchmark::State& state)
    {
        const double c = CpuSeconds();
        state.SetIterationTime(Seconds(Clock::now() - wall0));
        cpu += c - cpu0;
    }
    void Report(benchmark::State& state) const
    {
        if (state.iterations() > 0)
            state.counters["cpu_ms"] = 1e3 * cpu / double(state.iterations());
    }
};

// Every item under the strip's content: what a song costs in objects.
int CountItems(QQuickItem* item)
{
    int n = 1;
    for (QQuickItem* child : item->childItems())
        n += CountItems(child);
    return n;
}

int StripItems(Bench& b)
{
    auto* content = b.fixture->timeline->findChild<QQuickItem*>(QStringLiteral("mainTimeBarsContent"));
    return content ? CountItems(content) : 0;
}

// Waits for the first frame swapped after the call; false when none came within 10 s (a
// window that is not exposed renders nothing).
class FrameWait
{
public:
    explicit FrameWait(QQuickWindow* window) : window_(window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames_; },
                         Qt::DirectConnection);
    }
    bool Next()
    {
        const int seen = frames_.load();
        window_->update();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (frames_.load() == seen) {
            if (Clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

private:
    QQuickWindow* window_;
    std::atomic<int> frames_{0};
};
const char* SongOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? "1" : "2";
}

// Alternates between the songs. Besides the total, the parts as counters (milliseconds per
// load, wall and CPU): the engine's load, the controller's rebuild, the deferred deletion of
// the old items; the totals of each song; and, untimed, what the event loop does right after
// a load.
void BM_OnSongLoaded(benchmark::State& state)
{
    Bench& b = TheBench();
    std::size_t items[2] = {0, 0};
    std::size_t lines[2] = {0, 0};
    double perSong[2] = {0, 0};
    double perSongCpu[2] = {0, 0};
    int loads[2] = {0, 0};
    double engineS = 0, controllerS = 0, deleteS = 0, loopS = 0;
    double engineCpu = 0, controllerCpu = 0, deleteCpu = 0, loopCpu = 0;
    for (auto _ : state) {
        const std::string song = b.loaded == "1" ? "2" : "1";
        const int which = song == "2";
        const double c0 = CpuSeconds();
        const auto t0 = Clock::now();
        b.fixture->engine->LoadSong(song);
        const double c1 = CpuSeconds();
        const auto t1 = Clock::now();
        b.fixture->controller->OnSongLoaded(song);
        const double c2 = CpuSeconds();
        const auto t2 = Clock::now();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double c3 = CpuSeconds();
        const auto t3 = Clock::now();
        state.SetIterationTime(Seconds(t3 - t0));
        b.loaded = song;
        engineS += Seconds(t1 - t0);
        controllerS += Seconds(t2 - t1);
        deleteS += Seconds(t3 - t2);
        engineCpu += c1 - c0;
        controllerCpu += c2 - c1;
        deleteCpu += c3 - c2;
        perSong[which] += Seconds(t3 - t0);
        perSongCpu[which] += c3 - c0;
        ++loads[which];
        items[which] = std::size_t(StripItems(b));
        lines[which] = b.BarLineCount();
        // What the event loop would do before the next load: render the new song.
        const double c4 = CpuSeconds();
        const auto t4 = Clock::now();
        QCoreApplication::processEvents();
        loopS += Seconds(Clock::now() - t4);
        loopCpu += CpuSeconds() - c4;
    }
    const double n = double(state.iterations());
    state.counters["engine_ms"] = 1e3 * engineS / n;
    state.counters["controller_ms"] = 1e3 * controllerS / n;
    state.counters["delete_ms"] = 1e3 * deleteS / n;
    state.counters["loop_after_ms"] = 1e3 * loopS / n;
    state.counters["engine_cpu_ms"] = 1e3 * engineCpu / n;
    state.counters["controller_cpu_ms"] = 1e3 * controllerCpu / n;
    state.counters["delete_cpu_ms"] = 1e3 * deleteCpu / n;
    state.counters["loop_after_cpu_ms"] = 1e3 * loopCpu / n;
    state.counters["cpu_ms"] = 1e3 * (engineCpu + controllerCpu + deleteCpu) / n;
    for (int i = 0; i < 2; ++i) {
        const std::string suffix = i ? "song2" : "song1";
        if (loads[i]) {
            state.counters["total_ms_" + suffix] = 1e3 * perSong[i] / loads[i];
            state.counters["total_cpu_ms_" + suffix] = 1e3 * perSongCpu[i] / loads[i];
        }
        state.counters["items_" + suffix] = double(items[i]);
        state.counters["lines_" + suffix] = double(lines[i]);
    }
}
BENCHMARK(BM_OnSongLoaded)->MinTime(2.0)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts of a song load on the loaded song, each alone.

// The controller's rebuild of rows and bar lines without the engine's load: the song's
// items released, made again, labels laid out. The deletion runs untimed.
void BM_LoadPart_Refresh(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    StepTimer timer;
    for (auto _ : state) {
        timer.Start();
        b.fixture->controller->Refresh();
        timer.Stop(state);
        TimelineFixture::FlushDeletes();
    }
    timer.Report(state);
    state.counters["items"] = StripItems(b);
}
BENCHMARK(BM_LoadPart_Refresh)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// The bar lines alone: the grid's lines made from the index, the labels laid out.
void BM_LoadPart_BarLines(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.fixture->controller->GetBarsBeatsView()->Rebuild();
        state.SetIterationTime(Seconds(Clock::now() - t0));
        TimelineFixture::FlushDeletes();
    }
    state.counters["lines"] = double(b.BarLineCount());
}
BENCHMARK(BM_LoadPart_BarLines)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// The label layout over the bar lines as a load does it (immediate: no fades), and as a
// zoom step does it (fading).
void BM_LoadPart_LayoutLabels(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    const bool immediate = state.range(1) != 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        b.fixture->controller->GetBarsBeatsView()->GetGrid()->LayoutLabels(immediate);
        state.SetIterationTime(Seconds(Clock::now() - t0));
    }
}
BENCHMARK(BM_LoadPart_LayoutLabels)->Args({1, 1})->Args({2, 1})->Args({1, 0})->Args({2, 0})
    ->ArgNames({"song", "immediate"})->UseManualTime()->Unit(benchmark::kMillisecond);

// The deferred deletion of one song's items and bar lines: the song is loaded, then the
// other one (both untimed); what is timed is the deletion of the first song's items that the
// second load left behind. A refresh of the same song keeps its items and leaves next to
// nothing to delete, so the other song is loaded instead; each step costs two loads, hence
// the fixed count.
void BM_LoadPart_Delete(benchmark::State& state)
{
    Bench& b = TheBench();
    const std::string song = SongOf(state);
    const std::string other = song == "1" ? "2" : "1";
    StepTimer timer;
    for (auto _ : state) {
        b.Load(song);
        b.fixture->engine->LoadSong(other);
        b.fixture->controller->OnSongLoaded(other);
        b.loaded = other;
        timer.Start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        timer.Stop(state);
    }
    timer.Report(state);
}
BENCHMARK(BM_LoadPart_Delete)->Arg(1)->Arg(2)->ArgName("song")->Iterations(20)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A zoom step as the zoom buttons make it without animation; the view follows through
// the timeline's scale signal.
void ZoomBetween(benchmark::State& state, double from, double to, bool timeBoth)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    QQuickItem* timeline = b.fixture->timeline;
    timeline->setProperty("viewScale", from);
    QCoreApplication::processEvents();
    bool forward = true;
    StepTimer timer;
    for (auto _ : state) {
        const double target = forward ? to : from;
        timer.Start();
        timeline->setProperty("viewScale", target);
        timer.Stop(state);
        if (timeBoth)
            forward = !forward;
        else
            timeline->setProperty("viewScale", from);
        QCoreApplication::processEvents();
    }
    timer.Report(state);
    if (b.fixture->controller->GetViewScale() != timeline->property("viewScale").toDouble())
        state.SkipWithError("the controller did not follow the view scale");
    timeline->setProperty("viewScale", 1.0);
    QCoreApplication::processEvents();
}

void BM_ZoomStep(benchmark::State& state)
{
    ZoomBetween(state, 1.0, 1.1, false);
}
BENCHMARK(BM_ZoomStep)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// Below 1.0 the beat lines fade out, above it they fade back in: both directions timed.
void BM_ZoomAcrossOne(benchmark::State& state)
{
    ZoomBetween(state, 1.0, 0.9, true);
}
BENCHMARK(BM_ZoomAcrossOne)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// A scroll step as the wheel makes it (25 pixels), back and forth in the middle of the song,
// and a jump of one view width, as the playhead's page turns make it. Without a frame: what
// the step costs the GUI thread's bindings and items before rendering, the grid's labels
// handed to the lines come into view included (its polish, which the frame would run).
void ScrollBy(benchmark::State& state, double (*distance)(QQuickItem* flick), bool withFrame)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    QQuickItem* flick = b.fixture->timeline->property("flickable").value<QQuickItem*>();
    FrameWait frames(b.fixture->window.get());
    const double start = flick->property("contentWidth").toDouble() / 2;
    const double step = distance(flick);
    flick->setProperty("contentX", start);
    QCoreApplication::processEvents();
    if (withFrame && !frames.Next()) {
        state.SkipWithError("the window renders no frames");
        return;
    }
    auto* grid = b.fixture->timeline->findChild<QQuickItem*>(QStringLiteral("timelineGrid"));
    bool forward = true;
    StepTimer timer;
    for (auto _ : state) {
        timer.Start();
        flick->setProperty("contentX", forward ? start + step : start);
        if (grid && !withFrame)
            grid->ensurePolished();
        if (withFrame && !frames.Next()) {
            state.SkipWithError("no frame after a scroll step");
            break;
        }
        timer.Stop(state);
        forward = !forward;
        if (!withFrame)
            QCoreApplication::processEvents();
    }
    timer.Report(state);
    state.counters["items"] = StripItems(b);
    flick->setProperty("contentX", 0.0);
    QCoreApplication::processEvents();
}

double WheelStep(QQuickItem*)
{
    return 25.0;
}

double ViewWidth(QQuickItem* flick)
{
    return flick->width();
}

void BM_ScrollStep(benchmark::State& state)
{
    ScrollBy(state, WheelStep, false);
}
// A fixed count: the step alone is microseconds, and every step renders a frame untimed.
BENCHMARK(BM_ScrollStep)->Arg(1)->Arg(2)->ArgName("song")->Iterations(200)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ScrollPage(benchmark::State& state)
{
    ScrollBy(state, ViewWidth, false);
}
BENCHMARK(BM_ScrollPage)->Arg(1)->Arg(2)->ArgName("song")->Iterations(200)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same steps up to the first frame swapped after them: the scene graph's sync and the
// render of the strip counted. Meaningful under a display (GL under Xvfb, or software).
void BM_Frame_ScrollStep(benchmark::State& state)
{
    ScrollBy(state, WheelStep, true);
}
BENCHMARK(BM_Frame_ScrollStep)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Frame_ScrollPage(benchmark::State& state)
{
    ScrollBy(state, ViewWidth, true);
}
BENCHMARK(BM_Frame_ScrollPage)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// A zoom step (1.0 <-> 1.1, both directions timed) up to the frame that shows it.
void BM_Frame_ZoomStep(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    QQuickItem* timeline = b.fixture->timeline;
    FrameWait frames(b.fixture->window.get());
    timeline->setProperty("viewScale", 1.0);
    if (!frames.Next()) {
        state.SkipWithError("the window renders no frames");
        return;
    }
    bool forward = true;
    StepTimer timer;
    for (auto _ : state) {
        timer.Start();
        timeline->setProperty("viewScale", forward ? 1.1 : 1.0);
        if (!frames.Next()) {
            state.SkipWithError("no frame after a zoom step");
            break;
        }
        timer.Stop(state);
        forward = !forward;
    }
    timer.Report(state);
    timeline->setProperty("viewScale", 1.0);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_Frame_ZoomStep)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// A song load (the engine's load, the timeline's rebuild, the old items' deletion) up to the
// first frame that shows the new song, alternating between the songs.
void BM_Frame_SongLoad(benchmark::State& state)
{
    Bench& b = TheBench();
    FrameWait frames(b.fixture->window.get());
    StepTimer timer;
    for (auto _ : state) {
        const std::string song = b.loaded == "1" ? "2" : "1";
        timer.Start();
        b.fixture->engine->LoadSong(song);
        b.fixture->controller->OnSongLoaded(song);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!frames.Next()) {
            state.SkipWithError("no frame after a song load");
            break;
        }
        timer.Stop(state);
        b.loaded = song;
    }
    timer.Report(state);
}
BENCHMARK(BM_Frame_SongLoad)->MinTime(2.0)->UseManualTime()->Unit(benchmark::kMillisecond);

// The bar lines' part of a zoom step alone: the labels laid out again at the new scale, with fades.
void BM_ZoomStep_BarLines(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    zarn::qt::BarsBeatsViewController* bars = b.fixture->controller->GetBarsBeatsView();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bars->SetViewScale(1.1, false);
        state.SetIterationTime(Seconds(Clock::now() - t0));
        bars->SetViewScale(1.0, false);
        QCoreApplication::processEvents();
    }
    b.Load(SongOf(state));
}
BENCHMARK(BM_ZoomStep_BarLines)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMillisecond);

// The playhead as the engine's position notices move it. Inside: two ticks within the view,
// which must not move. Outside: two ticks far apart, each beyond the view the other left,
// so every call scrolls.
void SetPlayheadBetween(benchmark::State& state, bool inside)
{
    Bench& b = TheBench();
    b.Load(SongOf(state));
    b.fixture->controller->SetPlayhead(0);
    QCoreApplication::processEvents();
    const int viewStart = b.ViewStart();
    const int span = b.ViewEnd() - viewStart;
    int ticks[2];
    if (inside) {
        ticks[0] = (viewStart + span / 4) * 25;
        ticks[1] = (viewStart + 3 * span / 4) * 25;
    } else {
        ticks[0] = int(kSongLength / 6);
        ticks[1] = int(kSongLength * 2 / 3);
        if (ticks[1] - ticks[0] <= span * 25)
            state.SkipWithError("the view is wider than the jump");
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const int tick = ticks[i++ % 2];
        const auto t0 = Clock::now();
        b.fixture->controller->SetPlayhead(tick);
        state.SetIterationTime(Seconds(Clock::now() - t0));
        // Now and then what a frame would do; the step itself is too short to render after each.
        if (i % 64 == 0)
            QCoreApplication::processEvents();
    }
    const int last = ticks[(i + 1) % 2];
    if (inside && b.ViewStart() != viewStart)
        state.SkipWithError("the view moved for a playhead inside it");
    if (!inside && i > 0 && b.ViewStart() != last / 25)
        state.SkipWithError("the view did not follow the playhead");
}

void BM_SetPlayheadInView(benchmark::State& state)
{
    SetPlayheadBetween(state, true);
}
BENCHMARK(BM_SetPlayheadInView)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SetPlayheadOutOfView(benchmark::State& state)
{
    SetPlayheadBetween(state, false);
}
BENCHMARK(BM_SetPlayheadOutOfView)->Arg(1)->Arg(2)->ArgName("song")->UseManualTime()->Unit(benchmark::kMicrosecond);

// The event list's refill after a song load or an edit: the engine's panel events copied,
// their records made, the model reset; then the layout the next frame would do, in which the
// list makes its visible rows and each reads its bar texts from the engine. The event loop
// runs untimed after each refill.
void BM_EventListRefresh(benchmark::State& state)
{
    Bench& b = TheBench();
    b.Load("2");
    zarn::qt::EventListController& controller = b.EventList();
    int madeInStep = -1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        controller.Refresh();
        b.list->ensurePolished();
        state.SetIterationTime(Seconds(Clock::now() - t0));
        // The rows must be made inside the timed step, not by the event loop after it.
        if (madeInStep < 0)
            madeInStep = b.RowItemsMade();
        QCoreApplication::processEvents();
    }
    const int rows = controller.GetModel()->rowCount();
    if (rows == 0 || madeInStep <= 0)
        state.SkipWithError("the refill made no rows");
    state.counters["rows"] = double(rows);
    state.counters["row_items"] = double(madeInStep);
}
BENCHMARK(BM_EventListRefresh)->Name("EventListController::Refresh")->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunQuickBenchmarks(argc, argv, "bench_timeline", [] { g_bench.reset(); });
}
