// The show's OSC cues on the real-time engine, as a lighting desk on a UDP port of its own
// counts them, through a round of transport sequences on the main window (OscCueLoop.h): OSC
// play, pause and resume, stop, fade-out and volume, the song buttons, GO and pause by the
// space bar, restarts while playing and while paused. Every start brings each cue of the part
// played once, in order (a first cue late behind the engine's is only said: a timing, which
// the bench measures); nothing comes while the show stands. Once with a PulseAudio stream
// into a private null sink as the clock, once with the null output as the clock.
// bench_osc_cue_loop runs the same loop for hundreds of starts.

#include "OscCueLoop.h"
#include "PulseNullSink.h"

#include <QTest>
#include "TestRegistry.h"

#include <memory>

namespace {

PulseNullSink* g_cueLoopSink = nullptr; // started before the application object

} // namespace

class TestOscCueLoop : public QObject
{
    Q_OBJECT

public:
    // The private sound server starts before the application object, which connects to it.
    static void initMain()
    {
        static PulseNullSink sink;
        g_cueLoopSink = &sink;
    }

private slots:
    void everyStartSendsItsCuesOnce_data();
    void everyStartSendsItsCuesOnce();
};

void TestOscCueLoop::everyStartSendsItsCuesOnce_data()
{
    QTest::addColumn<bool>("sound");
    // The private server goes once it has had no client for 20 s: it is used first.
    QTest::newRow("PulseAudio output") << true;
    QTest::newRow("null output") << false;
}

void TestOscCueLoop::everyStartSendsItsCuesOnce()
{
    QFETCH(bool, sound);
    if (sound && !g_cueLoopSink->Started())
        QSKIP(qPrintable("PulseAudio cannot start here: " + g_cueLoopSink->Problem()));
    osc_cue_loop::Desk desk;
    auto f = std::make_unique<MainWindowFixture>();
    osc_cue_loop::InstallCues(f->showFolder, desk.Port());
    auto sends = std::make_shared<osc_cue_loop::Sends>();
    osc_cue_loop::UseRealTimeEngine(*f, sound, sends);
    osc_cue_loop::Tally tally;
    std::vector<std::string> faults;
    std::vector<std::string> late;
    osc_cue_loop::Loop loop(*f, desk, sends, tally, faults, late);
    if (loop.Open()) {
        auto* engine = dynamic_cast<AudioInterface*>(f->controller->GetEngine().get());
        QVERIFY(engine);
        QVERIFY2(!sound || engine->IsSoundActive(), engine->GetSoundProblem().c_str());
        loop.Round();
    }
    loop.Close();

    // A start's first cue goes from the GUI thread, the later ones from the engine's real-time
    // cue thread: on a loaded machine the first can come after them. That is a timing, which
    // bench_osc_cue_loop counts and measures; here it is only said.
    for (const std::string& line : late)
        qWarning("late first cue: %s", line.c_str());
    QStringList lines;
    for (const std::string& fault : faults)
        lines << QString::fromStdString(fault);
    QVERIFY2(faults.empty(), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(!loop.Stuck());
    QVERIFY(tally.starts > 0);
    QCOMPARE(tally.expected, 3 * tally.starts);
    QCOMPARE(tally.received, tally.expected);
    // The two cues after each start's first went from the engine's cue thread, on the output's
    // time.
    QVERIFY(sends->Count(osc_cue_loop::Sends::From::CueThread) >= size_t(2 * tally.starts));
}

CORVANE_TEST_CLASS(TestOscCueLoop)
#include "tst_osc_cue_loop.moc"
