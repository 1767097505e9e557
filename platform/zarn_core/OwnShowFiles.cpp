#include "OwnShowFiles.h"

#include "AtomicFile.h"
#include "BrokenFile.h"
#include "ChangeLogName.h"
#include "FetchTemporary.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cmn {
namespace {

// The last component of `path`, either separator, in lower case (ASCII: the program's own
// names are ASCII, and a file system that folds case folds these the same).
std::string LowerName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "<own name>" itself, or a copy of it that zarn::BrokenFile set aside.
bool IsOrSetAside(const std::string& name, const char* own)
{
    const std::string_view ownName(own);
    if (name == ownName) {
        return true;
    }
    const std::string setAside = std::string(ownName) + zarn::BrokenFile::kSuffix;
    return name.size() > setAside.size() && name.compare(0, setAside.size(), setAside) == 0;
}

} // namespace

std::string OwnShowFiles::Why(const std::string& path)
{
    const std::string name = LowerName(path);
    if (IsOrSetAside(name, kLogLineage)) {
        return "this machine's own record of what its change logs descend from";
    }
    if (IsOrSetAside(name, kOutputPathDevices)) {
        return "this machine's own output-path device map";
    }
    if (zarn::AtomicFile::IsTemporaryName(name) || CL::FetchTemporary::IsName(name)) {
        return "a temporary file of the program's own";
    }
    if (ReadsAsChangeLog(name)) {
        return "a change log, which only a change-log entry may bring";
    }
    return {};
}

bool OwnShowFiles::ReadsAsChangeLog(const std::string& path)
{
    return EndsWith(LowerName(path), CL::ChangeLogName::kExtension);
}

} // namespace cmn
