#include "DeviceControlWin32.h"
#include "NullOutput.h"
#include "OfflineRender.h"
#include "PulseDevices.h"
#include "PulseNullSink.h"
#include "PulseOutput.h"
#include "PulseProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

using namespace zarn::audio;
using Clock = std::chrono::steady_clock;

namespace {

// Started before the application object, so Qt Multimedia finds it on first use.
PulseNullSink* g_sink = nullptr;
const std::string kSink = "corvane_null";

double SecondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A sine on both channels while `loud` is set, silence otherwise. Render thread only,
// apart from the flag.
struct Tone
{
    double frequency = 1000.0;
    int rate = 48000;
    std::atomic<bool> loud{true};
    double phase = 0.0;

    AudioOutput::RenderCallback Callback()
    {
        return [this](float* out, int frames) {
            const bool on = loud.load();
            for (int i = 0; i < frames; ++i) {
                const float v = on ? static_cast<float>(0.5 * std::sin(phase)) : 0.0f;
                out[2 * i] = out[2 * i + 1] = v;
                phase = std::fmod(phase + 2 * M_PI * frequency / rate, 2 * M_PI);
            }
        };
    }
};

// The frequency of the left channel from the median period between upward zero crossings
// (placed between samples by linear interpolation), so a dropout the loaded machine puts in
// the recording does not move it.
double Frequency(const std::vector<float>& stereo, size_t firstFrame, size_t frames, int rate)
{
    std::vector<double> periods;
    double previous = -1.0;
    for (size_t i = firstFrame + 1; i < firstFrame + frames; ++i) {
        const float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0.0f && b >= 0.0f) {
            const double crossing = double(i - 1) + double(a) / double(a - b);
            if (previous >= 0.0)
                periods.push_back(crossing - previous);
            previous = crossing;
        }
    }
    if (periods.empty())
        return 0.0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return rate / periods[periods.size() / 2];
}

size_t FirstLoudFrame(const std::vector<float>& stereo, float threshold)
{
    for (size_t i = 0; i < stereo.size(); ++i)
        if (std::fabs(stereo[i]) > threshold)
            return i / 2;
    return stereo.size() / 2;
}

// What the lost callback said, from the output's thread.
struct LostProbe
{
    std::mutex mutex;
    std::vector<std::string> messages;
    Clock::time_point when;

    AudioOutput::LostCallback Callback()
    {
        return [this](const std::string& message) {
            std::lock_guard lock(mutex);
            messages.push_back(message);
            when = Clock::now();
        };
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
};

uint32_t Le32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

public:
    // The private sound server starts before the application object, which connects to
    // it; it stops when the program ends, after the application object is gone.
    static void initMain()
    {
        static PulseNullSink sink;
        g_sink = &sink;
    }

private slots:
    // First, before anything in the process talks to PulseAudio, since it changes the server
    // the library looks for.
    void withoutAServerNothingStartsAndNothingHangs()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/corvane-no-server");
        const auto restore = qScopeGuard([&] { qputenv("PULSE_SERVER", server); });

        const Clock::time_point started = Clock::now();
        PulseOutput output("");
        QVERIFY(!output.Start());
        QVERIFY2(output.Problem().rfind("PulseAudio cannot be reached: ", 0) == 0, output.Problem().c_str());
        output.Stop();
        PulseDevices devices;
        QVERIFY(!devices.Connected());
        QVERIFY(devices.Sinks().empty());
        QVERIFY(devices.DefaultSink().uid.empty());
        QVERIFY(SecondsSince(started) < 2.0);
        QCOMPARE(output.FramesRendered(), int64_t(0));
    }

    // Frames rendered are the time since the start times the rate, rounded up to a block, and
    // stay so. Measured in the callback, as each block starts: never ahead of real time by a
    // block or more; behind only by how late that block's wake-up was. A busy machine wakes the
    // output late now and then and it catches up, so the least lateness of a second's blocks
    // (those woken promptly) stays put from one second to the next; an output that adds up its
    // sleeps falls further behind each block and moves it by far more than 2 ms a second. A
    // starved machine may leave a second without a prompt block, or the output a second behind
    // (it then lets the lost time go): two seconds in a row that keep it put are enough.
    void nullOutputKeepsRealTime()
    {
        NullOutput output(48000);
        const int block = output.BlockFrames();
        QCOMPARE(block, 240);
        constexpr int kSeconds = 15;
        std::atomic<bool> dirtyBuffer{false}, wrongSize{false}, gap{false};
        // Written by the render thread only; the least lateness of each second since the start.
        std::atomic<int64_t> mostAhead{std::numeric_limits<int64_t>::min()};
        std::array<std::atomic<int64_t>, kSeconds> leastLate;
        for (auto& least : leastLate)
            least = std::numeric_limits<int64_t>::max();
        std::atomic<int> secondsDone{0};
        int64_t expectedFirst = 0;
        const Clock::time_point starting = Clock::now();
        output.SetRenderCallback([&](float* out, int frames) {
            const double since = std::chrono::duration<double>(Clock::now() - starting).count();
            const int64_t late = int64_t(since * 48000) - output.FramesRendered();
            mostAhead.store(std::max(mostAhead.load(), -late));
            const int second = int(since);
            if (second < kSeconds)
                leastLate[size_t(second)].store(std::min(leastLate[size_t(second)].load(), late));
            secondsDone.store(second);
            if (frames != block)
                wrongSize = true;
            if (output.FramesRendered() != expectedFirst)
                gap = true;
            expectedFirst += frames;
            for (int i = 0; i < frames * 2; ++i) {
                if (out[i] != 0.0f)
                    dirtyBuffer = true;
                out[i] = 1.0f;
            }
        });
        // The first second is the thread's start; from the second on, a pair of whole seconds.
        const auto keptPut = [&] {
            for (int k = 1; k + 1 < std::min(secondsDone.load(), kSeconds); ++k) {
                const int64_t a = leastLate[size_t(k)].load(), b = leastLate[size_t(k + 1)].load();
                if (a != std::numeric_limits<int64_t>::max() && b != std::numeric_limits<int64_t>::max()
                    && std::abs(b - a) <= 96)
                    return true;
            }
            return false;
        };
        QVERIFY(output.Start());
        QTRY_VERIFY_WITH_TIMEOUT(keptPut() || secondsDone.load() >= kSeconds, (kSeconds + 5) * 1000);
        output.Stop();
        QString seconds;
        for (int k = 0; k < std::min(secondsDone.load(), kSeconds); ++k)
            seconds += QString(" %1").arg(double(leastLate[size_t(k)].load()) / 48.0);
        QVERIFY2(keptPut(), qPrintable("least lateness of each second, ms:" + seconds));
        QVERIFY2(mostAhead.load() < block, qPrintable(QString("a block started %1 frames ahead").arg(mostAhead.load())));
        const int64_t stopped = output.FramesRendered();
        QVERIFY(stopped > 48000);
        QCOMPARE(stopped % block, int64_t(0));
        QVERIFY(!dirtyBuffer);
        QVERIFY(!wrongSize);
        QVERIFY(!gap);
        // Started again, it counts on from where it was.
        QVERIFY(output.Start());
        QTRY_VERIFY(output.FramesRendered() > stopped);
        output.Stop();
    }

    void anIdleOutputPullsNothingUntilWoken_data()
    {
        QTest::addColumn<bool>("pulse");
        QTest::newRow("null output") << false;
        QTest::newRow("PulseAudio stream") << true;
    }
    // Asked to idle, an output stops pulling: the null output's clock stands, a stream is
    // corked. Woken, it pulls again from that moment (no burst for the time it stood) and
    // is heard at once. A wake between the render's look at the count and its request
    // cancels the request, so a command the render had not seen yet is never left waiting.
    void anIdleOutputPullsNothingUntilWoken()
    {
        QFETCH(bool, pulse);
        if (pulse && !g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot run here: " + g_sink->Problem()));
        std::unique_ptr<AudioOutput> output;
        if (pulse)
            output = std::make_unique<PulseOutput>(kSink);
        else
            output = std::make_unique<NullOutput>(48000);
        Tone tone;
        std::atomic<bool> idleWanted{false}, wakeWithin{false};
        AudioOutput& o = *output;
        output->SetRenderCallback([&, play = tone.Callback()](float* out, int frames) mutable {
            const uint64_t wakes = o.Wakes();
            play(out, frames);
            if (!idleWanted.load())
                return;
            std::fill(out, out + 2 * frames, 0.0f);
            o.RequestIdle(wakes);
            if (wakeWithin.exchange(false)) {
                std::thread([&o] { o.Wake(); }).join(); // a command that came just now
                idleWanted = false;
            }
        });
        QVERIFY(output->Start());
        QTRY_VERIFY_WITH_TIMEOUT(output->FramesRendered() > 4800, 5000);

        if (!pulse) {
            wakeWithin = true;
            idleWanted = true;
            QTRY_VERIFY(!wakeWithin.load());
            const int64_t cancelled = output->FramesRendered();
            QTRY_VERIFY(output->FramesRendered() > cancelled + 4800);
            QVERIFY(!output->Idle());
        }

        idleWanted = true;
        QTRY_VERIFY_WITH_TIMEOUT(output->Idle(), 5000);
        PulseProbe probe;
        if (pulse) {
            QVERIFY2(probe.Connected(), probe.Problem().c_str());
            QTRY_COMPARE(probe.CorkedSinkInputsOn(kSink), 1);
            QVERIFY(probe.Record(kSink + ".monitor", 48000));
        }
        // A request already on its way when the stream was corked may still render a block.
        const int64_t idleFrames = output->FramesRendered();
        const Clock::time_point idleSince = Clock::now();
        QTRY_VERIFY(SecondsSince(idleSince) >= 0.3);
        QVERIFY(output->Idle());
        QVERIFY2(output->FramesRendered() - idleFrames <= AudioOutput::kMaxBlockFrames,
                 qPrintable(QString("%1 frames while idle").arg(output->FramesRendered() - idleFrames)));

        const int64_t stood = output->FramesRendered();
        idleWanted = false;
        if (pulse)
            probe.ArmOnset(0.05f);
        const Clock::time_point woken = Clock::now();
        output->Wake();
        QTRY_VERIFY_WITH_TIMEOUT(output->FramesRendered() > stood + 4800, 5000);
        QVERIFY(!output->Idle());
        const double rendered = double(output->FramesRendered() - stood) / 48000;
        QVERIFY2(rendered < SecondsSince(woken) + 0.05,
                 qPrintable(QString("%1 s of frames %2 s after the wake").arg(rendered).arg(SecondsSince(woken))));
        if (pulse) {
            QCOMPARE(probe.CorkedSinkInputsOn(kSink), 0);
            QTRY_VERIFY_WITH_TIMEOUT(probe.Onset().has_value(), 2000);
        }
        output->Stop();
    }

    void offlineRenderGivesExactlyTheFrames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("block");
        QTest::newRow("none") << 0 << 512;
        QTest::newRow("one") << 1 << 512;
        QTest::newRow("one short of a block") << 511 << 512;
        QTest::newRow("a block") << 512 << 512;
        QTest::newRow("a second and a frame") << 48001 << 512;
        QTest::newRow("odd blocks") << 1000 << 7;
        QTest::newRow("block above the largest") << 5000 << 100000;
    }

    // Each sample carries its frame's index: a frame rendered twice, skipped or moved shows.
    void offlineRenderGivesExactlyTheFrames()
    {
        QFETCH(int, frames);
        QFETCH(int, block);
        OfflineRender render(48000, block);
        QVERIFY(render.BlockFrames() <= AudioOutput::kMaxBlockFrames);
        int largest = 0;
        render.SetRenderCallback([&](float* out, int n) {
            largest = std::max(largest, n);
            const int64_t first = render.FramesRendered();
            for (int i = 0; i < n; ++i) {
                out[2 * i] += float(first + i);
                out[2 * i + 1] -= float(first + i);
            }
        });
        QVERIFY(render.Start());
        const std::vector<float> buffer = render.Render(frames);
        QCOMPARE(buffer.size(), size_t(frames) * 2);
        QCOMPARE(render.FramesRendered(), int64_t(frames));
        QVERIFY(largest <= render.BlockFrames());
        for (int i = 0; i < frames; ++i) {
            if (buffer[2 * i] != float(i) || buffer[2 * i + 1] != -float(i))
                QFAIL(qPrintable(QString("frame %1 holds %2 %3").arg(i).arg(buffer[2 * i]).arg(buffer[2 * i + 1])));
        }

        // The WAV file holds the frames that follow, as 32-bit float stereo.
        QTemporaryDir dir;
        const QString path = dir.filePath("render.wav");
        render.RenderToWav(path.toStdString(), frames);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(4), QByteArray("RIFF"));
        QCOMPARE(qsizetype(Le32(bytes, 4)), bytes.size() - 8);
        QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(Le32(bytes, 20) & 0xffff, 3u); // float
        QCOMPARE(Le32(bytes, 20) >> 16, 2u); // channels
        QCOMPARE(Le32(bytes, 24), 48000u);
        const qsizetype data = bytes.indexOf("data");
        QVERIFY(data > 0);
        QCOMPARE(qsizetype(Le32(bytes, data + 4)), qsizetype(frames) * 8);
        QCOMPARE(bytes.size(), data + 8 + qsizetype(frames) * 8);
        for (int i = 0; i < frames; ++i) {
            float left;
            std::memcpy(&left, bytes.constData() + data + 8 + i * 8, 4);
            if (left != float(frames + i))
                QFAIL(qPrintable(QString("WAV frame %1 holds %2").arg(i).arg(left)));
        }
    }

    void offlineRenderToAnUnwritablePlaceSaysSo()
    {
        OfflineRender render;
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/no such folder/render.wav").toStdString();
        try {
            render.RenderToWav(path, 100);
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            QVERIFY2(std::string(error.what()).find(path) != std::string::npos, error.what());
        }
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    }

    // A real device path: the stream plays into the null sink, the tone comes out of its
    // monitor, the frames rendered follow real time, and the sound starts after the source
    // switches on within a fraction of the seconds a stream left at the server's default
    // buffer takes. How promptly, and how closely the frames keep time, are figures
    // (bench_output_latency): the bounds here are a busy sanitizer machine's.
    void pulseOutputPlaysIntoTheSink()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot run here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());

        Tone tone;
        tone.loud = false;
        PulseOutput output(kSink);
        // The latency the output reports to each block as it renders it, the most of them.
        std::atomic<double> mostLatency{0.0};
        output.SetRenderCallback([&, play = tone.Callback()](float* out, int frames) {
            play(out, frames);
            mostLatency.store(std::max(mostLatency.load(), output.LatencySeconds()));
        });
        QVERIFY2(output.Start(), output.Problem().c_str());
        QVERIFY(output.Notice().empty());
        QCOMPARE(output.SinkName(), kSink);
        QVERIFY(!output.DeviceName().empty());
        QCOMPARE(output.SampleRate(), 48000);
        QVERIFY2(output.BufferSeconds() > 0.0 && output.BufferSeconds() <= 0.03, qPrintable(QString::number(output.BufferSeconds())));
        QTRY_COMPARE(probe.SinkInputsOn(kSink), 1);
        // The monitor delivers nothing until the sink has taken the stream's first frames.
        QTRY_VERIFY_WITH_TIMEOUT(output.FramesRendered() > 4800, 5000);
        QVERIFY(probe.Record(kSink + ".monitor", 48000));

        const auto onset = probe.MeasureOnset([&](bool loud) { tone.loud = loud; });
        QVERIFY(onset.has_value());
        QVERIFY2(onset->count() < 1.0, qPrintable(QString("%1 s").arg(onset->count())));

        // Frames rendered follow the device: over two seconds, never more than real time and
        // the device's buffer, and on they go. How closely they keep to real time is a figure
        // (bench_output_latency): a starved machine's underruns lose any amount of it.
        const int64_t firstFrames = output.FramesRendered();
        const int64_t underrunsBefore = output.Underruns();
        const Clock::time_point first = Clock::now();
        QTRY_VERIFY_WITH_TIMEOUT(SecondsSince(first) >= 2.0, 5000);
        const double rendered = double(output.FramesRendered() - firstFrames) / 48000;
        const double elapsed = SecondsSince(first);
        QVERIFY2(rendered < elapsed + 0.1 && rendered > 0,
                 qPrintable(QString("%1 s of frames in %2 s, %3 underruns")
                                .arg(rendered)
                                .arg(elapsed)
                                .arg(output.Underruns() - underrunsBefore)));
        // The latency the output reports for timing cues: what is queued ahead of the block.
        // None for a block that follows an underrun (a starved machine writes late for seconds
        // on end), but the refill that follows is several blocks, each behind the one before.
        QVERIFY2(mostLatency.load() > 0.0 && mostLatency.load() < 0.5, qPrintable(QString("%1 s").arg(mostLatency.load())));

        const std::vector<float> recorded = probe.Take();
        const size_t start = FirstLoudFrame(recorded, 0.05f) + 480;
        QVERIFY(recorded.size() / 2 > start + 24000);
        const double frequency = Frequency(recorded, start, 24000, 48000);
        QVERIFY2(std::fabs(frequency - 1000.0) < 10.0, qPrintable(QString::number(frequency)));

        output.Stop();
        QTRY_COMPARE(probe.SinkInputsOn(kSink), 0);
    }

    // A render that comes too late runs the stream dry. Only where it held sound is that an
    // underrun the watch answers; dry while playing silence is an underflow alone. A new
    // buffer asked while it plays is what the server grants, said by BufferSeconds.
    void underrunsAreThoseThatCutSound()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot run here: " + g_sink->Problem()));
        Tone tone;
        tone.loud = false;
        std::atomic<bool> late{false};
        PulseOutput output(kSink);
        output.SetRenderCallback([&, play = tone.Callback()](float* out, int frames) {
            play(out, frames);
            // Longer than the stream's whole buffer: the server runs dry before this returns.
            if (late.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
        });
        QVERIFY2(output.Start(), output.Problem().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(output.FramesRendered() > 4800, 5000);

        late = true;
        const int64_t underflowsBefore = output.Underflows();
        QTRY_VERIFY_WITH_TIMEOUT(output.Underflows() >= underflowsBefore + 3, 10000);
        QCOMPARE(output.Underruns(), int64_t(0));

        tone.loud = true;
        QTRY_VERIFY_WITH_TIMEOUT(output.Underruns() >= 2, 10000);
        QVERIFY(output.Underruns() <= output.Underflows());
        late = false;

        const double first = output.BufferSeconds();
        QVERIFY(output.SetTargetBuffer(0.040));
        QVERIFY2(output.BufferSeconds() > first && output.BufferSeconds() <= 0.040 + 1e-6,
                 qPrintable(QString("%1 s after %2 s").arg(output.BufferSeconds()).arg(first)));
        output.Stop();
    }

    // The stream's sink goes away while it plays: the loss is reported once, promptly,
    // naming the device, and the output stops cleanly afterwards. Started again with the id
    // no sink has now, it plays on the default sink and says so.
    void lostDeviceIsReported()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot run here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());
        const uint32_t module = probe.LoadNullSink("corvane_second", "Second sink");
        QVERIFY(module != PA_INVALID_INDEX);

        Tone tone;
        LostProbe lost;
        PulseOutput output("corvane_second");
        output.SetRenderCallback(tone.Callback());
        output.SetLostCallback(lost.Callback());
        QVERIFY2(output.Start(), output.Problem().c_str());
        QCOMPARE(output.DeviceName(), std::string("Second sink"));
        const int64_t before = output.FramesRendered();
        QTRY_VERIFY(output.FramesRendered() > before + 4800);

        const Clock::time_point unloaded = Clock::now();
        QVERIFY(probe.Unload(module));
        QTRY_VERIFY_WITH_TIMEOUT(!lost.Messages().empty(), 2000);
        qInfo("lost reported %.1f ms after the unload began",
              std::chrono::duration<double, std::milli>(lost.when - unloaded).count());
        QCOMPARE(lost.Messages(), std::vector<std::string>{"Audio device lost: Second sink"});

        const Clock::time_point stopping = Clock::now();
        output.Stop();
        QVERIFY(SecondsSince(stopping) < 1.0);
        QCOMPARE(lost.Messages().size(), size_t(1));

        QVERIFY2(output.Start(), output.Problem().c_str());
        QCOMPARE(output.SinkName(), kSink);
        QCOMPARE(output.Notice(),
                 "Audio device not found: corvane_second; playing on the default device (" + output.DeviceName() + ")");
        QTRY_COMPARE(probe.SinkInputsOn(kSink), 1);
        output.Stop();
        QTRY_COMPARE(probe.SinkInputsOn(kSink), 0);
        QCOMPARE(lost.Messages().size(), size_t(1));
    }

    // Sinks are listed under the ids Qt Multimedia gives them (the program stores those),
    // and one coming, becoming the default and going is seen.
    void devicesAreListedAndWatched()
    {
        if (!g_sink->Started())
            QSKIP(qPrintable("PulseAudio cannot run here: " + g_sink->Problem()));
        PulseProbe probe;
        QVERIFY2(probe.Connected(), probe.Problem().c_str());
        using Event = std::pair<PulseDevices::Change, AudioDevice>;
        std::mutex mutex;
        std::vector<Event> events;
        PulseDevices devices([&](PulseDevices::Change change, const AudioDevice& device) {
            std::lock_guard lock(mutex);
            events.push_back({change, device});
        });
        const auto seen = [&] {
            std::lock_guard lock(mutex);
            return events;
        };
        QVERIFY2(devices.Connected(), devices.Problem().c_str());
        QCOMPARE(devices.DefaultSink().uid, kSink);

        const auto sorted = [](std::vector<AudioDevice> list) {
            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
            return list;
        };
        const std::vector<AudioDevice> sinks = sorted(devices.Sinks());
        QVERIFY(std::any_of(sinks.begin(), sinks.end(), [](const AudioDevice& d) { return d.uid == kSink; }));
        QTRY_COMPARE(sorted(DeviceControlWin32().GetOutputDevices()), sinks);

        const uint32_t module = probe.LoadNullSink("corvane_watch", "Watched sink");
        QVERIFY(module != PA_INVALID_INDEX);
        const AudioDevice watched{"Watched sink", "corvane_watch"};
        QTRY_COMPARE(seen(), (std::vector<Event>{{PulseDevices::Change::Added, watched}}));
        QVERIFY(probe.SetDefaultSink("corvane_watch"));
        QTRY_COMPARE(seen().size(), size_t(2));
        QCOMPARE(seen().back(), Event(PulseDevices::Change::DefaultChanged, watched));
        QCOMPARE(devices.DefaultSink(), watched);

        QVERIFY(probe.Unload(module));
        // The default falls back to the sink that is left.
        QTRY_COMPARE(seen().size(), size_t(4));
        QCOMPARE(seen()[2], Event(PulseDevices::Change::Removed, watched));
        QCOMPARE(seen()[3].first, PulseDevices::Change::DefaultChanged);
        QCOMPARE(seen()[3].second.uid, kSink);
        QCOMPARE(sorted(devices.Sinks()), sinks);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestAudioOutput)

#include "tst_audio_output.moc"
