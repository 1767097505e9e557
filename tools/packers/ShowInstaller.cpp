#include "ShowInstaller.h"

#include "zarn_core/ShowRecord.h"
#include "zarn_core/FileBytes.h"
#include "zarn_core/JsonInput.h"
#include "zarn_core/ShowStore.h"

#include <rapidjson/document.h>

#include <stdexcept>

namespace zarn::tools {
namespace {

// The server root's own file: a record and a credential.
constexpr std::uintmax_t kMaxServerFileBytes = 4u * 1024u * 1024u;

// Empty when the value is not an object or the member is missing or not a string; the length-aware
// copy keeps any embedded NUL.
std::string Text(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject()) {
        return {};
    }
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsString()
        ? std::string(member->value.GetString(), member->value.GetStringLength())
        : std::string();
}

} // namespace

std::string ShowInstaller::FileUrl(const std::filesystem::path& folder)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string path = std::filesystem::absolute(folder).lexically_normal().generic_string();
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(digits[c >> 4]);
            url.push_back(digits[c & 0x0F]);
        }
    }
    while (url.size() > 8 && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

void ShowInstaller::Install(const std::filesystem::path& serverRoot, const std::filesystem::path& dataFolder)
{
    const auto storeFile = dataFolder / cmn::ShowStore::kFileName;
    std::error_code ec;
    // Checked with an error code, so a path that cannot be examined counts as absent.
    if (std::filesystem::exists(storeFile, ec)) {
        throw std::runtime_error("A show is installed already: " + storeFile.string());
    }
    const auto serverFile = serverRoot / "server.json";
    if (!std::filesystem::exists(serverFile, ec)) {
        throw std::runtime_error("No server.json in " + serverRoot.string());
    }
    rapidjson::Document document;
    const std::string text = zarn::FileBytes::Read(serverFile, kMaxServerFileBytes);
    if (const std::string why = zarn::JsonInput::Parse(text, document); !why.empty()) {
        throw std::runtime_error("server.json in " + serverRoot.string() + " is not valid JSON: " + why);
    }
    if (!document.IsObject()) {
        throw std::runtime_error("server.json in " + serverRoot.string() + " is not a JSON object");
    }
    cmn::ShowRecord record;
    const auto recordMember = document.FindMember("record");
    if (recordMember != document.MemberEnd()) {
        record.id = Text(recordMember->value, "id");
        record.showName = Text(recordMember->value, "showName");
        record.customerName = Text(recordMember->value, "customerName");
    }
    record.authHash = Text(document, "authHash");
    if (record.id.empty() || record.authHash.empty()) {
        throw std::runtime_error("server.json in " + serverRoot.string() + " names no show id or credential");
    }
    // The show's folder inside the data folder takes the id's name.
    record.folder = record.id;
    record.apiBaseUrl = FileUrl(serverRoot);
    std::filesystem::create_directories(dataFolder);
    try {
        cmn::ShowStore::Write(dataFolder, record.id, {record}, record.apiBaseUrl);
    } catch (const std::invalid_argument&) {
        // The id names the show's folder inside the data folder.
        throw std::runtime_error("server.json in " + serverRoot.string()
                                 + ": the show id cannot be a folder name (a plain name of 1 to 255 bytes)");
    }
}

} // namespace zarn::tools
