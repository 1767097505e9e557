// What a flood of remote OSC datagrams costs the main window while it plays: song 1 on the real
// clock for S seconds with the OSC port quiet, then S seconds more while a thread of our own
// floods the port from its own UDP socket (10 s each unless told; 5,000 datagrams a second
// unless told).
//   bench_osc_flood [--seconds S] [--rate N] [--transport]
// The flood is half commands the server takes in (/zarn/volume and /zarn/fadeto, some with the
// show's sanitised name in the address, unknown commands and foreign addresses) and half bad
// datagrams made by hand (truncated, bad type tags, nested bundles, bare garbage). With
// --transport it is transport commands only, each of which waits for the render to take it:
// play, play song 1 or 2 (a song change), stop, pause and continue, fade-out, GO. Per phase:
// - the frames the window swapped (per second too), the longest time between two, and the
//   playhead item's moves;
// - the GUI event loop's lateness: how much later than its 10 ms a repeating timer fired;
// - the GUI thread's CPU as a share of one core;
// - a remote /zarn/play sent halfway through the phase from another socket (it stops and
//   starts the current song): until the engine posts its PlaybackStarted, and until the window
//   hears of it (the controller's PlayStarted); sent again every second while not taken (with
//   --transport the flood's own plays start playback as well: these two say little then);
// - the sound: the output's underruns, the blocks played silent because a command held the
//   core, and the render tap's continuity (its longest gap between two blocks, the frames
//   rendered against the wall clock, blocks of nothing but zeros);
// - the process's resident memory at the phase's start and end;
// - the datagrams the kernel dropped for a full receive queue, and the volume notices the
//   engine posted (the flood's commands reaching it).
// After the flood: how long the socket's queue took to empty, and a last volume sent then until
// the engine reports it (the backlog left behind).
// Frames only swap where the window is exposed and rendered: run it under run_under_xvfb.sh
// for X with GL; offscreen shows what that platform does.
#include "GraphicsApiName.h"
#include "MainWindowBench.h"
#include "Percentiles.h"
#include "PulseNullSink.h"
#include "zarn_core/EventObserver.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace main_window_bench;

// The show's name as the OSC server matches it in an address ("Lanterns", sanitised).
constexpr const char* kShowPart = "/zarn/show/lanterns";
// The last volume after the flood: no datagram of the flood sets it.
constexpr double kMarkerDecibels = -0.5;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Resident set of this process, in MiB.
double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The kernel's view of the UDP socket bound to `port` (IPv4 or, where Qt bound a dual-stack
// socket, IPv6): datagram bytes waiting, and datagrams dropped because the receive queue was
// full (since the socket was made).
struct UdpQueue
{
    long waitingBytes = 0;
    long drops = 0;
};

UdpQueue ReadUdpQueue(int port)
{
    UdpQueue found;
    for (const char* path : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream table(path);
        std::string line;
        std::getline(table, line); // the header
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port)
                continue;
            found.waitingBytes += std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
            std::string word, last;
            while (fields >> word)
                last = word;
            found.drops += std::stol(last);
        }
    }
    return found;
}

// --- OSC datagrams, the good ones and the bad ones, made by hand ---

void AppendPadded(std::string& out, const std::string& text)
{
    out += text;
    out += '\0';
    while (out.size() % 4 != 0)
        out += '\0';
}

void AppendWord(std::string& out, uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((word >> shift) & 0xFF);
}

std::string Message(const std::string& address, const std::vector<float>& floats)
{
    std::string out;
    AppendPadded(out, address);
    AppendPadded(out, "," + std::string(floats.size(), 'f'));
    for (const float f : floats)
        AppendWord(out, std::bit_cast<uint32_t>(f));
    return out;
}

std::string Bundle(const std::vector<std::string>& elements)
{
    std::string out;
    AppendPadded(out, "#bundle");
    AppendWord(out, 0);
    AppendWord(out, 1); // "immediately"
    for (const std::string& element : elements) {
        AppendWord(out, uint32_t(element.size()));
        out += element;
    }
    return out;
}

// Deterministic: every run and both builds get the same datagrams in the same order.
std::vector<std::string> FloodDatagrams(std::size_t count)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> level(-12.0f, -2.0f);
    std::uniform_real_distribution<float> fadeSeconds(0.1f, 1.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::string show = kShowPart;
    auto volume = [&] {
        return (random() & 1) ? Message("/zarn/volume", {level(random)}) : Message(show + "/volume", {level(random)});
    };
    auto fadeTo = [&] {
        return (random() & 1) ? Message("/zarn/fadeto", {level(random), fadeSeconds(random)})
                              : Message(show + "/song/1/fadeto", {level(random), fadeSeconds(random)});
    };
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; out.size() < count; ++i) {
        switch (i % 10) {
        // Taken in: levels reach the engine; unknown commands and foreign addresses are read
        // and refused.
        case 0:
        case 5: out.push_back(volume()); break;
        case 1: out.push_back(fadeTo()); break;
        case 2:
            out.push_back((i / 10) % 2 ? Message(show + "/rewind", {1.0f}) : Message("/zarn/transport/main/volume", {}));
            break;
        case 3: out.push_back(Message("/mixer/ch/" + std::to_string(i % 32) + "/fader", {level(random)})); break;
        // Bad: cut short anywhere, up to the last byte.
        case 4: {
            std::string whole = (i / 10) % 2 ? volume() : fadeTo();
            whole.resize(std::uniform_int_distribution<std::size_t>(1, whole.size() - 1)(random));
            out.push_back(whole);
            break;
        }
        // A type tag nobody knows, a tag string without its comma, a float promised and not sent.
        case 6: {
            std::string bad;
            AppendPadded(bad, "/zarn/volume");
            switch ((i / 10) % 3) {
            case 0: AppendPadded(bad, ",q"); AppendWord(bad, 7); break;
            case 1: AppendPadded(bad, "ff"); AppendWord(bad, 0); break;
            default: AppendPadded(bad, ",ff"); AppendWord(bad, 0); break;
            }
            out.push_back(bad);
            break;
        }
        // Bundles within bundles around good commands.
        case 7:
            out.push_back(Bundle({Bundle({volume(), Bundle({fadeTo()})}), volume()}));
            break;
        // Garbage of every length up to a few hundred bytes; one in four starts like an address.
        case 8: {
            std::string garbage(std::uniform_int_distribution<std::size_t>(1, 300)(random), '\0');
            for (char& c : garbage)
                c = char(byte(random));
            if ((i / 10) % 4 == 0)
                garbage.replace(0, std::min<std::size_t>(6, garbage.size()), "/zarn/", 0, std::min<std::size_t>(6, garbage.size()));
            out.push_back(garbage);
            break;
        }
        // Nothing at all, and an address that never ends.
        case 9: out.push_back((i / 10) % 2 ? std::string() : std::string("/zarn/volume////////", 20)); break;
        }
    }
    return out;
}

// Commands that change the transport, in a fixed order.
std::vector<std::string> TransportDatagrams()
{
    const std::string show = kShowPart;
    return {
        Message("/zarn/play", {}),
        Message("/zarn/song/2/play", {}),
        Message("/zarn/stop", {}),
        Message("/zarn/song/1/play", {}),
        Message("/zarn/pause", {}),
        Message("/zarn/pause", {}),
        Message("/zarn/fadeout", {0.05f}),
        Message(show + "/song/1/play", {}),
        Message("/zarn/go", {}),
        Message(show + "/stop", {}),
    };
}

class UdpSender
{
public:
    explicit UdpSender(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd_ < 0)
            throw std::runtime_error("cannot make a UDP socket");
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(uint16_t(port));
    }
    ~UdpSender() { ::close(fd_); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool Send(const std::string& datagram)
    {
        return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                        sizeof(to_)) == ssize_t(datagram.size());
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// A sender on a thread of its own, stopped and joined by Join (which each sender's destructor
// calls first, before the members its thread reads are gone).
class SenderThread
{
public:
    void Join()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

protected:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Floods the port at `rate` datagrams a second until `until`, from its own thread and socket;
// behind, it catches up in bursts of at most 50.
class Flood : public SenderThread
{
public:
    Flood(int port, int rate, Clock::time_point until, bool transport)
        : datagrams_(transport ? TransportDatagrams() : FloodDatagrams(4000))
    {
        thread_ = std::thread([this, port, rate, until] {
            UdpSender socket(port);
            const auto start = Clock::now();
            std::size_t next = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                const auto now = Clock::now();
                if (now >= until)
                    break;
                const long due = long(std::chrono::duration<double>(now - start).count() * rate);
                for (int burst = 0; burst < 50 && sent_ + failed_ < due; ++burst) {
                    if (socket.Send(datagrams_[next++ % datagrams_.size()]))
                        ++sent_;
                    else
                        ++failed_;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    ~Flood() { Join(); }
    long Sent() const { return sent_; }
    long Failed() const { return failed_; }

private:
    const std::vector<std::string> datagrams_;
    long sent_ = 0;
    long failed_ = 0;
};

// What the engine's threads post, stamped where they post it.
struct EngineSide
{
    std::mutex mutex;
    std::optional<Clock::time_point> started; // PlaybackStarted since Arm
    std::atomic<long> volumeNotices{0};

    void Arm()
    {
        std::lock_guard lock(mutex);
        started.reset();
    }
    std::optional<Clock::time_point> Started()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

// The render tap's view: the render thread writes these words only (no lock, no allocation).
struct TapWatch
{
    std::atomic<int64_t> lastAt{0};
    std::atomic<int64_t> longestGap{0};
    std::atomic<long> blocks{0};
    std::atomic<long> zeroBlocks{0};
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> firstZeroAt{0};
    std::atomic<int64_t> lastZeroAt{0};

    void Block(const float* samples, int frames_)
    {
        const int64_t now = SteadyNanoseconds();
        const int64_t before = lastAt.exchange(now, std::memory_order_relaxed);
        if (before != 0) {
            const int64_t gap = now - before;
            int64_t longest = longestGap.load(std::memory_order_relaxed);
            while (gap > longest && !longestGap.compare_exchange_weak(longest, gap, std::memory_order_relaxed)) {
            }
        }
        bool zero = true;
        for (int i = 0; i < 2 * frames_ && zero; ++i)
            zero = samples[i] == 0.0f;
        blocks.fetch_add(1, std::memory_order_relaxed);
        if (zero) {
            zeroBlocks.fetch_add(1, std::memory_order_relaxed);
            int64_t none = 0;
            firstZeroAt.compare_exchange_strong(none, now, std::memory_order_relaxed);
            lastZeroAt.store(now, std::memory_order_relaxed);
        }
        frames.fetch_add(frames_, std::memory_order_relaxed);
    }
};

struct Phase
{
    const char* name = "";
    double wall = 0.0;
    long frames = 0;
    std::vector<long> framesPerSecond;
    long moves = 0;
    std::vector<double> lateness; // ms past the timer's 10 ms
    double longestFrameGapMs = 0.0;
    double guiCpu = 0.0;
    double processCpu = 0.0;
    std::optional<double> engineTookPlayMs;
    std::optional<double> windowHeardPlayMs;
    int playSends = 0;
    std::optional<Clock::time_point> playSent;
    int64_t underruns = 0;
    int64_t silentBlocks = 0;
    double longestTapGapMs = 0.0;
    double renderedSeconds = 0.0;
    long tapBlocks = 0;
    long zeroBlocks = 0;
    double firstZeroS = 0.0; // since the phase's start, where there were any
    double lastZeroS = 0.0;
    double residentStart = 0.0;
    double residentEnd = 0.0;
    long sent = 0;
    long sendFailed = 0;
    long dropped = 0;
    long volumeNotices = 0;
};

// Sends /zarn/play from a socket of its own at `at`, again every second until the engine has
// taken one or `until` passes.
class RemotePlay : public SenderThread
{
public:
    RemotePlay(int port, EngineSide& engine, Clock::time_point at, Clock::time_point until)
    {
        thread_ = std::thread([this, port, &engine, at, until] {
            UdpSender socket(port);
            std::string play;
            AppendPadded(play, "/zarn/play");
            AppendPadded(play, ",");
            std::this_thread::sleep_until(at);
            engine.Arm();
            auto next = Clock::now();
            while (!stop_ && Clock::now() < until && !engine.Started()) {
                if (Clock::now() >= next) {
                    if (!firstSent_)
                        firstSent_ = Clock::now();
                    socket.Send(play);
                    ++sends_;
                    next += std::chrono::seconds(1);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~RemotePlay() { Join(); }
    // After Join.
    std::optional<Clock::time_point> FirstSent() const { return firstSent_; }
    int Sends() const { return sends_; }

private:
    std::optional<Clock::time_point> firstSent_;
    int sends_ = 0;
};

std::string Format(const std::optional<double>& ms)
{
    if (!ms)
        return "not taken";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *ms);
    return text;
}

int OptionValue(const char* name, int fallback)
{
    const QStringList args = QCoreApplication::arguments();
    const int at = int(args.indexOf(QString::fromLatin1(name)));
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    bool ok = false;
    const int value = args[at + 1].toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

int Run(int seconds, const PulseNullSink& sink)
{
    const int rate = OptionValue("--rate", 5000);
    const bool transport = QCoreApplication::arguments().contains(QStringLiteral("--transport"));
    MainWindowFixture fixture;
    const auto tap = std::make_shared<TapWatch>();
    fixture.profile.makeEngine = [&fixture, tap](const QString& showFolder) -> std::unique_ptr<Interface> {
        AudioInterface::Options options;
        options.sound = true;
        options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
        options.renderTap = [tap](const float* samples, int frames) { tap->Block(samples, frames); };
        auto engine = std::make_unique<AudioInterface>(showFolder.toStdString(),
                                                       fixture.profile.GetDataFolder().toStdString(), nullptr,
                                                       std::move(options));
        engine->ThrowIfThreadExceptions();
        return engine;
    };
    QQuickWindow* window = OpenMainWindow(fixture);
    auto* engine = dynamic_cast<AudioInterface*>(fixture.controller->GetEngine().get());
    if (!engine)
        throw std::runtime_error("the window's engine is not the real one");
    auto* timeline = fixture.WindowProperty("timelineControl").value<QObject*>();
    auto* playhead = timeline ? timeline->property("playheadItem").value<QQuickItem*>() : nullptr;
    if (!playhead)
        throw std::runtime_error("the timeline has no playhead item");
    const int port = fixture.oscPort;
    if (!fixture.controller->GetOscServer())
        throw std::runtime_error("the window has no OSC server");

    // Frames may swap on a render thread, also after Run has returned and before the window
    // is gone: what they count is shared with it. The rest is counted on the GUI thread.
    struct FrameCounts
    {
        explicit FrameCounts(std::size_t seconds) : perSecond(seconds) {}
        std::atomic<bool> counting{false};
        std::atomic<long> frames{0};
        std::atomic<Clock::rep> phaseStart{0};
        std::atomic<Clock::rep> lastFrame{0};
        std::atomic<Clock::rep> longestGap{0};
        std::vector<std::atomic<long>> perSecond;
    };
    const auto counts = std::make_shared<FrameCounts>(std::size_t(seconds) * 3 + 1);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [counts] {
        if (!counts->counting)
            return;
        ++counts->frames;
        const Clock::rep now = Clock::now().time_since_epoch().count();
        const Clock::rep before = counts->lastFrame.exchange(now);
        if (before != 0)
            counts->longestGap = std::max(counts->longestGap.load(), now - before);
        const auto since = Clock::now() - Clock::time_point(Clock::duration(counts->phaseStart.load()));
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        ++counts->perSecond[std::size_t(std::clamp<long long>(s, 0, (long long)counts->perSecond.size() - 1))];
    }, Qt::DirectConnection);
    std::atomic<bool>& counting = counts->counting;

    QObject guiSide;
    long moves = 0;
    QObject::connect(playhead, &QQuickItem::xChanged, &guiSide, [&] {
        if (counting)
            ++moves;
    });
    std::optional<Clock::time_point> windowHeardPlay;
    bool awaitingPlay = false;
    QObject::connect(fixture.controller.get(), &zarn::qt::MusicalMainController::PlayStarted, &guiSide, [&] {
        if (awaitingPlay && !windowHeardPlay)
            windowHeardPlay = Clock::now();
    });
    std::vector<double> lateness;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(10);
    Clock::time_point lastBeat = Clock::now();
    QObject::connect(&beat, &QTimer::timeout, &guiSide, [&] {
        const auto now = Clock::now();
        if (counting)
            lateness.push_back(std::max(0.0, Milliseconds(now - lastBeat) - 10.0));
        lastBeat = now;
    });

    EngineSide engineSide;
    // Declared after what its callbacks touch, so it goes first: its destructor waits for a
    // callback running on an engine thread.
    notify::EventObserver observer;
    observer.SetCallbackFunc([&engineSide](int id, int, const char*, void*) {
        if (id == 1) {
            const auto now = Clock::now();
            std::lock_guard lock(engineSide.mutex);
            if (!engineSide.started)
                engineSide.started = now;
        } else {
            ++engineSide.volumeNotices;
        }
    }, nullptr);
    observer.RegisterPlaybackStarted(1);
    observer.RegisterStatusVolume(2);

    StartPlayback(fixture);
    // The window hears of the start before the output, idle until then, has pulled again: the
    // first phase begins once a second of sound has been rendered, so its figures hold no
    // wake-up (the render's gap from before the start, the first frames' layout).
    const int64_t startFrames = tap->frames;
    if (!WaitFor([&] { return tap->frames - startFrames >= AudioInterface::kSampleRate; }, 10000))
        throw std::runtime_error("the output did not render after the start: " + EngineState(fixture));
    beat.start();

    // A play still on its way when its phase ended is taken when it comes (the flood's backlog).
    auto takenPlay = [&](Phase& phase) {
        if (!phase.playSent)
            return;
        if (const auto taken = engineSide.Started(); taken && !phase.engineTookPlayMs)
            phase.engineTookPlayMs = Milliseconds(*taken - *phase.playSent);
        if (windowHeardPlay && !phase.windowHeardPlayMs)
            phase.windowHeardPlayMs = Milliseconds(*windowHeardPlay - *phase.playSent);
    };
    auto runPhase = [&](const char* name, bool flooded) {
        Phase phase;
        phase.name = name;
        for (auto& f : counts->perSecond)
            f = 0;
        counts->frames = 0;
        moves = 0;
        lateness.clear();
        windowHeardPlay.reset();
        awaitingPlay = true;
        const int64_t underruns0 = engine->OutputUnderruns();
        const int64_t silent0 = engine->SilentBlocks();
        const long tapBlocks0 = tap->blocks, zero0 = tap->zeroBlocks;
        const int64_t tapFrames0 = tap->frames;
        tap->longestGap = 0;
        tap->firstZeroAt = 0;
        const long drops0 = ReadUdpQueue(port).drops;
        const long notices0 = engineSide.volumeNotices;
        phase.residentStart = ResidentMiB();
        const double cpu0 = ThreadCpuSeconds();
        const double process0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        const auto end = start + std::chrono::seconds(seconds);
        counts->phaseStart = start.time_since_epoch().count();
        counts->lastFrame = 0;
        counts->longestGap = 0;
        lastBeat = start;
        counting = true;
        std::optional<Flood> flood;
        if (flooded)
            flood.emplace(port, rate, end, transport);
        RemotePlay play(port, engineSide, start + std::chrono::milliseconds(seconds * 500), end);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        counting = false;
        const auto stopped = Clock::now();
        phase.wall = std::chrono::duration<double>(stopped - start).count();
        phase.guiCpu = ThreadCpuSeconds() - cpu0;
        phase.processCpu = ProcessCpuSeconds() - process0;
        if (flood) {
            flood->Join();
            phase.sent = flood->Sent();
            phase.sendFailed = flood->Failed();
        }
        play.Join();
        phase.residentEnd = ResidentMiB();
        phase.playSends = play.Sends();
        phase.playSent = play.FirstSent();
        takenPlay(phase);
        phase.frames = counts->frames;
        phase.longestFrameGapMs = Milliseconds(Clock::duration(counts->longestGap.load()));
        for (int s = 0; s < seconds; ++s)
            phase.framesPerSecond.push_back(counts->perSecond[std::size_t(s)]);
        phase.moves = moves;
        phase.lateness = lateness;
        phase.underruns = engine->OutputUnderruns() - underruns0;
        phase.silentBlocks = engine->SilentBlocks() - silent0;
        phase.longestTapGapMs = double(tap->longestGap.load()) / 1e6;
        phase.tapBlocks = tap->blocks - tapBlocks0;
        phase.zeroBlocks = tap->zeroBlocks - zero0;
        if (phase.zeroBlocks > 0) {
            const double startNs = double(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
            phase.firstZeroS = (double(tap->firstZeroAt.load()) - startNs) / 1e9;
            phase.lastZeroS = (double(tap->lastZeroAt.load()) - startNs) / 1e9;
        }
        phase.renderedSeconds = double(tap->frames - tapFrames0) / AudioInterface::kSampleRate;
        phase.dropped = ReadUdpQueue(port).drops - drops0;
        phase.volumeNotices = engineSide.volumeNotices - notices0;
        return phase;
    };

    const Phase quiet = runPhase("quiet", false);
    Phase flooded = runPhase("flood", true);

    // The flood's backlog: until the socket's queue is empty, then a last volume until the
    // engine has it. The event loop runs meanwhile, as it would.
    const auto floodEnd = Clock::now();
    std::optional<double> queueEmptyMs;
    WaitFor([&] {
        if (ReadUdpQueue(port).waitingBytes == 0)
            queueEmptyMs = Milliseconds(Clock::now() - floodEnd);
        return queueEmptyMs.has_value();
    }, 30000);
    takenPlay(flooded);
    const double markerGain = std::pow(10.0, kMarkerDecibels / 20.0);
    std::optional<double> markerMs;
    {
        UdpSender socket(port);
        const auto sent = Clock::now();
        socket.Send(Message("/zarn/volume", {float(kMarkerDecibels)}));
        if (WaitFor([&] { return std::abs(engine->GetVolume() - markerGain) < 1e-4; }, 10000))
            markerMs = Milliseconds(Clock::now() - sent);
    }
    beat.stop();

    std::printf("platform %s, graphics %s; sound: %s; flood of %s, %d datagrams/s to port %d\n",
                qPrintable(QGuiApplication::platformName()), GraphicsApiName(window),
                sink.Started() ? "PulseAudio null sink" : qPrintable(sink.Problem()),
                transport ? "transport commands" : "levels and bad datagrams", rate, port);
    std::printf("song 1 played %d s quiet, then %d s flooded (engine after it: %s)\n", seconds, seconds,
                EngineState(fixture).c_str());
    const Phase* phases[] = {&quiet, &flooded};
    auto row = [&](const char* label, auto&& value) {
        std::printf("  %-44s", label);
        for (const Phase* p : phases)
            std::printf(" %14s", value(*p).c_str());
        std::printf("\n");
    };
    auto number = [](const char* format, double v) {
        char text[48];
        std::snprintf(text, sizeof text, format, v);
        return std::string(text);
    };
    row("", [](const Phase& p) { return std::string(p.name); });
    row("wall s", [&](const Phase& p) { return number("%.2f", p.wall); });
    row("frames swapped per s", [&](const Phase& p) { return number("%.1f", p.frames / p.wall); });
    row("longest time between frames ms", [&](const Phase& p) { return number("%.1f", p.longestFrameGapMs); });
    row("playhead item moves per s", [&](const Phase& p) { return number("%.1f", p.moves / p.wall); });
    row("event loop lateness median ms", [&](const Phase& p) { return number("%.2f", percentile(p.lateness, 0.5)); });
    row("event loop lateness p99 ms", [&](const Phase& p) { return number("%.2f", percentile(p.lateness, 0.99)); });
    row("event loop lateness max ms", [&](const Phase& p) { return number("%.1f", percentile(p.lateness, 1.0)); });
    row("timer ticks per s (of 100)", [&](const Phase& p) { return number("%.1f", double(p.lateness.size()) / p.wall); });
    row("GUI thread CPU % of a core", [&](const Phase& p) { return number("%.1f", 100.0 * p.guiCpu / p.wall); });
    row("process CPU % of a core", [&](const Phase& p) { return number("%.1f", 100.0 * p.processCpu / p.wall); });
    row("remote play: engine took it after ms", [&](const Phase& p) { return Format(p.engineTookPlayMs); });
    row("remote play: window heard it after ms", [&](const Phase& p) { return Format(p.windowHeardPlayMs); });
    row("remote play: sends", [&](const Phase& p) { return number("%.0f", p.playSends); });
    row("output underruns", [&](const Phase& p) { return number("%.0f", double(p.underruns)); });
    row("blocks played silent (core held)", [&](const Phase& p) { return number("%.0f", double(p.silentBlocks)); });
    row("render tap: longest gap ms", [&](const Phase& p) { return number("%.1f", p.longestTapGapMs); });
    row("render tap: s rendered per s", [&](const Phase& p) { return number("%.3f", p.renderedSeconds / p.wall); });
    row("render tap: blocks, all-zero blocks", [&](const Phase& p) {
        return std::to_string(p.tapBlocks) + ", " + std::to_string(p.zeroBlocks);
    });
    row("render tap: all-zero blocks from s, to s", [&](const Phase& p) {
        return p.zeroBlocks ? number("%.2f", p.firstZeroS) + ", " + number("%.2f", p.lastZeroS) : std::string("-");
    });
    row("resident MiB at start, end", [&](const Phase& p) {
        return number("%.1f", p.residentStart) + ", " + number("%.1f", p.residentEnd);
    });
    row("datagrams sent (send failed)", [&](const Phase& p) {
        return std::to_string(p.sent) + " (" + std::to_string(p.sendFailed) + ")";
    });
    row("datagrams dropped by the kernel", [&](const Phase& p) { return std::to_string(p.dropped); });
    row("volume notices the engine posted", [&](const Phase& p) { return std::to_string(p.volumeNotices); });
    std::printf("  after the flood: socket queue empty after %s ms; a last volume taken after %s ms\n",
                Format(queueEmptyMs).c_str(), Format(markerMs).c_str());
    for (const Phase* p : phases) {
        std::printf("  frames second by second, %s:", p->name);
        for (const long f : p->framesPerSecond)
            std::printf(" %ld", f);
        std::printf("\n");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return main_window_bench::Main(argc, argv, "bench_osc_flood", "--seconds", 10, Run);
}
