/*
 * Loads a show description written in JSON into a ShowDefinition and checks it, turning every
 * problem into a std::runtime_error that names the input. LoadFromFile checks the file size, reads
 * the bytes and hands them to Parse. Parse reads the top-level fields, then each song through
 * ParseSong, then pages and output paths, and finally calls ResolveOutputPaths to settle the
 * stems' and the click's paths. Every field lookup goes through a Reader, whose "where" argument
 * tells the error message where the value sits. Songs must be parsed before pages, because pages
 * are checked against the set of song numbers gathered while the songs are read.
 */
#include "ShowDefinition.h"

#include "zarn_core/FileBytes.h"
#include "zarn_core/JsonInput.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zarn::player {

namespace {

// Typed lookups on rapidjson values. Each one ends in Fail when a value is missing, has the wrong
// type or is out of range. Its only state is origin_, so one instance serves a whole parse.
class Reader
{
public:
    explicit Reader(std::string origin)
        : origin_(std::move(origin))
    {
    }

    // Every check in this file ends here. The message reads, for example, "The show file x.json is
    // not valid: song 3 has no "title"."
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("The show file " + origin_ + " is not valid: " + what + ".");
    }

    // Checks only that the member exists; each caller checks its type.
    const rapidjson::Value& Member(const rapidjson::Value& object, const char* name, const std::string& where) const
    {
        auto it = object.FindMember(name);
        if (it == object.MemberEnd())
            Fail(where + " has no \"" + name + "\"");
        return it->value;
    }

    std::string String(const rapidjson::Value& object, const char* name, const std::string& where) const
    {
        const auto& v = Member(object, name, where);
        if (!v.IsString())
            Fail(where + ": \"" + name + "\" must be a text");
        // Uses the stored length rather than the terminator, so text with embedded NUL bytes is
        // kept whole.
        return {v.GetString(), v.GetStringLength()};
    }

    std::string OptionalString(const rapidjson::Value& object, const char* name, const std::string& where) const
    {
        // An absent member gives empty text, which callers cannot tell from an explicit "". A
        // member that is present but not text still fails.
        if (!object.HasMember(name))
            return {};
        return String(object, name, where);
    }

    int64_t Integer(const rapidjson::Value& object, const char* name, const std::string& where, int64_t min,
                    int64_t max) const
    {
        const auto& v = Member(object, name, where);
        // IsInt64 rejects fractions and values beyond int64 before the range check. The bounds are
        // inclusive, so "den": 33 with max 32 fails as "is 33, outside 1..32".
        if (!v.IsInt64())
            Fail(where + ": \"" + name + "\" must be a whole number");
        const int64_t n = v.GetInt64();
        if (n < min || n > max)
            Fail(where + ": \"" + name + "\" is " + std::to_string(n) + ", outside " + std::to_string(min) + ".."
                 + std::to_string(max));
        return n;
    }

    uint32_t Tick(const rapidjson::Value& object, const char* name, const std::string& where) const
    {
        // The upper bound is INT32_MAX and negatives fail inside Integer, so the cast to uint32_t
        // never wraps.
        return static_cast<uint32_t>(Integer(object, name, where, 0, std::numeric_limits<int32_t>::max()));
    }

    double Real(const rapidjson::Value& object, const char* name, const std::string& where, double min,
                double max) const
    {
        const auto& v = Member(object, name, where);
        if (!v.IsNumber())
            Fail(where + ": \"" + name + "\" must be a number");
        const double d = v.GetDouble();
        // NaN and infinity are refused. Whole numbers pass too, since IsNumber accepts integers;
        // the range is inclusive.
        if (!std::isfinite(d) || d < min || d > max)
            Fail(where + ": \"" + name + "\" is out of range");
        return d;
    }

    const rapidjson::Value::ConstArray Array(const rapidjson::Value& object, const char* name,
                                             const std::string& where) const
    {
        const auto& v = Member(object, name, where);
        if (!v.IsArray())
            Fail(where + ": \"" + name + "\" must be a list");
        // The returned array is a view into the rapidjson document and is only valid while that
        // document lives.
        return v.GetArray();
    }

    const rapidjson::Value& Object(const rapidjson::Value& v, const std::string& where) const
    {
        if (!v.IsObject())
            Fail(where + " must be an object");
        // Returns its argument unchanged; callers mostly use it only for the check.
        return v;
    }

private:
    std::string origin_;
};

bool IsAllowedDenominator(int64_t d)
{
    // Only powers of two up to 32; Integer has already limited the value to 1..32.
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// An audio path must stay inside the show folder.
bool IsSafeRelativePath(const std::string& p)
{
    // Rejects empty text, a path that starts with either slash, and any colon.
    if (p.empty() || p.front() == '/' || p.front() == '\\' || p.find(':') != std::string::npos)
        return false;
    std::stringstream parts(p);
    std::string part;
    // The path is split only on '/', and any backslash rejects it. So "a/../b" fails on "..",
    // while "a/./b" passes because "." is allowed.
    while (std::getline(parts, part, '/')) {
        if (part == ".." || part.find('\\') != std::string::npos)
            return false;
    }
    return true;
}

// T needs a tick field. Fails on an empty list, on a first tick other than 0, and on an equal or
// falling tick: ticks 0, 480, 480 fail at the third point.
template <typename T> void CheckAscending(const Reader& r, const std::vector<T>& points, const std::string& where)
{
    if (points.empty())
        r.Fail(where + " is empty");
    if (points.front().tick != 0)
        r.Fail(where + " must begin at tick 0");
    for (size_t i = 1; i < points.size(); ++i) {
        if (points[i].tick <= points[i - 1].tick)
            r.Fail(where + " must be in strictly ascending tick order");
    }
}

// Stems without a path, or on one the show does not define, play on the first path; so does
// the click. A show without paths leaves them all empty.
void ResolveOutputPaths(const Reader& r, const rapidjson::Value& doc, ShowDefinition& show)
{
    // Empty when the show lists no output paths, so every stem and the click then end up with an
    // empty path.
    const std::string first = show.outputPaths.empty() ? std::string() : show.outputPaths.front().id;
    // A linear scan. The output path list itself is never checked for repeated ids; the first
    // match is enough.
    const auto known = [&show](const std::string& id) {
        for (const OutputPathDefinition& path : show.outputPaths) {
            if (path.id == id)
                return true;
        }
        return false;
    };
    // Only records a warning. The caller clears the path and substitutes the first one, so the
    // message describes what happens next.
    const auto fallback = [&](const std::string& what, const std::string& id) {
        show.warnings.push_back(what + " names the unknown output path \"" + id + "\" and plays on " +
                                (first.empty() ? std::string("the default device") : "the first path (\"" + first + "\")") +
                                ".");
    };
    for (SongDefinition& song : show.songs) {
        for (StemDefinition& stem : song.stems) {
            // Example: with paths "main" and "mon", a stem naming "fx" gets a warning, is cleared,
            // and is then assigned "main" by the next test.
            if (!stem.outputPath.empty() && !known(stem.outputPath)) {
                fallback("Song \"" + song.number + "\": the stem \"" + stem.file + "\"", stem.outputPath);
                stem.outputPath.clear();
            }
            if (stem.outputPath.empty())
                stem.outputPath = first;
        }
    }
    // The click path is read here rather than in Parse, so an unknown id becomes a warning and a
    // fallback instead of a parse error.
    show.clickOutputPath = r.OptionalString(doc, "clickOutputPath", "the top level");
    if (!show.clickOutputPath.empty() && !known(show.clickOutputPath)) {
        fallback("The click", show.clickOutputPath);
        show.clickOutputPath.clear();
    }
    if (show.clickOutputPath.empty())
        show.clickOutputPath = first;
}

SongDefinition ParseSong(const Reader& r, const rapidjson::Value& v, size_t index)
{
    // index is zero-based, but messages say "song 1" onwards until the song's number is known;
    // after that, "where" uses the number.
    std::string where = "song " + std::to_string(index + 1);
    r.Object(v, where);
    SongDefinition s;
    s.number = r.String(v, "number", where);
    if (s.number.empty())
        r.Fail(where + " has an empty number");
    where = "song \"" + s.number + "\"";
    s.title = r.String(v, "title", where);
    s.startTick = r.Tick(v, "startTick", where);
    s.lengthTicks = r.Tick(v, "lengthTicks", where);
    // Both values are absolute ticks, so the length must lie strictly after the start; equal
    // values fail.
    if (s.lengthTicks <= s.startTick)
        r.Fail(where + ": \"lengthTicks\" must lie after \"startTick\"");
    // When absent, the audio window defaults to the song window. Explicit values need only end >=
    // start and may lie outside the song; EndOfMaterial takes the larger of lengthTicks and
    // audioEndTick.
    s.audioStartTick = v.HasMember("audioStartTick") ? r.Tick(v, "audioStartTick", where) : s.startTick;
    s.audioEndTick = v.HasMember("audioEndTick") ? r.Tick(v, "audioEndTick", where) : s.lengthTicks;
    if (s.audioEndTick < s.audioStartTick)
        r.Fail(where + ": \"audioEndTick\" lies before \"audioStartTick\"");
    s.audio = r.OptionalString(v, "audio", where);
    if (!s.audio.empty() && !IsSafeRelativePath(s.audio))
        r.Fail(where + ": the audio path \"" + s.audio + "\" leaves the show folder");
    // With stems, an empty "audio" becomes the first stem's file. Without stems, a lone "audio"
    // becomes one stem with an empty outputPath, which ResolveOutputPaths later fills. When both
    // are given, "audio" is kept but is not added to the stems.
    if (v.HasMember("stems")) {
        for (const auto& stem : r.Array(v, "stems", where)) {
            r.Object(stem, where + " stem");
            StemDefinition d;
            d.file = r.String(stem, "file", where + " stem");
            // An empty stem file is refused with the same message as a path that escapes the
            // folder.
            if (d.file.empty() || !IsSafeRelativePath(d.file))
                r.Fail(where + ": the stem path \"" + d.file + "\" leaves the show folder");
            d.outputPath = r.OptionalString(stem, "outputPath", where + " stem");
            s.stems.push_back(std::move(d));
        }
        if (s.audio.empty() && !s.stems.empty())
            s.audio = s.stems.front().file;
    } else if (!s.audio.empty()) {
        s.stems.push_back({s.audio, {}});
    }
    // Defaults to 1; the range also allows negative bar numbers.
    s.firstBarNumber = v.HasMember("firstBarNumber")
        ? static_cast<int>(r.Integer(v, "firstBarNumber", where, -9999, 99999))
        : 1;

    if (v.HasMember("meters")) {
        for (const auto& m : r.Array(v, "meters", where)) {
            r.Object(m, where + " meter");
            MeterPoint p;
            p.tick = r.Tick(m, "tick", where + " meter");
            // Limited to 1..64, so the value fits uint8_t.
            p.numerator = static_cast<uint8_t>(r.Integer(m, "num", where + " meter", 1, 64));
            const auto den = r.Integer(m, "den", where + " meter", 1, 32);
            if (!IsAllowedDenominator(den))
                r.Fail(where + ": a meter's \"den\" must be 1, 2, 4, 8, 16 or 32");
            p.denominator = static_cast<uint8_t>(den);
            s.meters.push_back(p);
        }
    } else {
        // When "meters" is absent, one default point at tick 0 is added so CheckAscending passes.
        // An explicit empty list fails. Tempos and keys below follow the same rule.
        s.meters.push_back({});
    }
    CheckAscending(r, s.meters, where + " meters");

    if (v.HasMember("tempos")) {
        for (const auto& t : r.Array(v, "tempos", where)) {
            r.Object(t, where + " tempo");
            // The braces fill tick, then bpm, in TempoPoint's field order.
            s.tempos.push_back({r.Tick(t, "tick", where + " tempo"), r.Real(t, "bpm", where + " tempo", 1.0, 1000.0)});
        }
    } else {
        s.tempos.push_back({});
    }
    CheckAscending(r, s.tempos, where + " tempos");

    if (v.HasMember("keys")) {
        for (const auto& k : r.Array(v, "keys", where)) {
            r.Object(k, where + " key");
            KeyPoint p;
            p.tick = r.Tick(k, "tick", where + " key");
            // "sf" must lie in -7..7 and "mi" must be 0 or 1.
            p.sharpsFlats = static_cast<int16_t>(r.Integer(k, "sf", where + " key", -7, 7));
            p.minor = static_cast<int16_t>(r.Integer(k, "mi", where + " key", 0, 1));
            s.keys.push_back(p);
        }
    } else {
        s.keys.push_back({});
    }
    CheckAscending(r, s.keys, where + " keys");

    if (v.HasMember("bars")) {
        for (const auto& b : r.Array(v, "bars", where)) {
            r.Object(b, where + " bar");
            // Bars skip CheckAscending: any tick and repeated ticks are allowed, and an absent
            // list stays empty. Each label must have 1 to 16 characters.
            BarLabel l{r.Tick(b, "tick", where + " bar"), r.String(b, "number", where + " bar")};
            if (l.number.empty() || l.number.size() > 16)
                r.Fail(where + ": a bar number must have 1 to 16 characters");
            s.bars.push_back(std::move(l));
        }
        // stable_sort orders the bars by tick and keeps file order among bars on the same tick.
        std::stable_sort(s.bars.begin(), s.bars.end(),
                         [](const BarLabel& a, const BarLabel& b) { return a.tick < b.tick; });
    }
    return s;
}

} // namespace

ShowDefinition ShowDefinition::LoadFromFile(const std::string& path)
{
    std::error_code ec;
    // The size is checked first so an oversized file is refused without being read. The same limit
    // is also passed to FileBytes::Read.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw std::runtime_error("The show file " + path + " cannot be read (" + ec.message() + ").");
    if (size > kMaxFileBytes)
        throw std::runtime_error("The show file " + path + " is too large (" + std::to_string(size)
                                 + " bytes; at most " + std::to_string(kMaxFileBytes) + " are read).");
    std::string text;
    try {
        text = zarn::FileBytes::Read(path, kMaxFileBytes);
    } catch (const std::exception&) {
        // Replaces the reader's own message so callers always see the path.
        throw std::runtime_error("The show file " + path + " cannot be read.");
    }
    return Parse(text, path);
}

ShowDefinition ShowDefinition::Parse(const std::string& json, const std::string& origin)
{
    const Reader r(origin);
    rapidjson::Document doc;
    // JsonInput::Parse returns empty text on success and the reason otherwise.
    if (const std::string why = zarn::JsonInput::Parse(json, doc); !why.empty())
        r.Fail("JSON error: " + why);
    r.Object(doc, "the top level");

    ShowDefinition show;
    show.format = r.String(doc, "format", "the top level");
    // rfind at position 0 is a prefix test: "1.0" and "1.12" pass, while "10.0" and "1" fail.
    if (show.format.rfind("1.", 0) != 0)
        r.Fail("format \"" + show.format + "\" is not supported (1.x expected)");
    show.showId = r.String(doc, "showId", "the top level");
    // "ppq" is optional. When present it must equal kTicksPerQuarter; values outside 1..100000
    // already fail in Integer with a range message.
    if (doc.HasMember("ppq") && r.Integer(doc, "ppq", "the top level", 1, 100000) != kTicksPerQuarter)
        r.Fail("\"ppq\" must be 480");

    // Song numbers collected here serve two purposes: rejecting a repeated number and checking
    // each page's song.
    std::set<std::string> numbers;
    const auto songs = r.Array(doc, "songs", "the top level");
    for (rapidjson::SizeType i = 0; i < songs.Size(); ++i) {
        auto song = ParseSong(r, songs[i], i);
        if (!numbers.insert(song.number).second)
            r.Fail("song number \"" + song.number + "\" appears twice");
        show.songs.push_back(std::move(song));
    }
    // Checked after the loop. A missing "songs" member already fails in Array, so this catches an
    // empty list.
    if (show.songs.empty())
        r.Fail("it lists no song");

    if (doc.HasMember("pages")) {
        for (const auto& p : r.Array(doc, "pages", "the top level")) {
            r.Object(p, "a page");
            PageDefinition page;
            // Pages keep file order; only each page's song is checked against the songs.
            page.page = static_cast<unsigned>(r.Integer(p, "page", "a page", 1, 100000));
            page.song = r.String(p, "song", "page " + std::to_string(page.page));
            page.tick = r.Tick(p, "tick", "page " + std::to_string(page.page));
            if (!numbers.count(page.song))
                r.Fail("page " + std::to_string(page.page) + " names the unknown song \"" + page.song + "\"");
            show.pages.push_back(std::move(page));
        }
    }
    if (doc.HasMember("outputPaths")) {
        for (const auto& o : r.Array(doc, "outputPaths", "the top level")) {
            r.Object(o, "an output path");
            show.outputPaths.push_back({r.String(o, "id", "an output path"), r.String(o, "name", "an output path")});
        }
    }
    // Must run after outputPaths is filled, because known() and first both read it.
    ResolveOutputPaths(r, doc, show);
    return show;
}

int ShowDefinition::IndexOfSong(const std::string& number) const
{
    // Returns the first match; Parse has already made song numbers unique.
    for (size_t i = 0; i < songs.size(); ++i) {
        if (songs[i].number == number)
            return static_cast<int>(i);
    }
    return -1;
}

const SongDefinition* ShowDefinition::FindSong(const std::string& number) const
{
    const int i = IndexOfSong(number);
    // Points into songs, so it becomes invalid once that vector is changed or reallocated.
    return i < 0 ? nullptr : &songs[static_cast<size_t>(i)];
}

} // namespace zarn::player
