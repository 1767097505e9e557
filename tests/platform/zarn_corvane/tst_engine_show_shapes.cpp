// Songs whose audio does not span them from the first tick to the last, heard through the
// engine as a show plays them: change log, commands, the clock's steps and the output's mix.
#include "AudioTestSignals.h"
#include "EngineFixture.h"
#include "ShowShapes.h"
#include "zarn_core/ChangeLogData.h"
#include "zarn_core/ChangeLogFile.h"

#include <QtTest>
#include "TestRegistry.h"

#include <fstream>
#include <memory>
#include <mutex>

using namespace zarn::audio::test;

namespace {

constexpr int kShapeRate = AudioInterface::kSampleRate;

struct ShapeCapture
{
    std::mutex mutex;
    std::vector<float> frames;
};

} // namespace

class TestEngineShowShapes : public QObject
{
    Q_OBJECT

private slots:
    // Each shape played from the top, after a seek into its count-in and after a seek past
    // its audio's start, with the click silenced: the output is the stems' files, frame by
    // frame where the show puts them, and silence before and after them. A cue in the
    // count-in goes out.
    void showShapesPlayTheirStemsWhereTheShowPutsThem_data()
    {
        AddShapeRows();
    }
    void showShapesPlayTheirStemsWhereTheShowPutsThem()
    {
        QFETCH(int, shape);
        QFETCH(int, start);
        const ShowShape s = ShowShapes()[size_t(shape)];
        const uint32_t from = ShapeStartTick(s, ShapeStart(start));
        const auto fileFrames = int64_t(std::llround(s.fileSeconds * kShapeRate));

        EngineFixture f;
        f.sound = true;
        std::ofstream(f.showFolder + "/show.json") << s.ShowJson("shapes");
        for (int i = 0; i < s.stems; ++i) {
            WriteAudioFile(f.showFolder + "/" + s.StemFile(i), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kShapeRate, 1, fileFrames,
                           [i](int64_t frame, int) { return ShapeStemSample(i, frame, kShapeRate); });
        }
        CL::ChangeLogData data;
        data.version = cmn::ZARNVersion(1, 0);
        data.networks.push_back(CL::NetworkPath("NETWORK0", "Lights", "127.0.0.1", 53000, 0));
        uint32_t cueTick = 0;
        for (const ShapeEvent& e : s.events) {
            if (e.code == '@')
                data.songs["1"].Insert(CL::Vamp(e.start, e.end, "V1.1", e.value));
            else if (e.code == 'A')
                data.songs["1"].Insert(CL::Repeat(e.start, e.end, "A1.1", e.value));
            else if (e.code == 'N')
                data.songs["1"].Insert(CL::Caesura(e.start, "N1.1", 0));
            else if (e.code == 'S')
                data.songs["1"].Insert(CL::Osc(cueTick = e.start, "S1.1", CL::OscProperties("/cue/count-in", "NETWORK0")));
        }
        CL::ChangeLogFile::Save(data, f.showFolder + "/shapes-1.0.logdata");

        auto capture = std::make_shared<ShapeCapture>();
        AudioInterface::Options options;
        options.renderTap = [capture](const float* block, int n) {
            std::lock_guard lock(capture->mutex);
            capture->frames.insert(capture->frames.end(), block, block + 2 * n);
        };
        f.engine = f.MakeEngine(std::move(options));
        QCOMPARE(f.engine->GetSoundProblem(), std::string());
        f.engine->SetVolume(0.0, Interface::kClickVolume); // the stems alone
        f.engine->DoOscProcessing(true);
        f.Advance(0.1);
        if (from != s.startTick)
            f.engine->Seek(from);
        QCOMPARE(f.engine->GetTickIndex(), from);
        const int64_t go = f.engine->FramesRendered();
        f.engine->Play();
        const auto playTo = [&](int64_t frame) { // from the GO; the clock's steps carry fractions of a frame
            for (int64_t left = frame - (f.engine->FramesRendered() - go); left > 0; left = frame - (f.engine->FramesRendered() - go))
                f.Advance(double(left) / kShapeRate);
        };

        // The output frame (from the GO) where the files' first frame plays, and the last checked.
        ShapeWindow w(s, from, fileFrames, kShapeRate);
        const int64_t holdTick = ShapeHoldTick(s, from);
        if (holdTick >= 0) {
            const int64_t holdAt = std::llround(s.SecondsBetween(from, uint32_t(holdTick)) * kShapeRate);
            playTo(holdAt + kShapeRate / 4);
            QVERIFY(f.engine->GetIsPlaying());
            QCOMPARE(f.engine->GetTickIndex(), uint32_t(holdTick)); // held
            const int64_t release = f.engine->FramesRendered() - go;
            f.engine->Continue();
            w.Released(holdAt, release);
        }
        playTo(w.end);
        QVERIFY(f.engine->GetIsPlaying());

        std::vector<float> heard;
        {
            std::lock_guard lock(capture->mutex);
            heard = capture->frames;
        }
        QVERIFY(int64_t(heard.size() / 2) >= go + w.end);
        const int64_t fade = kShapeRate / 200;
        const QString mismatch = ShapeMismatch(s, from, w, fileFrames, kShapeRate, fade,
                                               [&](int64_t k) { return heard[size_t((go + k) * 2)]; });
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        if (cueTick > 0 && from < cueTick) {
            const auto cues = f.Cues();
            QVERIFY(std::any_of(cues.begin(), cues.end(), [](const EngineFixture::Cue& c) { return c.id == "S1.1" && c.execute; }));
        }
    }
};

CORVANE_GUILESS_TEST_CLASS(TestEngineShowShapes)
#include "tst_engine_show_shapes.moc"
