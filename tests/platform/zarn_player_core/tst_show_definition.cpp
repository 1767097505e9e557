/*
 * Exercises ShowDefinition::Parse and LoadFromFile with inline JSON. One test reads back every
 * part of a full song, one checks the defaults a minimal song gets, and a data table feeds
 * malformed shows that must each throw a runtime_error naming both the problem and the source name
 * passed as Parse's second argument. Another table routes audio, stems and the click onto output
 * paths and counts the warnings left in show.warnings. Most rows splice small JSON fragments into
 * a minimal valid show with QString::arg, so each row shows only what differs.
 */
#include "ShowDefinition.h"

#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <fstream>

using namespace zarn::player;

class TestShowDefinition : public QObject
{
    Q_OBJECT

private slots:
    void parsesAFullSong()
    {
        // The song's audioEndTick of 96000 lies past its lengthTicks of 92160, and EndOfMaterial
        // is expected to report the 96000.
        const auto show = ShowDefinition::Parse(R"({"format":"1.0","showId":"gala","ppq":480,
          "songs":[{"number":"1","title":"Overture","startTick":0,"lengthTicks":92160,
             "audioStartTick":0,"audioEndTick":96000,"audio":"audio/1.wav","firstBarNumber":1,
             "bars":[{"tick":0,"number":"1"}],"meters":[{"tick":0,"num":6,"den":8}],
             "tempos":[{"tick":0,"bpm":120.5}],"keys":[{"tick":0,"sf":-1,"mi":1}]}],
          "pages":[{"page":1,"song":"1","tick":0}],"outputPaths":[{"id":"p1","name":"Main"}]})",
                                                "test");
        QCOMPARE(show.showId, std::string("gala"));
        QCOMPARE(show.songs.size(), size_t(1));
        const auto& s = show.songs[0];
        QCOMPARE(s.audio, std::string("audio/1.wav"));
        QCOMPARE(s.EndOfMaterial(), 96000u);
        QCOMPARE(int(s.meters[0].denominator), 8);
        QCOMPARE(s.tempos[0].bpm, 120.5);
        QCOMPARE(int(s.keys[0].sharpsFlats), -1);
        QCOMPARE(show.pages[0].song, std::string("1"));
        QCOMPARE(show.outputPaths[0].name, std::string("Main"));
        // IndexOfSong looks a song up by its number string and gives its position in songs, or -1
        // when no song has that number.
        QCOMPARE(show.IndexOfSong("1"), 0);
        QCOMPARE(show.IndexOfSong("2"), -1);
    }

    void optionalPartsDefault()
    {
        // Only the required song fields are given: no ppq, audio, meters, tempos or keys.
        const auto show = ShowDefinition::Parse(
            R"({"format":"1.0","showId":"x","songs":[{"number":"7","title":"T","startTick":0,"lengthTicks":1920}]})",
            "test");
        const auto& s = show.songs[0];
        // With no audioEndTick the song's audio ends at lengthTicks, 1920 here.
        QCOMPARE(s.audioEndTick, 1920u);
        // A missing meter list becomes one meter with numerator 4, and a missing tempo list one
        // tempo of 120 BPM.
        QCOMPARE(int(s.meters[0].numerator), 4);
        QCOMPARE(s.tempos[0].bpm, 120.0);
        QVERIFY(s.audio.empty());
    }

    void rejectsBadInput_data()
    {
        // The json column is the whole input to Parse.
        QTest::addColumn<QString>("json");
        // The mentions column is a fragment the error text must contain, not the full message.
        QTest::addColumn<QString>("mentions");
        // The %1 slot takes extra song fields, each written with its own leading comma, after
        // lengthTicks.
        const QString song = R"({"number":"1","title":"T","startTick":0,"lengthTicks":1920%1})";
        auto show = [&](const QString& extra, const QString& top = {}) {
            // Here %1 takes the song and %2 takes extra top-level fields after showId, so show("",
            // R"(,"ppq":960)") gives {"format":"1.0","showId":"x","ppq":960,"songs":[...]}.
            return QString(R"({"format":"1.0","showId":"x"%2,"songs":[%1]})").arg(song.arg(extra), top);
        };
        QTest::newRow("not json") << "{" << "JSON error";
        QTest::newRow("no songs") << R"({"format":"1.0","showId":"x","songs":[]})" << "no song";
        // This row also has an empty song list, yet its message must mention the format.
        QTest::newRow("newer format") << R"({"format":"2.0","showId":"x","songs":[]})" << "format";
        // The only ppq accepted in these tests is 480; 960 is refused.
        QTest::newRow("wrong ppq") << show("", R"(,"ppq":960)") << "ppq";
        QTest::newRow("negative tick") << show(R"(,"audioEndTick":-5)") << "audioEndTick";
        // A song with startTick 1920 and lengthTicks 960 is refused with a message naming
        // lengthTicks.
        QTest::newRow("length before start") << R"({"format":"1.0","showId":"x","songs":[{"number":"1","title":"T","startTick":1920,"lengthTicks":960}]})"
                                             << "lengthTicks";
        QTest::newRow("bad denominator") << show(R"(,"meters":[{"tick":0,"num":4,"den":5}])") << "den";
        // The first meter must sit at tick 0.
        QTest::newRow("meters not from 0") << show(R"(,"meters":[{"tick":10,"num":4,"den":4}])") << "tick 0";
        // Two tempos on the same tick count as out of order, so the ticks must strictly increase.
        QTest::newRow("tempos descending") << show(R"(,"tempos":[{"tick":0,"bpm":100},{"tick":0,"bpm":90}])")
                                           << "ascending";
        QTest::newRow("zero bpm") << show(R"(,"tempos":[{"tick":0,"bpm":0}])") << "bpm";
        // Both a path that climbs out with .. and an absolute path are refused, for the song audio
        // and for stems alike.
        QTest::newRow("audio escapes") << show(R"(,"audio":"../../etc/passwd")") << "leaves the show folder";
        QTest::newRow("absolute audio") << show(R"(,"audio":"/tmp/a.wav")") << "leaves the show folder";
        QTest::newRow("stem escapes") << show(R"(,"stems":[{"file":"../x.wav"}])") << "leaves the show folder";
        // A stem must name its file; an output path alone is not enough.
        QTest::newRow("stem without file") << show(R"(,"stems":[{"outputPath":"p1"}])") << "file";
        QTest::newRow("title not text") << R"({"format":"1.0","showId":"x","songs":[{"number":"1","title":5,"startTick":0,"lengthTicks":1920}]})"
                                        << "title";
        // The same song, with number "1", appears twice in the list.
        QTest::newRow("duplicate song") << QString(R"({"format":"1.0","showId":"x","songs":[%1,%1]})").arg(song.arg(""))
                                        << "twice";
        // Every page must refer to the number of a song in the show.
        QTest::newRow("page of unknown song") << show("", R"(,"pages":[{"page":1,"song":"9","tick":0}])")
                                              << "unknown song";
    }
    void rejectsBadInput()
    {
        QFETCH(QString, json);
        QFETCH(QString, mentions);
        try {
            // The source name "show.json" must appear in every message, next to the mentioned
            // fragment.
            ShowDefinition::Parse(json.toStdString(), "show.json");
            // Reaching this line means Parse accepted input that it should refuse.
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            const QString what = QString::fromUtf8(e.what());
            QVERIFY2(what.contains(mentions) && what.contains("show.json"), qPrintable(what));
        }
    }

    // Each stem on its output path; the one "audio" file, a path-less stem, an unknown path and
    // the click all fall back to the show's first path, the unknown ones with a warning.
    void stemsAndClickFindTheirOutputPaths_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QStringList>("stems"); // "file@path"
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("warnings");
        const QString paths = R"(,"outputPaths":[{"id":"main","name":"Main"},{"id":"band","name":"Band"}])";
        // With no stems, the single audio file becomes one stem on the first path, "main". Without
        // clickOutputPath the click also goes to "main".
        QTest::newRow("one audio file") << R"(,"audio":"a.wav")" << paths << QStringList{"a.wav@main"} << "a.wav"
                                        << "main" << 0;
        // The drums stem has no path and goes to "main". The song's audio is expected to be the
        // first stem's file, keys.flac, because no audio field is given.
        QTest::newRow("stems on their paths")
            << R"(,"stems":[{"file":"keys.flac","outputPath":"band"},{"file":"drums.wav"}])" << paths + R"(,"clickOutputPath":"band")"
            << QStringList{"keys.flac@band", "drums.wav@main"} << "keys.flac" << "band" << 0;
        // Both the stem's "pit" and the click's "booth" are unknown, fall back to "main" and leave
        // one warning each.
        QTest::newRow("unknown paths") << R"(,"stems":[{"file":"k.wav","outputPath":"pit"}])"
                                       << paths + R"(,"clickOutputPath":"booth")" << QStringList{"k.wav@main"}
                                       << "k.wav" << "main" << 2;
        // With no outputPaths in the show, the stem and the click keep empty paths. Only the
        // stem's unknown "pit" leaves a warning.
        QTest::newRow("no paths in the show") << R"(,"stems":[{"file":"k.wav","outputPath":"pit"}])" << QString()
                                              << QStringList{"k.wav@"} << "k.wav" << "" << 1;
        // With neither audio nor stems the song gets no stems and empty audio, while the click
        // still goes to "main".
        QTest::newRow("no audio") << QString() << paths << QStringList{} << "" << "main" << 0;
    }
    void stemsAndClickFindTheirOutputPaths()
    {
        QFETCH(QString, song);
        QFETCH(QString, top);
        QFETCH(QStringList, stems);
        QFETCH(QString, audio);
        QFETCH(QString, click);
        QFETCH(int, warnings);
        // The same splicing as above: %1 takes song fields, %2 takes top-level fields.
        const QString json = QString(R"({"format":"1.0","showId":"x"%2,"songs":[{"number":"1","title":"T",)"
                                     R"("startTick":0,"lengthTicks":1920%1}]})")
                                 .arg(song, top);
        const auto show = ShowDefinition::Parse(json.toStdString(), "show.json");
        QStringList got;
        for (const StemDefinition& stem : show.songs[0].stems)
            got << QString::fromStdString(stem.file + "@" + stem.outputPath);
        QCOMPARE(got, stems);
        QCOMPARE(QString::fromStdString(show.songs[0].audio), audio);
        QCOMPARE(QString::fromStdString(show.clickOutputPath), click);
        QCOMPARE(int(show.warnings.size()), warnings);
        // Only the first warning's text is checked; in every row that has warnings, it is the one
        // for stem k.wav and path "pit".
        if (warnings > 0) {
            const QString first = QString::fromStdString(show.warnings.front());
            QVERIFY2(first.contains("unknown output path \"pit\"") && first.contains("k.wav"), qPrintable(first));
        }
    }

    void missingFileIsAClearError()
    {
        // The folder exists but show.json does not yet, so the first load must throw.
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/show.json").toStdString();
        QVERIFY_EXCEPTION_THROWN(ShowDefinition::LoadFromFile(path), std::runtime_error);
        // The temporary ofstream is flushed and closed at the end of this statement, before the
        // file is loaded again.
        std::ofstream(path) << R"({"format":"1.0","showId":"x","songs":[{"number":"1","title":"T","startTick":0,"lengthTicks":1920}]})";
        QCOMPARE(ShowDefinition::LoadFromFile(path).songs.size(), size_t(1));
    }
};

CORVANE_GUILESS_TEST_CLASS(TestShowDefinition)
#include "tst_show_definition.moc"
