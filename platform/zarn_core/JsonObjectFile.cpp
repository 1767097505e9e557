/*
 * Reads a size-bounded file that must hold a JSON object, and writes one through a caller's
 * callback, with every error naming the file. A read goes FileBytes, then JsonInput, then the
 * object check; a write builds the whole text in memory and hands it to AtomicFile in one call.
 */
#include "JsonObjectFile.h"

#include "AtomicFile.h"
#include "FileBytes.h"
#include "JsonInput.h"

#include <stdexcept>

namespace cmn {

void JsonObjectFile::Read(const std::filesystem::path& file, std::uintmax_t maxBytes, rapidjson::Document& doc)
{
    const std::string bytes = zarn::FileBytes::Read(file, maxBytes);
    if (const std::string why = zarn::JsonInput::Parse(bytes, doc); !why.empty())
        throw std::runtime_error("\"" + file.string() + "\" is not valid JSON: " + why);
    // Valid JSON that is not an object, such as "[1]", is still refused.
    if (!doc.IsObject())
        throw std::runtime_error("\"" + file.string() + "\" does not hold a JSON object");
}

std::string JsonObjectFile::OptionalString(const rapidjson::Value& object, const char* name,
                                           const std::filesystem::path& file)
{
    const auto it = object.FindMember(name);
    // An absent member and an empty string give callers the same result.
    if (it == object.MemberEnd())
        return std::string();
    if (!it->value.IsString())
        throw std::runtime_error("\"" + file.string() + "\": \"" + name + "\" is not a text");
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

void JsonObjectFile::Write(const std::filesystem::path& file, const std::function<void(Writer&)>& members)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 2);
    w.StartObject();
    // The callback writes members only; the braces are added around it, so it must leave the
    // writer balanced.
    members(w);
    w.EndObject();
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    zarn::AtomicFile::Write(file, text);
}

void JsonObjectFile::WriteString(Writer& w, const char* key, const std::string& value)
{
    w.Key(key);
    // The explicit length writes the exact bytes of the string, NULs included.
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

} // namespace cmn
