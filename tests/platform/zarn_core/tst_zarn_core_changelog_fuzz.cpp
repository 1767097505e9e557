/*
 * Builds one valid change log holding every event kind in three songs, serializes it, then applies
 * 4000 seeded random mutations to that text and parses each result. Mutate picks one of seven
 * kinds of damage and returns a new string, so the base text is never altered. A parsed document
 * must serialize, parse back to equal data and serialize again to identical text. A refused one
 * must throw ChangeLogFormatError or ChangeLogVersionError, and any other std::exception fails the
 * run. The closing counts require that both outcomes occur often.
 */
#include "zarn_core/Caesura.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ChangeLogFormatError.h"
#include "zarn_core/ChangeLogVersionError.h"
#include "zarn_core/Click.h"
#include "zarn_core/Cut.h"
#include "zarn_core/Marker.h"
#include "zarn_core/Osc.h"
#include "zarn_core/Repeat.h"
#include "zarn_core/TempoScale.h"
#include "zarn_core/Vamp.h"

#include <QtTest>
#include "TestRegistry.h"

#include <random>

// Feeds the reader thousands of damaged change logs from a fixed seed. Each must either
// read (and then save and read back the same) or fail with the reader's own exception.
class TestZarnCoreChangeLogFuzz : public QObject
{
    Q_OBJECT

private slots:
    void malformedInputNeverCrashes();

private:
    // Returns a copy of base with one kind of damage chosen from random; each call advances the
    // generator, so the documents produced depend on call order as well as on the seed.
    std::string Mutate(const std::string& base, std::mt19937& random);
};

namespace {

// Version 2.7 with one network and one output path, and songs "1", "2" and "5A" each holding eight
// events whose ids embed the song name, e.g. song "5A" gives "E5A.1" and "V5A.1", so ids stay
// unique across the whole log.
std::string BaseDocument()
{
    CL::ChangeLogData data;
    data.version = cmn::ZARNVersion(2, 7);
    data.modified = 1666893600;
    data.networks.push_back(CL::NetworkPath("NETWORK0", "QLab", "127.0.0.1", 53000, 0));
    data.outputPaths.push_back(CL::OutputPath("p1", "Main", "", ""));
    for (const char* song : {"1", "2", "5A"}) {
        CL::SongLog& log = data.songs[song];
        const std::string s = song;
        log.Insert(CL::Marker(960, "Letter A", "E" + s + ".1"));
        log.Insert(CL::Caesura(1440, "N" + s + ".1", 0));
        log.Insert(CL::Osc(1440, "S" + s + ".1", {"/cue/1/go", "NETWORK0"}));
        log.Insert(CL::Cut(1920, 3840, "B" + s + ".1", 0));
        log.Insert(CL::Vamp(3840, 5760, "V" + s + ".1", 2));
        log.Insert(CL::Repeat(5760, 7680, "A" + s + ".1", 2));
        log.Insert(CL::Click(0, 1920, "L" + s + ".1", 8));
        log.Insert(CL::TempoScale(4000, 6000, "T" + s + ".1", 1.25));
    }
    return CL::ChangeLogFile::Serialize(data);
}

// Text spliced in at value positions: wrong types, empty containers, integers just past 32-bit
// limits, doubles out of range, escaped control and surrogate characters, unbalanced brackets,
// version-like strings and non-numeric literals.
const char* kReplacements[] = {
    "\"x\"", "\"\"", "[]", "{}", "null", "true", "-1", "0", "1.5", "1e400", "-1e400", "99999999999999999999",
    "4294967296", "4294967295", "2147483648", "-2147483649", "\"\\u0000\"", "\"\\ud800\"", "[[[[", "}", "\"1.0\"",
    "\"2.0\"", "\"1.9\"", "\"@\"", "\"Z\"", "\"EE\"", "256", "65536", "NaN", "Infinity", "0.0000001",
};

} // namespace

std::string TestZarnCoreChangeLogFuzz::Mutate(const std::string& base, std::mt19937& random)
{
    // Uniform index in [0, n-1]; for example pick(7) yields 0 to 6, and 6 falls through to the
    // default branch.
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string doc = base;
    const int kind = static_cast<int>(pick(7));
    switch (kind) {
    case 0: // truncated
        // pick(size) is at most size-1, so at least the last byte is always cut; a result of 0
        // leaves an empty document.
        doc.resize(pick(doc.size()));
        break;
    case 1: { // random bytes overwritten
        // One to eight positions get any byte value 0-255; a position may be hit twice.
        const std::size_t n = 1 + pick(8);
        for (std::size_t i = 0; i < n; ++i)
            doc[pick(doc.size())] = static_cast<char>(pick(256));
        break;
    }
    case 2: // deep nesting at a value position
    case 3: { // a value of the wrong type or size
        // Cases 2 and 3 share the search for a value: collect every colon, pick one, then skip the
        // spaces after it to reach the value's first character.
        std::vector<std::size_t> colons;
        for (std::size_t i = 0; i < doc.size(); ++i) {
            if (doc[i] == ':')
                colons.push_back(i);
        }
        std::size_t at = colons[pick(colons.size())] + 1;
        while (at < doc.size() && doc[at] == ' ')
            ++at;
        std::size_t end = at;
        // A quoted value ends one past its closing quote, so both quotes are replaced along with
        // the text.
        if (doc[at] == '"') {
            end = doc.find('"', at + 1) + 1;
        } else if (doc[at] == '{' || doc[at] == '[') {
            end = at + 1; // replace only the opening bracket: a shape error
        } else {
            // A bare value runs to the next comma, closing brace or newline, e.g. "53000,"
            // replaces only "53000".
            while (end < doc.size() && doc[end] != ',' && doc[end] != '}' && doc[end] != '\n')
                ++end;
        }
        std::string replacement;
        if (kind == 2) {
            // One to 3000 brackets of a single type; half the time they are closed again, giving
            // deep but balanced input, otherwise they are left open.
            const std::size_t depth = 1 + pick(3000);
            replacement = std::string(depth, pick(2) ? '[' : '{');
            if (pick(2))
                replacement += std::string(depth, replacement[0] == '[' ? ']' : '}');
        } else {
            replacement = kReplacements[pick(std::size(kReplacements))];
        }
        doc.replace(at, end - at, replacement);
        break;
    }
    case 4: { // a slice deleted
        // Erases up to 63 characters; std::string::erase clamps the count at the end of the text.
        const std::size_t from = pick(doc.size());
        doc.erase(from, pick(64));
        break;
    }
    case 5: { // a slice duplicated
        const std::size_t from = pick(doc.size());
        // substr clamps the slice to the text that remains, so the copy is up to 127 characters,
        // inserted at an independent random position.
        const std::string slice = doc.substr(from, pick(128));
        doc.insert(pick(doc.size()), slice);
        break;
    }
    default: { // several value swaps at once
        // Four independent swaps: each finds ": " at or after a random offset and replaces the
        // text up to the next comma or newline; if no ": " follows the offset, that round does
        // nothing.
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = doc.find(": ", pick(doc.size()));
            if (at == std::string::npos)
                continue;
            const std::size_t end = doc.find_first_of(",\n", at);
            doc.replace(at + 2, end - at - 2, kReplacements[pick(std::size(kReplacements))]);
        }
        break;
    }
    }
    return doc;
}

void TestZarnCoreChangeLogFuzz::malformedInputNeverCrashes()
{
    // The base must read without repairs, so any repair or refusal seen later comes from the
    // mutation.
    const std::string base = BaseDocument();
    QVERIFY(CL::ChangeLogFile::Parse(base).repairs.empty());
    // A fixed seed yields the same 4000 documents on every run, so a reported case number
    // reproduces.
    std::mt19937 random(20261210);
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string doc = Mutate(base, random);
        try {
            // Serializing what was read must be a fixed point: after one parse, save and reparse
            // give equal data and byte-identical text.
            const auto result = CL::ChangeLogFile::Parse(doc);
            // Whatever was read saves and reads back as itself.
            const std::string saved = CL::ChangeLogFile::Serialize(result.data);
            const auto again = CL::ChangeLogFile::Parse(saved);
            QVERIFY2(again.data == result.data, ("case " + std::to_string(i)).c_str());
            QCOMPARE(CL::ChangeLogFile::Serialize(again.data), saved);
            ++read;
        } catch (const CL::ChangeLogFormatError& e) {
            // Requires a descriptive message of more than 20 characters rather than a bare code.
            QVERIFY(std::string(e.what()).size() > 20);
            ++refused;
        } catch (const CL::ChangeLogVersionError&) {
            ++refused;
        } catch (const std::exception& e) {
            QFAIL(("case " + std::to_string(i) + ": unexpected exception: " + e.what()).c_str());
        }
    }
    qInfo("%d read, %d refused", read, refused);
    // Over 1000 refusals and over 50 reads out of 4000 show that the mutations both break
    // documents and leave some readable.
    QVERIFY(refused > 1000);
    QVERIFY(read > 50);
}

CORVANE_GUILESS_TEST_CLASS(TestZarnCoreChangeLogFuzz)
#include "tst_zarn_core_changelog_fuzz.moc"
