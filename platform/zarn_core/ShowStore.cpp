/*
 * Loads the list of installed shows from shows.json in a data folder, checks each record, resolves
 * which show is current, and writes that file back. The constructor does all the reading; the
 * accessors then answer from the held vector and index, while the credential getters read the
 * current show's folder afresh on each call. Folder names are checked both when read and when
 * written, so a record can only name a direct child of the data folder.
 */
#include "ShowStore.h"

#include "FileBytes.h"
#include "JsonInput.h"
#include "JsonObjectFile.h"

#include <stdexcept>
#include <system_error>

namespace cmn {
namespace {

// Passed to FileBytes::Read, so a larger file throws the reader's message, not a "damaged" one.
constexpr std::uintmax_t kMaxStoreFileBytes = 4u * 1024u * 1024u;

// The show folder must stay inside the data folder: one plain name, as long as a file
// system allows a name to be.
bool IsPlainFolderName(const std::string& name)
{
    constexpr std::size_t kMaxNameBytes = 255;
    // Separators, "." and ".." are refused so that dataFolder_ / folder stays a direct child; a
    // colon and a NUL are refused too. Both "../x" and "a:b" fail.
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".."
        && name.find_first_of("/\\") == std::string::npos
        && name.find('\0') == std::string::npos && name.find(':') == std::string::npos;
}

} // namespace

ShowStore::ShowStore(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder))
{
    const auto file = dataFolder_ / kFileName;
    std::error_code ec;
    // An error while checking reads as missing, so it gives "No show is installed".
    if (!std::filesystem::exists(file, ec))
        throw std::runtime_error("No show is installed");
    // A file that is there but does not read as a list of shows is not "nothing installed":
    // the operator has a file to restore or reinstall, and is told which.
    const auto damaged = [&file](const std::string& what) {
        return std::runtime_error("The list of installed shows \"" + file.string() + "\" is damaged: " + what + ".");
    };
    // An absent member gives an empty string; a member that is not a string throws, so {"id":5}
    // becomes "damaged: "id" is not a text".
    const auto text = [&damaged](const rapidjson::Value& object, const char* name) {
        const auto it = object.FindMember(name);
        if (it == object.MemberEnd())
            return std::string();
        if (!it->value.IsString())
            throw damaged("\"" + std::string(name) + "\" is not a text");
        return std::string(it->value.GetString(), it->value.GetStringLength());
    };

    rapidjson::Document doc;
    // A read failure throws the reader's own message; only a parse failure is reported as damage.
    if (const std::string why = zarn::JsonInput::Parse(zarn::FileBytes::Read(file, kMaxStoreFileBytes), doc);
        !why.empty())
        throw damaged("it is not valid JSON (" + why + ")");
    if (!doc.IsObject())
        throw damaged("it does not hold a JSON object");

    apiBaseUrl_ = text(doc, "apiBaseUrl");
    // Read before the list; it is resolved against the ids once every record has passed its
    // checks.
    const std::string current = text(doc, "current");
    const auto shows = doc.FindMember("shows");
    if (shows == doc.MemberEnd())
        throw damaged("it has no list of shows (\"shows\")");
    if (!shows->value.IsArray())
        throw damaged("\"shows\" is not a list");
    for (const auto& entry : shows->value.GetArray()) {
        if (!entry.IsObject())
            throw damaged("a show entry is not an object");
        ShowRecord record;
        record.id = text(entry, "id");
        record.folder = text(entry, "folder");
        record.showName = text(entry, "showName");
        record.customerName = text(entry, "customerName");
        record.authHash = text(entry, "authHash");
        record.apiBaseUrl = text(entry, "apiBaseUrl");
        // Only the id is required; every other field may be absent or empty.
        if (record.id.empty())
            throw damaged("a show has no id");
        // The folder defaults to the id, so {"id":"gala"} lives in <data>/gala, and an id such as
        // "a/b" is then refused by the check below.
        if (record.folder.empty())
            record.folder = record.id;
        if (!IsPlainFolderName(record.folder))
            throw damaged("the folder \"" + record.folder + "\" of show \"" + record.id
                          + "\" is not a plain folder name inside the data folder");
        shows_.push_back(std::move(record));
    }
    // An empty list is what an installer leaves before the first show: nothing installed.
    if (shows_.empty())
        throw std::runtime_error("No show is installed");
    // With no current id, the first listed show is current.
    if (current.empty()) {
        current_ = 0;
        return;
    }
    // If ids repeat, the first show with that id becomes current.
    for (std::size_t i = 0; i < shows_.size(); ++i) {
        if (shows_[i].id == current) {
            current_ = i;
            return;
        }
    }
    // Checked last, so a named current show that is missing is reported only when every record has
    // passed its own checks.
    throw damaged("the current show \"" + current + "\" is not among the installed shows");
}

const ShowRecord& ShowStore::CurrentShowRecord() const
{
    // The constructor leaves shows_ nonempty and current_ in range, so this at() does not throw on
    // a constructed store.
    return shows_.at(current_);
}

const std::string& ShowStore::CurrentShowId() const
{
    return CurrentShowRecord().id;
}

// A linear search that returns the first record with that id.
const ShowRecord& ShowStore::GetShowRecord(const std::string& id) const
{
    for (const auto& record : shows_) {
        if (record.id == id)
            return record;
    }
    throw std::out_of_range("No show with the id \"" + id + "\" is installed");
}

std::filesystem::path ShowStore::CurrentShowFolder() const
{
    return dataFolder_ / CurrentShowRecord().folder;
}

std::string ShowStore::ApiBaseUrl() const
{
    if (!CurrentShowRecord().apiBaseUrl.empty())
        return CurrentShowRecord().apiBaseUrl;
    if (!apiBaseUrl_.empty())
        return apiBaseUrl_;
    return kDefaultApiBaseUrl;
}

std::filesystem::path ShowStore::CredentialFilePath() const
{
    return CurrentShowFolder() / ShowCredential::kFileName;
}

ShowCredential ShowStore::GetCredential() const
{
    // value_or turns an empty result into a default credential, which is what a missing file
    // yields.
    return ShowCredential::TryReadFromFolder(CurrentShowFolder()).value_or(ShowCredential());
}

std::vector<std::uint8_t> ShowStore::GetScoreKey() const
{
    // Each getter reads the credential again, so the key and the IV come from separate reads.
    return GetCredential().scoreKey;
}

std::vector<std::uint8_t> ShowStore::GetScoreIv() const
{
    return GetCredential().scoreIv;
}

std::string ShowStore::GetAccountData() const
{
    return GetCredential().accountData;
}

void ShowStore::Write(const std::filesystem::path& dataFolder, const std::string& currentId,
                      const std::vector<ShowRecord>& shows, const std::string& apiBaseUrl)
{
    for (const auto& record : shows) {
        // Every record is checked before anything is written, so a bad one leaves the existing
        // file untouched. An empty folder is checked as its id, matching the reader's default.
        if (!IsPlainFolderName(record.folder.empty() ? record.id : record.folder))
            throw std::invalid_argument("The show folder \"" + record.folder + "\" is not a plain folder name");
    }
    JsonObjectFile::Write(dataFolder / kFileName, [&](JsonObjectFile::Writer& w) {
        // Always written, even when empty; an empty value reads back as the first show.
        JsonObjectFile::WriteString(w, "current", currentId);
        if (!apiBaseUrl.empty())
            JsonObjectFile::WriteString(w, "apiBaseUrl", apiBaseUrl);
        w.Key("shows");
        w.StartArray();
        for (const auto& record : shows) {
            w.StartObject();
            JsonObjectFile::WriteString(w, "id", record.id);
            // Written as given, even when empty, and the reader then falls back to the id.
            JsonObjectFile::WriteString(w, "folder", record.folder);
            JsonObjectFile::WriteString(w, "showName", record.showName);
            JsonObjectFile::WriteString(w, "customerName", record.customerName);
            JsonObjectFile::WriteString(w, "authHash", record.authHash);
            // Left out when empty; the reader takes an absent value as empty, so it round-trips
            // unchanged.
            if (!record.apiBaseUrl.empty())
                JsonObjectFile::WriteString(w, "apiBaseUrl", record.apiBaseUrl);
            w.EndObject();
        }
        w.EndArray();
    });
}

} // namespace cmn
