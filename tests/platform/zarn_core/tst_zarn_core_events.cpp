/*
 * Qt Test cases for the event and versioning core. They build each event kind and check its
 * accessors, equality and copy through the base class, then the code-to-name table, version
 * parsing and ordering, the change-log file-name rules (version lookup, composing, copy numbers,
 * writer stems), the choice of newest log, key names and timeline copies. Data-driven checks come
 * in pairs: each *_data slot declares columns and adds rows, and Qt runs the slot of the same name
 * once per row, reading each column back with QFETCH under the same name and type. Event factories
 * travel through rows as std::function values, which is why that type is registered as a metatype
 * below.
 */
#include "zarn_core/AmbientSfx.h"
#include "zarn_core/BarsBeats.h"
#include "zarn_core/Caesura.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/Click.h"
#include "zarn_core/CopyZarnEvent.h"
#include "zarn_core/Cut.h"
#include "zarn_core/EditNames.h"
#include "zarn_core/Fermata.h"
#include "zarn_core/FileVersion.h"
#include "zarn_core/HistoryItem.h"
#include "zarn_core/Keys.h"
#include "zarn_core/Marker.h"
#include "zarn_core/NewestChangeLog.h"
#include "zarn_core/MidiStatusNames.h"
#include "zarn_core/Osc.h"
#include "zarn_core/Repeat.h"
#include "zarn_core/Sfx.h"
#include "zarn_core/TempoScale.h"
#include "zarn_core/Timeline.h"
#include "zarn_core/Transpose.h"
#include "zarn_core/Vamp.h"
#include "zarn_core/ZARNVersion.h"

#include <QtTest>
#include "TestRegistry.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

// A QTest column needs a type known to the meta-type system. Registering the factory type lets a
// row carry a function rather than an event, so one row can build two separate instances for the
// equality check.
Q_DECLARE_METATYPE(std::function<std::unique_ptr<cmn::ZarnEvent>()>)

using MakeEvent = std::function<std::unique_ptr<cmn::ZarnEvent>()>;

// Qt finds each private slot by reflection and runs it as a test; a slot ending in _data only
// feeds rows to its partner.
class TestZarnCoreEvents : public QObject
{
    Q_OBJECT

private slots:
    void constructors_data();
    void constructors();
    void equalityIsContent();
    void copyKeepsKindAndContent();
    void markerFromAnyEvent();
    void affectedCodes();
    void nameTable();
    void statusNames();
    void versionParsing_data();
    void versionParsing();
    void versionOrdering();
    void changeLogNames_data();
    void changeLogNames();
    void composeRefusesBadInput();
    void copyNumberNames_data();
    void copyNumberNames();
    void writerStems_data();
    void writerStems();
    void newestLogRule_data();
    void newestLogRule();
    void keyNames_data();
    void keyNames();
    void tempoAndTimeline();
};

// Each event kind gets one row, plus one row with an inverted range; the columns give what each
// accessor must return. Single-point kinds (caesura, marker, osc, sfx, ambient sfx) expect end 0,
// not paired, length 0. Paired kinds expect length end minus start: cut 1920..3840 gives 1920, and
// tempo scale 4000..6000 gives 2000.
void TestZarnCoreEvents::constructors_data()
{
    QTest::addColumn<MakeEvent>("make");
    QTest::addColumn<char>("code");
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("end");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("paired");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<double>("realValue");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("length");

    // The helper keeps each row to one call. The values are streamed in the same order as the
    // addColumn calls above, and that order must stay in step with them.
    auto add = [](const char* row, MakeEvent make, char code, uint start, uint end, const char* id, bool paired,
                  int i, double d, const char* text, uint length) {
        QTest::newRow(row) << make << code << start << end << QString(id) << paired << i << d << QString(text)
                           << length;
    };
    add("caesura", [] { return std::make_unique<CL::Caesura>(960, "N1.3", 0); }, 'N', 960, 0, "N1.3", false, 0, 0,
        "", 0);
    add("marker", [] { return std::make_unique<CL::Marker>(480, "Letter A", "E1.2"); }, 'E', 480, 0, "E1.2", false,
        0, 0, "Letter A", 0);
    add("osc", [] { return std::make_unique<CL::Osc>(1440, "S1.4", CL::OscProperties("/cue/1/go", "NETWORK0")); },
        'S', 1440, 0, "S1.4", false, 0, 0, "", 0);
    add("cut", [] { return std::make_unique<CL::Cut>(1920, 3840, "B2.1", 0); }, 'B', 1920, 3840, "B2.1", true, 0, 0,
        "", 1920);
    // The row name differs from the class built; code 'M' is what links it to the Fermata entry in
    // the name table.
    add("skip", [] { return std::make_unique<CL::Fermata>(0, 480, "M1.1", 0); }, 'M', 0, 480, "M1.1", true, 0, 0, "",
        480);
    add("vamp", [] { return std::make_unique<CL::Vamp>(1920, 3840, "V2.1", 0); }, '@', 1920, 3840, "V2.1", true, 0,
        0, "", 1920);
    // The fourth argument of repeat, click and transpose comes back as int_value (3, 8, -6), so
    // negative values pass through unchanged.
    add("repeat", [] { return std::make_unique<CL::Repeat>(0, 7680, "A1.1", 3); }, 'A', 0, 7680, "A1.1", true, 3, 0,
        "", 7680);
    add("click", [] { return std::make_unique<CL::Click>(0, 1920, "L1.1", 8); }, 'L', 0, 1920, "L1.1", true, 8, 0,
        "", 1920);
    add("transpose", [] { return std::make_unique<CL::Transpose>(100, 200, "C1.1", -6); }, 'C', 100, 200, "C1.1",
        true, -6, 0, "", 100);
    // This is the one kind whose code ('D') differs from its id letter ('T'), and whose fourth
    // argument comes back as float_value rather than int_value.
    add("tempo scale", [] { return std::make_unique<CL::TempoScale>(4000, 6000, "T5.1", 1.1); }, 'D', 4000, 6000,
        "T5.1", true, 0, 1.1, "", 2000);
    add("sfx", [] { return std::make_unique<CL::Sfx>(10, "Q1.1", CL::SfxProperties("Thunder")); }, 'Q', 10, 0,
        "Q1.1", false, 0, 0, "", 0);
    add("ambient sfx", [] { return std::make_unique<CL::AmbientSfx>(10, "R1.1", CL::SfxProperties("Rain")); }, 'R',
        10, 0, "R1.1", false, 0, 0, "", 0);
    // With start above end, both bounds are kept as given, but the length is 0 rather than a
    // wrapped unsigned difference.
    add("inverted range has no length", [] { return std::make_unique<CL::Cut>(3840, 1920, "B9", 0); }, 'B', 3840,
        1920, "B9", true, 0, 0, "", 0);
}

void TestZarnCoreEvents::constructors()
{
    QFETCH(MakeEvent, make);
    QFETCH(char, code);
    QFETCH(uint, start);
    QFETCH(uint, end);
    QFETCH(QString, id);
    QFETCH(bool, paired);
    QFETCH(int, intValue);
    QFETCH(double, realValue);
    QFETCH(QString, text);
    QFETCH(uint, length);

    // make is called here and once more at the end, so equality is tested between two separately
    // built objects, not an object and itself.
    const auto event = make();
    QCOMPARE(event->code(), code);
    QCOMPARE(event->start(), start);
    // For every kind, abs_time is expected to equal start.
    QCOMPARE(event->abs_time(), start);
    QCOMPARE(event->end(), end);
    QCOMPARE(QString::fromStdString(event->EventId()), id);
    QCOMPARE(event->IsPairedEvent(), paired);
    QCOMPARE(event->int_value(), intValue);
    // The double column is narrowed to float before comparing, so 1.1 matches the accessor's
    // single-precision result exactly.
    QCOMPARE(event->float_value(), static_cast<float>(realValue));
    QCOMPARE(QString::fromStdString(event->value()), text);
    QCOMPARE(event->GetLengthTicks(), length);
    QVERIFY(*event == *make());
}

// Each negative check changes one field of the vamp: the fourth argument, start, end or id. This
// shows each of them takes part in ==.
void TestZarnCoreEvents::equalityIsContent()
{
    const CL::Vamp vamp(1920, 3840, "V2.1", 2);
    QVERIFY(vamp == CL::Vamp(1920, 3840, "V2.1", 2));
    QVERIFY(!(vamp == CL::Vamp(1920, 3840, "V2.1", 3)));
    QVERIFY(!(vamp == CL::Vamp(1921, 3840, "V2.1", 2)));
    QVERIFY(!(vamp == CL::Vamp(1920, 3841, "V2.1", 2)));
    QVERIFY(!(vamp == CL::Vamp(1920, 3840, "V2.2", 2)));
    // Same fields, different kind.
    QVERIFY(!(vamp == CL::Repeat(1920, 3840, "V2.1", 2)));
    // Kind-specific payloads count as well: the second OSC property, the sfx name and the tempo
    // scale factor.
    QVERIFY(!(CL::Osc(1, "S", {"/a", "N0"}) == CL::Osc(1, "S", {"/a", "N1"})));
    QVERIFY(!(CL::Sfx(1, "Q", CL::SfxProperties("a")) == CL::Sfx(1, "Q", CL::SfxProperties("b"))));
    QVERIFY(!(CL::TempoScale(0, 1, "T", 1.0) == CL::TempoScale(0, 1, "T", 1.5)));
    // A copy through the base (a queued signal) still equals the original.
    const cmn::ZarnEvent sliced = vamp;
    // The sliced copy keeps code '@' and compares equal across base and derived objects, so == can
    // only be using data the base object holds.
    QVERIFY(sliced == vamp);
    QCOMPARE(sliced.code(), '@');
    // Members of a newer writer are not content.
    cmn::ZarnEvent withExtras = vamp;
    // The unknown-members JSON is set on one side only, yet the two still compare equal.
    withExtras.UnknownMembersJson(R"({"color":"red"})");
    QVERIFY(withExtras == vamp);
}

// CopyZarnEvent takes a base reference and must return an object of the original derived class.
// The Osc check reads osc_properties through the copy.
void TestZarnCoreEvents::copyKeepsKindAndContent()
{
    const CL::Osc osc(1440, "S1.4", CL::OscProperties("/cue/1/go", "NETWORK0"));
    const cmn::ZarnEvent& base = osc;
    const auto copy = CL::CopyZarnEvent(base);
    QVERIFY(dynamic_cast<CL::Osc*>(copy.get()) != nullptr);
    QVERIFY(*copy == osc);
    QCOMPARE(copy->osc_properties().Message(), std::string("/cue/1/go"));

    // Every kind copies to its own class.
    const cmn::ZarnEvent kinds[] = {CL::Caesura(1, "a", 0), CL::Click(0, 1, "b", 1), CL::Cut(0, 1, "c", 0),
                                    CL::Fermata(0, 1, "d", 0), CL::Marker(0, "t", "e"), CL::Repeat(0, 1, "f", 1),
                                    CL::TempoScale(0, 1, "g", 1.0), CL::Transpose(0, 1, "h", 1), CL::Vamp(0, 1, "i", 0),
                                    CL::Sfx(0, "j", {}), CL::AmbientSfx(0, "k", {})};
    // The array holds base objects sliced from each kind, so the copy must rebuild the derived
    // class from what the base object holds. typeid on the dereferenced pointer sees the dynamic
    // type.
    for (const auto& k : kinds) {
        const auto c = CL::CopyZarnEvent(k);
        QVERIFY(*c == k);
        QVERIFY(typeid(*c) != typeid(cmn::ZarnEvent));
    }
    // An unknown kind still copies.
    const cmn::ZarnEvent unknown('Z', 5, 0, "z");
    // No typeid check here: a code with no event class only has to round-trip its content.
    QVERIFY(*CL::CopyZarnEvent(unknown) == unknown);
}

void TestZarnCoreEvents::markerFromAnyEvent()
{
    const CL::Marker original(960, "Letter B", "E1.3");
    const cmn::ZarnEvent& base = original;
    // A Marker can be rebuilt from a base reference alone and keeps its text value.
    const CL::Marker rebuilt(base);
    QVERIFY(rebuilt == original);
    QCOMPARE(rebuilt.value(), std::string("Letter B"));
}

// GetAffectedCodes collects the code of each event an item touches, whether before (Delete), after
// (Add) or both (Change). Listing order would give 'E','@','L','E', but the expected result is
// ascending and has no duplicates: '@' (64), 'E' (69), 'L' (76).
void TestZarnCoreEvents::affectedCodes()
{
    using Item = CL::HistoryItem;
    // Each item is a group string, an action, the event before and the event after; empty braces
    // stand for the side that is absent.
    const std::vector<Item> items = {
        {"1", Item::Action::Add, {}, CL::Marker(0, "x", "E")},
        {"1", Item::Action::Delete, CL::Vamp(0, 1, "V", 0), {}},
        {"1", Item::Action::Change, CL::Click(0, 1, "L", 4), CL::Click(0, 2, "L", 4)},
        {"2", Item::Action::Add, {}, CL::Marker(5, "y", "E2")},
    };
    QCOMPARE(CL::GetAffectedCodes(items), (std::vector<int>{'@', 'E', 'L'}));
    // An empty history yields an empty list.
    QVERIFY(CL::GetAffectedCodes({}).empty());
}

void TestZarnCoreEvents::nameTable()
{
    const auto& names = codes::editNameByZarnEventCode;
    // The event list's icons are keyed on these names.
    const std::map<unsigned char, std::string> expected = {
        {'@', "Vamp"}, {'A', "Repeat"}, {'B', "Cut"},     {'C', "Transpose"}, {'D', "Tempo"},       {'E', "Marker"},
        {'L', "Click"}, {'M', "Fermata"}, {'N', "Caesura"}, {'Q', "Sfx"},     {'R', "Ambient Sfx"}, {'S', "OSC"}};
    // Comparing the whole map also fails if any code is added or removed.
    QCOMPARE(names, expected);
    // A full refresh walks the keys in this order.
    std::string order;
    // std::map walks its keys in ascending order, so '@' (64) comes before the capital letters,
    // which then follow alphabetically.
    for (const auto& [code, name] : names)
        order += static_cast<char>(code);
    QCOMPARE(order, std::string("@ABCDELMNQRS"));
}

void TestZarnCoreEvents::statusNames()
{
    // at() is used so that an absent key throws instead of inserting. 0x90 is present, but 0x91,
    // the same message on another MIDI channel, is not, so the table is keyed on channel-less
    // status bytes.
    QCOMPARE(std_midi::sb::status_names.at(0x90), std::string("Note On"));
    QCOMPARE(std_midi::sb::status_names.at(0xB0), std::string("Control Change"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, std_midi::sb::status_names.at(0x91));
}

// Accepted rows give major and minor. Refused rows name the expected exception family: range for
// any number above 255, including one too long for any integer type, and invalid for malformed
// text. Malformed text includes a missing part, a third part, a sign, a leading blank or letters.
// Leading zeros are accepted: '003.010' reads as 3.10.
void TestZarnCoreEvents::versionParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("error"); // "", "invalid", "range"

    QTest::newRow("3.2") << "3.2" << 3 << 2 << "";
    QTest::newRow("0.0") << "0.0" << 0 << 0 << "";
    QTest::newRow("255.255") << "255.255" << 255 << 255 << "";
    QTest::newRow("leading zeros") << "003.010" << 3 << 10 << "";
    QTest::newRow("256.0") << "256.0" << 0 << 0 << "range";
    QTest::newRow("1.256") << "1.256" << 0 << 0 << "range";
    // Twenty digits overflow even a 64-bit integer, yet the expected error is still range, not
    // invalid.
    QTest::newRow("huge") << "99999999999999999999.1" << 0 << 0 << "range";
    QTest::newRow("no dot") << "3" << 0 << 0 << "invalid";
    QTest::newRow("empty") << "" << 0 << 0 << "invalid";
    QTest::newRow("empty minor") << "3." << 0 << 0 << "invalid";
    QTest::newRow("three parts") << "1.2.3" << 0 << 0 << "invalid";
    QTest::newRow("negative") << "-1.2" << 0 << 0 << "invalid";
    QTest::newRow("blank") << " 1.2" << 0 << 0 << "invalid";
    QTest::newRow("letters") << "a.b" << 0 << 0 << "invalid";
}

// The same text goes to two parsers, the FileVersion constructor and ZARNVersion::SetWithString.
// They must agree on the values read and on the exception type thrown.
void TestZarnCoreEvents::versionParsing()
{
    QFETCH(QString, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, error);
    const std::string t = text.toStdString();

    // Starting from 7.7, a value no row produces, lets the test see whether a refused text left
    // the version untouched.
    cmn::ZARNVersion version(7, 7);
    if (error.isEmpty()) {
        const cmn::FileVersion file(t);
        QCOMPARE(int(file.Major()), major);
        QCOMPARE(int(file.Minor()), minor);
        version.SetWithString(t);
        QCOMPARE(int(version.major), major);
        QCOMPARE(int(version.minor), minor);
        // GetAsString prints without padding, so '003.010' comes back as '3.10'.
        QCOMPARE(QString::fromStdString(version.GetAsString()), QString("%1.%2").arg(major).arg(minor));
        return;
    }
    try {
        version.SetWithString(t);
        // This is reached only if no exception was thrown.
        QFAIL("accepted");
    } catch (const std::out_of_range& e) {
        QCOMPARE(error, QString("range"));
        QVERIFY2(std::string(e.what()).find(t) != std::string::npos, e.what()); // names the version
    } catch (const std::invalid_argument&) {
        QCOMPARE(error, QString("invalid"));
    }
    // A refused text leaves the value as it was.
    QCOMPARE(version, cmn::ZARNVersion(7, 7));
    // The FileVersion constructor must throw the same family that SetWithString did.
    if (error == "range")
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, cmn::FileVersion{t});
    else
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, cmn::FileVersion{t});
}

void TestZarnCoreEvents::versionOrdering()
{
    // Sorting is numeric, part by part, with major first: 1.9 before 1.10, and 2.255 before 3.0. A
    // text sort would put 1.10 before 1.9 and 10.0 before 2.255.
    std::vector<cmn::ZARNVersion> versions = {{3, 2}, {1, 10}, {3, 0}, {1, 9}, {10, 0}, {2, 255}};
    std::sort(versions.begin(), versions.end());
    QCOMPARE(versions, (std::vector<cmn::ZARNVersion>{{1, 9}, {1, 10}, {2, 255}, {3, 0}, {3, 2}, {10, 0}}));
    // FileVersion's >= is reflexive and compares numerically in the same way.
    QVERIFY(cmn::FileVersion("3.2") >= cmn::FileVersion("3.2"));
    QVERIFY(cmn::FileVersion("3.10") >= cmn::FileVersion("3.9"));
    QVERIFY(!(cmn::FileVersion("2.255") >= cmn::FileVersion("3.0")));
    QVERIFY(cmn::FileVersion("10.0") >= cmn::FileVersion("9.9"));
}

// VersionOf accepts a name ending in lower-case '.logdata' with a version after the last dash of
// the file name. The version has exactly two dot-separated parts, each of one to three digits,
// with no sign, and each at most 255. In 'spring-gala-2-0.12' only the text after the last dash,
// 0.12, counts.
void TestZarnCoreEvents::changeLogNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version"); // empty: not a change-log name
    QTest::newRow("plain") << "gala-3.1.logdata" << "3.1";
    QTest::newRow("dash in stem") << "spring-gala-2-0.12.logdata" << "0.12";
    QTest::newRow("path") << "/data/show/gala-255.255.logdata" << "255.255";
    // The dash and version here sit in a folder name; the file name gala.logdata has no dash, so
    // no version is found.
    QTest::newRow("version in a folder name") << "/data/show-1.2/gala.logdata" << "";
    QTest::newRow("upper-case suffix") << "gala-3.1.LOGDATA" << "";
    QTest::newRow("no dash") << "gala3.1.logdata" << "";
    QTest::newRow("out of range") << "gala-256.1.logdata" << "";
    QTest::newRow("not a version") << "gala-x.logdata" << "";
    QTest::newRow("other extension") << "gala-3.1.json" << "";
    QTest::newRow("extension only") << ".logdata" << "";
    QTest::newRow("no dot") << "gala-3.logdata" << "";
    QTest::newRow("three numbers") << "gala-1.2.3.logdata" << "";
    QTest::newRow("letter for a number") << "gala-a.2.logdata" << "";
    QTest::newRow("empty number") << "gala-.2.logdata" << "";
    QTest::newRow("signed number") << "gala-+1.2.logdata" << "";
    QTest::newRow("minor out of range") << "gala-1.256.logdata" << "";
    // Three digits per part is the most accepted, zeros included; the value prints back unpadded
    // as 1.10.
    QTest::newRow("three digits") << "gala-001.010.logdata" << "1.10";
    QTest::newRow("four digits") << "gala-0001.2.logdata" << "";
    QTest::newRow("four-digit minor") << "gala-1.0002.logdata" << "";
}

void TestZarnCoreEvents::changeLogNames()
{
    QFETCH(QString, name);
    QFETCH(QString, version);
    // VersionOf returns an optional, empty for any refused name; an accepted one is compared
    // through its printed form.
    const auto v = CL::ChangeLogName::VersionOf(name.toStdString());
    if (version.isEmpty()) {
        QVERIFY(!v.has_value());
    } else {
        QVERIFY(v.has_value());
        QCOMPARE(QString::fromStdString(v->GetAsString()), version);
    }
}

void TestZarnCoreEvents::composeRefusesBadInput()
{
    // Compose joins stem, dash, major.minor and '.logdata'. Numbers above 255 throw
    // std::out_of_range, with the would-be version text in the message.
    QCOMPARE(CL::ChangeLogName::Compose("spring-gala", 3, 12), std::string("spring-gala-3.12.logdata"));
    try {
        CL::ChangeLogName::Compose("gala", 256, 0);
        QFAIL("256 accepted");
    } catch (const std::out_of_range& e) {
        QVERIFY(std::string(e.what()).find("256.0") != std::string::npos);
    }
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, CL::ChangeLogName::Compose("gala", 1, 300));
    // RequirePlainName refuses an empty name, a lone dot, any '..' even inside a name, and a slash
    // of either kind; Compose applies the same check to its stem.
    for (const char* bad : {"", "..", "a/b", "a\\b", "x..y", "."})
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CL::ChangeLogName::RequirePlainName(bad));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CL::ChangeLogName::Compose("../evil", 1, 0));
    // A well-formed change-log name passes; if it threw, the uncaught exception would fail the
    // test.
    CL::ChangeLogName::RequirePlainName("gala-1.0.logdata");
}

// WithCopyNumber puts ~N directly before the dash that precedes the version, and replaces an
// existing ~digits mark instead of adding a second one. A '~' with no digits is left as part of
// the stem. The version text keeps its padding. A name without a version, a name that is not
// plain, or number 1 makes the call throw.
void TestZarnCoreEvents::copyNumberNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("number");
    QTest::addColumn<QString>("numbered"); // empty: refused
    QTest::newRow("plain") << "lanterns-3.0.logdata" << 2u << "lanterns~2-3.0.logdata";
    QTest::newRow("dash in stem") << "spring-gala-1.12.logdata" << 3u << "spring-gala~3-1.12.logdata";
    QTest::newRow("number replaced, not added") << "lanterns~2-3.0.logdata" << 4u << "lanterns~4-3.0.logdata";
    QTest::newRow("tilde without digits stays") << "lanterns~-3.0.logdata" << 2u << "lanterns~~2-3.0.logdata";
    QTest::newRow("version kept as written") << "a-003.01.logdata" << 2u << "a~2-003.01.logdata";
    // An empty stem is allowed; the mark alone goes in front of the dash.
    QTest::newRow("empty stem") << "-3.0.logdata" << 2u << "~2-3.0.logdata";
    QTest::newRow("no version") << "lanterns.logdata" << 2u << "";
    QTest::newRow("not a plain name") << "../lanterns-3.0.logdata" << 2u << "";
    QTest::newRow("number 1") << "lanterns-3.0.logdata" << 1u << "";
}

// A second file of a version reads as that version, and what is written from it goes on under
// the stem the first file had.
void TestZarnCoreEvents::copyNumberNames()
{
    QFETCH(QString, name);
    QFETCH(uint, number);
    QFETCH(QString, numbered);
    // An empty expected name means the call must throw std::invalid_argument.
    if (numbered.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CL::ChangeLogName::WithCopyNumber(name.toStdString(), number));
        return;
    }
    const std::string made = CL::ChangeLogName::WithCopyNumber(name.toStdString(), number);
    QCOMPARE(QString::fromStdString(made), numbered);
    // The mark must not change what the name means: it keeps the same version, stays a plain name,
    // has the same writer stem, and gives the same name once the mark is removed.
    QCOMPARE(CL::ChangeLogName::VersionOf(made), CL::ChangeLogName::VersionOf(name.toStdString()));
    CL::ChangeLogName::RequirePlainName(made);
    QCOMPARE(CL::ChangeLogName::WriterStem(made), CL::ChangeLogName::WriterStem(name.toStdString()));
    QCOMPARE(CL::ChangeLogName::WithoutCopyNumber(made), CL::ChangeLogName::WithoutCopyNumber(name.toStdString()));
}

// WriterStem is the file name's text before its last dash, with a trailing ~digits mark removed,
// and empty when there is no dash. A '~' followed by letters, or a mark inside the stem, is not a
// mark. WithoutCopyNumber removes such a mark only from a name that has a version.
void TestZarnCoreEvents::writerStems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("shared"); // the name without its copy mark
    QTest::newRow("plain") << "lanterns-3.0.logdata" << "lanterns" << "lanterns-3.0.logdata";
    QTest::newRow("copy mark") << "lanterns~2-3.0.logdata" << "lanterns" << "lanterns-3.0.logdata";
    QTest::newRow("two-digit mark") << "lanterns~12-3.1.logdata" << "lanterns" << "lanterns-3.1.logdata";
    QTest::newRow("dash in stem") << "spring-gala~3-1.12.logdata" << "spring-gala" << "spring-gala-1.12.logdata";
    // Only the file name is read, so the folder's show-1.2 is ignored. The shared form is left
    // unchecked for a path.
    QTest::newRow("path") << "/data/show-1.2/lanterns~2-3.0.logdata" << "lanterns" << "";
    QTest::newRow("tilde without digits") << "lanterns~-3.0.logdata" << "lanterns~" << "lanterns~-3.0.logdata";
    QTest::newRow("letters after the tilde") << "lanterns~b2-3.0.logdata" << "lanterns~b2" << "lanterns~b2-3.0.logdata";
    QTest::newRow("letters after the digits") << "lanterns~2b-3.0.logdata" << "lanterns~2b" << "lanterns~2b-3.0.logdata";
    QTest::newRow("mark inside the stem") << "lan~2terns-3.0.logdata" << "lan~2terns" << "lan~2terns-3.0.logdata";
    QTest::newRow("nothing but a mark") << "~2-3.0.logdata" << "" << "-3.0.logdata";
    // Without a version, WriterStem still drops the mark, but WithoutCopyNumber leaves the name as
    // it is.
    QTest::newRow("no version") << "mon~2-backup.logdata" << "mon" << "mon~2-backup.logdata";
    QTest::newRow("no dash") << "lanterns~2.logdata" << "" << "lanterns~2.logdata";
}

// Saves and shares made while a kept copy is loaded: the copy's mark goes no further.
void TestZarnCoreEvents::writerStems()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QFETCH(QString, shared);
    QCOMPARE(QString::fromStdString(CL::ChangeLogName::WriterStem(name.toStdString())), stem);
    // Rows with an empty shared column skip the mark-removal checks.
    if (!shared.isEmpty()) {
        const std::string without = CL::ChangeLogName::WithoutCopyNumber(name.toStdString());
        QCOMPARE(QString::fromStdString(without), shared);
        QCOMPARE(CL::ChangeLogName::VersionOf(without), CL::ChangeLogName::VersionOf(name.toStdString()));
    }
}

void TestZarnCoreEvents::newestLogRule_data()
{
    // Entries as "name version age", age in microseconds before a fixed time; in listing order.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("newest"); // empty: none
    // An empty list yields a null result, shown as an empty name.
    QTest::newRow("none") << QStringList{} << "";
    // The rule the rows pin down: a higher version wins whatever its write time. Among equal
    // versions the later write, with the smaller age, wins, even by one microsecond. Among equal
    // times the name that sorts last wins, so 'b' beats 'a' and 'lanterns~2' beats 'lanterns',
    // because '~' sorts after '-'.
    QTest::newRow("version over time")
        << QStringList{"a-3.10.logdata 3.10 9000000", "a-3.2.logdata 3.2 0", "a-2.99.logdata 2.99 0"}
        << "a-3.10.logdata";
    QTest::newRow("major over minor") << QStringList{"a-1.200.logdata 1.200 0", "a-2.0.logdata 2.0 5"}
                                      << "a-2.0.logdata";
    QTest::newRow("equal versions: the later write") << QStringList{"b-3.0.logdata 3.0 5000", "a-3.0.logdata 3.0 1000"}
                                                     << "a-3.0.logdata";
    QTest::newRow("equal versions, listed the other way")
        << QStringList{"a-3.0.logdata 3.0 1000", "b-3.0.logdata 3.0 5000"} << "a-3.0.logdata";
    QTest::newRow("a microsecond apart") << QStringList{"z-3.0.logdata 3.0 1", "a-3.0.logdata 3.0 0"}
                                         << "a-3.0.logdata";
    QTest::newRow("equal times: by name") << QStringList{"b-3.0.logdata 3.0 7", "a-3.0.logdata 3.0 7"}
                                          << "b-3.0.logdata";
    QTest::newRow("equal times, listed the other way") << QStringList{"a-3.0.logdata 3.0 7", "b-3.0.logdata 3.0 7"}
                                                       << "b-3.0.logdata";
    QTest::newRow("a fetched copy beside the local file")
        << QStringList{"lanterns~2-3.0.logdata 3.0 7", "lanterns-3.0.logdata 3.0 7", "lanterns-2.9.logdata 2.9 0"}
        << "lanterns~2-3.0.logdata";
}

void TestZarnCoreEvents::newestLogRule()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, newest);
    // Every age is subtracted from one captured time, so the gaps between entries are exact
    // however long the test takes.
    const std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now();
    std::vector<CL::LogFileEntry> logs;
    for (const QString& text : entries) {
        // Fields are split on single spaces, so names in the rows cannot contain spaces.
        const QStringList parts = text.split(' ');
        CL::LogFileEntry entry;
        entry.name = parts[0].toStdString();
        entry.version.SetWithString(parts[1].toStdString());
        entry.written = now - std::chrono::microseconds(parts[2].toLongLong());
        logs.push_back(entry);
    }
    const CL::LogFileEntry* found = CL::NewestLog(logs);
    // A null result maps to an empty string, matching the empty column of the 'none' row.
    QCOMPARE(found ? QString::fromStdString(found->name) : QString(), newest);
    // A strict order: never both ways, never an entry over itself.
    for (const CL::LogFileEntry& a : logs) {
        QVERIFY(!CL::IsNewerLog(a, a));
        for (const CL::LogFileEntry& b : logs)
            QVERIFY(!(CL::IsNewerLog(a, b) && CL::IsNewerLog(b, a)));
    }
    // The listing order never decides.
    std::reverse(logs.begin(), logs.end());
    found = CL::NewestLog(logs);
    QCOMPARE(found ? QString::fromStdString(found->name) : QString(), newest);
}

void TestZarnCoreEvents::keyNames_data()
{
    // sf counts sharps when positive and flats when negative, and mi is 0 for major and 1 for
    // minor: -3 gives Eb major or C minor. sf 8 and mi 2 both yield an empty name.
    QTest::addColumn<int>("sf");
    QTest::addColumn<int>("mi");
    QTest::addColumn<QString>("name");
    QTest::newRow("C") << 0 << 0 << "C";
    QTest::newRow("Am") << 0 << 1 << "Am";
    QTest::newRow("Eb") << -3 << 0 << "Eb";
    QTest::newRow("Cm") << -3 << 1 << "Cm";
    QTest::newRow("F#m") << 3 << 1 << "F#m";
    QTest::newRow("C#") << 7 << 0 << "C#";
    QTest::newRow("Cb") << -7 << 0 << "Cb";
    QTest::newRow("out of range") << 8 << 0 << "";
    QTest::newRow("bad mode") << 0 << 2 << "";
}

void TestZarnCoreEvents::keyNames()
{
    QFETCH(int, sf);
    QFETCH(int, mi);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(TL::Keys::keyNameFromSig(sf, mi)), name);
}

void TestZarnCoreEvents::tempoAndTimeline()
{
    // bpm(n) rescales the quarter-note tempo to a beat of n ticks, with 24 to the quarter. For
    // example 120 × 24 / 36 = 80 and 120 × 24 / 12 = 240. A zero beat gives 0 instead of dividing
    // by zero.
    const TL::Tempo tempo(120.0);
    QCOMPARE(tempo.bpm(24), 120.0);
    QCOMPARE(tempo.bpm(36), 80.0);  // dotted quarter
    QCOMPARE(tempo.bpm(12), 240.0); // eighth
    QCOMPARE(tempo.bpm(0), 0.0);

    TL::Timeline timeline;
    // This entry must read back as sf -1 and mi 0, one flat major, which names F below.
    timeline.MutableKeys().push_back({0, 0, -1});
    timeline.MutableTempos().push_back({0, TL::Tempo(96.0)});
    // The 6 of this meter entry is read back as the numerator.
    timeline.MutableMeters().push_back({0, 6, 8});
    // The copy is checked field by field and with ==, so copying must carry all three sequences.
    const TL::Timeline copy = timeline;
    QCOMPARE(copy.GetKeys().size(), std::size_t(1));
    QCOMPARE(TL::Keys::keyNameFromSig(copy.GetKeys()[0].sf, copy.GetKeys()[0].mi), std::string("F"));
    QCOMPARE(copy.GetTempos()[0].tempo.bpm(24), 96.0);
    QCOMPARE(int(copy.GetMeters()[0].numerator), 6);
    QVERIFY(copy == timeline);

    // Each BarsBeats here is built from a tick, a beat and a bar-number string, read back through
    // tick(), beat() and bar_number().
    const TL::TimelineSequence<TL::BarsBeats> bars{{0, 1, "1"}, {480, 2, "1"}, {1920, 1, "2"}};
    TL::TimelineSequence<TL::BarsBeats> copied = bars;
    QCOMPARE(copied.size(), std::size_t(3));
    QCOMPARE(copied[2].bar_number(), std::string("2"));
    QCOMPARE(copied[1].beat(), 2);
    QCOMPARE(copied[1].tick(), 480u);
    // A default-built BarsBeats sits at tick 0.
    QCOMPARE(TL::BarsBeats().tick(), 0u);
}

// The Q_OBJECT class is declared in this source file, so its moc output is included here, after
// the registration.
CORVANE_GUILESS_TEST_CLASS(TestZarnCoreEvents)
#include "tst_zarn_core_events.moc"
