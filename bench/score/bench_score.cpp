// The score page with a large score: 100 grey pages of 1654 x 2339 pixels (about 200 KB of
// PNG each), packed with the project's packer and enciphered as a show's score is.
//   bench_score [--runs N]
// Prints:
// - the load (LoadScorePages): median of N runs (5 unless told), wall and CPU time (the
//   process's, every thread), the peak of resident memory during the first and what stays
//   resident after it, the size of the pages' URLs, and the median of the cipher stream alone
//   on the same file; then what is resident once the first page shows, and after all the
//   turns below with the view still open, against the score closed;
// - page turns: from SetCurrentPage(n) to the first frame swapped after page n is on screen
//   (its image loaded, nothing decoding over it), for n = 1..100, single page and two-up,
//   first visit and revisit: median, 95th percentile and maximum (between turns, untimed, the
//   view finishes decoding the pages it fetches ahead, as it does in a show whose pages turn
//   seconds apart); the GUI thread's longest
//   stall meanwhile (the widest gap between the ticks of a 1 ms timer), and how many turns
//   found their page already decoded when the request returned (decoded ahead), the CPU
//   time of the process per turn, the time until the view has the page ready to draw (its
//   image loaded, nothing decoding over it: what the view itself takes, before the renderer
//   draws and swaps), and the GUI thread's own CPU time per turn (median and most: the work
//   a turn puts on it; on the software renderer the GUI thread draws the frames itself, on
//   OpenGL the stall also counts it waiting for the render thread, whose frames under Xvfb
//   take 20 to 40 ms to swap alone);
// - a zoom step at 2x on a spread (2.00 <-> 2.01): time to the next frame swapped.
// The score view is the real one, alone in a 1600 x 1000 window, on the renderer the program
// would choose here (printed). Run it on a virtual X display (tests/zarn_ui/run_under_xvfb.sh),
// pinned to two cores.
#include "ScoreFixture.h"

#include "QmlModuleLoader.h"
#include "RendererChoice.h"
#include "ScorePacker.h"
#include "ScoreViewController.h"
#include "TwoFishCipherStream.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QRandomGenerator>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The process's CPU time in milliseconds, every thread's.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The calling thread's CPU time in milliseconds.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// A /proc/self/status figure in MiB ("VmRSS", "VmHWM").
double StatusMiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Figures
{
    double median = 0, p95 = 0, max = 0;
};

Figures Summarise(std::vector<double> v)
{
    Figures f;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p95 = v[std::min(v.size() - 1, static_cast<std::size_t>(0.95 * double(v.size())))];
    f.max = v.back();
    return f;
}

// One turn of the event loop, sleeping until there is something to do: a wait that spun here
// would take one of the two cores from the renderer and the decoders. A 1 ms timer wakes it
// to look again.
void ProcessEventsOrSleep()
{
    static QTimer* wake = [] {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(1);
        timer->start();
        return timer;
    }();
    Q_UNUSED(wake);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A page of music paper: staves, note heads, and a share of grainy pixels that sets the PNG's size.
QImage MakePage(int number, double grain)
{
    QImage image(1654, 2339, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    QRandomGenerator random(static_cast<quint32>(number));
    for (int staff = 0; staff < 12; ++staff) {
        const int top = 220 + staff * 170;
        for (int line = 0; line < 5; ++line)
            painter.drawLine(120, top + line * 18, 1534, top + line * 18);
        painter.setBrush(Qt::black);
        for (int note = 0; note < 28; ++note)
            painter.drawEllipse(QPointF(160 + note * 49, top + random.bounded(0, 80)), 11, 8);
    }
    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 40));
    painter.drawText(QRect(0, 60, 1654, 100), Qt::AlignCenter, QStringLiteral("Page %1").arg(number));
    painter.end();
    const qint64 pixels = qint64(image.width()) * image.height();
    for (qint64 i = 0; i < qint64(grain * double(pixels)); ++i) {
        const int x = random.bounded(image.width());
        const int y = random.bounded(image.height());
        image.scanLine(y)[x] = static_cast<uchar>(random.bounded(160, 256));
    }
    return image;
}

qint64 PngSize(const QString& path)
{
    return QFileInfo(path).size();
}

// Frames that show a state: the first swap after a scene-graph sync that began after `Arm`.
class FrameWatch
{
public:
    explicit FrameWatch(QQuickWindow* window)
    {
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [this] {
            if (armed_.load())
                synced_ = true;
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (synced_.load() && !done_.load()) {
                swappedAt_ = Clock::now().time_since_epoch().count();
                done_ = true;
            }
        }, Qt::DirectConnection);
    }

    void Arm()
    {
        done_ = false;
        synced_ = false;
        armed_ = true;
    }

    // Runs the event loop until the armed frame swapped; its time, or none after 10 s.
    bool Wait(QQuickWindow* window, Clock::time_point& at)
    {
        window->update();
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!done_.load()) {
            if (Clock::now() > deadline)
                return false;
            ProcessEventsOrSleep();
        }
        armed_ = false;
        at = Clock::time_point(Clock::duration(swappedAt_.load()));
        return true;
    }

private:
    std::atomic<bool> armed_{false};
    std::atomic<bool> synced_{false};
    std::atomic<bool> done_{false};
    std::atomic<Clock::rep> swappedAt_{0};
};

// The widest gap between the ticks of a 1 ms timer on the GUI thread while it runs.
class StallWatch
{
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (last_ != Clock::time_point())
                widest_ = std::max(widest_, Ms(now - last_));
            last_ = now;
        });
    }
    void Start()
    {
        widest_ = 0;
        last_ = Clock::time_point();
        timer_.start();
    }
    double Stop()
    {
        timer_.stop();
        return widest_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    double widest_ = 0;
};

// Whether page n stands on the left (or single) side of the view.
bool OnLeft(bool twoUp, int page)
{
    const int index = page - 1;
    return !twoUp || index % 2 == 1;
}

bool Shown(QObject* view, int page, const QStringList& pages)
{
    const int index = page - 1;
    const bool onLeft = OnLeft(view->property("twoUpMode").toBool(), page);
    QObject* image = view->property(onLeft ? "leftImage" : "rightImage").value<QObject*>();
    QObject* preload = view->property(onLeft ? "leftPreload" : "rightPreload").value<QObject*>();
    return image->property("status").toInt() == 1 && !preload->property("visible").toBool()
           && image->property("source").toUrl().toString() == pages.at(index);
}

// Runs the event loop until no image of the view is loading.
void Settle(QObject* view)
{
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    const auto loading = [view] {
        for (QQuickItem* item : view->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickImage") && item->property("status").toInt() == 2)
                return true;
        }
        return false;
    };
    while (loading() && Clock::now() < deadline)
        ProcessEventsOrSleep();
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);
    // The renderer the program would choose here (the software renderer where OpenGL has no
    // GPU), so that the figures are the program's; QT_QUICK_BACKEND or CORVANE_QUICK_BACKEND
    // set choose as they do for it.
    const zarn::qt::RendererChoice::Decision renderer = zarn::qt::RendererChoice::Apply();

    // The score.
    ScoreShowFolder show;
    QTemporaryDir pagesDir;
    // The grain for about 200 KB a page, found by halving.
    double grain = 0.0;
    {
        const QString probe = pagesDir.filePath(QStringLiteral("probe.png"));
        double low = 0.0, high = 0.2;
        for (int step = 0; step < 8; ++step) {
            grain = (low + high) / 2;
            MakePage(0, grain).save(probe);
            (PngSize(probe) > 200 * 1000 ? high : low) = grain;
        }
        QFile::remove(probe);
    }
    qint64 pngBytes = 0;
    for (int n = 1; n <= 100; ++n) {
        const QString path = pagesDir.filePath(QStringLiteral("page%1.png").arg(n, 3, 10, QLatin1Char('0')));
        MakePage(n, grain).save(path);
        pngBytes += PngSize(path);
    }
    const auto scoreFile = show.Folder() / "bench.score";
    zarn::tools::ScorePacker::Pack(pagesDir.path().toStdString(), scoreFile, show.key, show.iv);
    std::printf("score: 100 pages, %.1f MB of PNG, file %.1f MB\n", double(pngBytes) / 1e6,
                double(std::filesystem::file_size(scoreFile)) / 1e6);

    QQuickView window;
    zarn::qt::QmlModuleLoader::PrepareEngine(*window.engine());
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/ScoreView.qml")));
    if (!window.rootObject()) {
        std::fprintf(stderr, "the score view did not load\n");
        return 1;
    }
    window.resize(1600, 1000);
    window.show();
    QObject* view = window.rootObject();
    FrameWatch frames(&window);
    StallWatch stalls;
    {
        Clock::time_point at;
        frames.Arm();
        frames.Wait(&window, at);
    }
    const QSGRendererInterface::GraphicsApi api = window.rendererInterface()->graphicsApi();
    std::printf("platform %s, renderer %s (chosen: %s, %s%s%s)\n", qPrintable(QGuiApplication::platformName()),
                api == QSGRendererInterface::Software ? "software" : api == QSGRendererInterface::OpenGL ? "OpenGL" : "other",
                zarn::qt::RendererChoice::Name(renderer.renderer), qPrintable(renderer.reason),
                renderer.glRenderer.isEmpty() ? "" : ": ", qPrintable(renderer.glRenderer));

    // The load.
    std::unique_ptr<zarn::qt::ScoreViewController> controller;
    std::vector<double> loads;
    std::vector<double> loadCpus;
    double peak = 0, before = 0, after = 0;
    for (int run = 0; run < runs; ++run) {
        controller.reset();
        QCoreApplication::processEvents();
        if (run == 0) {
            // What earlier work freed goes back first, so the figures are the load's own.
            malloc_trim(0);
            before = StatusMiB("VmRSS");
            ResetPeak();
        }
        controller = std::make_unique<zarn::qt::ScoreViewController>(view, nullptr, show.Store(), window.engine());
        const auto start = Clock::now();
        const double cpuStart = CpuMs();
        controller->LoadScorePages();
        loads.push_back(Ms(Clock::now() - start));
        loadCpus.push_back(CpuMs() - cpuStart);
        if (run == 0) {
            peak = StatusMiB("VmHWM");
            malloc_trim(0);
            after = StatusMiB("VmRSS");
        }
    }
    // Of which the cipher stream's share: reading, checking and deciphering the file.
    std::vector<double> deciphers;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        zarn_sec::TwoFishCipherStream stream(scoreFile.string(), show.key, show.iv);
        deciphers.push_back(Ms(Clock::now() - start));
    }
    const QStringList pages = controller->GetImageList();
    qint64 urlChars = 0;
    for (const QString& url : pages)
        urlChars += url.size();
    const Figures load = Summarise(loads);
    std::printf("\nload, %d runs: median %.1f ms (CPU %.1f ms), max %.1f ms; %lld pages; deciphering alone: median %.1f ms\n",
                runs, load.median, Summarise(loadCpus).median, load.max, static_cast<long long>(pages.size()),
                Summarise(deciphers).median);
    std::printf("resident memory: %.1f MiB before, peak %.1f MiB (+%.1f), %.1f MiB after (+%.1f); "
                "pages' URLs %.1f MiB (UTF-16)\n",
                before, peak, peak - before, after, after - before, double(urlChars) * 2 / 1048576.0);

    // The view with its first page shown, as after a show load.
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!Shown(view, 1, pages) && Clock::now() < deadline)
            ProcessEventsOrSleep();
        Settle(view);
        Clock::time_point at;
        frames.Arm();
        frames.Wait(&window, at);
        malloc_trim(0);
        const double shown = StatusMiB("VmRSS");
        std::printf("resident with page 1 shown: %.1f MiB (+%.1f over the score closed)\n", shown, shown - before);
    }

    // Page turns.
    std::printf("\npage turns, SetCurrentPage(n) to the first frame showing page n, n = 1..100:\n");
    std::printf("%-8s %-12s %8s %8s %8s %14s %10s %12s %12s %12s %12s\n", "mode", "visit", "median", "p95", "max",
                "GUI stall max", "decoded ahead", "CPU median", "ready median", "ready p95", "GUI CPU med/max");
    for (const bool twoUp : {false, true}) {
        view->setProperty("twoUpMode", twoUp);
        for (const char* visit : {"first", "revisit"}) {
            std::vector<double> turns;
            std::vector<double> turnCpus;
            std::vector<double> readies;
            std::vector<double> guiCpus;
            int decodedAhead = 0;
            stalls.Start();
            for (int n = 1; n <= 100; ++n) {
                const auto start = Clock::now();
                const double cpuStart = CpuMs();
                const double guiStart = ThreadCpuMs();
                controller->SetCurrentPage(n);
                QObject* preload = view->property(OnLeft(twoUp, n) ? "leftPreload" : "rightPreload").value<QObject*>();
                if (preload->property("status").toInt() == 1)
                    ++decodedAhead;
                const auto deadline = Clock::now() + std::chrono::seconds(10);
                while (!Shown(view, n, pages) && Clock::now() < deadline)
                    ProcessEventsOrSleep();
                readies.push_back(Ms(Clock::now() - start));
                frames.Arm();
                Clock::time_point at;
                if (!frames.Wait(&window, at)) {
                    std::fprintf(stderr, "no frame for page %d\n", n);
                    return 1;
                }
                turns.push_back(Ms(at - start));
                turnCpus.push_back(CpuMs() - cpuStart);
                guiCpus.push_back(ThreadCpuMs() - guiStart);
                // Turns come seconds apart in a show: what the view decodes ahead finishes first.
                Settle(view);
            }
            const double stall = stalls.Stop();
            const Figures f = Summarise(turns);
            const Figures ready = Summarise(readies);
            const Figures gui = Summarise(guiCpus);
            std::printf("%-8s %-12s %6.1f ms %6.1f ms %6.1f ms %11.1f ms %7d/100 %9.1f ms %9.1f ms %9.1f ms %6.1f/%.1f ms\n",
                        twoUp ? "two-up" : "single", visit, f.median, f.p95, f.max, stall, decodedAhead,
                        Summarise(turnCpus).median, ready.median, ready.p95, gui.median, gui.max);
        }
    }

    // A zoom step on a spread at 2x.
    view->setProperty("twoUpMode", true);
    controller->SetCurrentPage(2);
    while (!Shown(view, 2, pages) || !Shown(view, 3, pages))
        ProcessEventsOrSleep();
    QObject* slider = view->property("zoomSlider").value<QObject*>();
    slider->setProperty("value", 2.0);
    {
        Clock::time_point at;
        frames.Arm();
        frames.Wait(&window, at);
    }
    std::vector<double> zooms;
    stalls.Start();
    for (int i = 0; i < 60; ++i) {
        const auto start = Clock::now();
        slider->setProperty("value", i % 2 == 0 ? 2.01 : 2.0);
        frames.Arm();
        Clock::time_point at;
        if (!frames.Wait(&window, at))
            return 1;
        zooms.push_back(Ms(at - start));
    }
    const double zoomStall = stalls.Stop();
    const Figures z = Summarise(zooms);
    std::printf("\nzoom step at 2x on a spread, 60 steps: median %.1f ms, p95 %.1f ms, max %.1f ms; "
                "GUI stall max %.1f ms\n",
                z.median, z.p95, z.max, zoomStall);

    // What the open view holds after all that, against the score closed.
    Settle(view);
    malloc_trim(0);
    const double open = StatusMiB("VmRSS");
    std::printf("\nresident with the view open after the turns: %.1f MiB (+%.1f over the score closed)\n", open,
                open - before);
    return 0;
}
