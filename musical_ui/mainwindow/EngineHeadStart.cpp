/*
 * Makes the current show's engine on a worker thread while the window is built. Begin finds the
 * show's folder, then starts the engine's making on its own thread; Take hands the engine out
 * once, and the destructor waits for a making nobody took.
 */
#include "EngineHeadStart.h"

#include "Interface.h"
#include "PlayerFactory.h"
#include "ZarnPlayerOscCallback.h"
#include "zarn_core/ShowStore.h"

#include <filesystem>

namespace zarn::qt {

std::unique_ptr<EngineHeadStart> EngineHeadStart::Begin(zarn::PlayerFactory& profile,
                                                        std::shared_ptr<zarn::ZarnPlayerOscCallback> oscCallback)
{
    std::string showFolder;
    try {
        const std::string dataFolder = profile.GetDataFolder().toStdString();
        const cmn::ShowRecord record = cmn::ShowStore(dataFolder).CurrentShowRecord();
        showFolder = (std::filesystem::path(dataFolder) / record.folder).string();
    } catch (const std::exception&) {
        return nullptr;
    }
    std::unique_ptr<EngineHeadStart> start(new EngineHeadStart(showFolder, std::move(oscCallback)));
    // `profile` is captured by reference: it must outlive this object, whose destructor waits for
    // the task.
    start->engine_ = std::async(std::launch::async,
                                [&profile, folder = QString::fromStdString(showFolder),
                                 callback = std::shared_ptr<zarn::PlayerOscCallback>(start->oscCallback_)] {
                                    return profile.CreateAudioInterface(folder, callback);
                                });
    return start;
}

EngineHeadStart::EngineHeadStart(std::string showFolder, std::shared_ptr<zarn::ZarnPlayerOscCallback> oscCallback)
    : showFolder_(std::move(showFolder)), oscCallback_(std::move(oscCallback))
{
}

EngineHeadStart::~EngineHeadStart()
{
    // After Take the future is no longer valid, so only an untaken engine is waited for here.
    if (engine_.valid())
        engine_.wait();
}

std::unique_ptr<Interface> EngineHeadStart::Take()
{
    return engine_.get();
}

} // namespace zarn::qt
