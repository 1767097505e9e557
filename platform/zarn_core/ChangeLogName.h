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
    // "<stem>~<number>-<major>.<minor>.logdata", where the stem loses a copy mark ("~" and
    // digits) it already ends in, so numbers never pile up. The version part is kept as written
    // and reads back the same. The mark names this one file only: saves and shares made from it
    // go on under the show's own stem (WriterStem). Throws std::invalid_argument when
    // `fileName` is not a plain name carrying a version, or for a number below 2.
    static std::string WithCopyNumber(const std::string& fileName, unsigned number);
    // The stem a save made while `fileName` (a name or a path: only its last component is
    // read) is loaded writes under: the name before its last "-", less a copy mark it ends in
    // ("lanterns~2-3.0.logdata" gives "lanterns"); a "~" followed by anything but digits alone
    // stays in the stem. Empty when the name has no stem: no "-", or nothing before it but a
    // mark.
    static std::string WriterStem(const std::string& fileName);
    // `fileName` (a plain name) with the copy mark of its stem taken off, the version part as
    // written: the name a kept copy goes by on the show's server. A name without a version
    // comes back as it is.
    static std::string WithoutCopyNumber(const std::string& fileName);
    // Throws std::invalid_argument unless `name` is a plain file name: not empty, no "/"
    // or "\", not "." or "..", no ".." inside, no NUL.
    static void RequirePlainName(const std::string& name);

private:
    // `stem` less a trailing "~<digits>".
    static std::string StemWithoutMark(std::string stem);
};

} // namespace CL
