/*
 * Checks the index that BarsBeatsEventSequence builds over a timeline of entries, each a tick, a
 * beat and a bar text. An entry with beat 1 starts a bar, and the entries after it join that bar
 * until the next start. Beats before any start form a pickup record named "Unk". GetBarInfo walks
 * bars in tick order, bar texts map to their start tick, and each bar maps its beat labels to
 * ticks. A start at the same tick as the previous bar start throws, and GetNearestTick plus two
 * bound searches find ticks among the entries.
 */
#include "BarsBeatsEventSequence.h"

#include <QtTest>
#include "TestRegistry.h"

#include <stdexcept>
#include <string>
#include <vector>

using zarn::qt::BarsBeatsEventSequence;

// Lets a vector of entries serve as a data-table column for the duplicate and nearest-tick cases.
Q_DECLARE_METATYPE(std::vector<TL::BarsBeats>)

namespace {

using Entries = std::vector<TL::BarsBeats>;

// Takes the entries by value and moves them into the sequence.
TL::TimelineSequence<TL::BarsBeats> Sequence(Entries entries)
{
    return TL::TimelineSequence<TL::BarsBeats>(std::move(entries));
}

// Two 3/4 bars: "1" at 0, "2" at 1440.
Entries TwoBarsInThree()
{
    return {{0, 1, "1"}, {480, 2, "1"}, {960, 3, "1"}, {1440, 1, "2"}, {1920, 2, "2"}, {2400, 3, "2"}};
}

// Reads a bar's beat labels in stored order as strings, so they compare against one QStringList.
QStringList Beats(const BarsBeatsEventSequence::BarInfo& bar)
{
    QStringList beats;
    for (std::size_t i = 0; i < bar.GetBeatCount(); ++i)
        beats << QString::fromStdString(bar.GetBeat(i));
    return beats;
}

} // namespace

class TestBarsBeatsEventSequence : public QObject
{
    Q_OBJECT

private slots:
    // Tick, index and beat ticks all come from the same bar record; for example, bar "2" starts at
    // 1440 and its beat 2 sits at 1920.
    void barsComeOutInSongOrderWithTheirBeats()
    {
        const auto source = Sequence(TwoBarsInThree());
        BarsBeatsEventSequence index(source);
        QCOMPARE(index.sequence, source);
        QCOMPARE(index.GetBarCount(), std::size_t(2));

        const auto first = index.GetBarInfo(0);
        QCOMPARE(first.tick, 0);
        QCOMPARE(first.GetBarNumber(), std::string("1"));
        QCOMPARE(first.index, 0);
        QCOMPARE(Beats(first), (QStringList{"1", "2", "3"}));
        QCOMPARE(first.GetBeatTick("3"), 960);

        const auto second = index.GetBarInfo(1);
        QCOMPARE(second.tick, 1440);
        QCOMPARE(second.GetBarNumber(), std::string("2"));
        QCOMPARE(second.index, 1);
        QCOMPARE(Beats(second), (QStringList{"1", "2", "3"}));
        QCOMPARE(second.GetBeatTick("1"), 1440);
        QCOMPARE(second.GetBeatTick("2"), 1920);
        QCOMPARE(index.barTickByNumber.at("2"), 1440);

        // A beat label the bar lacks throws std::out_of_range instead of giving a tick.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, second.GetBeatTick("4"));
        // The test pins the maximum load factor of both maps at 0.75.
        QCOMPARE(index.barsByTick.max_load_factor(), 0.75f);
        QCOMPARE(index.barTickByNumber.max_load_factor(), 0.75f);
    }

    void emptySequenceHasNoBars()
    {
        // With no entries, GetNearestTick gives 0 for any tick.
        BarsBeatsEventSequence index(Sequence({}));
        QCOMPARE(index.GetBarCount(), std::size_t(0));
        QCOMPARE(index.GetNearestTick(0), 0u);
        QCOMPARE(index.GetNearestTick(12345), 0u);
    }

    // A pickup: beats before the first bar start are kept in an "Unk" record in front.
    void beatsBeforeTheFirstBarFormAnUnknownBar()
    {
        BarsBeatsEventSequence index(Sequence({{0, 3, "0"}, {480, 4, "0"}, {960, 1, "1"}, {1440, 2, "1"}}));
        QCOMPARE(index.GetBarCount(), std::size_t(2));
        // The pickup record is keyed -1 and is what barsByTick.begin() yields here, yet its tick
        // field is 0, the tick of its first beat.
        QCOMPARE(index.barsByTick.begin()->first, -1);
        const auto pickup = index.GetBarInfo(0);
        QCOMPARE(pickup.tick, 0);
        QCOMPARE(pickup.GetBarNumber(), std::string("Unk"));
        QCOMPARE(pickup.index, 0);
        QCOMPARE(Beats(pickup), (QStringList{"3", "4"}));
        QCOMPARE(pickup.GetBeatTick("4"), 480);

        const auto first = index.GetBarInfo(1);
        QCOMPARE(first.tick, 960);
        QCOMPARE(first.GetBarNumber(), std::string("1"));
        // index counts bar-start entries only, so the first real bar is 0 even though a pickup
        // comes before it.
        QCOMPARE(first.index, 0);
        QCOMPARE(Beats(first), (QStringList{"1", "2"}));
    }

    void sequenceWithoutBarStartsIsOneUnknownBar()
    {
        // With no beat 1 anywhere, every entry lands in the pickup record and no bar text is
        // registered, not even "5".
        BarsBeatsEventSequence index(Sequence({{0, 2, "5"}, {480, 3, "5"}, {960, 12, "5"}}));
        QCOMPARE(index.GetBarCount(), std::size_t(1));
        const auto bar = index.GetBarInfo(0);
        QCOMPARE(bar.GetBarNumber(), std::string("Unk"));
        QCOMPARE(Beats(bar), (QStringList{"2", "3", "12"}));
        QCOMPARE(bar.GetBeatTick("12"), 960);
        QVERIFY(index.barTickByNumber.empty());
    }

    void repeatedNumbersKeepEveryBarAndTheLaterTick()
    {
        // A bar number used twice (a vamp written out), and a beat number met twice in one bar.
        BarsBeatsEventSequence index(
            Sequence({{0, 1, "12A"}, {480, 2, "12A"}, {960, 2, "12A"}, {1440, 1, "12A"}, {1920, 1, "13"}}));
        // Bar starts make bars, so there are three bars but only two texts, and barTickByNumber
        // keeps the later "12A" start at 1440.
        QCOMPARE(index.GetBarCount(), std::size_t(3));
        QCOMPARE(index.GetBarInfo(0).GetBarNumber(), std::string("12A"));
        QCOMPARE(index.GetBarInfo(1).GetBarNumber(), std::string("12A"));
        QCOMPARE(index.GetBarInfo(1).index, 1);
        QCOMPARE(index.GetBarInfo(2).index, 2);
        QCOMPARE(index.barTickByNumber.at("12A"), 1440);
        QCOMPARE(index.barTickByNumber.size(), std::size_t(2));

        const auto first = index.GetBarInfo(0);
        // Beat labels need not be unique within a bar. Both beat 2 entries stay listed, and
        // GetBeatTick("2") gives the later one, 960.
        QCOMPARE(Beats(first), (QStringList{"1", "2", "2"}));
        QCOMPARE(first.GetBeatTick("2"), 960);
    }

    void duplicateBarStartFails_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::newRow("consecutive bar starts") << Entries{{0, 1, "1"}, {1920, 1, "2"}, {1920, 1, "3"}};
        // Beats between the bar starts do not hide a repeat: bar "2" at tick 0 meets the previous
        // start, bar "1", also at 0.
        QTest::newRow("beats between") << Entries{{0, 1, "1"}, {480, 2, "1"}, {0, 1, "2"}, {0, 1, "3"}};
    }
    void duplicateBarStartFails()
    {
        QFETCH(Entries, entries);
        try {
            BarsBeatsEventSequence index(Sequence(entries));
            QFAIL("a duplicate bar start must fail");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("barBeat with duplicate tick index."));
        }
    }

    // Only the bar start just before is compared: the same tick again after another bar
    // overwrites the earlier record in place.
    void nonConsecutiveDuplicateOverwrites()
    {
        // Bar "3" at 0 replaces bar "1" in place. Two bars remain, and the record at 0 carries bar
        // "3" with index 2, the ordinal of its start entry.
        BarsBeatsEventSequence index(Sequence({{0, 1, "1"}, {1920, 1, "2"}, {0, 1, "3"}}));
        QCOMPARE(index.GetBarCount(), std::size_t(2));
        QCOMPARE(index.GetBarInfo(0).GetBarNumber(), std::string("3"));
        QCOMPARE(index.GetBarInfo(0).index, 2);
    }

    void nearestTick_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<uint>("tick");
        QTest::addColumn<uint>("nearest");
        const Entries three{{0, 1, "1"}, {480, 2, "1"}, {960, 3, "1"}};
        QTest::newRow("closer before") << three << 700u << 480u;
        // 720 is 240 from both 480 and 960, and a tie goes to the earlier entry; 721 is only 239
        // from 960.
        QTest::newRow("halfway takes the earlier") << three << 720u << 480u;
        QTest::newRow("closer after") << three << 721u << 960u;
        QTest::newRow("after the last") << three << 5000u << 960u;
        QTest::newRow("on an entry") << three << 480u << 480u;
        QTest::newRow("on the first") << three << 0u << 0u;
        QTest::newRow("on the last") << three << 960u << 960u;
        const Entries late{{100, 1, "1"}, {580, 2, "1"}};
        // Before the first entry, the first entry is nearest, even from tick 0.
        QTest::newRow("before the first") << late << 40u << 100u;
        QTest::newRow("zero before the first") << late << 0u << 100u;
        QTest::newRow("single entry") << Entries{{300, 1, "1"}} << 10u << 300u;
        QTest::newRow("single entry, after") << Entries{{300, 1, "1"}} << 9000u << 300u;
        // 4000000000 is above the signed 32-bit range. 3999999000 is 1000 short of it and far from
        // 0, so it must still resolve to the later entry.
        QTest::newRow("beyond 32 bits signed") << Entries{{0, 1, "1"}, {4000000000u, 1, "2"}} << 3999999000u
                                                << 4000000000u;
    }
    void nearestTick()
    {
        QFETCH(Entries, entries);
        QFETCH(uint, tick);
        QFETCH(uint, nearest);
        BarsBeatsEventSequence index(Sequence(entries));
        QCOMPARE(index.GetNearestTick(tick), nearest);
    }

    void boundsOfTheNearestTickSearch()
    {
        BarsBeatsEventSequence index(Sequence({{0, 1, "1"}, {480, 2, "1"}, {960, 3, "1"}}));
        // For 700, the last entry at or before it is index 1 (480) and the first at or after it is
        // index 2 (960). Past the last entry, both searches give 3, the entry count.
        QCOMPARE(index.GetLastIndexAtOrBefore(700), std::size_t(1));
        QCOMPARE(index.GetLastIndexAtOrBefore(5000), std::size_t(3));
        QCOMPARE(index.GetFirstIndexAtOrAfter(700), std::size_t(2));
        QCOMPARE(index.GetFirstIndexAtOrAfter(0), std::size_t(0));
        QCOMPARE(index.GetFirstIndexAtOrAfter(5000), std::size_t(3));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestBarsBeatsEventSequence)
#include "tst_bars_beats_event_sequence.moc"
