/*
 * Checks WAV reading and writing and one device hook. Save followed by Load must give back the
 * rate, channels and samples. Parse must refuse damaged byte images with an error that names the
 * fault. The Windows output-device list must return a list injected for testing, and must still
 * answer once the injection is cleared.
 */
#include "DeviceControlWin32.h"
#include "WavFile.h"

#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

using namespace zarn::audio;

class TestWavFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/a.wav").toStdString();
        // Six interleaved samples over two channels make three frames. The extremes 32767 and
        // -32768 check that 16-bit values come back unchanged.
        const std::vector<int16_t> samples{0, 1, -1, 32767, -32768, 100};
        WavFile::Save(path, 22050, 2, samples);
        const WavFile wav = WavFile::Load(path);
        QCOMPARE(wav.sampleRate, 22050);
        QCOMPARE(wav.channels, 2);
        QCOMPARE(wav.samples, samples);
        QCOMPARE(wav.Frames(), size_t(3));
    }

    void rejectsBadFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mentions");
        QByteArray good;
        {
            QTemporaryDir dir;
            const std::string path = (dir.path() + "/g.wav").toStdString();
            // A valid three-sample mono file is written once and read back as bytes, so each bad
            // case below is a small edit of a real file.
            WavFile::Save(path, 8000, 1, {1, 2, 3});
            QFile f(QString::fromStdString(path));
            f.open(QIODevice::ReadOnly);
            good = f.readAll();
        }
        QTest::newRow("empty") << QByteArray() << "RIFF";
        QTest::newRow("not wave") << QByteArray("RIFF\0\0\0\0AVI LIST", 16) << "RIFF";
        // Dropping the last two bytes cuts off the final 16-bit sample, so the data chunk claims
        // more bytes than the image holds.
        QByteArray truncated = good.left(good.size() - 2);
        QTest::newRow("truncated data") << truncated << "past the end";
        QByteArray eightBit = good;
        // These edits rely on the canonical 44-byte header, where offset 34 holds bits per sample
        // and offset 20 the format code. Keeping 36 bytes ends the image just before the data
        // chunk.
        eightBit[34] = 8;
        QTest::newRow("8-bit") << eightBit << "16-bit";
        QByteArray compressed = good;
        compressed[20] = 3;
        QTest::newRow("float") << compressed << "PCM";
        QByteArray noData = good.left(36);
        QTest::newRow("no data") << noData << "missing";
    }
    void rejectsBadFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mentions);
        try {
            WavFile::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), "x.wav");
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).contains(mentions), e.what());
        }
        // Runs in every data row: a path that cannot be opened must throw as well.
        QVERIFY_EXCEPTION_THROWN(WavFile::Load("/nonexistent/x.wav"), std::runtime_error);
    }

    void deviceListHook()
    {
        // The override is set on the class rather than an instance, so it is cleared with nullopt
        // before the test ends and later calls see the real device list again.
        DeviceControlWin32::SetDevicesForTesting(std::vector<AudioDevice>{{"Desk", "desk-1"}});
        QCOMPARE(DeviceControlWin32().GetOutputDevices(), (std::vector<AudioDevice>{{"Desk", "desk-1"}}));
        DeviceControlWin32::SetDevicesForTesting(std::nullopt);
        // This machine's real list: whatever it is, asking must not fail.
        (void)DeviceControlWin32().GetOutputDevices();
    }
};

CORVANE_GUILESS_TEST_CLASS(TestWavFile)
#include "tst_wav_file.moc"
