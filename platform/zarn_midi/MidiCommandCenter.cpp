/*
 * Turns incoming MIDI messages into numbered commands and stores which message triggers which
 * command as JSON. The constructor loads the stored assignments. After SetSource opens an input,
 * the backend feeds each message to HandleMessage. Learn arms a command so the next qualifying
 * message becomes its trigger, and the caller's clock drives ExpireLearning to give up after
 * kLearnTimeoutSeconds. All shared state sits under mutex_. Handler calls are gathered into locals
 * and made only after the lock is released. Every change to the assignments is saved whole by
 * SaveLocked while the lock is held, and keepAside_ makes the first save move an unread file
 * aside.
 */
#include "MidiCommandCenter.h"

#include "zarn_core/AtomicFile.h"
#include "zarn_core/BrokenFile.h"
#include "zarn_core/FileBytes.h"
#include "zarn_core/JsonInput.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace zarn::midi {

namespace {

// Callers pass only the message kind: a status carrying channel bits, such as 0x91, is not in the
// list.
bool IsAllowedStatus(int status)
{
    const auto allowed = MidiCommandCenter::AllowedStatuses();
    return std::find(allowed.begin(), allowed.end(), status) != allowed.end();
}

} // namespace

const std::map<uint8_t, std::string>& MidiCommandCenter::CommandNames()
{
    // Built once; its keys 1 to 9 are also the only ids that SetCommand, Learn and Load accept.
    static const std::map<uint8_t, std::string> names{
        {1, "Play"},      {2, "Pause"},          {3, "Stop"},           {4, "Continue"},     {5, "Exit Vamp"},
        {6, "Next Song"}, {7, "Previous Song"}, {8, "Next Marker"}, {9, "Previous Marker"},
    };
    return names;
}

std::vector<int> MidiCommandCenter::AllowedStatuses()
{
    // Note-on, control change and program change, the channel nibble cleared.
    return {0x90, 0xB0, 0xC0};
}

int MidiCommandCenter::Pack(uint8_t id, const MidiCommandRecord& r)
{
    // Command id in bits 16 and up, status kind ORed with channel in bits 8 to 15, note in bits 0
    // to 6. Example: id 6, 0x90, channel 2, note 60 gives 0x06923C, that is 430652.
    return (int(id) << 16) | (int((r.status & 0xF0) | (r.channel & 0x0F)) << 8) | int(r.note & 0x7F);
}

MidiCommandCenter::MidiCommandCenter(std::unique_ptr<MidiInputBackend> backend, std::string settingsFile,
                                     Handlers handlers)
    : backend_(std::move(backend))
    , settingsFile_(std::move(settingsFile))
    , handlers_(std::move(handlers))
{
    // Loads before any source is open, so no message can reach learned_ while it is being filled.
    Load();
}

MidiCommandCenter::~MidiCommandCenter()
{
    Shutdown();
}

void MidiCommandCenter::Shutdown()
{
    // The backend is closed first so it stops delivering; the flag then turns away any call still
    // on its way in. The destructor repeats these steps.
    if (backend_)
        backend_->Close();
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    connected_ = -1;
}

std::string MidiCommandCenter::InputProblem() const
{
    return backend_ ? backend_->Problem() : std::string();
}

std::vector<MidiEndPoint> MidiCommandCenter::GetSources()
{
    std::vector<MidiEndPoint> sources;
    if (!backend_)
        return sources;
    for (auto& name : backend_->SourceNames())
        sources.emplace_back(std::move(name));
    return sources;
}

void MidiCommandCenter::SetSource(int index)
{
    if (!backend_ || index < 0)
        return;
    // The index is checked against the names as listed now.
    const auto names = backend_->SourceNames();
    if (static_cast<size_t>(index) >= names.size())
        return;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
        connected_ = -1;
    }
    // The lock is not held across Open, because the callback handed to it, HandleMessage, takes
    // the same mutex.
    const bool opened = backend_->Open(static_cast<unsigned>(index),
                                       [this](const std::vector<uint8_t>& m) { HandleMessage(m); });
    std::lock_guard lock(mutex_);
    // Only a successful open records the index; a failed one leaves no source.
    connected_ = opened ? index : -1;
}

bool MidiCommandCenter::HasSource() const
{
    std::lock_guard lock(mutex_);
    return connected_ >= 0;
}

uint8_t MidiCommandCenter::ConnectedIndex() const
{
    std::lock_guard lock(mutex_);
    // Reads 0 both for no source and for the first source; HasSource tells the two apart.
    return connected_ >= 0 ? static_cast<uint8_t>(connected_) : 0;
}

std::map<uint8_t, MidiCommandRecord> MidiCommandCenter::Learned() const
{
    std::lock_guard lock(mutex_);
    return learned_;
}

bool MidiCommandCenter::IsLearning(uint8_t id) const
{
    std::lock_guard lock(mutex_);
    return learning_ && *learning_ == id;
}

bool MidiCommandCenter::Learning() const
{
    std::lock_guard lock(mutex_);
    return learning_.has_value();
}

// The caller must hold mutex_. Example: Play (1) holds 0x90/0/60, and assigning the same to Stop
// (3) erases 1 and returns {1}. Reassigning an id its own record loses nothing.
std::vector<uint8_t> MidiCommandCenter::TakeOverLocked(uint8_t id, const MidiCommandRecord& record)
{
    // One message triggers one command: whoever had it loses it.
    std::vector<uint8_t> lost;
    for (auto it = learned_.begin(); it != learned_.end();) {
        if (it->first != id && it->second == record) {
            lost.push_back(it->first);
            it = learned_.erase(it);
        } else {
            ++it;
        }
    }
    learned_[id] = record;
    return lost;
}

void MidiCommandCenter::SetCommand(uint8_t id, uint8_t status, uint8_t channel, uint8_t note)
{
    if (!CommandNames().count(id))
        throw std::invalid_argument("There is no MIDI command " + std::to_string(id) + ".");
    // The status must be a bare kind with its channel nibble zero, so 0x90 passes and 0x91 throws;
    // the channel comes separately.
    if (!IsAllowedStatus(status & 0xF0) || (status & 0x0F) != 0)
        throw std::invalid_argument("MIDI status " + std::to_string(status) + " cannot trigger a command.");
    if (channel > 15 || note > 127)
        throw std::invalid_argument("MIDI channel " + std::to_string(channel) + " or note " + std::to_string(note)
                                    + " is out of range.");
    std::vector<uint8_t> lost;
    {
        std::lock_guard lock(mutex_);
        lost = TakeOverLocked(id, {status, channel, note});
        // Saved under the lock so the file matches the map; the lost ids are reported after
        // unlocking.
        SaveLocked();
    }
    for (uint8_t other : lost) {
        if (handlers_.canceled)
            handlers_.canceled(other);
    }
}

void MidiCommandCenter::Learn(uint8_t id, double nowSeconds)
{
    std::optional<uint8_t> replaced;
    bool unknown = false;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
        // Arming another command cancels the one being learnt, while re-arming the same one only
        // restarts its timer.
        if (learning_ && *learning_ != id)
            replaced = learning_;
        unknown = !CommandNames().count(id);
        // An unknown id ends any learning and is itself reported as canceled, so one call may
        // report two cancellations.
        if (unknown) {
            learning_.reset();
        } else {
            learning_ = id;
            learnStarted_ = nowSeconds;
        }
    }
    if (replaced && handlers_.canceled)
        handlers_.canceled(*replaced);
    if (unknown && handlers_.canceled)
        handlers_.canceled(id);
}

void MidiCommandCenter::ExpireLearning(double nowSeconds)
{
    std::optional<uint8_t> expired;
    {
        std::lock_guard lock(mutex_);
        // Example: learning started at 100.0, so a call at 130.0 expires it (30 >= 30) and one at
        // 129.9 does not.
        if (learning_ && nowSeconds - learnStarted_ >= kLearnTimeoutSeconds) {
            expired = learning_;
            learning_.reset();
        }
    }
    if (expired && handlers_.canceled)
        handlers_.canceled(*expired);
}

void MidiCommandCenter::HandleMessage(const std::vector<uint8_t>& message)
{
    if (message.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return;
    }
    // Runs for every non-empty message, before any filtering, including messages that trigger
    // nothing.
    if (handlers_.anyInput)
        handlers_.anyInput();
    const uint8_t status = message[0] & 0xF0;
    const uint8_t channel = message[0] & 0x0F;
    // Missing data bytes read as 0; a two-byte program change such as 0xC0 0x05 still passes,
    // since only 0x90 and 0xB0 are checked for release.
    const uint8_t data1 = message.size() > 1 ? (message[1] & 0x7F) : 0;
    const uint8_t data2 = message.size() > 2 ? (message[2] & 0x7F) : 0;
    if (!IsAllowedStatus(status))
        return;
    // A note-on of velocity 0 is a release, as is a controller going to 0.
    if ((status == 0x90 || status == 0xB0) && data2 == 0)
        return;
    // Only kind, channel and first data byte identify a trigger; velocity or controller value
    // plays no part.
    const MidiCommandRecord record{status, channel, data1};

    std::optional<uint8_t> learnedId;
    std::vector<uint8_t> lost;
    std::optional<uint8_t> matched;
    {
        std::lock_guard lock(mutex_);
        // While learning, the message becomes the armed command's trigger and is not also run as a
        // command.
        if (learning_) {
            learnedId = learning_;
            learning_.reset();
            lost = TakeOverLocked(*learnedId, record);
            SaveLocked();
        } else {
            // The map is walked in id order, so if loaded data gives several ids the same record,
            // the lowest id runs.
            for (const auto& [id, r] : learned_) {
                if (r == record) {
                    matched = id;
                    break;
                }
            }
        }
    }
    for (uint8_t other : lost) {
        if (handlers_.canceled)
            handlers_.canceled(other);
    }
    if (learnedId && handlers_.learned)
        handlers_.learned(*learnedId, Pack(*learnedId, record));
    if (matched && handlers_.command)
        handlers_.command(*matched);
}

std::string MidiCommandCenter::LastStorageProblem() const
{
    std::lock_guard lock(mutex_);
    return storageProblem_;
}

void MidiCommandCenter::Load()
{
    std::error_code ec;
    if (!std::filesystem::exists(settingsFile_, ec))
        return;
    // A file that did not read whole is kept: the first assignment saved moves it aside.
    keepAside_ = std::filesystem::is_regular_file(settingsFile_, ec);
    std::string kept;
    if (keepAside_)
        kept = " The file is kept: the next assignment renames it to \"" + zarn::BrokenFile::KeptName(settingsFile_)
            + "\".";
    const auto fail = [&](const std::string& why) {
        storageProblem_ = "The MIDI assignments in " + settingsFile_ + " cannot be read (" + why + "); none are in use."
            + kept;
    };
    std::string text;
    try {
        text = zarn::FileBytes::Read(settingsFile_, kMaxSettingsFileBytes);
    } catch (const std::exception&) {
        // Only the size decides the message; the file itself is kept for the first save to move
        // aside.
        const auto size = std::filesystem::file_size(settingsFile_, ec);
        return fail(!ec && size > kMaxSettingsFileBytes ? "it is too large: " + std::to_string(size) + " bytes"
                                                        : std::string("it cannot be opened"));
    }
    rapidjson::Document doc;
    if (const std::string why = zarn::JsonInput::Parse(text, doc); !why.empty())
        return fail("not valid JSON: " + why);
    if (!doc.IsObject() || !doc.HasMember("commands") || !doc["commands"].IsArray())
        return fail("it holds no \"commands\" list");
    bool skipped = false;
    for (const auto& c : doc["commands"].GetArray()) {
        // IsUint rejects negative, fractional and non-numeric values.
        if (!c.IsObject() || !c.HasMember("id") || !c.HasMember("status") || !c.HasMember("channel")
            || !c.HasMember("note") || !c["id"].IsUint() || !c["status"].IsUint() || !c["channel"].IsUint()
            || !c["note"].IsUint()) {
            skipped = true;
            continue;
        }
        const unsigned id = c["id"].GetUint(), status = c["status"].GetUint(), channel = c["channel"].GetUint(),
                       note = c["note"].GetUint();
        // The id is checked before the cast to uint8_t, so 257 is skipped instead of wrapping to 1
        // (Play). Status must be a bare kind, as SetCommand stores it.
        if (id > 255 || !CommandNames().count(static_cast<uint8_t>(id)) || !IsAllowedStatus(static_cast<int>(status))
            || channel > 15 || note > 127) {
            skipped = true;
            continue;
        }
        learned_[static_cast<uint8_t>(id)] = {static_cast<uint8_t>(status), static_cast<uint8_t>(channel),
                                              static_cast<uint8_t>(note)};
    }
    // The entries that were read stay in use; only the message tells of the rest.
    if (skipped) {
        storageProblem_ = "Some MIDI assignments in " + settingsFile_
            + " cannot be read (an entry is not a known command with a status, channel and note) and are not in use."
            + kept;
        return;
    }
    keepAside_ = false;
}

// Called with mutex_ held; writes the whole map in id order under a "format" of "1.0".
void MidiCommandCenter::SaveLocked()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("format");
    w.String("1.0");
    w.Key("commands");
    w.StartArray();
    for (const auto& [id, r] : learned_) {
        w.StartObject();
        w.Key("id");
        w.Uint(id);
        w.Key("status");
        w.Uint(r.status);
        w.Key("channel");
        w.Uint(r.channel);
        w.Key("note");
        w.Uint(r.note);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    try {
        // While keepAside_ is set, Replace moves the old file aside before the new one is written.
        zarn::BrokenFile::Replace(settingsFile_, keepAside_, [&] {
            zarn::AtomicFile::Write(settingsFile_, std::string_view(buffer.GetString(), buffer.GetSize()));
        });
        // From here on, later saves overwrite the file directly.
        keepAside_ = false;
        storageProblem_.clear();
    } catch (const std::exception& e) {
        // The change stays in memory even so, and keepAside_ is left as it was, so the next save
        // tries again in the same way.
        storageProblem_ = e.what();
    }
}

} // namespace zarn::midi
