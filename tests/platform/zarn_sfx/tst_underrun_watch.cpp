// What a device's underruns call for: the console's line once a minute, a larger buffer when
// they recur, step by step up to the ceiling, each step said with what the server granted;
// and which of a stream's underflows count as heard.
#include "UnderrunWatch.h"

#include <QtTest>
#include "TestRegistry.h"

#include <string>
#include <vector>

using zarn::audio::AudibleUnderruns;
using zarn::audio::UnderrunWatch;
using Clock = UnderrunWatch::Clock;

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// One look at the output every second: the underruns in that second (its index is the
// look's), and what the watch answered, each line as "<second>: <line>". The server grants
// 5 ms less than asked (PulseAudio's sink takes part of the latency asked for).
std::vector<std::string> Run(const std::vector<int>& perSecond, double* buffer, bool flushAtEnd)
{
    UnderrunWatch watch("Stage", 0.010);
    const Clock::time_point start{};
    std::vector<std::string> said;
    int64_t total = 0;
    for (size_t second = 0; second < perSecond.size(); ++second) {
        total += perSecond[second];
        const bool last = second + 1 == perSecond.size();
        const auto answer = watch.Update(total, start + std::chrono::seconds(second), last && flushAtEnd);
        if (answer.bufferSeconds > 0.0) {
            said.push_back(std::to_string(second) + ": " + watch.Granted(answer.bufferSeconds - 0.005));
            if (answer.bufferSeconds != watch.BufferSeconds())
                said.push_back(std::to_string(second) + ": asked for a buffer it does not keep");
        }
        for (const auto& line : answer.lines)
            said.push_back(std::to_string(second) + ": " + line);
    }
    *buffer = watch.BufferSeconds();
    return said;
}

std::vector<int> Seconds(int count, std::initializer_list<std::pair<int, int>> underruns)
{
    std::vector<int> seconds(size_t(count), 0);
    for (const auto& [at, n] : underruns)
        seconds[size_t(at)] += n;
    return seconds;
}

} // namespace

class TestUnderrunWatch : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<std::vector<int>>("perSecond");
        QTest::addColumn<bool>("flushAtEnd");
        QTest::addColumn<std::vector<std::string>>("said");
        QTest::addColumn<double>("buffer");

        QTest::newRow("none") << Seconds(120, {}) << true << std::vector<std::string>{} << 0.010;
        QTest::newRow("a lone underrun is said a minute on, not answered")
            << Seconds(90, {{5, 1}}) << false
            << std::vector<std::string>{"65: Audio underruns on Stage: 1 in the last minute"} << 0.010;
        QTest::newRow("two far apart are each said, not answered")
            << Seconds(200, {{5, 1}, {100, 1}}) << false
            << std::vector<std::string>{"65: Audio underruns on Stage: 1 in the last minute",
                                        "160: Audio underruns on Stage: 1 in the last minute"}
            << 0.010;
        QTest::newRow("recurring: one step")
            << Seconds(70, {{5, 1}, {20, 1}}) << false
            << std::vector<std::string>{"20: Audio buffer on Stage enlarged to 10 ms after repeated underruns",
                                        "65: Audio underruns on Stage: 2 in the last minute"}
            << 0.015;
        QTest::newRow("a burst takes one step; each step needs underruns of its own")
            << Seconds(70, {{5, 9}}) << false
            << std::vector<std::string>{"5: Audio buffer on Stage enlarged to 10 ms after repeated underruns",
                                        "65: Audio underruns on Stage: 9 in the last minute"}
            << 0.015;
        QTest::newRow("on and on: step by step to the ceiling, and no further")
            << Seconds(131, {{1, 2}, {3, 2}, {5, 2}, {7, 2}, {9, 2}, {11, 2}, {70, 3}}) << false
            << std::vector<std::string>{"1: Audio buffer on Stage enlarged to 10 ms after repeated underruns",
                                        "3: Audio buffer on Stage enlarged to 15 ms after repeated underruns",
                                        "5: Audio buffer on Stage enlarged to 25 ms after repeated underruns",
                                        "7: Audio buffer on Stage enlarged to 35 ms after repeated underruns",
                                        "61: Audio underruns on Stage: 12 in the last minute",
                                        "130: Audio underruns on Stage: 3 in the last minute"}
            << 0.040;
        QTest::newRow("going idle says the minute at once")
            << Seconds(10, {{2, 1}}) << true
            << std::vector<std::string>{"9: Audio underruns on Stage: 1 in the last minute"} << 0.010;
    }
    void answers()
    {
        QFETCH(std::vector<int>, perSecond);
        QFETCH(bool, flushAtEnd);
        QFETCH(std::vector<std::string>, said);
        QFETCH(double, buffer);
        double got = 0.0;
        const auto lines = Run(perSecond, &got, flushAtEnd);
        QString all;
        for (const auto& line : lines)
            all += QString::fromStdString(line) + "\n";
        QVERIFY2(lines == said, qPrintable(all));
        QCOMPARE(got, buffer);
    }

    // A server that granted less than was asked: the next step is still a larger buffer.
    void stepsFromWhatWasAsked()
    {
        UnderrunWatch watch("Pit", 0.0075);
        const Clock::time_point t{};
        QCOMPARE(watch.Update(2, t).bufferSeconds, 0.015);
        QCOMPARE(watch.Update(4, t + std::chrono::seconds(1)).bufferSeconds, 0.020);
        // A count that went back (an output opened anew) is no underrun.
        QCOMPARE(watch.Update(0, t + std::chrono::seconds(2)).bufferSeconds, 0.0);
    }

    // The line says the buffer granted, to the tenth where the server's granule leaves one;
    // an output that did not answer is said to be asked again.
    void grantedLine_data()
    {
        QTest::addColumn<double>("granted");
        QTest::addColumn<QString>("line");
        QTest::newRow("granted less than asked") << 0.030 << "Audio buffer on Pit enlarged to 30 ms after repeated underruns";
        QTest::newRow("a tenth") << 0.0075 << "Audio buffer on Pit enlarged to 7.5 ms after repeated underruns";
        QTest::newRow("no answer")
            << 0.0 << "Audio buffer on Pit: 15 ms asked after repeated underruns; asked again when the device plays anew";
    }
    void grantedLine()
    {
        QFETCH(double, granted);
        QFETCH(QString, line);
        UnderrunWatch watch("Pit", 0.010);
        QCOMPARE(watch.Update(2, Clock::time_point{}).bufferSeconds, 0.015);
        QCOMPARE(QString::fromStdString(watch.Granted(granted)), line);
    }

    // Blocks written (frames, S sounding or - silent, R a cork or flush) and an underflow
    // reported after them: whether it cut sound. The window is 600 frames.
    void audible_data()
    {
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<bool>("audible");
        QTest::newRow("playing sound") << "S S S S" << true;
        QTest::newRow("the stream starting, silent") << "- -" << false;
        QTest::newRow("stopped, playing silence") << "S S S S - - - -" << false;
        QTest::newRow("sound just ended: the tail is cut") << "S S S S -" << true;
        QTest::newRow("reported after the first sounding block (GO)") << "- - S" << false;
        QTest::newRow("within the first window of sound") << "- - S S" << false;
        QTest::newRow("sound again after a long silence, early") << "S S S S - - - - S" << false;
        QTest::newRow("sound again after a long silence, later") << "S S S S - - - - S S S S" << true;
        QTest::newRow("a short silence inside the music") << "S S S S - S" << true;
        QTest::newRow("corked") << "S S S S R" << false;
        QTest::newRow("uncorked into sound, early") << "S S S S R S" << false;
    }
    void audible()
    {
        QFETCH(QString, blocks);
        QFETCH(bool, audible);
        AudibleUnderruns filter;
        filter.SetWindow(600);
        const float sound[4] = {0.0f, 0.0f, 0.0f, 0.25f};
        const float quiet[4] = {};
        for (const QString& b : blocks.split(' ')) {
            if (b == "R")
                filter.Reset();
            else
                filter.Written(256, AudibleUnderruns::Sounding(b == "S" ? sound : quiet, 4));
        }
        QCOMPARE(filter.Audible(), audible);
    }
};

CORVANE_GUILESS_TEST_CLASS(TestUnderrunWatch)
#include "tst_underrun_watch.moc"
