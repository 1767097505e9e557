#pragma once

// A loop of transport sequences played on the main window over the real-time engine (no
// manual clock: the output renders and is the clock), with a lighting desk listening on a UDP
// port of its own: for every start the desk must get each cue of the part played once, in
// order, and nothing while the show stands. tst_osc_cue_loop runs a round of it on each
// output; bench_osc_cue_loop runs it for hundreds of starts and prints the counts.
//
// The desk's port is bound by the system (port 0) and the program's OSC server has a port
// of its own, so no other process on the machine (another instance playing the demo to the
// default desk port, say) can send to either.
//
// Every sequence waits for the desk to have a part's cues before it ends the part, and the
// songs have no cue for many seconds after their third, so what a part must bring does not
// depend on how late anything runs. Only its order does, where two senders meet: a start's
// first cue goes from the window (the cues held while stopped, handed to the send threads on
// the GUI thread as playback starts), the later ones from the engine's cue thread on the
// output's time; a first cue that comes after them is counted apart (the window's thread or
// its send thread held up for over a second), as a timing the bench measures.
//
// What arrives is put, by the moment the desk read it, in the span between two commands it
// came in: a part (from the command that started it) or a stand (from the command that
// stopped it to the next start). After a stop the loop waits until the engine stands idle
// (its output asked to stop pulling, 0.2 s of silence after the last cue it could have
// timed), has handed out its notices, the window holds the song's start cue, the send threads
// are idle, and then for a marker it sends the desk itself: whatever the program sent before
// the marker has arrived by then. Each OSC command is followed by a wait until the program has
// taken it (its OSC handler's notice), so that a key or a button after it comes after it; a
// notice more than the commands sent means another process sends to the program's port, and
// is said as a fault of its own.

#include "AudioInterface.h"
#include "FakeMidiInputBackend.h"
#include "MainWindowFixture.h"
#include "MusicalMainController.h"
#include "OscCueQueue.h"
#include "OscServer.h"
#include "OscUdpClient.h"
#include "ZarnOscCallbacks.h"
#include "ZarnPlayerOscCallback.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace osc_cue_loop {

using Clock = std::chrono::steady_clock;

struct Cue
{
    const char* id;
    unsigned tick;
    const char* address;
};

// Songs 1 (120 bpm, 4/4: 960 ticks a second) and 2 (144 bpm, 3/4: 1152) of the demo with their
// events replaced by three cues each: on the first tick (sent from the window's held cues at
// the start), a second in (song 1, beat 3) or on bar 2 (song 2, 1.25 s), and half a second
// later (from the engine's cue thread). Nothing follows in either for many seconds. The
// second a start cue has before the next is its margin for being late under load.
inline const std::vector<Cue>& SongCues(const std::string& song)
{
    static const std::vector<Cue> one{
        {"S1.1", 0, "/cue/1/go"}, {"S1.3", 960, "/cue/2/go"}, {"S1.4", 1440, "/cue/3/go"}};
    static const std::vector<Cue> two{
        {"S1.1-2", 0, "/cue/21/go"}, {"S2.1-2", 1440, "/cue/22/go"}, {"S2.2-2", 1920, "/cue/23/go"}};
    static const std::vector<Cue> none;
    return song == "1" ? one : song == "2" ? two : none;
}

inline QJsonArray SongCueEvents(const std::string& song)
{
    QJsonArray events;
    for (const Cue& cue : SongCues(song)) {
        events.append(QJsonObject{{"code", "S"},
                                  {"id", cue.id},
                                  {"start", int(cue.tick)},
                                  {"end", 0},
                                  {"osc", QJsonObject{{"message", cue.address}, {"networkId", "NETWORK0"}}}});
    }
    return events;
}

// Points the installed change log's desk at `deskPort` and gives songs 1 and 2 the cues above.
inline void InstallCues(const QString& showFolder, int deskPort)
{
    QFile log(QDir(showFolder).filePath(QStringLiteral("lanterns-1.0.logdata")));
    if (!log.open(QIODevice::ReadOnly))
        throw std::runtime_error("the demo show has no change log");
    QJsonObject root = QJsonDocument::fromJson(log.readAll()).object();
    log.close();
    QJsonArray networks = root[QStringLiteral("networks")].toArray();
    QJsonObject desk = networks[0].toObject();
    desk[QStringLiteral("port")] = deskPort;
    networks[0] = desk;
    root[QStringLiteral("networks")] = networks;
    QJsonObject songs = root[QStringLiteral("songs")].toObject();
    for (const char* number : {"1", "2"}) {
        QJsonObject song = songs[QLatin1String(number)].toObject();
        song[QStringLiteral("events")] = SongCueEvents(number);
        songs[QLatin1String(number)] = song;
    }
    root[QStringLiteral("songs")] = songs;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate) || log.write(text) != text.size())
        throw std::runtime_error("cannot rewrite the demo show's change log");
}

struct Arrival
{
    std::string address;
    Clock::time_point at;
    int from = 0; // the sending socket's port
};

// The lighting desk: a UDP socket on 127.0.0.1, on a port the system picks, read by a thread
// of its own, so each datagram is timed when it comes whatever the GUI thread is doing.
class Desk
{
public:
    Desk()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            throw std::runtime_error("the desk cannot make a socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            throw std::runtime_error("the desk cannot bind a port");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Listen(); });
    }
    ~Desk()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    int Port() const { return port_; }
    // What arrived from the `first`th datagram on.
    std::vector<Arrival> From(size_t first) const
    {
        std::lock_guard lock(mutex_);
        if (first >= arrivals_.size())
            return {};
        return std::vector<Arrival>(arrivals_.begin() + std::ptrdiff_t(first), arrivals_.end());
    }

private:
    void Listen()
    {
        pollfd wanted{fd_, POLLIN, 0};
        while (!stop_.load()) {
            if (::poll(&wanted, 1, 20) <= 0)
                continue;
            char datagram[2048];
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t size = ::recvfrom(fd_, datagram, sizeof datagram, MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&sender), &length);
            if (size <= 0)
                continue;
            const Clock::time_point at = Clock::now();
            // The OSC address ends at its first NUL.
            std::string address(datagram, ::strnlen(datagram, size_t(size)));
            std::lock_guard lock(mutex_);
            arrivals_.push_back({std::move(address), at, ntohs(sender.sin_port)});
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
    std::thread thread_;
};

// What left the program for the desk, from either side: the engine's cue thread (its cue tap,
// just before each cue goes, with the moment it was due) and the window (each cue it hands to
// the callback's send threads, with the delay asked; the callback drops it when the show does
// not play by then).
class Sends
{
public:
    enum class From
    {
        CueThread,
        Window
    };
    struct Send
    {
        From from = From::CueThread;
        std::string address;
        Clock::time_point at, due; // due: when its frame is heard, or the hand-off and its delay
    };

    void Add(From from, const std::string& address, Clock::time_point due)
    {
        const Clock::time_point at = Clock::now();
        std::lock_guard lock(mutex_);
        sent_.push_back({from, address, at, from == From::Window ? at + (due - Clock::time_point()) : due});
    }
    size_t Count(From from) const
    {
        std::lock_guard lock(mutex_);
        return size_t(std::count_if(sent_.begin(), sent_.end(), [&](const Send& s) { return s.from == from; }));
    }
    // The latest send of `arrival`'s address in the 10 s before it came; false when none.
    bool Find(const Arrival& arrival, Send* found) const
    {
        std::lock_guard lock(mutex_);
        for (auto it = sent_.rbegin(); it != sent_.rend(); ++it) {
            if (it->at > arrival.at)
                continue;
            if (arrival.at - it->at > std::chrono::seconds(10))
                break;
            if (it->address == arrival.address) {
                *found = *it;
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Send> sent_;
};

// The shipped outgoing-OSC callback, noting each cue the window hands it.
class TappedOscCallback : public zarn::ZarnPlayerOscCallback
{
public:
    TappedOscCallback(int defaultPort, std::shared_ptr<Sends> sends)
        : ZarnPlayerOscCallback(defaultPort), sends_(std::move(sends))
    {
    }
    void ExecuteEvent(const CL::Osc& osc, std::uint32_t delay) override
    {
        sends_->Add(Sends::From::Window, osc.osc_properties().Message(),
                    Clock::time_point() + std::chrono::milliseconds(delay));
        ZarnPlayerOscCallback::ExecuteEvent(osc, delay);
    }

private:
    std::shared_ptr<Sends> sends_;
};

// The profile's engine on the real-time clock: the null output without sound, the device's
// output (PulseAudio, from the environment) with it; the outgoing-OSC callback the window made
// for it, as the shipped profile passes it; both sides' sends noted in `sends`.
inline void UseRealTimeEngine(MainWindowFixture& f, bool sound, std::shared_ptr<Sends> sends)
{
    auto made = std::make_shared<std::shared_ptr<zarn::ZarnPlayerOscCallback>>();
    f.profile.makeOscCallback = [made, sends](int defaultPort) {
        *made = std::make_shared<TappedOscCallback>(defaultPort, sends);
        return *made;
    };
    TestPlayerProfile& profile = f.profile;
    profile.makeEngine = [&profile, made, sound, sends](const QString& showFolder) -> std::unique_ptr<Interface> {
        AudioInterface::Options options;
        options.sound = sound;
        options.midiInput = std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{});
        options.cueTap = [sends](const CL::Osc& cue, Clock::time_point due) {
            sends->Add(Sends::From::CueThread, cue.osc_properties().Message(), due);
        };
        // Handed on, not kept: the window and the engine own it from here.
        std::shared_ptr<zarn::PlayerOscCallback> callback = std::move(*made);
        auto engine = std::make_unique<AudioInterface>(showFolder.toStdString(), profile.GetDataFolder().toStdString(),
                                                       std::move(callback), std::move(options));
        engine->ThrowIfThreadExceptions();
        return engine;
    };
}

// When the engine was seen playing: a thread of its own looks at the published state every
// millisecond, so a late cue can be told from a late start.
class PlayWatch
{
public:
    explicit PlayWatch(std::shared_ptr<Interface> engine) : engine_(std::move(engine))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~PlayWatch()
    {
        stop_ = true;
        thread_.join();
    }
    PlayWatch(const PlayWatch&) = delete;
    PlayWatch& operator=(const PlayWatch&) = delete;

    // The first moment from `from` on that the engine was seen playing; false when it was not.
    bool PlayingFrom(Clock::time_point from, Clock::time_point* at) const
    {
        std::lock_guard lock(mutex_);
        bool playing = false;
        for (const auto& [when, now] : changes_) {
            if (when > from) {
                if (playing || now) {
                    *at = playing ? from : when;
                    return true;
                }
                continue;
            }
            playing = now;
        }
        if (playing)
            *at = from;
        return playing;
    }

private:
    void Run()
    {
        bool was = false;
        while (!stop_.load()) {
            const bool now = engine_->GetIsPlaying();
            if (now != was) {
                std::lock_guard lock(mutex_);
                changes_.emplace_back(Clock::now(), now);
                was = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::shared_ptr<Interface> engine_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, bool>> changes_;
    std::thread thread_;
};

struct Tally
{
    int windows = 0; // main windows opened
    int starts = 0; // parts played
    int expected = 0; // cues the parts that ended should have brought
    int received = 0; // of those, the ones that came in their part
    int missing = 0;
    int duplicates = 0; // a cue again in its part
    int unexpected = 0; // a cue not of the part's song
    int outOfOrder = 0; // a cue after a later one of its part, both timed by the engine
    int lateFirst = 0; // the part's first cue, from the window, after the engine's later ones
    int whileStopped = 0; // anything in a stand
    int checkpoints = 0; // the engine or the window not where the sequence expects it in time
    int foreign = 0; // OSC commands the program took that the loop did not send
    int fromEngine = 0; // cues the engine's cue thread sent (the rest went from the window's held cues)
    std::vector<double> firstCueMs; // each start's first cue at the desk, from the command
    std::vector<double> firstHandOffMs; // the same cue handed by the window to a send thread

    void Add(const Tally& o)
    {
        windows += o.windows;
        starts += o.starts;
        expected += o.expected;
        received += o.received;
        missing += o.missing;
        duplicates += o.duplicates;
        unexpected += o.unexpected;
        outOfOrder += o.outOfOrder;
        lateFirst += o.lateFirst;
        whileStopped += o.whileStopped;
        checkpoints += o.checkpoints;
        foreign += o.foreign;
        fromEngine += o.fromEngine;
        firstCueMs.insert(firstCueMs.end(), o.firstCueMs.begin(), o.firstCueMs.end());
        firstHandOffMs.insert(firstHandOffMs.end(), o.firstHandOffMs.begin(), o.firstHandOffMs.end());
    }
};

struct Sequence
{
    const char* name;
    std::vector<const char*> steps;
};

// Each begins and ends with song 1 stopped at its start, its start cue held, the desk quiet.
// Steps: "osc:<command>" (to the program's OSC server), "space" (the key, in the window),
// "next", "prev" (the window's song buttons), "cues" (the desk has every cue of the part),
// "cue:<n>" (its first n), "tick:sweep" (playback has passed a tick that moves across the
// song's second cue from one use to the next), "wait:paused", "wait:playing", "quiet" (the
// check after a stop, above).
inline const std::vector<Sequence>& Sequences()
{
    static const std::vector<Sequence> sequences{
        {"OSC play, OSC stop", {"osc:/zarn/play", "cues", "osc:/zarn/stop", "quiet"}},
        {"Space GO, paused and resumed by Space",
         {"space", "cue:1", "space", "wait:paused", "space", "cues", "osc:/zarn/stop", "quiet"}},
        {"OSC pause about the second cue, resumed by OSC",
         {"osc:/zarn/play", "tick:sweep", "osc:/zarn/pause", "wait:paused", "osc:/zarn/pause", "cues", "osc:/zarn/stop",
          "quiet"}},
        {"OSC play while playing starts the song again",
         {"osc:/zarn/play", "cues", "osc:/zarn/play", "cues", "osc:/zarn/stop", "quiet"}},
        {"volume down and up while playing",
         {"osc:/zarn/play", "cue:1", "osc:/zarn/volume -12", "cues", "osc:/zarn/volume 0", "osc:/zarn/stop", "quiet"}},
        {"next song, Space GO, back",
         {"next", "quiet", "space", "cues", "osc:/zarn/stop", "quiet", "prev", "quiet"}},
        {"OSC fade-out moves on to the next song",
         {"osc:/zarn/play", "cues", "osc:/zarn/fadeout 0.2", "quiet", "osc:/zarn/play", "cues", "osc:/zarn/stop",
          "quiet", "prev", "quiet"}},
        {"OSC play of the next song while playing",
         {"osc:/zarn/play", "cues", "osc:/zarn/song/2/play", "cues", "osc:/zarn/stop", "quiet", "prev", "quiet"}},
        {"paused, stopped, Space GO",
         {"space", "cues", "osc:/zarn/pause", "wait:paused", "osc:/zarn/stop", "quiet", "space", "cues",
          "osc:/zarn/stop", "quiet"}},
        {"OSC stop three times, Space GO, paused, OSC play",
         {"osc:/zarn/stop", "osc:/zarn/stop", "osc:/zarn/stop", "quiet", "space", "cues", "space", "wait:paused",
          "osc:/zarn/play", "cues", "osc:/zarn/stop", "quiet"}},
        {"previous while playing goes back to the song's start",
         {"space", "cues", "prev", "quiet", "osc:/zarn/play", "cues", "osc:/zarn/stop", "quiet"}},
        {"next while playing, back", {"osc:/zarn/play", "cues", "next", "quiet", "prev", "quiet"}},
        {"song 2: Space pause about the second cue, Space resume",
         {"next", "quiet", "space", "tick:sweep", "space", "wait:paused", "space", "cues", "osc:/zarn/stop", "quiet",
          "prev", "quiet"}},
    };
    return sequences;
}

// One main window on the real-time engine, its sequences and what the desk got.
class Loop
{
public:
    // Faults are appended to `faults`, one line each, late first cues to `late`; counts go to
    // `tally`.
    Loop(MainWindowFixture& f, Desk& desk, std::shared_ptr<Sends> sends, Tally& tally,
         std::vector<std::string>& faults, std::vector<std::string>& late)
        : f_(f), desk_(desk), sends_(std::move(sends)), tally_(tally), faults_(faults), notes_(late)
    {
    }

    // Makes the window and waits until song 1 stands loaded, its start cue held, nothing sent.
    bool Open()
    {
        sequence_ = "the show's load";
        step_ = "the window's making";
        song_ = "1";
        transport_ = Transport::Stopped;
        BeginStand("the window's making");
        f_.Create();
        ++tally_.windows;
        auto* window = qobject_cast<QWindow*>(f_.Window());
        if (!window || !QTest::qWaitForWindowExposed(window, 10000))
            return Stuck("the main window was never shown");
        zarn::osc::OscServer* server = f_.controller->GetOscServer();
        auto* handler = server ? dynamic_cast<zarn::ZarnOscCallbacks*>(server->handler()) : nullptr;
        if (!handler)
            return Stuck("the window has no OSC server");
        QObject::connect(handler, &zarn::ZarnOscCallbacks::Notification, &context_, [this] { ++takenCommands_; });
        watch_ = std::make_unique<PlayWatch>(f_.controller->GetEngine());
        if (!Quiet())
            return false;
        return Activate();
    }

    // Every sequence once.
    void Round()
    {
        for (const Sequence& sequence : Sequences()) {
            Run(sequence);
            if (stuck_)
                return;
        }
    }

    void Run(const Sequence& sequence)
    {
        sequence_ = sequence.name;
        for (const char* step : sequence.steps) {
            step_ = step;
            Step(step);
            if (stuck_)
                return;
        }
    }

    // Closes the window; what the desk got up to then and during the closing is counted.
    void Close()
    {
        step_ = "the window's closing";
        Foreign();
        Account();
        BeginStand("the window's closing");
        watch_.reset();
        f_.Destroy();
        SendMarker();
        Settle(Clock::time_point::max());
    }

    // A checkpoint that timed out leaves the window where no sequence can go on from.
    bool Stuck() const { return stuck_; }

private:
    enum class Transport
    {
        Stopped,
        Playing,
        Paused
    };

    struct Span
    {
        bool part = false;
        int start = 0;
        std::string sequence, song, command;
        Clock::time_point from, to = Clock::time_point::max();
        Clock::time_point returned{}; // a key's or a button's command came back
        std::vector<std::string> expected;
        std::map<std::string, int> seen;
        size_t furthest = 0; // one past the latest in the song of the part's cues seen
        bool settled = false;
    };

    Interface& Engine() { return *f_.controller->GetEngine(); }
    AudioInterface* Audio() { return dynamic_cast<AudioInterface*>(f_.controller->GetEngine().get()); }

    void Step(const std::string& step)
    {
        const std::string what = step.substr(0, step.find(':'));
        const std::string arg = step.find(':') == std::string::npos ? std::string() : step.substr(step.find(':') + 1);
        if (what == "osc") {
            Osc(arg);
        } else if (step == "space") {
            if (!Activate())
                return;
            const bool starts = transport_ == Transport::Stopped;
            if (starts)
                BeginPart(step);
            transport_ = transport_ == Transport::Playing ? Transport::Paused : Transport::Playing;
            QTest::keyClick(qobject_cast<QWindow*>(f_.Window()), Qt::Key_Space);
            if (starts)
                Current().returned = Clock::now();
        } else if (step == "next" || step == "prev") {
            // From a playing or paused song "previous" goes back to its start.
            const bool back = step == "prev" && transport_ == Transport::Stopped;
            const int number = std::stoi(song_);
            BeginStand(step);
            transport_ = Transport::Stopped;
            song_ = std::to_string(step == "next" ? number + 1 : back ? std::max(1, number - 1) : number);
            QMetaObject::invokeMethod(f_.Window(), step == "next" ? "nextSong" : "prevSong");
        } else if (step == "cues" || what == "cue") {
            const size_t count = what == "cue" ? size_t(std::stoi(arg)) : Current().expected.size();
            Wait(
                [&] {
                    Account();
                    const Span& part = Current();
                    return std::all_of(part.expected.begin(), part.expected.begin() + std::ptrdiff_t(count),
                                       [&](const std::string& cue) { return part.seen.count(cue) > 0; });
                },
                10000, "the part's cues at the desk");
        } else if (step == "tick:sweep") {
            // Across the song's second cue: before its frame is rendered, while it waits for
            // its moment, just after it went.
            const uint32_t tick = SongCues(song_).at(1).tick - 180 + uint32_t(sweep_++ * 37 % 240);
            Wait([&] { return Engine().GetTickIndex() >= tick; }, 10000, "playback past tick " + std::to_string(tick));
        } else if (step == "wait:paused") {
            Wait([&] { return Engine().GetIsPaused(); }, 10000, "the engine paused");
        } else if (step == "wait:playing") {
            Wait([&] { return Engine().GetIsPlaying(); }, 10000, "the engine playing");
        } else if (step == "quiet") {
            Quiet();
        } else {
            throw std::logic_error("unknown step " + step);
        }
    }

    void Osc(const std::string& command)
    {
        if (command == "/zarn/play") {
            BeginPart("osc:" + command);
            transport_ = Transport::Playing;
        } else if (command.rfind("/zarn/song/", 0) == 0) {
            song_ = command.substr(11, command.find('/', 11) - 11);
            BeginPart("osc:" + command);
            transport_ = Transport::Playing;
        } else if (command == "/zarn/pause") {
            transport_ = transport_ == Transport::Paused ? Transport::Playing : Transport::Paused;
        } else if (command == "/zarn/stop") {
            BeginStand("osc:" + command);
            transport_ = Transport::Stopped;
        } else if (command.rfind("/zarn/fadeout", 0) == 0) {
            // Faded out, the window moves on to the next song.
            BeginStand("osc:" + command);
            transport_ = Transport::Stopped;
            song_ = std::to_string(std::stoi(song_) + 1);
        }
        if (!client_.send(QString::fromStdString(command), QHostAddress::LocalHost, f_.oscPort))
            Fault("the OSC command " + command + " could not be sent");
        ++sentCommands_;
        Wait([&] { return takenCommands_ >= sentCommands_; }, 10000, "OSC command " + command + " taken");
        Foreign();
    }

    // The program took more OSC commands than the loop sent: another process sends to its port.
    void Foreign()
    {
        if (takenCommands_ <= sentCommands_ + foreignSeen_)
            return;
        const int more = takenCommands_ - sentCommands_ - foreignSeen_;
        foreignSeen_ += more;
        tally_.foreign += more;
        Fault("'" + sequence_ + "': the program's OSC server took " + std::to_string(more)
              + " command(s) the loop did not send (another process sends to port " + std::to_string(f_.oscPort)
              + ")");
    }

    void BeginPart(const std::string& command)
    {
        const Clock::time_point now = Clock::now();
        if (!spans_.empty())
            spans_.back().to = now;
        Span part;
        part.part = true;
        part.start = ++tally_.starts;
        part.sequence = sequence_;
        part.song = song_;
        part.command = command;
        part.from = now;
        for (const Cue& cue : SongCues(song_))
            part.expected.push_back(cue.address);
        spans_.push_back(std::move(part));
    }

    void BeginStand(const std::string& command)
    {
        const Clock::time_point now = Clock::now();
        if (!spans_.empty())
            spans_.back().to = now;
        Span stand;
        stand.sequence = sequence_;
        stand.song = song_;
        stand.command = command;
        stand.from = now;
        spans_.push_back(std::move(stand));
    }

    Span& Current() { return spans_.back(); }

    // After a stop: the engine idle with the model's song at its start, its notices handed
    // out, the window holding that song's start cue, no send under way; then the marker.
    bool Quiet()
    {
        const std::string firstCue = SongCues(song_).empty() ? std::string() : SongCues(song_).front().address;
        if (!Wait(
                [&] {
                    AudioInterface* audio = Audio();
                    return audio && audio->IsStopped() && audio->GetCurrentSongNumber() == song_ && audio->IsIdle();
                },
                10000, "the engine idle and stopped on song " + song_))
            return false;
        if (!Engine().WaitForHandOvers(std::chrono::seconds(10)))
            return Stuck("the engine's hand-overs did not finish within 10 s (" + State() + ")");
        if (!Wait(
                [&] {
                    const auto& held = f_.controller->GetOscCueQueue().Entries();
                    return held.size() == 1 && held.front().song == song_
                        && held.front().osc.osc_properties().Message() == firstCue;
                },
                10000, "the window holding " + firstCue + " of song " + song_ + " alone"))
            return false;
        Foreign();
        const auto& sender = *f_.controller->GetOscCallback();
        if (!Wait([&] { return sender.pendingSends() == 0 && sender.activeSendThreads() == 0; }, 10000,
                  "the send threads idle"))
            return false;
        return SendMarker();
    }

    bool SendMarker()
    {
        const std::string marker = "/cue-loop/marker/" + std::to_string(++markersSent_);
        const Clock::time_point sentAt = Clock::now();
        if (!client_.send(QString::fromStdString(marker), QHostAddress::LocalHost, desk_.Port()))
            return Stuck("the marker could not be sent");
        if (!Wait(
                [&] {
                    Account();
                    return markersSeen_ >= markersSent_;
                },
                10000, "the marker at the desk"))
            return false;
        Settle(sentAt);
        return true;
    }

    bool Activate()
    {
        auto* window = qobject_cast<QWindow*>(f_.Window());
        if (window->isActive())
            return true;
        window->requestActivate();
        if (QTest::qWaitForWindowActive(window, 10000))
            return true;
        return Stuck("the main window did not take the keyboard");
    }

    bool Wait(const std::function<bool()>& done, int ms, const std::string& what)
    {
        if (QTest::qWaitFor(done, ms))
            return true;
        return Stuck("no " + what + " within " + std::to_string(ms / 1000) + " s (" + State() + ")");
    }

    // The window is not where the sequence needs it: this one cannot go on.
    bool Stuck(const std::string& why)
    {
        ++tally_.checkpoints;
        stuck_ = true;
        return Fault("'" + sequence_ + "', step " + step_ + ": " + why);
    }

    std::string State()
    {
        const auto& engine = f_.controller->GetEngine();
        if (!engine)
            return "no engine";
        std::string state = engine->IsStopped() ? "stopped" : engine->GetIsPaused() ? "paused" : "playing";
        state += " on song " + engine->GetCurrentSongNumber() + " at tick " + std::to_string(engine->GetTickIndex());
        if (AudioInterface* audio = Audio())
            state += audio->IsIdle() ? ", idle" : ", pulling";
        const auto& held = f_.controller->GetOscCueQueue().Entries();
        state += ", " + std::to_string(held.size()) + " cue(s) held";
        for (const auto& entry : held)
            state += " " + entry.osc.osc_properties().Message() + " (song " + entry.song + ")";
        return state;
    }

    // Puts what arrived since the last look into its span.
    void Account()
    {
        std::vector<Arrival> arrivals = desk_.From(taken_);
        taken_ += arrivals.size();
        for (const Arrival& arrival : arrivals) {
            if (arrival.address.rfind("/cue-loop/marker/", 0) == 0) {
                ++markersSeen_;
                continue;
            }
            Sends::Send send;
            const bool found = sends_->Find(arrival, &send);
            if (found && send.from == Sends::From::CueThread)
                ++tally_.fromEngine;
            auto span =
                std::find_if(spans_.rbegin(), spans_.rend(), [&](const Span& s) { return s.from <= arrival.at; });
            if (span == spans_.rend()) {
                ++tally_.whileStopped;
                Fault(arrival.address + " before the window was made");
                continue;
            }
            const int before = span->seen[arrival.address]++;
            if (!span->part) {
                ++tally_.whileStopped;
                Fault(Where(*span) + ": " + Describe(arrival, *span, "while stopped"));
                continue;
            }
            const auto expected = std::find(span->expected.begin(), span->expected.end(), arrival.address);
            if (before > 0) {
                ++tally_.duplicates;
                Fault(Where(*span) + ": "
                      + Describe(arrival, *span, "again (" + std::to_string(before + 1) + " times)"));
            } else if (expected == span->expected.end()) {
                ++tally_.unexpected;
                Fault(Where(*span) + ": " + Describe(arrival, *span, "(not a cue of song " + span->song + ")"));
            } else {
                const size_t index = size_t(expected - span->expected.begin());
                if (index + 1 < span->furthest && index == 0) {
                    ++tally_.lateFirst;
                    notes_.push_back(Where(*span) + ": " + Describe(arrival, *span, "after the part's later cues"));
                } else if (index + 1 < span->furthest) {
                    ++tally_.outOfOrder;
                    Fault(Where(*span) + ": " + Describe(arrival, *span, "after the part's later cues"));
                }
                span->furthest = std::max(span->furthest, index + 1);
            }
            if (before == 0 && expected == span->expected.begin()) {
                using Ms = std::chrono::duration<double, std::milli>;
                tally_.firstCueMs.push_back(Ms(arrival.at - span->from).count());
                if (found && send.from == Sends::From::Window)
                    tally_.firstHandOffMs.push_back(Ms(send.at - span->from).count());
            }
        }
    }

    // Counts the parts that ended before `until`: what they brought against what they should.
    void Settle(Clock::time_point until)
    {
        Account();
        for (Span& span : spans_) {
            if (span.settled || span.to == Clock::time_point::max() || span.to > until)
                continue;
            span.settled = true;
            if (!span.part)
                continue;
            tally_.expected += int(span.expected.size());
            for (const std::string& cue : span.expected) {
                if (span.seen.count(cue)) {
                    ++tally_.received;
                } else {
                    ++tally_.missing;
                    Fault(Where(span) + ": " + cue + " never came");
                }
            }
        }
        // Only the open span and the parts after `until` are still wanted.
        while (spans_.size() > 1 && spans_.front().settled)
            spans_.erase(spans_.begin());
    }

    std::string Where(const Span& span) const
    {
        std::string where = "'" + span.sequence + "', ";
        if (span.part)
            where += "start " + std::to_string(span.start) + " (" + span.command + ", song " + span.song + ")";
        else
            where += "stand after " + span.command + " (song " + span.song + ")";
        return where;
    }

    // "<address> <what>, at +N ms after <command>, from port P (who sent it, when)", and for a
    // part when its key came back and when the engine was seen playing.
    std::string Describe(const Arrival& arrival, const Span& span, const std::string& what) const
    {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        const auto since = [&](Clock::time_point t) {
            return std::to_string(duration_cast<milliseconds>(t - span.from).count());
        };
        std::string text = arrival.address + " " + what + ", at +" + since(arrival.at) + " ms after " + span.command
            + ", from port " + std::to_string(arrival.from);
        Sends::Send send;
        if (!sends_->Find(arrival, &send))
            text += " (neither the engine's cue thread nor the window sent it in the 10 s before)";
        else if (send.from == Sends::From::CueThread)
            text += " (sent by the engine's cue thread at +" + since(send.at) + " ms, due at +" + since(send.due)
                + " ms)";
        else
            text += " (handed by the window to a send thread at +" + since(send.at) + " ms, due at +"
                + since(send.due) + " ms)";
        if (span.part) {
            Clock::time_point playing;
            if (span.returned != Clock::time_point())
                text += "; the " + span.command + " came back at +" + since(span.returned) + " ms";
            if (watch_ && watch_->PlayingFrom(span.from, &playing))
                text += "; the engine was seen playing from +" + since(playing) + " ms";
        }
        return text;
    }

    bool Fault(const std::string& line)
    {
        faults_.push_back(line);
        return false;
    }

    MainWindowFixture& f_;
    Desk& desk_;
    std::shared_ptr<Sends> sends_;
    Tally& tally_;
    std::vector<std::string>& faults_;
    std::vector<std::string>& notes_;
    zarn::osc::OscUdpClient client_;
    QObject context_; // the OSC handler's notices, while the loop lives
    int sentCommands_ = 0;
    int takenCommands_ = 0;
    int foreignSeen_ = 0;
    std::vector<Span> spans_;
    std::string sequence_;
    std::string step_;
    std::string song_ = "1";
    Transport transport_ = Transport::Stopped;
    size_t taken_ = 0;
    int markersSent_ = 0;
    int markersSeen_ = 0;
    int sweep_ = 0;
    bool stuck_ = false;
    std::unique_ptr<PlayWatch> watch_;
};

} // namespace osc_cue_loop
