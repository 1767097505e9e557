/*
 * Works out change-log version numbers and where they fit, as free functions that share no state.
 * The save and share steps take the newest local version, found from file names, and refuse to
 * step past 255. The share step also takes the server's listing. NewestOnServer gives the server's
 * top version, which UnseenOnServer then tests against the loaded log's base and the version the
 * operator agreed to. The last helpers list a folder's regular files and set a file's modification
 * time to now.
 */
#include "ChangeLogVersions.h"

#include "zarn_core/ChangeLogName.h"
#include "zarn_core/NewestChangeLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zarn::qt {

namespace {

// The top value of either number; a save at this minor or a share at this major throws instead of
// going on.
constexpr std::uint16_t kHighest = 255;

// The "major.minor" text that the refusal messages show, e.g. "2.255".
std::string Text(const cmn::ZARNVersion& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

} // namespace

std::optional<cmn::ZARNVersion> NewestLogVersion(const std::vector<std::string>& fileNames)
{
    std::optional<cmn::ZARNVersion> newest;
    for (const std::string& name : fileNames) {
        const std::optional<cmn::ZARNVersion> version = CL::ChangeLogName::VersionOf(name);
        // The strict > keeps the first of two equal versions, and a name VersionOf cannot read is
        // skipped.
        if (version && (!newest || *version > *newest))
            newest = version;
    }
    return newest;
}

cmn::ZARNVersion NextSaveVersion(const std::optional<cmn::ZARNVersion>& newestLocal)
{
    if (!newestLocal)
        return {0, 1};
    // E.g. a newest of 2.254 gives 2.255, while a newest of 2.255 throws here.
    if (newestLocal->minor >= kHighest) {
        throw VersionRefused("The newest saved log is version " + Text(*newestLocal)
                             + ", the last local version there can be after " + std::to_string(newestLocal->major)
                             + ".0, so nothing was saved. Share your edits to start a new version.");
    }
    // The minor is below 255 here, so adding one cannot wrap.
    return {newestLocal->major, static_cast<std::uint16_t>(newestLocal->minor + 1)};
}

cmn::ZARNVersion NextShareVersion(const zarn::networking::ChangelogInfoList& serverLogs,
                                  const std::optional<cmn::ZARNVersion>& newestLocal)
{
    // E.g. server majors 1 and 3 with a newest local 4.2 give 5.0; with neither a server entry nor
    // a local log, the result is 1.0.
    int highest = 0;
    for (const zarn::networking::ChangelogInfo& log : serverLogs)
        highest = std::max<int>(highest, log.major);
    if (highest >= kHighest) {
        throw VersionRefused("The server already holds log version " + std::to_string(highest)
                             + ", the last version there can be, so these edits cannot be shared; nothing was "
                               "saved or uploaded.");
    }
    // The local major is checked before it joins the maximum, so its own message can name the
    // local file.
    if (newestLocal && newestLocal->major >= kHighest) {
        throw VersionRefused("The newest saved log is version " + Text(*newestLocal)
                             + ", the last major version there can be, so these edits cannot be shared; nothing "
                               "was saved or uploaded.");
    }
    if (newestLocal)
        highest = std::max<int>(highest, newestLocal->major);
    // Both sides are below 255 here, so the result is at most 255.
    return {static_cast<std::uint16_t>(highest + 1), 0};
}

std::optional<cmn::ZARNVersion> NewestOnServer(const zarn::networking::ChangelogInfoList& serverLogs)
{
    std::optional<cmn::ZARNVersion> newest;
    for (const zarn::networking::ChangelogInfo& log : serverLogs) {
        const cmn::ZARNVersion version(log.major, log.minor);
        // The strict < keeps the first of two equal entries.
        if (!newest || *newest < version)
            newest = version;
    }
    return newest;
}

std::optional<cmn::ZARNVersion> UnseenOnServer(const zarn::networking::ChangelogInfoList& serverLogs,
                                               const std::optional<cmn::ZARNVersion>& base,
                                               const std::optional<cmn::ZARNVersion>& agreed)
{
    const std::optional<cmn::ZARNVersion> newest = NewestOnServer(serverLogs);
    // Comparing optionals, an empty `agreed` never equals a found newest. E.g. with a server
    // newest of 3.0 and a base of 2.0, 3.0 comes back; with a base of 3.0, nothing does.
    if (!newest || newest == agreed)
        return std::nullopt;
    if (base && *newest <= *base)
        return std::nullopt;
    return newest;
}

std::optional<cmn::ZARNVersion> ServerVersionToCompare(const zarn::networking::ChangelogInfoList& serverLogs,
                                                       const std::optional<cmn::ZARNVersion>& base,
                                                       const std::optional<cmn::ZARNVersion>& own)
{
    // E.g. a base of 2.0 with an own version of 2.1 goes on to the listing, while a base of 2.1
    // stops here.
    if (!own || (base && !(*base < *own)))
        return std::nullopt;
    for (const zarn::networking::ChangelogInfo& log : serverLogs) {
        if (cmn::ZARNVersion(log.major, log.minor) == *own)
            return own;
    }
    return std::nullopt;
}

std::string NewestLogFileName(const std::filesystem::path& folder)
{
    return CL::NewestLogIn(folder);
}

std::vector<std::string> FileNamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        std::error_code error;
        // The error_code overload means an entry whose type cannot be read is skipped, not thrown.
        if (entry.is_regular_file(error))
            names.push_back(entry.path().filename().string());
    }
    return names;
}

bool SetFileModifiedToNow(const QString& path)
{
    // The check comes first because opening a missing file for ReadWrite would create it.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

} // namespace zarn::qt
