/*
 * Keeps, in one JSON file in the show folder, the server version each change log descends from,
 * keyed by bare file name. Read loads the whole map; a missing file gives an empty map, and an
 * unreadable one gives an empty map and sets the damaged flag. BaseOf reads the file afresh for
 * one lookup. Record reads the map, sets one entry, drops entries whose files are gone, and writes
 * the whole map back through BrokenFile::Replace, which is told whether the file was damaged.
 */
#include "LogLineage.h"

#include "BrokenFile.h"
#include "JsonObjectFile.h"

#include <iostream>
#include <stdexcept>

namespace cmn {

namespace {

// Thousands of versions fit many times over.
constexpr std::uintmax_t kLineageMaxBytes = 1024 * 1024;

// Only the last component is kept, so "x/lanterns-5.0.logdata" and "lanterns-5.0.logdata" share
// one entry.
std::string LineageFileName(const std::string& logFileName)
{
    return std::filesystem::path(logFileName).filename().string();
}

} // namespace

LogLineage::LogLineage(std::filesystem::path showFolder)
    : showFolder_(std::move(showFolder))
{
}

std::map<std::string, ZARNVersion> LogLineage::Read(bool* damaged) const
{
    std::map<std::string, ZARNVersion> bases;
    if (damaged)
        *damaged = false;
    const std::filesystem::path file = showFolder_ / kFileName;
    // With the error code, exists does not throw; an error checking reads as no record.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        return bases;
    try {
        rapidjson::Document doc;
        JsonObjectFile::Read(file, kLineageMaxBytes, doc);
        const auto logs = doc.FindMember("logs");
        if (logs == doc.MemberEnd() || !logs->value.IsObject())
            throw std::runtime_error("\"" + file.string() + "\" has no \"logs\" object");
        for (const auto& entry : logs->value.GetObject()) {
            if (!entry.value.IsString())
                throw std::runtime_error("\"" + file.string() + "\" holds a version that is not a text");
            ZARNVersion version;
            version.SetWithString(entry.value.GetString());
            // If a name appears twice in the file, the later value overwrites the earlier one in
            // the map.
            bases[entry.name.GetString()] = version;
        }
    } catch (const std::exception& e) {
        // What the logs descend from is then unknown, and the next record sets the damaged
        // file aside.
        std::cerr << "The record of what the change logs descend from cannot be read: " << e.what() << std::endl;
        // Entries read before the fault are dropped as well: one bad entry leaves no bases at all.
        bases.clear();
        if (damaged)
            *damaged = true;
    }
    return bases;
}

std::optional<ZARNVersion> LogLineage::BaseOf(const std::string& logFileName) const
{
    const std::string name = LineageFileName(logFileName);
    const std::map<std::string, ZARNVersion> bases = Read(nullptr);
    if (const auto found = bases.find(name); found != bases.end())
        return found->second;
    return std::nullopt;
}

void LogLineage::Record(const std::string& logFileName, const ZARNVersion& base)
{
    const std::string name = LineageFileName(logFileName);
    bool damaged = false;
    std::map<std::string, ZARNVersion> bases = Read(&damaged);
    // Set before pruning, and the prune spares `name`, so the new entry is kept even when its file
    // does not exist yet.
    bases[name] = base;
    for (auto entry = bases.begin(); entry != bases.end();) {
        std::error_code error;
        // An error from exists also reads as gone, so that entry is dropped too.
        if (entry->first != name && !std::filesystem::exists(showFolder_ / entry->first, error))
            entry = bases.erase(entry);
        else
            ++entry;
    }
    const std::filesystem::path file = showFolder_ / kFileName;
    // `damaged` lets Replace set aside the unreadable file instead of silently writing over it.
    zarn::BrokenFile::Replace(file, damaged, [&] {
        JsonObjectFile::Write(file, [&](JsonObjectFile::Writer& w) {
            w.Key("logs");
            w.StartObject();
            for (const auto& [logName, version] : bases)
                JsonObjectFile::WriteString(w, logName.c_str(), version.GetAsString());
            w.EndObject();
        });
    });
}

} // namespace cmn
