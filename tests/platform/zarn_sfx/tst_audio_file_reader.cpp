/*
 * Tests AudioFileReader and RateConverter together. Audio is written in several formats into a
 * temporary folder and read back, and the tests check the reported info, the samples, seeking,
 * truncated files and the errors raised for unreadable files. Converter output is compared for
 * length, pitch, onset time and restart from a mid-stream start point, and its passband and
 * stopband are measured with a least-squares sine fit. The file-level helpers ReadAll, ConvertAll
 * and FitSine are shared by the slots, and every slot's files live in the one temporary folder
 * held by the test object.
 */
#include "AudioFileReader.h"
#include "AudioTestSignals.h"
#include "RateConverter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <cmath>
#include <filesystem>

using namespace zarn::audio;
using namespace zarn::audio::test;

namespace {

// Reads chunk frames at a time and stops at the first short read. For example, 72077 frames in
// 1000-frame chunks take 72 full reads and then one that returns 77. A file that ends exactly on a
// chunk boundary costs one more call, which returns 0.
std::vector<float> ReadAll(AudioFileReader& reader, int64_t chunk)
{
    std::vector<float> all;
    // Sized for kChannels interleaved samples per frame whatever the file holds, because the
    // reader always hands out frames of kChannels samples.
    std::vector<float> buffer(size_t(chunk) * kChannels);
    for (;;) {
        const int64_t n = reader.Read(buffer.data(), chunk);
        // Only the n frames just read are appended: past them the buffer still holds samples from
        // the previous call.
        all.insert(all.end(), buffer.begin(), buffer.begin() + n * kChannels);
        if (n < chunk)
            return all;
    }
}

// Runs a whole signal through the converter in uneven pieces, as a stream would.
std::vector<float> ConvertAll(RateConverter& converter, const std::vector<float>& in)
{
    const int channels = converter.Channels();
    std::vector<float> out;
    std::vector<float> block(size_t(500 * channels));
    const int64_t inFrames = int64_t(in.size()) / channels;
    int64_t used = 0;
    // The round cap keeps a converter that stops making progress from looping forever.
    for (int round = 0; round < 1000000; ++round) {
        // Offers of up to 777 frames against a 500-frame output block never line up, so the
        // converter must hold back input between calls. Once all input is used, offer is 0 and end
        // stays true, so later calls only flush.
        const int64_t offer = std::min<int64_t>(777, inFrames - used);
        const bool end = used + offer == inFrames;
        // The converter may take fewer frames than offered when the block fills; the rest is
        // offered again from in.data() + used.
        const auto r = converter.Process(in.data() + used * channels, offer, block.data(), 500, end);
        used += r.consumed;
        out.insert(out.end(), block.begin(), block.begin() + r.produced * channels);
        // A final call that neither takes nor gives anything means the filter tail has been
        // drained.
        if (end && r.produced == 0 && r.consumed == 0)
            break;
    }
    return out;
}

// A sine fitted at a known frequency over the middle half of a mono signal (the ends hold
// the filter's onset and tail): its amplitude, and the RMS of what is left, as an amplitude.
struct SineFit
{
    // Peak amplitude of the fitted sine at the given frequency.
    double amplitude = 0;
    // RMS of the residual times the square root of two, so it reads as the peak of a sine with
    // that much power.
    double rest = 0;
};
// Least-squares fit of a·sin + b·cos by solving the 2×2 normal equations with Cramer's rule. For
// 48000 samples the window runs from 12000 to 36000.
SineFit FitSine(const std::vector<float>& mono, int rate, double hz)
{
    const size_t from = mono.size() / 4;
    const size_t to = mono.size() * 3 / 4;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * double(i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += mono[i] * s;
        yc += mono[i] * c;
    }
    // Determinant of the normal matrix [[ss, sc], [sc, cc]].
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double rest = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * double(i) / rate;
        const double e = mono[i] - a * std::sin(w) - b * std::cos(w);
        rest += e * e;
    }
    // hypot(a, b) is the peak of the combined sinusoid. Applied to the residual, sqrt(2 · mean
    // square) turns an RMS of 0.3536 into 0.5.
    return {std::hypot(a, b), std::sqrt(2 * rest / double(to - from))};
}

} // namespace

// All slots write into dir_, so every data row uses its own file name to avoid clashes.
class TestAudioFileReader : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    std::string PathOf(const QString& name) const { return (dir_.path() + "/" + name).toStdString(); }

    // Cuts the file to a fraction of its bytes: 1,000,000 bytes with keep 0.6 become 600,000. The
    // header at the front survives while the sample data is cut.
    void Truncate(const std::string& path, double keep)
    {
        const auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, uintmax_t(double(size) * keep));
    }

private slots:
    // Left at 440 Hz, right at 660 Hz (a mono file: 440 Hz on both), an odd length: read back
    // in uneven chunks it has its length, its frequencies on the right channels, and within
    // the format's resolution the samples written.
    void readsEveryFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("tolerance"); // largest sample error; < 0: lossy, frequency only
        QTest::addColumn<QString>("described");
        // The described column is the format name the reader must report. The mono and
        // four-channel rows expect the same name as the stereo row, so the channel count is not
        // part of it.
        QTest::newRow("WAV 16-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << "a.wav" << 48000 << 2 << 1e-4 << "WAV 16-bit";
        QTest::newRow("WAV 24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << "b.wav" << 44100 << 2 << 1e-6 << "WAV 24-bit";
        QTest::newRow("WAV float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "c.wav" << 48000 << 2 << 1e-7
                                   << "WAV 32-bit float";
        QTest::newRow("AIFF 16-bit") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << "d.aiff" << 44100 << 2 << 1e-4
                                     << "AIFF 16-bit";
        QTest::newRow("FLAC 24-bit") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << "e.flac" << 96000 << 2 << 1e-6
                                     << "FLAC 24-bit";
        // A tolerance of -1 marks the lossy row, where only the frequencies are checked.
        QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << "f.ogg" << 48000 << 2 << -1.0
                                    << "Ogg Vorbis";
        QTest::newRow("WAV mono") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << "g.wav" << 48000 << 1 << 1e-4 << "WAV 16-bit";
        QTest::newRow("FLAC mono") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << "h.flac" << 22050 << 1 << 1e-4
                                   << "FLAC 16-bit";
        // Four channels are written with 440, 660, 880 and 990 Hz, and output channels 0 and 1
        // must carry the first two.
        QTest::newRow("WAV four channels") << (SF_FORMAT_WAVEX | SF_FORMAT_PCM_16) << "i.wav" << 48000 << 4 << 1e-4
                                           << "WAV 16-bit";
    }
    void readsEveryFormat()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, tolerance);
        QFETCH(QString, described);
        const std::string path = PathOf(name);
        // For example, 48000 · 3 / 2 + 77 = 72077 frames, an odd length so the last 1000-frame
        // read is short.
        const int64_t frames = rate * 3 / 2 + 77;
        // Mono gets one tone and is compared against channel 0 on both output channels, so the
        // reader must copy mono to left and right.
        const auto signal = Sine(rate, channels == 1 ? std::vector<double>{440} : std::vector<double>{440, 660, 880, 990});
        WriteAudioFile(path, format, rate, channels, frames, signal);

        AudioFileReader reader(path);
        QCOMPARE(reader.Info().sampleRate, rate);
        QCOMPARE(reader.Info().channels, channels);
        QCOMPARE(reader.Info().frames, frames);
        QCOMPARE(QString::fromStdString(reader.Info().format), described);
        const std::vector<float> all = ReadAll(reader, 1000);
        QCOMPARE(int64_t(all.size() / kChannels), frames);
        QCOMPARE(reader.Position(), frames);
        QVERIFY(reader.Warning().empty());

        // A 0.2 % window: 440 ± 0.88 Hz.
        QVERIFY2(std::fabs(Frequency(all, 0, rate) - 440) < 440 * 0.002, qPrintable(QString::number(Frequency(all, 0, rate))));
        const double right = channels == 1 ? 440 : 660;
        QVERIFY2(std::fabs(Frequency(all, 1, rate) - right) < right * 0.002, qPrintable(QString::number(Frequency(all, 1, rate))));
        // Lossless rows are compared sample by sample against the generator, up to the format's
        // resolution.
        if (tolerance >= 0) {
            double worst = 0;
            for (int64_t i = 0; i < frames; ++i) {
                for (int c = 0; c < kChannels; ++c)
                    worst = std::max(worst, std::fabs(all[size_t(i * 2 + c)] - signal(i, channels == 1 ? 0 : c)));
            }
            QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
        }

        // A seek lands where a read from the start got to.
        const int64_t at = frames / 2 + 3;
        // For example, 72077 / 2 + 3 = 36041.
        reader.Seek(at);
        std::vector<float> part(600 * kChannels);
        QCOMPARE(reader.Read(part.data(), 600), int64_t(600));
        double worst = 0;
        for (size_t i = 0; i < part.size(); ++i)
            worst = std::max(worst, double(std::fabs(part[i] - all[size_t(at) * kChannels + i])));
        // After a seek, lossless formats must match the sequential read exactly, while Ogg is
        // allowed 0.01.
        QVERIFY2(worst <= (tolerance >= 0 ? 0.0 : 0.01), qPrintable(QString::number(worst)));
        // Past the end is the end.
        reader.Seek(frames + 1000);
        // A seek past the end clamps the position to the frame count.
        QCOMPARE(reader.Position(), frames);
        QCOMPARE(reader.Read(part.data(), 600), int64_t(0));
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // written as the file unless the row says otherwise
        QTest::addColumn<QString>("says");
        // Whether a file is written is decided by the name prefix, not by the bytes. That is why
        // "empty" gets a zero-length file while "missing" and "folder" get none.
        QTest::newRow("missing") << "missing.wav" << QByteArray() << "not found";
        QTest::newRow("folder") << "folder.wav" << QByteArray() << "is a folder";
        QTest::newRow("empty") << "empty.flac" << QByteArray("") << "is empty";
        QTest::newRow("not audio") << "notes.wav" << QByteArray("These are rehearsal notes, not sound.\n")
                                   << "not in a format that can be played";
        static const char shortFormat[] = "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0";
        // Subtracting one from sizeof drops the literal's terminating null, so only the listed
        // bytes are written.
        QTest::newRow("damaged header") << "short.wav" << QByteArray(shortFormat, sizeof shortFormat - 1)
                                        << "is damaged";
        static const char noChannels[] = "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\0\x80\xbb\0\0\0\0\0\0\x04\0"
                                         "\x10\0data\x04\0\0\0\0\0\0\0";
        QTest::newRow("no channels") << "nochannels.wav" << QByteArray(noChannels, sizeof noChannels - 1)
                                     << "is damaged";
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const std::string path = PathOf(name);
        // "folder" becomes a directory at the path, "missing" is left absent, and every other row
        // is written from its bytes.
        if (name.startsWith("folder"))
            QVERIFY(QDir(dir_.path()).mkpath(name));
        else if (!name.startsWith("missing")) {
            QFile file(QString::fromStdString(path));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // Construction must throw AudioFileError, and its text must carry both the path and the
        // expected phrase.
        try {
            AudioFileReader reader(path);
            QFAIL("opened");
        } catch (const AudioFileError& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(QString::fromStdString(path)), qPrintable(text));
            QVERIFY2(text.contains(says), qPrintable(text));
            QCOMPARE(e.Path(), path);
        }
    }

    // A file cut off part way reads what is there, which still sounds right, and says how
    // much is missing.
    void readsWhatIsLeftOfACutFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("knowsShortfall"); // Ogg has no length in its header
        QTest::newRow("WAV 16-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << "cut.wav" << true;
        QTest::newRow("WAV 24-bit") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << "cut24.wav" << true;
        QTest::newRow("AIFF") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << "cut.aiff" << true;
        QTest::newRow("FLAC") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << "cut.flac" << true;
        // Ogg gives no header length to compare against, so its row skips the shortfall checks.
        QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS) << "cut.ogg" << false;
    }
    void readsWhatIsLeftOfACutFile()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(bool, knowsShortfall);
        const std::string path = PathOf(name);
        // Long enough for Ogg, whose pages hold more than a second of a pure tone.
        const int64_t frames = 10 * 48000;
        WriteAudioFile(path, format, 48000, 2, frames, Sine(48000, {440}));
        // Keeping 60 % of the bytes leaves the header claiming 480000 frames over less data.
        Truncate(path, 0.6);

        AudioFileReader reader(path);
        const std::vector<float> all = ReadAll(reader, 1000);
        const int64_t got = int64_t(all.size() / kChannels);
        // The bounds are loose: more than 120000 frames and fewer than 480000.
        QVERIFY2(got > frames / 4 && got < frames, qPrintable(QString::number(got)));
        // Info().frames is updated to what could be read, not what the header claimed.
        QCOMPARE(reader.Info().frames, got);
        QVERIFY2(std::fabs(Frequency(all, 0, 48000) - 440) < 440 * 0.002, qPrintable(QString::number(Frequency(all, 0, 48000))));
        const QString warning = QString::fromStdString(reader.Warning());
        QVERIFY2(warning.contains(QString::fromStdString(path)), qPrintable(warning));
        QVERIFY2(warning.contains("cut short"), qPrintable(warning));
        if (knowsShortfall) {
            // If 287000 frames were read, for example, the shortfall is 193000 and the warning
            // reads "193000 of 480000 frames are missing".
            QCOMPARE(reader.Shortfall(), frames - got);
            QVERIFY2(warning.contains(QString("%1 of %2 frames are missing").arg(frames - got).arg(frames)),
                     qPrintable(warning));
        }
        // What is there can still be sought and read again.
        reader.Seek(got / 2);
        std::vector<float> part(100 * kChannels);
        QCOMPARE(reader.Read(part.data(), 100), int64_t(100));
        // The first frame after the seek must match the sequential read bit for bit, for every
        // format including Ogg.
        QCOMPARE(part[0], all[size_t(got / 2) * kChannels]);
    }

    // A 440 Hz tone that starts after a quarter second: converted in uneven pieces it keeps
    // its pitch, its start at the same time, and the length ratio, and ends at exactly the
    // converted length; restarted part way at the converter's start point it goes on to the
    // end as the run from the beginning did (the polyphase filter to the bit). An odd rate,
    // whose table would be too large, and the other qualities go through libsamplerate.
    void convertsTheRate_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("polyphase");
        const int medium = int(RateConverter::Quality::Medium);
        QTest::newRow("44.1 to 48 kHz") << 44100 << 48000 << medium << true;
        QTest::newRow("48 to 44.1 kHz") << 48000 << 44100 << medium << true;
        QTest::newRow("96 to 48 kHz") << 96000 << 48000 << medium << true;
        QTest::newRow("22.05 to 48 kHz") << 22050 << 48000 << medium << true;
        QTest::newRow("11.025 to 48 kHz") << 11025 << 48000 << medium << true;
        // An odd rate that is not expected to use the polyphase path.
        QTest::newRow("44.056 to 48 kHz") << 44056 << 48000 << medium << false;
        QTest::newRow("44.1 to 48 kHz, fastest") << 44100 << 48000 << int(RateConverter::Quality::Fastest) << false;
        // Equal rates must give output identical to the input.
        QTest::newRow("same rate") << 48000 << 48000 << medium << false;
    }
    void convertsTheRate()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, quality);
        QFETCH(bool, polyphase);
        // For example, 44100 · 2 + 31 = 88231 input frames.
        const int64_t inFrames = from * 2 + 31;
        // A quarter second of silence comes first, 11025 frames at 44.1 kHz, so the onset can be
        // timed.
        const int64_t startsAt = from / 4;
        std::vector<float> in(size_t(inFrames) * kChannels);
        for (int64_t i = startsAt; i < inFrames; ++i)
            in[size_t(i * 2)] = in[size_t(i * 2 + 1)] = float(0.5 * std::sin(2 * M_PI * 440 * double(i - startsAt) / from));

        RateConverter converter(from, to, RateConverter::Quality(quality));
        QCOMPARE(converter.IsPolyphase(), polyphase);
        const std::vector<float> out = ConvertAll(converter, in);
        const int64_t outFrames = int64_t(out.size() / kChannels);
        // The converter's predicted output length must equal what the stream produced.
        QCOMPARE(outFrames, converter.OutputFrames(inFrames));
        // For example, 88231 frames from 44.1 to 48 kHz should give about 96033.
        QVERIFY(std::fabs(double(outFrames) / inFrames - double(to) / from) < 1e-3);
        const double hz = Frequency(out, 0, to);
        QVERIFY2(std::fabs(hz - 440) < 440 * 0.01, qPrintable(QString::number(hz)));
        // Onsets are compared in seconds, frame index over rate; 0.2 ms is about 9.6 frames at 48
        // kHz.
        const double onsetIn = double(Onset(in, 0, 0.25)) / from;
        const double onsetOut = double(Onset(out, 0, 0.25)) / to;
        QVERIFY2(std::fabs(onsetOut - onsetIn) < 0.0002, qPrintable(QString("%1 s, not %2 s").arg(onsetOut).arg(onsetIn)));
        // out[size - 2] is the left sample of the last frame, which must still carry the tone.
        QVERIFY(std::fabs(out[out.size() - 2]) > 0.01); // the tail is flushed, not cut
        if (from == to)
            QCOMPARE(out, in);

        const int64_t at = outFrames / 2 + 11;
        // StartFor gives the input frame to restart from and how many output frames to discard
        // before reaching frame at.
        const RateConverter::Start start = converter.StartFor(at);
        QVERIFY(start.inputFrame <= converter.InputFrame(at));
        // Reset clears the converter's state so the second run starts fresh at start.inputFrame.
        converter.Reset();
        std::vector<float> rest(in.begin() + start.inputFrame * kChannels, in.end());
        const std::vector<float> again = ConvertAll(converter, rest);
        // Once the discarded frames are skipped, the restart must yield exactly the frames from at
        // to the end.
        QCOMPARE(int64_t(again.size() / kChannels) - start.discard, outFrames - at);
        double worst = 0;
        for (size_t i = 0; i < size_t(outFrames - at) * kChannels; ++i)
            worst = std::max(worst, double(std::fabs(again[size_t(start.discard) * kChannels + i] - out[size_t(at) * kChannels + i])));
        // The polyphase path must reproduce the first run exactly; the other paths are allowed
        // 1e-5.
        if (polyphase)
            QCOMPARE(worst, 0.0);
        QVERIFY2(worst < 1e-5, qPrintable(QString::number(worst)));
    }

    // The polyphase filter, measured with sines converted as one channel: flat to 90 % of the
    // lower Nyquist frequency (within 0.1 dB, and nothing else in the output above -100 dB:
    // no images when raising the rate, no aliases when lowering it), and a sine above the
    // lower Nyquist frequency gone below -100 dB.
    void keepsThePassbandAndStopsTheRest_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<double>("hz");
        QTest::addColumn<bool>("passes");
        QTest::newRow("22.05 to 48 kHz, 1 kHz") << 22050 << 48000 << 1000.0 << true;
        // 0.9 · 11025 = 9922.5 Hz, at the edge of the passband.
        QTest::newRow("22.05 to 48 kHz, 90 % of 11.025 kHz") << 22050 << 48000 << 0.9 * 11025 << true;
        QTest::newRow("44.1 to 48 kHz, 90 % of 22.05 kHz") << 44100 << 48000 << 0.9 * 22050 << true;
        QTest::newRow("48 to 44.1 kHz, 90 % of 22.05 kHz") << 48000 << 44100 << 0.9 * 22050 << true;
        // 22.5 kHz is above the 22.05 kHz Nyquist frequency of the 44.1 kHz output, so it must be
        // removed.
        QTest::newRow("48 to 44.1 kHz, 22.5 kHz") << 48000 << 44100 << 22500.0 << false;
        QTest::newRow("48 to 44.1 kHz, 23.9 kHz") << 48000 << 44100 << 23900.0 << false;
        QTest::newRow("96 to 48 kHz, 90 % of 24 kHz") << 96000 << 48000 << 0.9 * 24000 << true;
        // Just above the 24 kHz Nyquist frequency of the 48 kHz output.
        QTest::newRow("96 to 48 kHz, 24.3 kHz") << 96000 << 48000 << 24300.0 << false;
        QTest::newRow("96 to 48 kHz, 40 kHz") << 96000 << 48000 << 40000.0 << false;
    }
    void keepsThePassbandAndStopsTheRest()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(double, hz);
        QFETCH(bool, passes);
        // One second of mono input, from samples at the source rate.
        std::vector<float> in(static_cast<size_t>(from));
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / from));
        // The last argument asks for one channel, so input and output are plain mono arrays.
        RateConverter converter(from, to, RateConverter::Quality::Medium, 1);
        QVERIFY(converter.IsPolyphase());
        const std::vector<float> out = ConvertAll(converter, in);
        const SineFit fit = FitSine(out, to, hz);
        // Levels are relative to the 0.5 input amplitude. ±0.1 dB is about ±1.16 %, and -100 dB is
        // an amplitude of 5e-6.
        const double levelDb = 20 * std::log10(fit.amplitude / 0.5);
        const double restDb = 20 * std::log10(fit.rest / 0.5);
        if (passes) {
            QVERIFY2(std::fabs(levelDb) < 0.1, qPrintable(QString("%1 dB").arg(levelDb)));
            QVERIFY2(restDb < -100, qPrintable(QString("%1 dB").arg(restDb)));
        } else {
            // Whatever comes out, at any frequency: the fit's amplitude and what it leaves.
            const double allDb = 20 * std::log10(std::hypot(fit.amplitude, fit.rest) / 0.5);
            QVERIFY2(allDb < -100, qPrintable(QString("%1 dB").arg(allDb)));
        }
    }

    void refusesRatesItCannotConvert()
    {
        // A rate of zero and a negative rate are both refused.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RateConverter(0, 48000));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, RateConverter(48000, -1));
        try {
            // 100 Hz is refused too, and the message names both rates.
            RateConverter(100, 48000);
            QFAIL("accepted");
        } catch (const std::invalid_argument& e) {
            QVERIFY2(QString(e.what()).contains("100 Hz to 48000 Hz"), e.what());
        }
        try {
            // Three channels are refused, and the message names the rates and the channel count.
            RateConverter(44100, 48000, RateConverter::Quality::Medium, 3);
            QFAIL("accepted");
        } catch (const std::invalid_argument& e) {
            QVERIFY2(QString(e.what()).contains("44100 Hz to 48000 Hz: 3 channels"), e.what());
        }
    }
};

CORVANE_GUILESS_TEST_CLASS(TestAudioFileReader)
#include "tst_audio_file_reader.moc"
