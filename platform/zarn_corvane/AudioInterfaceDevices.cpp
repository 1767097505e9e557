// Device routing and output paths: the driving device and the others, their rings, losses
// and returns, the default sink followed, underruns counted and answered.
#include "AudioInterface.h"

#include "AudioOutput.h"
#include "DeviceControlWin32.h"
#include "FrameRing.h"
#include "MidiCommandCenter.h"
#include "NullOutput.h"
#include "PulseDevices.h"
#include "PulseOutput.h"
#include "UnderrunWatch.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>

std::string AudioInterface::DeviceOfPathLocked(const std::string& path) const
{
    // This machine's binding of the path, else the device chosen in the audio settings
    // (empty: the system's default).
    const auto device = pathDevices_.find(path);
    if (device != pathDevices_.end() && !device->second.empty())
        return device->second;
    return outputDeviceUid_;
}

std::string AudioInterface::OutputDeviceLocked() const
{
    // The click's path drives the show: the click is on it whatever the stems do.
    std::string path = show_->clickOutputPath;
    if (path.empty() && !show_->outputPaths.empty())
        path = show_->outputPaths.front().id;
    return DeviceOfPathLocked(path);
}

void AudioInterface::OpenOutputs(bool reopenDriving)
{
    if (clockDriven_ || shutDown_)
        return;
    std::string driving;
    std::vector<std::string> others; // in the order the show's stems first use them
    {
        std::lock_guard lock(mutex_);
        driving = OutputDeviceLocked();
        for (const auto& song : show_->songs) {
            for (const auto& stem : song.stems) {
                const std::string device = DeviceOfPathLocked(stem.outputPath);
                if (device != driving && std::find(others.begin(), others.end(), device) == others.end())
                    others.push_back(device);
            }
        }
    }
    bool same = false;
    {
        std::lock_guard lock(outputMutex_);
        same = output_ && soundActive_ && outputDevice_ == driving;
    }
    if (reopenDriving || !same)
        OpenOutput(driving);
    OpenPathOutputs(sound_ ? others : std::vector<std::string>{});
}

void AudioInterface::OpenPathOutputs(const std::vector<std::string>& devices)
{
    // A device's paths start once a little sound is waiting, so that its output does not
    // run dry at every block the driving device renders a moment later.
    constexpr int kRingFrames = 8 * zarn::audio::AudioOutput::kMaxBlockFrames;
    constexpr int kPrimeFrames = 3 * zarn::audio::AudioOutput::kMaxBlockFrames;
    std::vector<std::pair<std::string, std::string>> lost;
    {
        std::lock_guard lock(lostMutex_);
        lost = lostDevices_;
    }
    std::vector<std::string> opened;
    std::vector<std::shared_ptr<zarn::audio::FrameRing>> rings;
    {
        std::lock_guard lock(outputMutex_);
        for (auto& p : pathOutputs_) {
            RetireWatchLocked(p.output.get(), p.watch, p.device);
            p.output->Stop();
        }
        pathOutputs_.clear();
        pathOutputProblems_.clear();
        for (const std::string& device : devices) {
            const auto gone = std::find_if(lost.begin(), lost.end(), [&](const auto& l) { return l.first == device; });
            if (gone != lost.end()) {
                pathOutputProblems_.push_back(gone->second + ". Its output paths play on the show's device until it returns or another device is chosen.");
                continue;
            }
            PathOutput p;
            p.device = device;
            p.ring = std::make_shared<zarn::audio::FrameRing>(kRingFrames);
            auto output = std::make_unique<zarn::audio::PulseOutput>(device, kSampleRate, BufferTargetLocked(device));
            output->SetRenderCallback([this, ring = p.ring, o = output.get(), primed = false,
                                       dry = int64_t(0)](float* out, int frames) mutable {
                // Read before the driving device's state: a wake after it cancels the request.
                const uint64_t wakes = o->Wakes();
                if (!primed && ring->Available() < kPrimeFrames) {
                    std::fill(out, out + 2 * frames, 0.0f);
                    // Run dry because the driving device idles: idle too, until woken with it.
                    dry += frames;
                    if (dry >= int64_t(kIdleAfterSeconds * kSampleRate) && idleAsked_.load())
                        o->RequestIdle(wakes);
                    return;
                }
                dry = 0;
                primed = ring->Read(out, frames) == frames;
            });
            output->SetLostCallback([this, device](const std::string& message) {
                {
                    std::lock_guard lock(lostMutex_);
                    lostDevices_.emplace_back(device, message);
                }
                std::cerr << message << ". Its output paths play on the show's device." << std::endl;
                pathOutputLost_ = true;
                clock_->Wake();
            });
            if (!output->Start()) {
                pathOutputProblems_.push_back(output->Problem() + " Its output paths play on the show's device.");
                continue;
            }
            if (!output->Notice().empty())
                pathOutputProblems_.push_back(output->Notice());
            p.watch = std::make_unique<zarn::audio::UnderrunWatch>(output->DeviceName(), BufferTargetLocked(device));
            p.output = std::move(output);
            opened.push_back(device);
            rings.push_back(p.ring);
            pathOutputs_.push_back(std::move(p));
        }
    }
    std::unique_ptr<Routing> routing;
    if (!rings.empty()) {
        routing = std::make_unique<Routing>();
        routing->rings = std::move(rings);
        routing->staging.assign(routing->rings.size(),
                                std::vector<float>(size_t(2 * zarn::audio::AudioOutput::kMaxBlockFrames), 0.0f));
    }
    std::unique_lock lock(mutex_);
    if (routing) {
        for (const auto& song : show_->songs) {
            std::vector<int> lanes;
            for (const auto& stem : song.stems) {
                const auto at = std::find(opened.begin(), opened.end(), DeviceOfPathLocked(stem.outputPath));
                lanes.push_back(at == opened.end() ? 0 : int(at - opened.begin()) + 1);
            }
            routing->stemLanes.push_back(std::move(lanes));
        }
    }
    // The old routing goes on this thread, after the lock (its rings may still be in the
    // hands of outputs that were just stopped: they share them).
    auto swap = [&] { std::swap(routing_, routing); };
    RunOnCore(swap);
    lock.unlock();
}

void AudioInterface::DropLostPathOutputs()
{
    std::vector<std::string> devices;
    {
        std::lock_guard lock(outputMutex_);
        for (const auto& p : pathOutputs_)
            devices.push_back(p.device);
        WatchForReturnLocked();
    }
    OpenPathOutputs(devices);
}

void AudioInterface::WatchForReturnLocked()
{
    // PulseAudio says when a sink comes (back); the control thread then reopens what waits
    // for it. Made at the first loss (or when playing on the default device began): a show
    // that never loses a device never watches.
    if (devicesWatch_ || !sound_)
        return;
    if (lossTap_)
        lossTap_();
    if (!WatchDevicesLocked())
        return;
    // A device that came back between its loss and the subscription is listed, never
    // announced: one look at the list as it stands now. Only a new watch looks, as its list
    // was read after the loss; a running one already heard of every sink since it began.
    deviceAdded_ = true;
    clock_->Wake();
}

bool AudioInterface::WatchDevicesLocked()
{
    if (devicesWatch_ || !sound_)
        return false;
    devicesWatch_ = std::make_unique<zarn::audio::PulseDevices>(
        [this](zarn::audio::PulseDevices::Change change, const zarn::audio::AudioDevice&) {
            if (change == zarn::audio::PulseDevices::Change::Added)
                deviceAdded_ = true;
            else if (change == zarn::audio::PulseDevices::Change::DefaultChanged)
                defaultChanged_ = true;
            else
                return;
            clock_->Wake();
        });
    return true;
}

void AudioInterface::FollowDefault()
{
    // A show that plays on the system's default device goes where the default goes, as the
    // operator who chose "(default)" expects; a show bound to a device stays with it.
    {
        std::lock_guard lock(outputMutex_);
        if (!sound_ || !outputDevice_.empty() || (!output_ && !drivingLost_))
            return;
    }
    OpenOutputs(true);
}

void AudioInterface::ReopenReturnedDevices()
{
    std::vector<std::string> listed;
    bool drivingLost = false;
    std::string lostDriving;
    {
        std::lock_guard lock(outputMutex_);
        if (!devicesWatch_)
            return;
        for (const auto& d : devicesWatch_->Sinks())
            listed.push_back(d.uid);
        drivingLost = drivingLost_;
        lostDriving = outputDevice_;
    }
    const auto isListed = [&](const std::string& uid) {
        return uid.empty() || std::find(listed.begin(), listed.end(), uid) != listed.end();
    };
    bool pathsBack = false;
    {
        std::lock_guard lock(lostMutex_);
        const auto before = lostDevices_.size();
        lostDevices_.erase(std::remove_if(lostDevices_.begin(), lostDevices_.end(),
                                          [&](const auto& l) { return isListed(l.first); }),
                           lostDevices_.end());
        pathsBack = lostDevices_.size() != before;
    }
    const bool drivingBack = drivingLost && isListed(lostDriving);
    if (drivingBack || pathsBack)
        OpenOutputs(drivingBack);
}

void AudioInterface::OpenOutput(const std::string& device)
{
    std::lock_guard lock(outputMutex_);
    if (output_) {
        RetireWatchLocked(output_.get(), outputWatch_, outputDevice_);
        output_->Stop();
        output_.reset();
    }
    soundActive_ = false;
    drivingLost_ = false;
    outputProblem_.clear();
    outputDevice_ = device;
    std::unique_ptr<zarn::audio::AudioOutput> output;
    if (sound_) {
        output = std::make_unique<zarn::audio::PulseOutput>(device, kSampleRate, BufferTargetLocked(device));
        output->SetRenderCallback(
        [this, o = output.get()](float* out, int frames) { RenderDeviceBlock(*o, out, frames); });
        output->SetLostCallback([this, which = output.get()](const std::string& message) {
            {
                std::lock_guard lock(lostMutex_);
                lostMessage_ = message;
                lostOutput_ = which;
            }
            outputLost_ = true;
            clock_->Wake();
        });
        if (output->Start()) {
            soundActive_ = true;
            outputProblem_ = output->Notice();
            outputWatch_ = std::make_unique<zarn::audio::UnderrunWatch>(output->DeviceName(), BufferTargetLocked(device));
            output_ = std::move(output);
            outputPrioritySaid_ = false;
            if (device.empty())
                WatchDevicesLocked();
            return;
        }
        outputProblem_ = output->Problem() + " Playing without sound.";
        output.reset();
    }
    output = std::make_unique<zarn::audio::NullOutput>(kSampleRate);
    output->SetRenderCallback(
        [this, o = output.get()](float* out, int frames) { RenderDeviceBlock(*o, out, frames); });
    if (!output->Start())
        throw std::runtime_error("The engine's clock cannot start: " + output->Problem());
    output_ = std::move(output);
    outputPrioritySaid_ = false;
}

void AudioInterface::PlayOnAfterLoss()
{
    // The core keeps its position: the null output renders on from where the device stopped,
    // until a device is chosen again.
    std::string message;
    const void* which = nullptr;
    {
        std::lock_guard lock(lostMutex_);
        message = lostMessage_;
        which = lostOutput_;
    }
    std::lock_guard lock(outputMutex_);
    if (output_.get() != which)
        return; // the device was switched meanwhile
    if (output_) {
        RetireWatchLocked(output_.get(), outputWatch_, outputDevice_);
        output_->Stop();
    }
    output_.reset();
    soundActive_ = false;
    outputProblem_ = message + kLostSuffix;
    drivingLost_ = true;
    std::cerr << outputProblem_ << std::endl;
    WatchForReturnLocked();
    auto output = std::make_unique<zarn::audio::NullOutput>(kSampleRate);
    output->SetRenderCallback(
        [this, o = output.get()](float* out, int frames) { RenderDeviceBlock(*o, out, frames); });
    if (output->Start()) {
        output_ = std::move(output);
        outputPrioritySaid_ = false;
    } else {
        outputProblem_ += "\nThe engine's clock cannot start: " + output->Problem();
    }
}

void AudioInterface::CloseOutput()
{
    std::lock_guard lock(outputMutex_);
    if (output_) {
        RetireWatchLocked(output_.get(), outputWatch_, outputDevice_);
        output_->Stop();
    }
    output_.reset();
    for (auto& p : pathOutputs_) {
        RetireWatchLocked(p.output.get(), p.watch, p.device);
        p.output->Stop();
    }
    pathOutputs_.clear();
    soundActive_ = false;
    devicesWatch_.reset();
}

double AudioInterface::BufferTargetLocked(const std::string& device) const
{
    const auto target = bufferTargets_.find(device);
    return target == bufferTargets_.end() ? kOutputBufferSeconds : target->second;
}

void AudioInterface::LookAtUnderrunsLocked(zarn::audio::AudioOutput* output, zarn::audio::UnderrunWatch* watch,
                                           const std::string& device, bool flush)
{
    auto* pulse = dynamic_cast<zarn::audio::PulseOutput*>(output);
    if (!pulse || !watch)
        return;
    const auto answer = watch->Update(pulse->Underruns(), std::chrono::steady_clock::now(), flush);
    if (answer.bufferSeconds > 0.0) {
        // Kept for this device, so a reopened output starts with what it needed.
        bufferTargets_[device] = answer.bufferSeconds;
        pulse->SetTargetBuffer(answer.bufferSeconds);
    }
    for (const auto& line : answer.lines)
        ConsoleLine(line);
}

void AudioInterface::RetireWatchLocked(zarn::audio::AudioOutput* output, std::unique_ptr<zarn::audio::UnderrunWatch>& watch,
                                       const std::string& device)
{
    // The device's last minute is said before its output goes.
    LookAtUnderrunsLocked(output, watch.get(), device, true);
    watch.reset();
}

void AudioInterface::LookAtUnderruns(bool flush)
{
    std::lock_guard lock(outputMutex_);
    LookAtUnderrunsLocked(output_.get(), outputWatch_.get(), outputDevice_, flush);
    for (auto& p : pathOutputs_)
        LookAtUnderrunsLocked(p.output.get(), p.watch.get(), p.device, flush);
    // How each render thread got scheduled, said once it is known (its first block).
    const auto sayPriority = [this](zarn::audio::AudioOutput* output, bool& said) {
        if (said || !output)
            return;
        const auto priority = output->RenderPriority();
        if (priority.kind == zarn::audio::ThreadPriority::Kind::Unknown)
            return;
        said = true;
        const std::string device = output->DeviceName();
        ConsoleLine("Audio render thread " + (device.empty() ? std::string("without a device") : "on " + device) + ": "
                    + priority.Describe());
    };
    sayPriority(output_.get(), outputPrioritySaid_);
    for (auto& p : pathOutputs_)
        sayPriority(p.output.get(), p.prioritySaid);
}

zarn::audio::ThreadPriority AudioInterface::RenderPriority()
{
    std::lock_guard lock(outputMutex_);
    return output_ ? output_->RenderPriority() : zarn::audio::ThreadPriority{};
}

void AudioInterface::ConsoleLine(const std::string& line)
{
    if (consoleLine_)
        consoleLine_(line);
    else
        std::cerr << line << std::endl;
}

int64_t AudioInterface::OutputUnderruns()
{
    std::lock_guard lock(outputMutex_);
    const auto* pulse = dynamic_cast<const zarn::audio::PulseOutput*>(output_.get());
    return pulse ? pulse->Underruns() : 0;
}

double AudioInterface::OutputBufferSeconds()
{
    std::lock_guard lock(outputMutex_);
    const auto* pulse = dynamic_cast<const zarn::audio::PulseOutput*>(output_.get());
    return pulse ? pulse->BufferSeconds() : 0.0;
}

const std::map<std::string, CL::OutputPath>& AudioInterface::GetOutputPathMap()
{
    std::lock_guard lock(mutex_);
    outputPathMap_.clear();
    const auto& removed = editor_->GetRemovedOutputPaths();
    for (const auto& p : show_->outputPaths) {
        // A show path the log deleted stays deleted.
        if (std::find(removed.begin(), removed.end(), p.id) == removed.end())
            outputPathMap_[p.id] = CL::OutputPath(p.id, p.name, "");
    }
    for (const auto& p : editor_->GetOutputPaths())
        outputPathMap_[p.GetId()] = p;
    // The device is this machine's choice, not the shared log's.
    for (auto& [id, path] : outputPathMap_) {
        const auto device = pathDevices_.find(id);
        if (device != pathDevices_.end() && device->second != path.GetDeviceId())
            path = CL::OutputPath(path.GetId(), path.GetName(), device->second);
    }
    return outputPathMap_;
}

void AudioInterface::onAddOutputhPath(const CL::OutputPath& path)
{
    {
        std::lock_guard lock(mutex_);
        editor_->AddOrReplaceOutputPath(path);
        editor_->SetOutputPathRemoved(path.GetId(), false);
        pathDevices_[path.GetId()] = path.GetDeviceId();
    }
    ForgetLostDevices();
    OpenOutputs(false);
}

void AudioInterface::onRemoveOutputhPath(const CL::OutputPath& path)
{
    {
        std::lock_guard lock(mutex_);
        editor_->RemoveOutputPath(path.GetId());
        // A path of the show's own is recorded as deleted, or the show would offer it again.
        const bool showPath = std::any_of(show_->outputPaths.begin(), show_->outputPaths.end(),
                                          [&path](const auto& p) { return p.id == path.GetId(); });
        if (showPath)
            editor_->SetOutputPathRemoved(path.GetId(), true);
        pathDevices_.erase(path.GetId());
    }
    OpenOutputs(false);
}

void AudioInterface::SetOutputDeviceUid(const std::string& uid)
{
    if (!uid.empty()) {
        const auto devices = zarn::audio::DeviceControlWin32().GetOutputDevices();
        const bool known = std::any_of(devices.begin(), devices.end(),
                                       [&](const zarn::audio::AudioDevice& d) { return d.uid == uid; });
        if (!known)
            throw std::invalid_argument("Audio output device '" + uid + "' is not available.");
    }
    {
        std::lock_guard lock(mutex_);
        outputDeviceUid_ = uid;
    }
    ForgetLostDevices();
    OpenOutputs(true);
}

void AudioInterface::ForgetLostDevices()
{
    // The operator chose again: every device is worth another try.
    std::lock_guard lock(lostMutex_);
    lostDevices_.clear();
}

std::string AudioInterface::GetOutputDeviceUid()
{
    std::lock_guard lock(mutex_);
    return outputDeviceUid_;
}

std::string AudioInterface::GetSoundProblem()
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(outputMutex_);
        lines.push_back(outputProblem_);
        lines.insert(lines.end(), pathOutputProblems_.begin(), pathOutputProblems_.end());
    }
    {
        std::lock_guard lock(mutex_);
        // The disk reader may have failed on a file since the last command: with the output
        // idle, nothing else looks.
        TakeSoundProblemsLocked();
        lines.insert(lines.end(), soundProblems_.begin(), soundProblems_.end());
        lines.insert(lines.end(), show_->warnings.begin(), show_->warnings.end());
        lines.push_back(pathDevicesProblem_);
    }
    // The MIDI assignments file, which the show opened without: its reading or last writing.
    if (auto* midi = Midi())
        lines.push_back(midi->LastStorageProblem());
    std::string text;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

bool AudioInterface::IsSoundActive()
{
    return soundActive_.load();
}

bool AudioInterface::IsIdle()
{
    std::lock_guard lock(outputMutex_);
    return output_ && output_->Idle();
}
