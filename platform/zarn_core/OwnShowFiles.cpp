#include "OwnShowFiles.h"

#include "AtomicFile.h"
#include "BrokenFile.h"
#include "ChangeLogName.h"
#include "FetchTemporary.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace cmn {
namespace {

// `name` in lower case (ASCII: the program's own names are ASCII, and a file system that folds
// case folds these the same).
std::string LowerAscii(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return name;
}

// The components of `path`, either separator, as written; empty ones (doubled or trailing
// separators) are no names.
std::vector<std::string> PathComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// The last component of `path`, in lower case.
std::string LowerName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return LowerAscii(slash == std::string::npos ? path : path.substr(slash + 1));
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

// What the program's own file of this one name (in lower case) is, or empty.
std::string WhatNameIs(const std::string& name)
{
    if (IsOrSetAside(name, OwnShowFiles::kLogLineage)) {
        return "this machine's own record of what its change logs descend from";
    }
    if (IsOrSetAside(name, OwnShowFiles::kOutputPathDevices)) {
        return "this machine's own output-path device map";
    }
    if (zarn::AtomicFile::IsTemporaryName(name) || CL::FetchTemporary::IsName(name)) {
        return "a temporary file of the program's own";
    }
    if (EndsWith(name, CL::ChangeLogName::kExtension)) {
        return "a change log, which only a change-log entry may bring";
    }
    return {};
}

} // namespace

std::string OwnShowFiles::Why(const std::string& path)
{
    const std::vector<std::string> components = PathComponents(path);
    if (components.empty()) {
        return {};
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (const std::string what = WhatNameIs(LowerAscii(components[i])); !what.empty()) {
            return "under " + components[i] + ", the name of " + what;
        }
    }
    return WhatNameIs(LowerAscii(components.back()));
}

bool OwnShowFiles::ReadsAsChangeLog(const std::string& path)
{
    return EndsWith(LowerName(path), CL::ChangeLogName::kExtension);
}

} // namespace cmn
