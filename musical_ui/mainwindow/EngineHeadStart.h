#pragma once

#include <QString>

#include <future>
#include <memory>
#include <string>

class Interface;

namespace zarn {
class PlayerFactory;
class ZarnPlayerOscCallback;
} // namespace zarn

namespace zarn::qt {

// The first show's engine, made on a thread of its own while the main window's objects are
// made on the GUI thread: neither needs the other, and most of an engine's start is spent
// waiting for the sound server to open the output, which would otherwise hold back the
// window's first frame. The engine is made exactly as the show load would make it; the show
// load takes it (or makes its own when the show changed in between).
//
// Made and taken on the GUI thread. The engine's notices may come before it is taken: the
// observer that receives them must be registered before Begin.
class EngineHeadStart
{
public:
    // Reads which show is current and starts its engine. Null when there is no current show
    // to read: the show load then fails as it would have, with its own words.
    static std::unique_ptr<EngineHeadStart> Begin(zarn::PlayerFactory& profile,
                                                  std::shared_ptr<zarn::ZarnPlayerOscCallback> oscCallback);

    // Waits for the engine's making; an engine nobody took goes with it (its threads joined).
    ~EngineHeadStart();

    EngineHeadStart(const EngineHeadStart&) = delete;
    EngineHeadStart& operator=(const EngineHeadStart&) = delete;

    // The folder of the show whose engine this is.
    const std::string& ShowFolder() const { return showFolder_; }
    // The callback the engine was given, to be kept beside it.
    const std::shared_ptr<zarn::ZarnPlayerOscCallback>& OscCallback() const { return oscCallback_; }
    // Waits for the engine; throws what its making threw. Once.
    std::unique_ptr<Interface> Take();

private:
    EngineHeadStart(std::string showFolder, std::shared_ptr<zarn::ZarnPlayerOscCallback> oscCallback);

    std::string showFolder_;
    std::shared_ptr<zarn::ZarnPlayerOscCallback> oscCallback_;
    std::future<std::unique_ptr<Interface>> engine_;
};

} // namespace zarn::qt
