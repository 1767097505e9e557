// The QLab network patch: the document as an independent JSON reader sees it, member order,
// the template and predicate structure, every command it describes fed through our own OSC
// encoder, parser and dispatcher, and export into a folder with its failures.
#include "QLabFileWriter.h"

#include "InertEngine.h"
#include "OscCommandDispatcher.h"
#include "OscMessage.h"
#include "RecordingHandler.h"
#include "StreamCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include "TestRegistry.h"

#include <rapidjson/document.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Stands in for a show by overriding GetSongNamesBySongNumber alone, returning the map given at
// construction, so the writer's song-number default can be set per test without a real engine.
class SongEngine : public InertEngine
{
public:
    explicit SongEngine(SongNameMap map) : songs(std::move(map)) {}
    SongNameMap GetSongNamesBySongNumber() override { return songs; }
    // Returned by value, so each call hands the writer its own copy of the map.
    SongNameMap songs;
};

// The keys are given as "10", "2", "3", and documentIsTheTree expects "2" as the default song
// number, so the tests require numeric ordering of keys; as text, "10" would sort first.
std::shared_ptr<Interface> ShowWithSongs()
{
    // Numeric order puts "2" before "10": the first song is the map's first key.
    return std::make_shared<SongEngine>(Interface::SongNameMap{{"10", "Finale"}, {"2", "Opening"}, {"3", "Act 1"}});
}

// Writes into an in-memory stream and returns the exact bytes, so callers can check whitespace and
// layout as well as content, and can call it twice on one writer to compare runs.
QByteArray Render(QLabFileWriter& writer)
{
    std::ostringstream out;
    writer.Write(out);
    return QByteArray::fromStdString(out.str());
}

// The document the patch must be, written out by hand, with "@FIRST_SONG@" for the one show value.
const char* const kExpected = R"json({
  "identifier": "com.lanternhillstudios.qlab_network_patch_definition.qlabnetwork",
  "displayName": "ZARN Software",
  "api": 1,
  "messageType": "OSC",
  "network": [{"transport": "UDP", "defaultPort": 55036, "canEditPort": true}],
  "parameters": [
    {"key": "prefix", "type": "string", "hidden": true, "defaultValue": "/zarn", "width": 125, "fadeable": false},
    {"key": "message", "type": "menu", "displayName": "Message", "hidden": false, "defaultValue": "song",
     "values": [{"Song": "song"}, {"Event": "event"}, {"SFX": "sfx"}, {"General": "general"}], "fadeable": false}
  ],
  "conditions": [
    {"predicate": "message == 'song'", "template": "{prefix}/{action}",
     "parameters": [
       {"key": "action", "type": "menu", "displayName": "Action", "hidden": false, "defaultValue": "play",
        "values": [{"Play": "play"}, {"Fade Out": "fadeout"}, {"Fade To": "fadeto"}, {"Volume": "volume"}],
        "fadeable": false}],
     "conditions": [
       {"predicate": "action == 'play'", "template": "{prefix}/song/{songnumber}/{action}",
        "parameters": [{"key": "songnumber", "type": "string", "displayName": "Song Number", "hidden": false,
                        "defaultValue": "@FIRST_SONG@", "width": 125, "fadeable": false}]},
       {"predicate": "action == 'fadeout'", "template": "{prefix}/{action} {timevalue}",
        "parameters": [{"key": "timevalue", "type": "string", "displayName": "Fade Time (sec)", "hidden": false,
                        "defaultValue": "3.0", "width": 125, "fadeable": false}]},
       {"predicate": "action == 'fadeto'", "template": "{prefix}/{action} {dbvalue} {timevalue}",
        "parameters": [{"key": "dbvalue", "type": "scalar", "displayName": "Target Volume (dB)", "hidden": false,
                        "defaultValue": "-6.0", "fadeable": false},
                       {"key": "timevalue", "type": "scalar", "displayName": "Fade Time (sec)", "hidden": false,
                        "defaultValue": "1.0", "fadeable": false}]},
       {"predicate": "action == 'volume'", "template": "{prefix}/volume {dbvalue}",
        "parameters": [{"key": "dbvalue", "type": "scalar", "displayName": "Target Volume (dB)", "hidden": false,
                        "defaultValue": "-6.0", "fadeable": true}]}
     ]},
    {"predicate": "message == 'event'", "template": "{prefix}/{message}/{eventid}/{eventaction}",
     "parameters": [
       {"key": "eventid", "type": "string", "displayName": "Target Event ID", "hidden": false, "defaultValue": "",
        "width": 125, "fadeable": false},
       {"key": "eventaction", "type": "menu", "displayName": "Action", "hidden": true, "defaultValue": "go",
        "values": [{"Go": "go"}], "fadeable": false}]},
    {"predicate": "message == 'sfx'", "template": "{prefix}/{message}/{sfxid}/{sfxaction}",
     "parameters": [
       {"key": "sfxid", "type": "string", "displayName": "Target Sfx ID", "hidden": false, "defaultValue": "",
        "width": 125, "fadeable": false},
       {"key": "sfxaction", "type": "menu", "displayName": "Action", "hidden": false, "defaultValue": "play",
        "values": [{"Play/Fade In": "play"}, {"Stop/Fade Out": "stop"}, {"Fade To": "fadeto"}], "fadeable": false}],
     "conditions": [
       {"predicate": "sfxaction == 'fadeto'", "template": "{prefix}/{message}/{sfxid}/fadeto {dbvalue} {timevalue}",
        "parameters": [{"key": "dbvalue", "type": "scalar", "displayName": "Target Volume (dB)", "hidden": false,
                        "defaultValue": "-6.0", "fadeable": false},
                       {"key": "timevalue", "type": "scalar", "displayName": "Fade Time (sec)", "hidden": false,
                        "defaultValue": "1.0", "fadeable": false}]}
     ]},
    {"predicate": "message == 'general'", "template": "{prefix}/{action}",
     "parameters": [
       {"key": "action", "type": "menu", "displayName": "Action", "hidden": false, "defaultValue": "advance",
        "values": [{"Advance": "advance"}, {"Pause": "pause"}, {"Stop": "stop"}, {"Custom": "customcmd"}],
        "fadeable": false}],
     "conditions": [
       {"predicate": "action == 'pause'", "template": "{prefix}/{action}"},
       {"predicate": "action == 'customcmd'", "template": "{prefix}/{custommsg}",
        "parameters": [{"key": "custommsg", "type": "string", "displayName": "Custom Command", "hidden": false,
                        "defaultValue": "", "width": 125, "fadeable": false}]}
     ]}
  ]
})json";

// Only the song-number default differs between shows; showWithoutSongs passes an empty string here
// so the expected default is empty too.
QByteArray Expected(const QString& firstSong)
{
    return QByteArray(kExpected).replace("@FIRST_SONG@", firstSong.toUtf8());
}

// Member names in order, types (an integer is not a double) and values; the first difference
// is named by its path.
QString Difference(const rapidjson::Value& got, const rapidjson::Value& want, const QString& path)
{
    // RapidJSON reports ints and doubles under one number type, so IsInt and IsDouble are compared
    // as well; "api": 1 written as 1.0 fails here with "root.api: different type".
    if (got.GetType() != want.GetType() || got.IsInt() != want.IsInt() || got.IsDouble() != want.IsDouble())
        return path + ": different type";
    if (want.IsObject()) {
        // Counts are checked first so the paired iterator g never runs past the end of got's
        // members in the loop below.
        if (got.MemberCount() != want.MemberCount())
            return path + QString(": %1 members, wanted %2").arg(got.MemberCount()).arg(want.MemberCount());
        auto g = got.MemberBegin();
        // Members are paired by position, not looked up by name. If the output had "displayName"
        // before "identifier", this reports root: member "displayName" where "identifier" belongs.
        for (auto w = want.MemberBegin(); w != want.MemberEnd(); ++w, ++g) {
            const QString name = QString::fromUtf8(w->name.GetString());
            if (name != QString::fromUtf8(g->name.GetString()))
                return path + ": member \"" + g->name.GetString() + "\" where \"" + name + "\" belongs";
            // The path grows with each step down, giving names such as
            // root.conditions[0].parameters[0].values, and the first difference found ends the
            // whole walk.
            const QString d = Difference(g->value, w->value, path + "." + name);
            if (!d.isEmpty())
                return d;
        }
    } else if (want.IsArray()) {
        // Array lengths must match before elements are compared by index.
        if (got.Size() != want.Size())
            return path + QString(": %1 elements, wanted %2").arg(got.Size()).arg(want.Size());
        for (rapidjson::SizeType i = 0; i < want.Size(); ++i) {
            const QString d = Difference(got[i], want[i], path + QString("[%1]").arg(i));
            if (!d.isEmpty())
                return d;
        }
    } else if (got != want) {
        return path + ": different value";
    }
    // An empty string means the two trees match in order, type and value.
    return {};
}

QJsonObject Parsed(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // qFatal ends the whole test run rather than failing one test, so every caller may assume a
    // parsed object.
    if (error.error != QJsonParseError::NoError)
        qFatal("not JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

// The menus and plain parameters a condition can use: those of the root and of every
// condition above it (and, for a template, its own).
struct Scope
{
    // Every parameter key visible at this point, menu or not; a template placeholder must be one
    // of these.
    QSet<QString> names;
    // Maps each menu key in scope to its allowed choice values; a predicate may only test a key
    // found here.
    QHash<QString, QSet<QString>> menuValues;

    void add(const QJsonArray& parameters)
    {
        for (const QJsonValue& p : parameters) {
            const QJsonObject o = p.toObject();
            const QString key = o["key"].toString();
            names.insert(key);
            // A later parameter of the same key replaces the earlier one: its old choices are
            // dropped, and if it is not a menu it stops being usable in predicates.
            menuValues.remove(key);
            // Each choice is a one-member object {"Label": "value"}, so begin().value() takes the
            // value the predicate compares against, not the label.
            if (o["type"].toString() == "menu")
                for (const QJsonValue& choice : o["values"].toArray())
                    menuValues[key].insert(choice.toObject().begin().value().toString());
        }
    }
};

// Walks every condition at every depth, checking each predicate against the scope above it and
// each template against that scope plus the condition's own parameters; count gains one per
// condition visited.
void CheckConditions(const QJsonArray& conditions, const Scope& outer, int* count)
{
    // Static, so both expressions are built once across all recursive calls; the anchors reject
    // any predicate that is not exactly key == 'value'.
    static const QRegularExpression predicateForm(QStringLiteral("^(\\w+) == '([^']*)'$"));
    static const QRegularExpression placeholder(QStringLiteral("\\{([^}]*)\\}"));
    for (const QJsonValue& c : conditions) {
        ++*count;
        const QJsonObject condition = c.toObject();
        const QString predicate = condition["predicate"].toString();
        const QRegularExpressionMatch m = predicateForm.match(predicate);
        QVERIFY2(m.hasMatch(), qPrintable(predicate));
        QVERIFY2(outer.menuValues.contains(m.captured(1)), qPrintable(predicate + ": no such menu in scope"));
        // The value must be one of that menu's choices, so a predicate such as action == 'fadeto'
        // is valid only where the in-scope action menu offers fadeto.
        QVERIFY2(outer.menuValues[m.captured(1)].contains(m.captured(2)), qPrintable(predicate + ": not a choice"));

        // A copy per condition keeps sibling branches apart: the song branch's action menu never
        // leaks into the general branch.
        Scope inner = outer;
        // A condition without parameters, such as the pause one, gives an empty array and leaves
        // the scope unchanged.
        inner.add(condition["parameters"].toArray());
        const QString templ = condition["template"].toString();
        for (auto it = placeholder.globalMatch(templ); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(inner.names.contains(name), qPrintable(templ + ": {" + name + "} is not defined here"));
        }
        // Children are checked against this condition's scope, so their templates may use its
        // parameters.
        CheckConditions(condition["conditions"].toArray(), inner, count);
        // A failed QVERIFY2 only returns from the call it is in, so each level checks for failure
        // here and stops instead of going on to report further failures.
        if (QTest::currentTestFailed())
            return;
    }
}

// What a QLab operator builds: the root's parameters take their defaults unless chosen, each
// condition whose predicate holds is entered (its parameters likewise), and the deepest
// template reached is filled in. Every condition entered is counted in `reached`.
QString Fill(const QJsonObject& root, const QHash<QString, QString>& chosen, QSet<QString>* reached)
{
    // Holds the current value of every parameter taken so far; keys from outer levels stay, and an
    // inner parameter of the same key overwrites them.
    QHash<QString, QString> values;
    auto take = [&](const QJsonArray& parameters) {
        for (const QJsonValue& p : parameters) {
            const QString key = p.toObject()["key"].toString();
            // A chosen value wins over the parameter's default; for example, with nothing chosen,
            // songnumber takes the document's default "2".
            values[key] = chosen.value(key, p.toObject()["defaultValue"].toString());
        }
    };
    take(root["parameters"].toArray());
    QString templ;
    QJsonArray level = root["conditions"].toArray();
    QString where;
    // Each pass enters the first condition at the current level whose predicate holds and descends
    // into its children; it stops when none holds. With message "general" and nothing else chosen,
    // action defaults to "advance", neither child matches, and the general template gives
    // "/zarn/advance".
    for (bool entered = true; entered;) {
        entered = false;
        for (const QJsonValue& c : level) {
            const QJsonObject condition = c.toObject();
            const QStringList parts = condition["predicate"].toString().split(" == ");
            // mid(1, size - 2) strips the single quotes, so "'song'" compares as song; the split
            // relies on the predicate form that CheckConditions verifies.
            if (values.value(parts[0]) != parts[1].mid(1, parts[1].size() - 2))
                continue;
            where += "/" + condition["predicate"].toString();
            reached->insert(where);
            take(condition["parameters"].toArray());
            templ = condition["template"].toString();
            level = condition["conditions"].toArray();
            entered = true;
            break;
        }
    }
    // Every known value is substituted wherever its placeholder appears; a placeholder with no
    // value would stay as literal text and fail the command comparison.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        templ.replace("{" + it.key() + "}", it.value());
    return templ;
}

// Sends the filled command text through the OSC encoder and parser and then the dispatcher, with a
// RecordingHandler appending each handler call it receives to the list returned.
QStringList Dispatched(const QString& command)
{
    const QByteArray datagram = zarn::osc::EncodeOscMessage(command);
    std::size_t used = 0;
    const zarn::osc::OscMessage message = zarn::osc::ParseOscMessage(datagram.constData(), datagram.size(), used);
    QStringList calls;
    zarn::osc::OscCommandDispatcher dispatcher(std::make_unique<RecordingHandler>(&calls));
    dispatcher.Dispatch(message);
    return calls;
}

QString Gain(double decibels)
{
    // Converts decibels to a linear gain, 10^(dB/20); -6 dB gives about 0.501. The value is cast
    // to float before formatting, whereas the sound-effect fadeto case formats the double
    // directly.
    return RecordingHandler::num(static_cast<float>(std::pow(10.0, decibels / 20.0)));
}

// Gathers the predicate path of every condition at every depth, the full set the commands test
// must reach.
void CollectConditions(const QJsonArray& conditions, const QString& where, QSet<QString>* all)
{
    for (const QJsonValue& c : conditions) {
        const QString here = where + "/" + c.toObject()["predicate"].toString();
        all->insert(here);
        CollectConditions(c.toObject()["conditions"].toArray(), here, all);
    }
}

QStringList Entries(const QString& dir)
{
    // Includes hidden files and sorts by name, so any stray temporary or backup file left by an
    // export shows up in the comparison.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QByteArray Read(const QString& path)
{
    // An unopenable file reads as empty, the same as a file with no bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestQLabFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void documentIsTheTree();
    void layout();
    void templatesAndPredicatesAreInScope();
    void commandsReachTheEngineCalls();
    void showWithoutSongs();
    void noEngine();
    void exportWrites_data();
    void exportWrites();
    void exportFailures_data();
    void exportFailures();
};

void TestQLabFileWriter::documentIsTheTree()
{
    QLabFileWriter writer(ShowWithSongs());
    const QByteArray text = Render(writer);
    const QByteArray expected = Expected("2");

    // An independent reader sees the same tree (QJsonObject compares types and values).
    QCOMPARE(Parsed(text), Parsed(expected));

    // RapidJSON's reader keeps member order, which the comparison above cannot see.
    rapidjson::Document got;
    rapidjson::Document want;
    got.Parse(text.constData(), text.size());
    want.Parse(expected.constData(), expected.size());
    QVERIFY(!got.HasParseError());
    QVERIFY(!want.HasParseError());
    const QString difference = Difference(got, want, "root");
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Same show, same bytes.
    QCOMPARE(Render(writer), text);
    QCOMPARE(QString::fromStdString(QLabFileWriter::GetFileName()),
             QStringLiteral("qlab_network_patch_definition.qlabnetwork"));
}

void TestQLabFileWriter::layout()
{
    QLabFileWriter writer(ShowWithSongs());
    const QByteArray text = Render(writer);
    // Requires four-space indentation and the fixed leading members in order, checked on the raw
    // bytes rather than on a parsed tree.
    QVERIFY(text.startsWith("{\n    \"identifier\": \"com.lanternhillstudios.qlab_network_patch_definition"
                            ".qlabnetwork\",\n    \"displayName\": \"ZARN Software\",\n    \"api\": 1,\n"));
    QVERIFY(text.contains("\n    \"network\": [\n        {\n            \"transport\": \"UDP\",\n"));
    // The document ends on the closing brace with no trailing newline.
    QVERIFY(text.endsWith("\n    ]\n}"));
    QVERIFY(!text.contains('\t'));
    // No empty arrays anywhere, so a condition without parameters, such as the pause one, must
    // leave the key out rather than write [].
    QVERIFY(!text.contains("\": [],") && !text.contains("[]"));
}

void TestQLabFileWriter::templatesAndPredicatesAreInScope()
{
    QLabFileWriter writer(ShowWithSongs());
    const QJsonObject root = Parsed(Render(writer));
    Scope scope;
    // The root scope holds the hidden prefix and the message menu, which the top-level predicates
    // test.
    scope.add(root["parameters"].toArray());
    int count = 0;
    CheckConditions(root["conditions"].toArray(), scope, &count);
    QCOMPARE(count, 11); // four messages, four song actions, one sound-effect and two general actions
}

void TestQLabFileWriter::commandsReachTheEngineCalls()
{
    // One command: the parameters chosen away from their defaults, the command text that filling
    // must produce, and the handler calls expected after the leading message entry.
    struct Case
    {
        QHash<QString, QString> chosen;
        QString command;
        QStringList calls;
    };
    const QList<Case> cases{
        {{}, "/zarn/song/2/play", {"play [] [2]"}},
        {{{"songnumber", "10"}}, "/zarn/song/10/play", {"play [] [10]"}},
        {{{"action", "fadeout"}}, "/zarn/fadeout 3.0", {"fadeout [] [] 3"}},
        {{{"action", "fadeto"}}, "/zarn/fadeto -6.0 1.0", {"fadeto [] [] 1 " + Gain(-6) + " stay"}},
        {{{"action", "volume"}}, "/zarn/volume -6.0", {"volume " + Gain(-6)}},
        {{{"message", "event"}, {"eventid", "E12"}}, "/zarn/event/E12/go", {"eventAdvance [] [] E12"}},
        {{{"message", "sfx"}, {"sfxid", "7"}}, "/zarn/sfx/7/play", {"sfxPlay [] [7]"}},
        {{{"message", "sfx"}, {"sfxid", "7"}, {"sfxaction", "stop"}}, "/zarn/sfx/7/stop", {"sfxStop [] [7]"}},
        {{{"message", "sfx"}, {"sfxid", "7"}, {"sfxaction", "fadeto"}},
         "/zarn/sfx/7/fadeto -6.0 1.0",
         {"sfxFadeTo [] [7] " + RecordingHandler::num(std::pow(10.0, -6.0 / 20.0)) + " 1000"}},
        {{{"message", "general"}}, "/zarn/advance", {"advance [] []"}},
        {{{"message", "general"}, {"action", "pause"}}, "/zarn/pause", {"pause [] []"}},
        {{{"message", "general"}, {"action", "stop"}}, "/zarn/stop", {"stop [] []", "sfxStopAll []"}},
        {{{"message", "general"}, {"action", "customcmd"}, {"custommsg", "show/tour/song/3/fadeout 2"}},
         "/zarn/show/tour/song/3/fadeout 2",
         {"fadeout [tour] [3] 2"}},
    };

    QLabFileWriter writer(ShowWithSongs());
    const QJsonObject root = Parsed(Render(writer));
    QSet<QString> reached;
    for (const Case& c : cases) {
        const QString command = Fill(root, c.chosen, &reached);
        QCOMPARE(command, c.command);
        // The OSC address is the text before the first space; for "/zarn/fadeto -6.0 1.0" it is
        // "/zarn/fadeto".
        const QString address = command.section(' ', 0, 0);
        QCOMPARE(Dispatched(command), QStringList{"message " + address} + c.calls);
    }
    // Every condition of the document was used by some command above.
    QSet<QString> all;
    CollectConditions(root["conditions"].toArray(), QString(), &all);
    // Comparing the sets, not just counting, proves that the thirteen cases together enter each of
    // the document's conditions at least once.
    QCOMPARE(reached, all);
}

void TestQLabFileWriter::showWithoutSongs()
{
    QLabFileWriter writer(std::make_shared<SongEngine>(Interface::SongNameMap{}));
    // An empty song map is not an error: the document is the same apart from an empty song-number
    // default.
    QCOMPARE(Parsed(Render(writer)), Parsed(Expected(QString())));
}

void TestQLabFileWriter::noEngine()
{
    QLabFileWriter writer(nullptr);
    std::ostringstream out;
    // A null engine makes Write throw rather than emit a partial document silently.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writer.Write(out));
    // A second call on the same writer throws again; its message is the reason text that
    // exportFailures expects for a missing engine.
    try {
        std::ostringstream again;
        writer.Write(again);
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("QLab File Writer has no data to write."));
    }
    // The opening brace is written before the missing data is detected, which is why export must
    // not write straight to the target.
    QCOMPARE(QString::fromStdString(out.str()), QStringLiteral("{"));
}

void TestQLabFileWriter::exportWrites_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<int>("form");
    // These values, 0, 1 and 2, are the numbers exportWrites compares form against.
    enum { Path, EncodedUrl, DialogUrl };

    // The names hold spaces, '#', '%' and non-ASCII letters, all of which change between a path
    // and a URL.
    const QStringList names{"plain", "with spaces", "hash#1", "100%", "Ünïcødé Sé"};
    for (const QString& name : names) {
        QTest::addRow("%s as a path", qPrintable(name)) << name << int(Path);
        QTest::addRow("%s as an encoded file URL", qPrintable(name)) << name << int(EncodedUrl);
        QTest::addRow("%s as the dialog's URL text", qPrintable(name)) << name << int(DialogUrl);
    }
}

void TestQLabFileWriter::exportWrites()
{
    QFETCH(QString, folderName);
    QFETCH(int, form);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    const QUrl url = QUrl::fromLocalFile(folder);
    // Form 1 gives a percent-encoded URL; form 2 uses QUrl's default toString, which keeps most
    // characters decoded, as the dialog's text would.
    const QString given = form == 0 ? folder : form == 1 ? url.toString(QUrl::FullyEncoded) : url.toString();

    // An older patch is replaced.
    const QString target = QDir(folder).filePath("qlab_network_patch_definition.qlabnetwork");
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is longer than nothing, so the exact byte comparison below fails if the
        // old file is only overwritten in place without being truncated.
        old.write("an older patch that is longer than nothing");
    }

    QLabFileWriter writer(ShowWithSongs());
    // On success nothing may be printed to standard error.
    StreamCapture err(stderr);
    const QLabFileWriter::ExportResult result = writer.ExportToFolder(given);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(result.filePath, target);
    QCOMPARE(Read(target), Render(writer));
    // The folder holds only the patch afterwards, with no leftover temporary or backup file.
    QCOMPARE(Entries(folder), QStringList{"qlab_network_patch_definition.qlabnetwork"});
    QCOMPARE(err.text(), QString());
}

void TestQLabFileWriter::exportFailures_data()
{
    // The setUp column picks what is placed in the folder first; a false engine column builds the
    // writer with a null engine.
    QTest::addColumn<QString>("given"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("engine");

    QTest::newRow("folder missing") << "@/gone" << "" << true;
    QTest::newRow("folder missing, as a file URL") << "file://@/gone%20away" << "" << true;
    QTest::newRow("folder is a file") << "@/a file" << "file" << true;
    QTest::newRow("target is a directory") << "@" << "target directory" << true;
    QTest::newRow("not a local URL") << "http://example.invalid/shows" << "" << true;
    QTest::newRow("empty folder text") << "" << "" << true;
    QTest::newRow("no engine, old patch stays") << "@" << "old patch" << false;
}

void TestQLabFileWriter::exportFailures()
{
    QFETCH(QString, given);
    QFETCH(QString, setUp);
    QFETCH(bool, engine);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("qlab_network_patch_definition.qlabnetwork");
    const QByteArray oldPatch = "{\n    \"identifier\": \"an older patch\"\n}";
    if (setUp == "file") {
        QFile file(dir.filePath("a file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setUp == "target directory") {
        QVERIFY(QDir().mkpath(target));
    } else if (setUp == "old patch") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(oldPatch);
    }
    // Snapshot before the export, so the check below can show that a failed export neither adds
    // nor removes anything.
    const QStringList before = Entries(dir.path());

    QLabFileWriter writer(engine ? ShowWithSongs() : nullptr);
    StreamCapture err(stderr);
    const QLabFileWriter::ExportResult result = writer.ExportToFolder(given.replace("@", dir.path()));
    const QString printed = err.text();
    // Capture ends here, so only what the export itself printed is compared.
    err.restore();

    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    // Each failure prints its reason once, with this exact prefix and a single newline.
    QCOMPARE(printed, "Error exporting qlab: " + result.reason + "\n");
    QCOMPARE(Entries(dir.path()), before);
    // With no engine, the partial output that Write produces before throwing must never reach the
    // old patch.
    if (setUp == "old patch")
        QCOMPARE(Read(target), oldPatch);
    if (setUp == "target directory")
        QVERIFY(QFileInfo(target).isDir());
    // The reason given is the exception text from Write, unchanged.
    if (!engine)
        QCOMPARE(result.reason, QStringLiteral("QLab File Writer has no data to write."));
}

CORVANE_GUILESS_TEST_CLASS(TestQLabFileWriter)
#include "tst_qlab_file_writer.moc"
