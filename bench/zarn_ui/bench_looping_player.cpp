// How often a looping Qt Multimedia player stalls for good on a machine starved of CPU: each
// trial plays a 0.5 s tone on a fresh player into a private PulseAudio null sink, looping,
// and waits up to 10 s for two passes to end. "own" loops with the player's own loop count;
// "reload" plays one pass at a time and loads the file again at each end, as the sound-effect
// test host does. A stalled trial prints what the player reported, in milliseconds since play.
//   taskset -c 0,1 bench_looping_player [trials=50] [busy threads=12] [modes=own,reload]
// The busy threads spin beside the player on the same cores, as a test suite run four at a
// time on two cores beside a build does, only harder.
#include "PulseNullSink.h"

#include <QAudioOutput>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

void WriteTone(const QString& path, double seconds, double hz)
{
    const int rate = 48000;
    const int frames = int(seconds * rate);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(frames) * 4;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (int i = 0; i < frames; ++i) {
        const qint16 sample = qint16(8000 * std::sin(2 * M_PI * hz * i / rate));
        out << sample << sample;
    }
}

// True when two passes ended within 10 s; otherwise prints the trace.
bool Trial(const QString& file, bool reload, int trial)
{
    QAudioOutput output;
    QMediaPlayer player;
    player.setAudioOutput(&output);
    player.setLoops(reload ? QMediaPlayer::Once : QMediaPlayer::Infinite);
    player.setSource(QUrl::fromLocalFile(file));
    QStringList seen;
    QElapsedTimer clock;
    int wraps = 0;
    qint64 last = 0;
    QObject::connect(&player, &QMediaPlayer::positionChanged, &player, [&](qint64 position) {
        if (position + 100 < last)
            ++wraps;
        last = position;
        seen << QStringLiteral("%1:%2").arg(clock.elapsed()).arg(position);
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player, [&](QMediaPlayer::MediaStatus status) {
        seen << QStringLiteral("%1:status%2").arg(clock.elapsed()).arg(int(status));
        if (reload && status == QMediaPlayer::EndOfMedia) {
            QMetaObject::invokeMethod(&player, [&player] {
                const QUrl source = player.source();
                player.setSource(QUrl());
                player.setSource(source);
                player.play();
            }, Qt::QueuedConnection);
        }
    });
    clock.start();
    player.play();
    const bool ok = QTest::qWaitFor([&] { return wraps >= 2; }, 10000);
    if (!ok)
        std::printf("  trial %d stalled after %d passes at %lld ms: %s\n", trial, wraps, player.position(),
                    qPrintable(seen.join(' ')));
    player.stop();
    (void)QTest::qWaitFor([&] { return player.playbackState() == QMediaPlayer::StoppedState; }, 3000);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    PulseNullSink sink;
    QGuiApplication app(argc, argv);
    if (!sink.Started()) {
        std::fprintf(stderr, "PulseAudio cannot run here: %s\n", qPrintable(sink.Problem()));
        return 1;
    }
    const int trials = argc > 1 ? std::atoi(argv[1]) : 50;
    const int busy = argc > 2 ? std::atoi(argv[2]) : 12;
    const QStringList modes = QString(argc > 3 ? argv[3] : "own,reload").split(',');
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    WriteTone(tone, 0.5, 880.0);

    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < busy; ++i)
        spinners.emplace_back([&stop] {
            volatile double x = 1;
            while (!stop.load(std::memory_order_relaxed))
                x = x * 1.0000001 + 1e-9;
        });
    // Alternated, so both modes see the same load as it drifts.
    QMap<QString, int> stalled;
    for (int trial = 0; trial < trials; ++trial) {
        for (const QString& mode : modes) {
            if (!Trial(tone, mode == "reload", trial))
                ++stalled[mode];
        }
    }
    stop = true;
    for (auto& spinner : spinners)
        spinner.join();
    for (const QString& mode : modes)
        std::printf("%-7s stalled %d of %d trials (%d busy threads)\n", qPrintable(mode), stalled.value(mode), trials, busy);
    return 0;
}
