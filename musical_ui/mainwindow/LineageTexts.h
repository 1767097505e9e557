#pragma once

#include <string>

namespace zarn::qt {

// What the operator reads, after how a save, share or fetch ended, when what its log descends
// from could not be noted (`why`); empty when it was.
inline std::string UnnotedLineageText(const std::string& why)
{
    if (why.empty())
        return {};
    const std::string reason = why.back() == '.' ? why.substr(0, why.size() - 1) : why;
    return " What this log descends from could not be noted (" + reason
           + "): the next share will ask before going over any server version other than this log itself.";
}

} // namespace zarn::qt
