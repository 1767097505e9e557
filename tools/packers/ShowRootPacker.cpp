#include "ShowRootPacker.h"

#include "HexText.h"
#include "ScorePacker.h"
#include "TwoFishCipher.h"
#include "zarn_core/ChangeLogName.h"
#include "zarn_core/OwnShowFiles.h"
#include "zarn_core/ShowCredential.h"

#include "zarn_core/AtomicFile.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <tuple>

namespace zarn::tools {
namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<uint8_t> ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Key(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, const char* name, const std::string& value)
{
    writer.Key(name);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

constexpr const char* kShowFolder = "show folder";
constexpr const char* kSfxFolder = "sound-effects folder";

// Why an entry of a folder the packer walks is not a file it can copy, or empty for a file. A
// folder's files come one by one; a link to a folder is not followed, so that a root holds no
// copy of what lies elsewhere.
std::string WhyNotAFile(const fs::directory_entry& item)
{
    if (item.is_directory()) {
        return item.is_symlink() ? "a link to a folder, which the packer does not follow" : std::string();
    }
    return item.is_regular_file() ? std::string() : "not a regular file (a link to nothing, a pipe or a device)";
}

// Why a file that lies under a folder of one of the program's own names stays out
// ("under loglineage.json, the name of ..."), or empty.
std::string WhyUnderOwnFolder(const fs::path& relative)
{
    if (cmn::OwnShowFiles::Why(relative.parent_path().generic_string()).empty()) {
        return {};
    }
    return cmn::OwnShowFiles::Why(relative.generic_string());
}

// Walks `folder`'s files: what is not a file, lies under a folder of one of the program's own
// names or is hidden is left out here, in that order, for every folder the packer reads; each
// other file goes to `take(item, relative)`, which packs it (or passes it over unsaid) and
// returns empty, or returns why it stays out.
template <typename Take>
void WalkFiles(const fs::path& folder, const char* label, std::vector<LeftOutFile>& leftOut, Take take)
{
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const fs::path relative = item.path().lexically_relative(folder);
        std::string why = WhyNotAFile(item);
        if (why.empty() && item.is_regular_file()) {
            // The folder may be an operator's own: a folder of one of the program's own names
            // counts as the file would, since downloaded it would stand where the program
            // writes its own.
            why = WhyUnderOwnFolder(relative);
            if (why.empty() && item.path().filename().string().front() == '.') {
                why = "a hidden file";
            }
            if (why.empty()) {
                why = take(item, relative);
            }
        }
        if (!why.empty()) {
            leftOut.push_back({label, relative.generic_string(), why});
        }
    }
}

void Build(const ShowRootOptions& options, const fs::path& root, std::vector<LeftOutFile>& leftOut)
{
    const fs::path show = root / "show";
    const fs::path logs = root / "changelogs";
    fs::create_directories(show);
    fs::create_directories(logs);

    auto credential = cmn::ShowCredential::TryReadFromFolder(options.showFolder).value_or(cmn::ShowCredential{});
    if (credential.scoreKey.empty() && (!options.pagesFolder.empty() || !options.encipheredLogs.empty())) {
        credential.scoreKey = zarn_sec::RandomBytes(32);
        credential.scoreIv = zarn_sec::RandomBytes(zarn_sec::kTwoFishBlockSize);
    }
    credential.showId = options.showId;
    credential.authHash = options.authHash;
    if (!options.accountData.empty()) {
        credential.accountData = options.accountData;
    }

    std::vector<uint8_t> logKey;
    if (!options.encipheredLogs.empty()) {
        logKey = zarn_sec::RandomBytes(32);
    }
    std::vector<std::string> storedEnciphered;
    WalkFiles(options.showFolder, kShowFolder, leftOut, [&](const fs::directory_entry& item, const fs::path& relative) {
        const std::string name = item.path().filename().string();
        const bool topFolder = !relative.has_parent_path();
        // The root's own credential is written from this one.
        if (topFolder && name == cmn::ShowCredential::kFileName) {
            return std::string();
        }
        if (EndsWith(name, ".score")) {
            return std::string("a score; a root's score is packed from the pages folder alone");
        }
        if (name == cmn::ShowCredential::kFileName) {
            return std::string(
                "a credential below the top folder; a root's credential is written from the top folder's alone");
        }
        if (cmn::OwnShowFiles::ReadsAsChangeLog(name)) {
            if (!topFolder) {
                return std::string(
                    "a change log below the top folder; a root serves the top folder's change logs alone");
            }
            // The program reads a version only from a lower-case extension: served under this
            // name, the download would refuse the log as misnamed.
            if (!EndsWith(name, CL::ChangeLogName::kExtension)) {
                return std::string("a change log whose extension is not \".logdata\" in lower case, which the "
                                   "download would refuse as misnamed");
            }
            const bool encipher = std::find(options.encipheredLogs.begin(), options.encipheredLogs.end(), name)
                != options.encipheredLogs.end();
            if (encipher) {
                zarn_sec::EncipherToFile((logs / (name + ".enc")).string(), logKey, credential.scoreIv,
                                         ReadAll(item.path()));
                storedEnciphered.push_back(name);
            } else {
                fs::copy_file(item.path(), logs / name);
            }
            return std::string();
        }
        // What the program wrote there for that machine alone (its descent record, its device
        // map, their set-aside copies, temporaries) would become every downloading machine's.
        if (std::string why = cmn::OwnShowFiles::Why(relative.generic_string()); !why.empty()) {
            return why;
        }
        // The sound effects replace any sfx/ the show folder brought along: one source of them.
        if (!options.sfxFolder.empty() && *relative.begin() == "sfx") {
            return std::string("replaced by the sound-effects folder");
        }
        fs::create_directories((show / relative).parent_path());
        fs::copy_file(item.path(), show / relative);
        return std::string();
    });
    for (const std::string& wanted : options.encipheredLogs) {
        if (std::find(storedEnciphered.begin(), storedEnciphered.end(), wanted) == storedEnciphered.end()) {
            throw std::runtime_error("No change log " + wanted + " in " + options.showFolder.string());
        }
    }
    for (const fs::path& extra : options.extraFiles) {
        if (!fs::is_regular_file(extra)) {
            throw std::runtime_error("No file " + extra.string());
        }
        if (const std::string why = cmn::OwnShowFiles::Why(extra.filename().string()); !why.empty()) {
            throw std::runtime_error("Not put in a server root: " + extra.string() + " is " + why);
        }
        fs::copy_file(extra, show / extra.filename(), fs::copy_options::overwrite_existing);
    }
    if (!options.sfxFolder.empty()) {
        const fs::path sfx = show / "sfx";
        fs::remove_all(sfx);
        fs::create_directories(sfx);
        WalkFiles(options.sfxFolder, kSfxFolder, leftOut, [&](const fs::directory_entry& item, const fs::path& relative) {
            if (std::string why = cmn::OwnShowFiles::Why(relative.generic_string()); !why.empty()) {
                return why;
            }
            fs::create_directories((sfx / relative).parent_path());
            fs::copy_file(item.path(), sfx / relative);
            return std::string();
        });
    }
    if (!options.pagesFolder.empty()) {
        ScorePacker::Pack(options.pagesFolder, show / (options.scoreName + ".score"), credential.scoreKey,
                          credential.scoreIv);
    }
    credential.WriteToFolder(show);

    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    Key(writer, "authHash", options.authHash);
    writer.Key("record");
    writer.StartObject();
    Key(writer, "id", options.showId);
    Key(writer, "showName", options.showName);
    Key(writer, "customerName", options.customerName);
    writer.EndObject();
    Key(writer, "accountData", credential.accountData);
    if (!logKey.empty()) {
        Key(writer, "logKey", zarn_sec::ToHex(logKey));
    }
    writer.EndObject();
    zarn::AtomicFile::Write(root / "server.json", std::string(buffer.GetString(), buffer.GetSize()) + "\n");
}

// A folder named "<target>.building-<number>" that did not exist before this call.
fs::path MakeWorkFolder(const fs::path& target)
{
    std::mt19937 random{std::random_device{}()};
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path work =
            target.parent_path() / (target.filename().string() + ".building-" + std::to_string(random()));
        if (fs::create_directory(work, ec)) {
            return work;
        }
        // Taken (by a folder or anything else): another number.
        if (ec && ec != std::errc::file_exists) {
            break;
        }
    }
    throw std::runtime_error("Cannot make a work folder beside " + target.string()
                             + (ec ? ": " + ec.message() : std::string()));
}

} // namespace

std::vector<LeftOutFile> ShowRootPacker::Pack(const ShowRootOptions& options)
{
    std::error_code ec;
    if (!fs::is_directory(options.showFolder, ec)) {
        throw std::runtime_error("No show folder " + options.showFolder.string());
    }
    if (options.authHash.empty() || options.showId.empty()) {
        throw std::runtime_error("A server root needs a credential and a show id");
    }
    if (options.outputRoot.empty()) {
        throw std::runtime_error("No output folder given");
    }
    if (!options.sfxFolder.empty() && !fs::is_directory(options.sfxFolder, ec)) {
        throw std::runtime_error("No sound-effects folder " + options.sfxFolder.string());
    }
    const fs::path target = fs::absolute(options.outputRoot).lexically_normal();
    if (fs::exists(target, ec) && !options.replace) {
        throw std::runtime_error("The output folder " + target.string() + " exists already");
    }
    // Everything this run makes or moves aside lies in a work folder beside the target that it
    // creates itself, so removing that folder removes nothing else; files that happen to be
    // named like a leftover of an earlier run stay where they are.
    const fs::path work = MakeWorkFolder(target);
    const fs::path building = work / "root";
    const fs::path old = work / "previous";
    std::vector<LeftOutFile> leftOut;
    try {
        Build(options, building, leftOut);
    } catch (...) {
        fs::remove_all(work, ec);
        throw;
    }
    const bool replacing = fs::exists(target, ec);
    if (replacing) {
        fs::rename(target, old, ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove_all(work, ec);
            throw std::runtime_error("Cannot move the old root " + target.string() + " aside: " + reason);
        }
    }
    fs::rename(building, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        std::error_code restored;
        if (replacing) {
            fs::rename(old, target, restored);
        }
        // The work folder holds the old root while it cannot be put back.
        if (!restored) {
            fs::remove_all(work, ec);
        }
        throw std::runtime_error("Cannot put the new root in place at " + target.string() + ": " + reason
                                 + (restored ? "; the old root is kept at " + old.string() : std::string()));
    }
    fs::remove_all(work, ec);
    // The walk's order is the file system's: sorted, a report reads the same on every machine.
    std::sort(leftOut.begin(), leftOut.end(), [](const LeftOutFile& a, const LeftOutFile& b) {
        return std::tie(a.folder, a.path) < std::tie(b.folder, b.path);
    });
    return leftOut;
}

} // namespace zarn::tools
