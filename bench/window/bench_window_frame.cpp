// What one frame of the main window costs, without the noise of real-time playback: the
// window on the demo show (song 1 loaded, stopped), then batches of frames each caused by one
// change an operator sees while the show plays, each frame waited for before the next change:
//   empty     a frame asked for with nothing changed (the render loop's own cost)
//   playhead  the playhead one pixel on (as the engine's notices move it at 38 px/s)
//   beat      the banner's beat number changes its text
// and, first, the frames drawn over two seconds with nothing changed (must be 0).
// It also tells what every frame walks: the window's items (all of them, and those shown) and
// the scene graph's nodes (all of them, and those under a node of opacity 0, which the
// software renderer walks without drawing), with the largest hidden item trees by name.
// Per kind it prints the CPU time per frame of the window's threads (the GUI thread, the
// scene-graph render thread and the software rasteriser's llvmpipe threads, from
// /proc/self/task/*/schedstat), median, minimum and maximum over the batches.
//   bench_window_frame [--batches N]   (frames per batch: 50; batches: 15 unless told)
// Run it on a virtual X display as the program runs (tests/zarn_ui/run_under_xvfb.sh), once
// as it is and once with QT_QUICK_BACKEND=software, pinned to two cores.
#include "MainWindowFixture.h"
#include "TimelineController.h"

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGNode>
#include <QSGOpacityNode>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

static void InitImages()
{
    Q_INIT_RESOURCE(images);
}

namespace {

// CPU time so far of the threads that draw: the GUI thread, the scene graph's render thread
// and llvmpipe's rasteriser threads, in nanoseconds.
long long WindowThreadsNs()
{
    long long sum = 0;
    const QString pid = QString::number(::getpid());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (tid != pid && name != "QSGRenderThread" && !name.startsWith("llvmpipe"))
            continue;
        sum += stat.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

struct Stats
{
    double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values[values.size() / 2], values.front(), values.back()};
}

class FrameWaiter
{
public:
    explicit FrameWaiter(QQuickWindow* window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++swapped_; }, Qt::DirectConnection);
        // On the GUI thread, whichever thread swapped.
        QObject::connect(window, &QQuickWindow::frameSwapped, &context_, [this] {
            if (waiting_)
                waiting_->quit();
        }, Qt::QueuedConnection);
    }
    int Swapped() const { return swapped_.load(); }
    // Runs the event loop until a frame after `before` was swapped (told by the swap itself, so
    // no polling adds to the time measured).
    bool WaitPast(int before, int timeoutMs = 2000)
    {
        if (swapped_.load() > before)
            return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        waiting_ = &loop;
        loop.exec();
        waiting_ = nullptr;
        return swapped_.load() > before;
    }

private:
    std::atomic<int> swapped_{0};
    QObject context_;
    QEventLoop* waiting_ = nullptr;
};

// An item that, when it is next synchronised, climbs from its own node to the scene graph's
// root (the only way to it without Qt's private headers) and counts the whole tree there.
class NodeCounter : public QQuickItem
{
public:
    int nodes = -1;
    int hiddenNodes = 0;

    explicit NodeCounter(QQuickItem* parent)
        : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
    }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        QSGNode* root = data->transformNode;
        while (root && root->parent())
            root = root->parent();
        nodes = 0;
        hiddenNodes = 0;
        Count(root, false);
        return old;
    }

private:
    void Count(QSGNode* node, bool hidden)
    {
        if (!node)
            return;
        if (node->type() == QSGNode::OpacityNodeType && static_cast<QSGOpacityNode*>(node)->opacity() <= 0.0)
            hidden = true;
        ++nodes;
        hiddenNodes += hidden ? 1 : 0;
        for (QSGNode* c = node->firstChild(); c; c = c->nextSibling())
            Count(c, hidden);
    }
};

struct ItemCount
{
    int all = 0;
    int shown = 0;
    // Shown rectangles the software renderer takes as opaque (an opaque colour, square
    // corners, fully opaque): each adds its rectangle to the region it keeps of what covers
    // the nodes behind, in every frame.
    int opaque = 0;
};

bool OpaqueRectangle(QQuickItem* item)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0
        || std::strcmp(item->metaObject()->className(), "QQuickRectangle") != 0
        || item->property("radius").toReal() > 0.0 || item->property("gradient").value<QObject*>())
        return false;
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (i->opacity() < 1.0)
            return false;
    }
    return item->property("color").value<QColor>().alpha() == 255;
}

ItemCount CountItems(QQuickItem* item)
{
    ItemCount n{1, item->isVisible() && item->opacity() > 0.0 ? 1 : 0, OpaqueRectangle(item) ? 1 : 0};
    for (QQuickItem* child : item->childItems()) {
        const ItemCount c = CountItems(child);
        n.all += c.all;
        n.shown += c.shown;
        n.opaque += c.opaque;
    }
    return n;
}

// The largest trees of items that draw nothing (hidden, or of opacity 0) yet are walked.
void HiddenTrees(QQuickItem* item, std::multimap<int, QString, std::greater<int>>& trees)
{
    if (!item->isVisible() || item->opacity() <= 0.0) {
        const QString name = item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                          : item->objectName();
        QString path = name;
        for (QQuickItem* p = item->parentItem(); p && path.count(QLatin1Char('/')) < 3; p = p->parentItem()) {
            if (!p->objectName().isEmpty())
                path = p->objectName() + QLatin1Char('/') + path;
        }
        trees.emplace(CountItems(item).all, path);
        return;
    }
    for (QQuickItem* child : item->childItems())
        HiddenTrees(child, trees);
}

// The item tree down to `depth`, each item with the items under it (shown / all).
void PrintTree(QQuickItem* item, int level, int depth)
{
    const ItemCount c = CountItems(item);
    if (c.all < 10)
        return;
    std::printf("    %*s%s %s  %d / %d, opaque %d  at %.0f,%.0f %.0fx%.0f\n", 2 * level, "",
                item->metaObject()->className(), qPrintable(item->objectName()), c.shown, c.all, c.opaque,
                item->mapToScene({}).x(), item->mapToScene({}).y(), item->width(), item->height());
    if (level < depth)
        for (QQuickItem* child : item->childItems())
            PrintTree(child, level + 1, depth);
}

void ReportScene(QQuickWindow* window, FrameWaiter& frames)
{
    const ItemCount items = CountItems(window->contentItem());
    auto* counter = new NodeCounter(window->contentItem());
    // Its own node joins the tree in its first frame: the count is the second's.
    for (int i = 0; i < 2; ++i) {
        const int swapped = frames.Swapped();
        counter->update();
        frames.WaitPast(swapped);
    }
    std::printf("  items %d, shown %d, opaque rectangles %d; scene graph nodes %d, under opacity 0 %d\n", items.all,
                items.shown, items.opaque, counter->nodes, counter->hiddenNodes);
    delete counter;
    std::multimap<int, QString, std::greater<int>> trees;
    HiddenTrees(window->contentItem(), trees);
    int listed = 0;
    for (const auto& [count, path] : trees) {
        if (++listed > 8 || count < 5)
            break;
        std::printf("    hidden %4d items  %s\n", count, qPrintable(path));
    }
    if (qEnvironmentVariableIsSet("BENCH_WINDOW_TREE"))
        PrintTree(window->contentItem(), 0, qEnvironmentVariableIntValue("BENCH_WINDOW_TREE"));
}

// The CPU per frame, in microseconds, of `batches` batches of `perBatch` frames each caused
// by `change(i)`.
Stats Measure(const char* kind, FrameWaiter& frames, int batches, int perBatch,
              const std::function<void(int)>& change)
{
    std::vector<double> perFrame;
    int step = 0;
    for (int b = 0; b < batches; ++b) {
        const long long before = WindowThreadsNs();
        for (int i = 0; i < perBatch; ++i) {
            const int swapped = frames.Swapped();
            change(step++);
            if (!frames.WaitPast(swapped))
                throw std::runtime_error(std::string("no frame was drawn for a change: ") + kind);
        }
        perFrame.push_back(double(WindowThreadsNs() - before) / perBatch / 1000.0);
    }
    return Summarise(perFrame);
}

const char* Api(QQuickWindow* window)
{
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "OpenGL";
    default:
        return "other";
    }
}

int Run(int batches)
{
    MainWindowFixture fixture;
    fixture.Create();
    auto* window = qobject_cast<QQuickWindow*>(fixture.Window());
    if (!window || !QTest::qWaitForWindowExposed(window, 10000))
        throw std::runtime_error("the main window was never exposed");
    if (!QTest::qWaitFor([&] { return fixture.WindowProperty("songTitle").toString() == QLatin1String("Overture"); },
                         10000))
        throw std::runtime_error("song 1 did not load");
    FrameWaiter frames(window);
    // Settled: half a second without a frame.
    for (int last = -1; last != frames.Swapped();) {
        last = frames.Swapped();
        QTest::qWait(500);
    }
    const int atRest = frames.Swapped();
    const long long restBefore = WindowThreadsNs();
    {
        QEventLoop rest;
        QTimer::singleShot(2000, &rest, &QEventLoop::quit);
        rest.exec();
    }
    const int restFrames = frames.Swapped() - atRest;
    const double restCpu = double(WindowThreadsNs() - restBefore) / 2e9 * 100.0;

    zarn::qt::TimelineController* timeline = fixture.controller->GetTimelineController();
    constexpr int kPerBatch = 50;
    const Stats empty = Measure("empty", frames, batches, kPerBatch, [&](int) { window->update(); });
    // Back and forth over 200 pixels of the view at its first zoom, one pixel (25 ticks) a frame.
    const Stats playhead = Measure("playhead", frames, batches, kPerBatch, [&](int i) {
        const int offset = i % 400 < 200 ? i % 200 : 200 - i % 200;
        timeline->SetPlayhead(8 + 25 * (100 + offset));
    });
    const Stats beat = Measure("beat", frames, batches, kPerBatch, [&](int i) {
        fixture.controller->GetQmlObject()->setProperty("beat", QString::asprintf("%02d", 1 + (i + 1) % 4));
    });

    std::printf("platform %s, graphics %s; %d batches of %d frames\n", qPrintable(QGuiApplication::platformName()),
                Api(window), batches, kPerBatch);
    std::printf("  at rest: %d frames in 2 s, window threads %.2f %% of one core\n", restFrames, restCpu);
    ReportScene(window, frames);
    std::printf("  CPU per frame (us, window threads)   median      min      max\n");
    for (const auto& [name, s] : {std::pair{"empty", empty}, {"playhead", playhead}, {"beat", beat}})
        std::printf("  %-36s %8.0f %8.0f %8.0f\n", name, s.median, s.min, s.max);
    std::fflush(stdout);
    return restFrames == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    int batches = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--batches") == 0)
            batches = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    InitImages();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication app(argc, argv);
    try {
        return Run(batches);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window_frame: %s\n", e.what());
        return 1;
    }
}
