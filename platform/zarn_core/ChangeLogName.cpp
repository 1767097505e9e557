/*
 * Builds and reads change-log file names of the form stem-major.minor followed by kExtension.
 * Compose and WithCopyNumber produce names and check them with RequirePlainName. VersionOf is the
 * parser that the other methods rely on to decide whether a name carries a version.
 * StemWithoutMark strips a trailing tilde-and-digits copy mark, so WithCopyNumber, WriterStem and
 * WithoutCopyNumber agree on the stem.
 */
#include "ChangeLogName.h"

#include "FileVersion.h"

#include <stdexcept>

namespace CL {

void ChangeLogName::RequirePlainName(const std::string& name)
{
    // Any ".." inside the name is refused, not only the exact "..", so "a..b" fails as well.
    const bool bad = name.empty() || name == "." || name == ".."
        || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos
        || name.find('\0') != std::string::npos;
    if (bad)
        throw std::invalid_argument("\"" + name + "\" is not a plain file name");
}

std::string ChangeLogName::Compose(const std::string& stem, unsigned major, unsigned minor)
{
    // The version is checked before the stem, so Compose("x/y", 300, 0) reports the version rather
    // than the stem.
    if (major > 255 || minor > 255)
        throw std::out_of_range("Version " + std::to_string(major) + "." + std::to_string(minor)
                                + " is out of range: each number must be 0 to 255");
    RequirePlainName(stem);
    std::string name = stem + "-" + std::to_string(major) + "." + std::to_string(minor) + kExtension;
    // The stem already passed on its own; the finished name is checked again as a whole.
    RequirePlainName(name);
    return name;
}

std::string ChangeLogName::WithCopyNumber(const std::string& fileName, unsigned number)
{
    RequirePlainName(fileName);
    if (!VersionOf(fileName))
        throw std::invalid_argument("\"" + fileName + "\" is not a change-log name");
    if (number < 2)
        throw std::invalid_argument("A copy number starts at 2");
    // VersionOf succeeded, so a dash exists. Tracing "lanterns~2-3.0.logdata" with number 3: the
    // stem "lanterns~2" loses "~2", giving "lanterns~3-3.0.logdata".
    const auto dash = fileName.find_last_of('-');
    return StemWithoutMark(fileName.substr(0, dash)) + "~" + std::to_string(number) + fileName.substr(dash);
}

std::string ChangeLogName::StemWithoutMark(std::string stem)
{
    const auto tilde = stem.find_last_of('~');
    // A mark needs at least one digit after the last "~", and digits only: "a~" and "a~x1" come
    // back unchanged.
    if (tilde != std::string::npos && tilde + 1 < stem.size()
        && stem.find_first_not_of("0123456789", tilde + 1) == std::string::npos)
        stem.erase(tilde);
    return stem;
}

std::string ChangeLogName::WriterStem(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const auto dash = name.find_last_of('-');
    if (dash == std::string::npos)
        return {};
    return StemWithoutMark(name.substr(0, dash));
}

std::string ChangeLogName::WithoutCopyNumber(const std::string& fileName)
{
    if (!VersionOf(fileName))
        return fileName;
    const auto dash = fileName.find_last_of('-');
    return StemWithoutMark(fileName.substr(0, dash)) + fileName.substr(dash);
}

std::optional<cmn::ZARNVersion> ChangeLogName::VersionOf(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const std::string extension = kExtension;
    if (name.size() < extension.size()
        || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return std::nullopt;
    const std::string base = name.substr(0, name.size() - extension.size());
    const auto dash = base.find_last_of('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const std::string version = base.substr(dash + 1);
    // Each number is a byte, written in three digits at the most.
    const auto dot = version.find('.');
    // Caps each side of the dot at three characters before parsing. For "show-1.20.logdata" the
    // version is "1.20": the dot is at 1 and the minor part is 2 long.
    if (dot == std::string::npos || dot > 3 || version.size() - dot - 1 > 3)
        return std::nullopt;
    unsigned major = 0;
    unsigned minor = 0;
    // Any exception from Parse makes the name count as unversioned instead of reaching the caller.
    try {
        cmn::FileVersion::Parse(version, major, minor);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return cmn::ZARNVersion(static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor));
}

} // namespace CL
