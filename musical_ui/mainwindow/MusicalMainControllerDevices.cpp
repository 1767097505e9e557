// The main window controller's MIDI and audio set-up: the MIDI Manager and the Audio Manager,
// and the audio choice applied to the engine and stored in the general settings.

#include "MusicalMainController.h"

#include "AppSettings.h"
#include "AudioManagerController.h"
#include "FatalError.h"
#include "Interface.h"
#include "MidiManagerController.h"

#include <stdexcept>

namespace zarn::qt {

void MusicalMainController::ShowMidiManager_()
{
    FatalError::Guard([&] {
        try {
            // The saved source name is the file's: another run may have chosen one since.
            if (generalSettings_)
                generalSettings_->Load();
            auto manager = std::make_unique<MidiManagerController>(engine_, showManager_, generalSettings_, qmlObject_);
            connect(this, &MusicalMainController::MidiLearned, manager.get(), &MidiManagerController::MidiLearned);
            connect(this, &MusicalMainController::MidiUnlearned, manager.get(), &MidiManagerController::MidiUnlearned);
            connect(manager.get(), &QmlController::error, this, &MusicalMainController::onError);
            // Any manager opened before is destroyed by this assignment; each menu click builds a
            // fresh one.
            midiManager_ = std::move(manager);
            // The pointer captured here lets a hide reset only the manager it belongs to: if A is
            // hidden after B replaced it, midiManager_ holds B, not A, and B stays.
            ReleaseWhenHidden(midiManager_.get(), [this, made = midiManager_.get()] {
                if (midiManager_.get() == made)
                    midiManager_.reset();
            });
            midiManager_->SetVisible(true);
        } catch (const std::exception& e) {
            onError(e.what(), MidiManagerCommandController::kErrorTitle);
        }
    });
}

void MusicalMainController::ShowAudioManager_()
{
    FatalError::Guard([&] {
        try {
            auto manager = std::make_unique<AudioManagerController>(engine_, player_, qmlObject_);
            connect(manager.get(), &QmlController::error, this, &MusicalMainController::onError);
            connect(manager.get(), &AudioManagerController::audioSettingsUpdated, this,
                    &MusicalMainController::onAudioSettingsUpdated);
            audioManager_ = std::move(manager);
            ReleaseWhenHidden(audioManager_.get(), [this, made = audioManager_.get()] {
                if (audioManager_.get() == made)
                    audioManager_.reset();
            });
            audioManager_->SetVisible(true);
        } catch (const std::exception& e) {
            onError(e.what(), AudioManagerController::kErrorTitle);
        }
    });
}

// Applies the audio choice to the player first and only then stores it, so a storing failure
// leaves this run playing with the new device and volume unsaved.
void MusicalMainController::onAudioSettingsUpdated()
{
    FatalError::Guard([&] {
        try {
            // With no manager there is no choice to read, so nothing happens and nothing is
            // reported.
            if (!audioManager_)
                return;
            if (!player_)
                throw std::runtime_error("No show is loaded.");
            const QString device = audioManager_->GetOutputDeviceUid();
            // Playback stops before the output device changes.
            player_->Stop();
            player_->SetOutputDeviceUid(device.toStdString());
            const double volume = audioManager_->GetOutputVolume();
            player_->SetVolume(volume, 1);
            if (!generalSettings_)
                throw std::runtime_error("The general settings are not available.");
            generalSettings_->SetDefaultVolume(volume);
            generalSettings_->SetDefaultOutputDeviceString(device);
            // A false Save becomes an error naming the settings path, while the in-memory settings
            // keep the new values.
            if (!generalSettings_->Save())
                throw std::runtime_error("The audio settings could not be written to "
                                         + GetGeneralSettingsPath().toStdString() + ".");
        } catch (const std::exception& e) {
            onError(e.what(), "Error Updating Audio Settings");
        }
    });
}

} // namespace zarn::qt
