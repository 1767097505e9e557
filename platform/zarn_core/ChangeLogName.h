#pragma once

#include "ZARNVersion.h"

#include <optional>
#include <string>

namespace CL {

// Change-log file names: "<stem>-<major>.<minor>.logdata". The stem is the writer's and may
// contain "-"; the version is what lies between the last "-" and the extension.
class ChangeLogName
{
public:
    static constexpr const char* kExtension = ".logdata";

    // "<stem>-<major>.<minor>.logdata". A version above 255 throws std::out_of_range naming
    // it (no file may read back as another version); a stem that is not a plain name
    // throws std::invalid_argument.
    static std::string Compose(const std::string& stem, unsigned major, unsigned minor);
    // The version a file name (or path: only its last component is read) carries: both
    // numbers 0 to 255 in at most three digits, the extension in lower case. Empty when
    // the name does not follow the rules. The one parser of these names, for the engine,
    // the server and the download plan alike.
    static std::optional<cmn::ZARNVersion> VersionOf(const std::string& fileName);
    // A second name for `fileName`'s version, for a file kept beside one of that name:
    // "<stem>~<number>-<major>.<minor>.logdata", where the stem loses a "~<digits>" it already
    // ends in, so numbers never pile up. The version part is kept as written and reads back
    // the same. A writer's stem (the name before the last "-") keeps the number: saves made
    // from such a file are named "<stem>~<number>-<next version>.logdata". Throws
    // std::invalid_argument when `fileName` is not a plain name carrying a version, or for a
    // number below 2.
    static std::string WithCopyNumber(const std::string& fileName, unsigned number);
    // Throws std::invalid_argument unless `name` is a plain file name: not empty, no "/"
    // or "\", not "." or "..", no ".." inside, no NUL.
    static void RequirePlainName(const std::string& name);
};

} // namespace CL
