/*
 * Reads and writes a show's map from output path id to device id, kept as JSON, at two
 * strictnesses over the same format. Read serves the engine: a missing file gives an empty map,
 * and a bad one gives whatever entries could be used plus a message for the caller. ReadWhole
 * throws std::runtime_error at the first thing wrong. Both get their document from LoadDocument,
 * which caps the size and parses, reporting failure with the internal Unreadable type. IsDamaged
 * asks ReadWhole whether a file is refused, and Write passes that answer to
 * zarn::BrokenFile::Replace so a refused file is set aside before the atomic write.
 */
#include "OutputPathDevices.h"

#include "zarn_core/AtomicFile.h"
#include "zarn_core/BrokenFile.h"
#include "zarn_core/FileBytes.h"
#include "zarn_core/JsonInput.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace zarn::player {
namespace {

// What a reader of the file cannot go on from.
struct Unreadable
{
    // Read puts this inside parentheses as it stands; ReadWhole recognises the "not valid JSON: "
    // prefix and rebuilds the message without it.
    std::string why;
    // RapidJSON's code for a JSON error, 0 for any other failure.
    int parseError = 0;
};

// Callers check this before Text, because Text indexes the member directly and needs it present
// and a string.
bool IsText(const rapidjson::Value& entry, const char* name)
{
    const auto member = entry.FindMember(name);
    return member != entry.MemberEnd() && member->value.IsString();
}

std::string Text(const rapidjson::Value& entry, const char* name)
{
    const rapidjson::Value& value = entry[name];
    // Copies by explicit length, so a string holding NUL characters is kept whole.
    return std::string(value.GetString(), value.GetStringLength());
}

// The file's document; throws Unreadable saying why, in the engine's words.
void LoadDocument(const std::filesystem::path& path, rapidjson::Document& doc)
{
    std::string text;
    try {
        // Reading is capped at kMaxFileBytes. On any failure, the size alone decides the message:
        // a 2 MB file gives "it is too large: 2097152 bytes", and anything else, including a file
        // whose size cannot be found, gives "it cannot be opened".
        text = zarn::FileBytes::Read(path, OutputPathDevices::kMaxFileBytes);
    } catch (const std::exception&) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > OutputPathDevices::kMaxFileBytes)
            throw Unreadable{"it is too large: " + std::to_string(size) + " bytes"};
        throw Unreadable{"it cannot be opened"};
    }
    // An empty result means the parse succeeded; on failure the RapidJSON code travels along for
    // ReadWhole's message.
    if (const std::string why = zarn::JsonInput::Parse(text, doc); !why.empty())
        throw Unreadable{"not valid JSON: " + why, static_cast<int>(doc.GetParseError())};
}

} // namespace

std::map<std::string, std::string> OutputPathDevices::Read(const std::string& showFolder, std::string* problem)
{
    std::map<std::string, std::string> devices;
    const std::filesystem::path path = std::filesystem::path(showFolder) / kFileName;
    // Sets `problem` only when the caller passed one, adds the renaming note only for a regular
    // file, and returns a copy of the entries gathered so far.
    const auto fail = [&](const std::string& why) {
        if (problem) {
            *problem = "The output path devices in " + path.string() + " could not be read (" + why
                + "); their paths play on the default device.";
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec))
                *problem += " The file is kept: the next change in the output paths window renames it to \""
                    + zarn::BrokenFile::KeptName(path) + "\".";
        }
        return devices;
    };
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, is no choice yet: an empty map and
    // no problem.
    if (!std::filesystem::exists(path, ec))
        return devices;
    rapidjson::Document doc;
    try {
        LoadDocument(path, doc);
    } catch (const Unreadable& e) {
        return fail(e.why);
    }
    if (!doc.IsObject() || !doc.HasMember("outputpaths") || !doc["outputpaths"].IsArray())
        return fail("it holds no \"outputpaths\" list");
    bool skipped = false;
    for (const auto& entry : doc["outputpaths"].GetArray()) {
        // Only the bad entry is dropped; the entries around it still count.
        if (!entry.IsObject() || !IsText(entry, "id") || !IsText(entry, "hwid")) {
            skipped = true;
            continue;
        }
        // A later entry for the same path wins, as the window's own reading has it.
        devices[Text(entry, "id")] = Text(entry, "hwid");
    }
    // Only `problem` is wanted here; the returned map keeps every good entry.
    if (skipped)
        fail("an entry without a text \"id\" and \"hwid\" was left out");
    return devices;
}

std::map<std::string, std::string> OutputPathDevices::ReadWhole(const std::string& path)
{
    // The window's messages; each ends naming the file.
    const std::string in = " (" + path + ")";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw std::runtime_error("The Output path config file " + path + " does not exist.");
    rapidjson::Document doc;
    try {
        LoadDocument(path, doc);
    } catch (const Unreadable& e) {
        constexpr std::string_view kJson = "not valid JSON: ";
        // Example: why "not valid JSON: X" with parseError 3 becomes "...has a parse error: 3 X
        // (path)"; with code 0 the number is left out.
        if (e.why.rfind(kJson, 0) == 0)
            throw std::runtime_error("The output path config file has a parse error: "
                                     + (e.parseError ? std::to_string(e.parseError) + " " : std::string())
                                     + e.why.substr(kJson.size()) + in);
        throw std::runtime_error("The Output path config file " + path + " cannot be read: " + e.why + ".");
    }
    if (!doc.IsObject())
        throw std::runtime_error("The output path config file does not hold a JSON object and cannot be read." + in);
    if (!doc.HasMember("outputpaths"))
        throw std::runtime_error(
            "The output path config file does not contain a field called \"outputpaths\" and cannot be read." + in);
    const rapidjson::Value& list = doc["outputpaths"];
    if (!list.IsArray())
        throw std::runtime_error("The field \"outputpaths\" of the output path config file is not a list." + in);

    std::map<std::string, std::string> result;
    std::string previousId;
    for (const rapidjson::Value& element : list.GetArray()) {
        // Names the entry before the failing one, since the failing one may have no id to name;
        // before any id has been read it speaks of the first.
        const std::string after = previousId.empty() ? std::string("The first outputpath found ")
                                                     : "The outputpath after the outputpath with id " + previousId + " ";
        if (!element.IsObject())
            throw std::runtime_error(after + " is not an object. Failing." + in);
        if (!element.HasMember("id"))
            throw std::runtime_error(after + " does not have an id. Failing." + in);
        if (!element["id"].IsString())
            throw std::runtime_error(after + " has an id that is not a text. Failing." + in);
        const std::string id = Text(element, "id");
        previousId = id;
        const std::string self = id.empty() ? std::string("The first outputpath found ")
                                            : "The outputpath with id " + id + " ";
        if (!element.HasMember("hwid"))
            throw std::runtime_error(self + " does not have a hwid. Failing." + in);
        if (!element["hwid"].IsString())
            throw std::runtime_error(self + " has a hwid that is not a text. Failing." + in);
        // A later entry with the same id overwrites an earlier one.
        result[id] = Text(element, "hwid");
    }
    return result;
}

bool OutputPathDevices::IsDamaged(const std::string& path)
{
    // Only a file: a folder or anything else in its place is not ours to move, and a write
    // then fails and says so.
    std::error_code ec;
    // A missing path also counts as not damaged, so Write just creates the file.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    try {
        // Any std::runtime_error from ReadWhole, including a file that is too large, makes the
        // file damaged.
        ReadWhole(path);
        return false;
    } catch (const std::runtime_error&) {
        return true;
    }
}

void OutputPathDevices::Write(const std::string& path, std::string_view text)
{
    // The damage check runs before the write, so BrokenFile::Replace knows whether to move the old
    // file aside.
    zarn::BrokenFile::Replace(path, IsDamaged(path), [&] { zarn::AtomicFile::Write(path, text); });
}

} // namespace zarn::player
