// The bar and beat lines and the audio regions of the timeline's bars area, built through
// the timeline controller on hand-made sequences of the fake engine and on the real index
// of the demo show: which lines there are, which show and fade, which labels fit, the label
// items made only for the lines in view, and the lines as drawn (the tests run on the
// software renderer, which the grid paints for).
#include "ShowFakeEngine.h"
#include "TimelineFixture.h"
#include "TimelineGrid.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include "TestRegistry.h"

#include <cmath>
#include <memory>
#include <set>

using namespace zarn::qt;
using Sequence = TL::TimelineSequence<TL::BarsBeats>;

namespace {

struct Line
{
    QString label;
    int basePos;
    bool isBar;
};

std::vector<Line> Lines(const TimelineGrid& grid)
{
    std::vector<Line> lines;
    for (int i = 0; i < grid.lineCount(); ++i) {
        const TimelineGrid::Line& line = grid.LineAt(std::size_t(i));
        lines.push_back({line.label, line.basePos, line.isBar});
    }
    return lines;
}

// `bars` bars of 4/4 (480 ticks a beat), labelled from 1.
Sequence FourFour(int bars)
{
    std::vector<TL::BarsBeats> entries;
    for (int b = 0; b < bars; ++b)
        for (int k = 0; k < 4; ++k)
            entries.emplace_back(b * 1920 + k * 480, k + 1, std::to_string(b + 1));
    return Sequence(entries);
}

} // namespace

class TestBarsBeatsView : public QObject
{
    Q_OBJECT

    std::shared_ptr<ShowFakeEngine> fake_;
    std::unique_ptr<TimelineFixture> f_;

    const TimelineGrid& Load(Sequence sequence, std::uint32_t length, std::uint32_t audioEnd,
                             bool tailAsFade = true)
    {
        f_.reset();
        fake_ = std::make_shared<ShowFakeEngine>();
        fake_->nullSongLog = true;
        fake_->barsBeats["1"] = std::move(sequence);
        fake_->songLength = length;
        fake_->audioEndTick = audioEnd;
        f_ = std::make_unique<TimelineFixture>(fake_, tailAsFade, true);
        f_->LoadSong("1");
        return Grid();
    }

    TimelineGrid& Grid() { return *f_->controller->GetBarsBeatsView()->GetGrid(); }
    QObject* Bars() { return f_->timeline->property("barsRegion").value<QObject*>(); }
    QObject* Flick() { return f_->timeline->property("flickable").value<QObject*>(); }

    // The labels in view as the next frame shows them: the grid's text for each line whose
    // label it shows, checked against the line.
    std::set<int> LabelledLines()
    {
        TimelineGrid& grid = Grid();
        grid.ensurePolished();
        std::set<int> labelled;
        for (int i = 0; i < grid.lineCount(); ++i) {
            QQuickItem* item = grid.LabelItem(std::size_t(i));
            if (!item)
                continue;
            labelled.insert(i);
            const TimelineGrid::Line& line = grid.LineAt(std::size_t(i));
            [&] {
                QVERIFY(item->isVisible());
                QCOMPARE(item->property("barLabel").toString(), line.label);
                QCOMPARE(item->property("isBar").toBool(), line.isBar);
                QCOMPARE(item->x(), line.basePos * grid.viewScale());
            }();
        }
        return labelled;
    }

    // The lines whose labels reach into the strip's view, by the grid's own measures.
    std::set<int> LinesInView()
    {
        TimelineGrid& grid = Grid();
        const double left = Flick()->property("contentX").toDouble() - 30;
        const double right = left + Flick()->property("width").toDouble();
        std::set<int> inView;
        for (int i = 0; i < grid.lineCount(); ++i) {
            const double x = grid.LineAt(std::size_t(i)).basePos * grid.viewScale();
            if (grid.IsDrawn(std::size_t(i)) && grid.ShowsLabel(std::size_t(i))
                && !grid.LineAt(std::size_t(i)).label.isEmpty() && x <= right
                && grid.RightEdge(std::size_t(i)) - grid.X(std::size_t(i)) + x >= left)
                inView.insert(i);
        }
        return inView;
    }

    // Width in pixels of a bar line labelled "1" at scale 1: the thinning tests place their
    // lines by it, since label widths come from the font.
    int LabelWidth()
    {
        const auto& grid = Load(Sequence({TL::BarsBeats(0, 1, "1")}), 100000, 100000);
        return grid.RightEdge(0);
    }

private slots:
    void cleanup()
    {
        f_.reset();
    }

    void linesStopBeforeTheEnd()
    {
        std::vector<TL::BarsBeats> entries;
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 4; ++k)
                entries.emplace_back(b * 2000 + k * 500, k + 1, std::to_string(b + 1));
        const auto& grid = Load(Sequence(entries), 5000, 5000);
        const std::vector<Line> lines = Lines(grid);
        QCOMPARE(lines.size(), std::size_t(11));
        QCOMPARE(lines[0].label, QStringLiteral("1"));
        QVERIFY(lines[0].isBar);
        QCOMPARE(lines[1].label, QStringLiteral("2"));
        QVERIFY(!lines[1].isBar);
        QCOMPARE(lines[1].basePos, 20);
        QCOMPARE(lines[9].basePos, 180); // the beat at 4500; none at or after 5000
        const Line& end = lines.back();
        QCOMPARE(end.label, QString());
        QVERIFY(end.isBar);
        QCOMPARE(end.basePos, 200);
        QVERIFY(grid.LineAt(10).isEndBar);
        QVERIFY(!grid.LineAt(9).isEndBar);
        // Every line drawn, the end bar with its second stroke; the audio regions below them.
        QCOMPARE(grid.DrawnRectCount(), std::size_t(12));
        QVERIFY(Bars()->property("audioFadeBoxControl").value<QQuickItem*>()->z() < grid.z());
        QVERIFY(Bars()->property("audioutBoxControl").value<QQuickItem*>()->z() < grid.z());
        QVERIFY(Bars()->property("audioInBoxControl").value<QQuickItem*>()->z() < grid.z());
    }

    void beatsBeforeTheFirstBar()
    {
        const auto& grid = Load(Sequence({TL::BarsBeats(0, 2, "1"), TL::BarsBeats(500, 3, "1"),
                                          TL::BarsBeats(1000, 1, "2")}),
                                4000, 4000);
        const std::vector<Line> lines = Lines(grid);
        QCOMPARE(lines.size(), std::size_t(4));
        QCOMPARE(lines[0].label, QStringLiteral("Unk"));
        QVERIFY(lines[0].isBar);
        QCOMPARE(lines[1].label, QStringLiteral("3")); // the first beat has no line of its own
        QCOMPARE(lines[1].basePos, 20);
        QCOMPARE(lines[2].label, QStringLiteral("2"));
    }

    void demoShowIndex()
    {
        TimelineFixture f;
        f.LoadSong("1");
        const TimelineGrid& grid = *f.controller->GetBarsBeatsView()->GetGrid();
        const std::uint32_t length = f.engine->GetSongLength("1");
        QVERIFY(grid.lineCount() > 10);
        for (int i = 0; i < grid.lineCount(); ++i)
            QVERIFY(grid.LineAt(std::size_t(i)).basePos <= static_cast<int>(length / 25));
        QCOMPARE(grid.LineAt(std::size_t(grid.lineCount() - 1)).basePos, static_cast<int>(length / 25));
        QCOMPARE(grid.LineAt(0).label, QString::fromStdString(f.editModel->barsBeats->GetBarInfo(0).GetBarNumber()));
    }

    void audioRegions_data()
    {
        QTest::addColumn<bool>("tailAsFade");
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("audioEnd");
        QTest::addColumn<uint>("startTick");
        QTest::addColumn<QList<int>>("expected"); // fade width, fade pos, out width, out pos, in width

        QTest::newRow("audio ends with the song") << true << 5000u << 5000u << 0u << QList<int>{0, 200, 0, 0, 0};
        QTest::newRow("tail as fade, cut") << true << 5000u << 6010u << 0u << QList<int>{40, 200, 0, 0, 0};
        QTest::newRow("tail not drawn") << false << 5000u << 6010u << 0u << QList<int>{0, 0, -40, 240, 0};
        QTest::newRow("audio ends early") << true << 5010u << 4000u << 0u << QList<int>{0, 0, 40, 160, 0};
        QTest::newRow("in region") << true << 5000u << 5000u << 1010u << QList<int>{0, 200, 0, 0, 40};
    }

    void audioRegions()
    {
        QFETCH(bool, tailAsFade);
        QFETCH(uint, length);
        QFETCH(uint, audioEnd);
        QFETCH(uint, startTick);
        QFETCH(QList<int>, expected);
        f_.reset();
        fake_ = std::make_shared<ShowFakeEngine>();
        fake_->nullSongLog = true;
        fake_->barsBeats["1"] = Sequence({TL::BarsBeats(0, 1, "1")});
        fake_->songLength = length;
        fake_->audioEndTick = audioEnd;
        fake_->currentStartTick = startTick;
        f_ = std::make_unique<TimelineFixture>(fake_, tailAsFade, true);
        f_->LoadSong("1");
        QObject* bars = Bars();
        const QList<int> actual{bars->property("audioFadeRegionWidth").toInt(),
                                bars->property("audioFadeRegionPos").toInt(),
                                bars->property("audioOutRegionWidth").toInt(),
                                bars->property("audioOutRegionPos").toInt(),
                                bars->property("audioInRegionWidth").toInt()};
        QCOMPARE(actual, expected);
        QCOMPARE(bars->property("audioInRegionPos").toInt(), 0);
    }

    void barLabelsNeedTwentyPixels()
    {
        const int w = LabelWidth();
        for (int gap : {20, 21}) {
            const int second = w + gap;
            const auto& grid = Load(Sequence({TL::BarsBeats(0, 1, "1"), TL::BarsBeats(second * 25, 1, "2"),
                                              TL::BarsBeats((second + 200) * 25, 1, "3")}),
                                    (second + 400) * 25, (second + 400) * 25);
            QCOMPARE(grid.X(1), second);
            QCOMPARE(grid.IsDrawn(1), gap > 20);
            QVERIFY(grid.IsDrawn(0));
            QVERIFY(grid.IsDrawn(2));
        }
    }

    void theEndBarWinsOverTheBarBeforeIt()
    {
        const int w = LabelWidth();
        const auto& grid = Load(Sequence({TL::BarsBeats(0, 1, "1"), TL::BarsBeats((w + 100) * 25, 1, "2")}),
                                (2 * w + 110) * 25, (2 * w + 110) * 25);
        QCOMPARE(grid.lineCount(), 3);
        QVERIFY(grid.IsDrawn(0));
        QVERIFY(!grid.IsDrawn(1));
        QVERIFY(grid.IsDrawn(2));
    }

    void beatLabelsNeedFourPixels()
    {
        const int w = LabelWidth();
        for (int gap : {4, 5}) {
            const int beat = w + gap;
            const auto& grid = Load(Sequence({TL::BarsBeats(0, 1, "1"), TL::BarsBeats(beat * 25, 2, "1"),
                                              TL::BarsBeats((beat + 400) * 25, 1, "2")}),
                                    (beat + 800) * 25, (beat + 800) * 25);
            // At scale 1 a beat that does not fit keeps its line and loses its label.
            QVERIFY(grid.IsDrawn(1));
            QCOMPARE(grid.ShowsLabel(1), gap > 4);
            QCOMPARE(LabelledLines().count(1), std::size_t(gap > 4 ? 1 : 0));
        }
    }

    void aBarAfterAShownBeatPushesItsLabelOut()
    {
        const int w = LabelWidth();
        const int beat = w + 10;
        const auto& grid = Load(Sequence({TL::BarsBeats(0, 1, "1"), TL::BarsBeats(beat * 25, 2, "1"),
                                          TL::BarsBeats((beat + 3) * 25, 1, "2"),
                                          TL::BarsBeats((beat + 300) * 25, 2, "2"),
                                          TL::BarsBeats((beat + 600) * 25, 1, "3")}),
                                (beat + 900) * 25, (beat + 900) * 25);
        QVERIFY(grid.IsDrawn(2)); // the bar is shown
        QVERIFY(!grid.ShowsLabel(1)); // the beat's label goes
        QVERIFY(grid.IsDrawn(1));
        // The next bar's beats then lose their labels as a group, though this one fits.
        QVERIFY(!grid.ShowsLabel(3));
    }

    void beatsFadeBelowScaleOne()
    {
        std::vector<TL::BarsBeats> entries;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 4; ++k)
                entries.emplace_back(b * 4000 + k * 1000, k + 1, std::to_string(b + 1));
        TimelineGrid& grid = const_cast<TimelineGrid&>(Load(Sequence(entries), 16000, 16000));
        const std::size_t beat = 1;
        const std::size_t bar = 4;
        QVERIFY(grid.IsDrawn(beat));
        QVERIFY(!grid.IsFading(beat));

        QElapsedTimer clock;
        clock.start();
        f_->timeline->setProperty("viewScale", 0.5);
        QVERIFY(grid.IsFading(beat));
        QTRY_VERIFY(!grid.IsDrawn(beat));
        // Over about half a second, not at once.
        QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!grid.IsFading(beat));
        QCOMPARE(grid.Opacity(beat), 0.0);
        QVERIFY(grid.IsDrawn(bar));
        QVERIFY(!grid.IsFading(bar));

        // Faded out already: no new fade-out starts.
        f_->timeline->setProperty("viewScale", 0.4);
        QVERIFY(!grid.IsFading(beat));
        QVERIFY(!grid.IsDrawn(beat));

        f_->timeline->setProperty("viewScale", 1.0);
        QVERIFY(grid.ShowsLabel(bar));
        QVERIFY(grid.IsFading(beat));
        QTRY_COMPARE(grid.Opacity(beat), 1.0);
        QVERIFY(!grid.IsFading(beat));
        // The same scale again changes nothing.
        grid.SetViewScale(1.0, false);
        QVERIFY(!grid.IsFading(beat));
    }

    void aRebuildBelowScaleOneShowsTheBeatsThatFit()
    {
        std::vector<TL::BarsBeats> entries;
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 4; ++k)
                entries.emplace_back(b * 8000 + k * 2000, k + 1, std::to_string(b + 1));
        Load(Sequence(entries), 16000, 16000);
        f_->timeline->setProperty("viewScale", 0.5);
        f_->controller->Refresh();
        QVERIFY(Grid().IsDrawn(1));
    }

    // Label items exist only for the lines whose labels reach into the view; a scroll hands
    // them on to the lines coming into view, and scrolling over the whole song makes no more.
    void labelsOnlyInView()
    {
        TimelineGrid& grid = const_cast<TimelineGrid&>(Load(FourFour(300), 300 * 1920, 300 * 1920));
        QCOMPARE(grid.lineCount(), 300 * 4 + 1);
        std::set<int> labelled = LabelledLines();
        QVERIFY(!labelled.empty());
        QCOMPARE(labelled, LinesInView());
        QCOMPARE(*labelled.begin(), 0);
        const std::size_t made = grid.LabelPool().size();
        QVERIFY2(made < 200, qPrintable(QString::number(made)));

        QObject* flick = Flick();
        const double end = flick->property("contentWidth").toDouble() - flick->property("width").toDouble();
        for (double x = 25; x < end; x += 377) {
            flick->setProperty("contentX", x);
            labelled = LabelledLines();
            QCOMPARE(labelled, LinesInView());
        }
        flick->setProperty("contentX", end);
        labelled = LabelledLines();
        QCOMPARE(labelled, LinesInView());
        QVERIFY(labelled.count(300 * 4 - 4) == 1); // the last bar
        QVERIFY(grid.LabelPool().size() <= made + 2);

        // A zoom out thins them, at the scale's positions.
        f_->timeline->setProperty("viewScale", 0.3);
        flick->setProperty("contentX", 0.0);
        labelled = LabelledLines();
        QCOMPARE(labelled, LinesInView());
        for (int i : labelled)
            QVERIFY(grid.LineAt(std::size_t(i)).isBar);
    }

    // What the renderer shows (software here, where the grid paints its lines): bar and beat
    // lines in their colours at their positions, a faded-out beat not at all, the end bar's
    // second stroke, and a label's text.
    void linesAsDrawn()
    {
        TimelineGrid& grid = const_cast<TimelineGrid&>(Load(FourFour(8), 8 * 1920, 8 * 1920));
        QQuickWindow* window = f_->window.get();
        auto pixel = [&](const QImage& image, std::size_t line, double dx) {
            // Between the first two rows, where no row item or label stands.
            const QPointF at = grid.mapToScene(QPointF(grid.LineAt(line).basePos * grid.viewScale() + dx, 29));
            // The pixel whose centre the point's pixel-wide span covers.
            return image.pixelColor(int(std::ceil(at.x() - 0.5)), int(at.y()));
        };
        QImage image = window->grabWindow();
        // (Line 0 lies under the playhead.)
        QCOMPARE(pixel(image, 1, 0), TimelineGrid::BeatColor());
        QCOMPARE(pixel(image, 4, 0), TimelineGrid::BarColor());
        const std::size_t end = std::size_t(grid.lineCount() - 1);
        QVERIFY(grid.LineAt(end).isEndBar);
        QCOMPARE(pixel(image, end, 0), TimelineGrid::BarColor());
        QCOMPARE(pixel(image, end, 4), TimelineGrid::BarColor());
        const QColor background = pixel(image, 1, 2);
        QVERIFY(background != TimelineGrid::BeatColor());
        // The bar's label: some white in its box.
        QQuickItem* label = grid.LabelItem(4);
        QVERIFY(label);
        const QRect box = label->mapRectToScene(QRectF(3, 10, label->width() - 4, 12)).toAlignedRect();
        bool white = false;
        for (int y = box.top(); y <= box.bottom() && !white; ++y)
            for (int x = box.left(); x <= box.right() && !white; ++x)
                white = image.pixelColor(x, y).lightness() > 200;
        QVERIFY(white);

        // The playhead on bar 2 stays above its line, through a zoom and its fades.
        f_->controller->SetPlayhead(1920 + 8);
        f_->timeline->setProperty("viewScale", 0.3);
        QTRY_VERIFY(!grid.IsDrawn(1));
        QTRY_VERIFY(!grid.IsFading(4));
        image = window->grabWindow();
        QCOMPARE(pixel(image, 1, 0), pixel(image, 1, 2));
        QCOMPARE(pixel(image, 4, 0), QColor(0x26, 0xa5, 0xde));
        QCOMPARE(pixel(image, 8, 0), TimelineGrid::BarColor());
    }
};

CORVANE_TEST_CLASS(TestBarsBeatsView)
#include "tst_bars_beats_view.moc"
