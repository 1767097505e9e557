/*
 * Turns parsed OSC messages into calls on the one handler it owns; with no handler, nothing
 * happens. Each message is first shown to OnMessage, then its address is split into parts that
 * pick a sound-effect, event or song command. Numbers from the datagram are checked to be finite,
 * and decibel levels are turned into linear gains before they reach the handler. Any exception
 * raised on the way is caught in Dispatch and passed to the handler's OnError. If that throws too,
 * the text goes escaped to standard error, so no exception leaves Dispatch.
 */
#include "OscCommandDispatcher.h"

#include "OscCommandParts.h"
#include "OscErrorLines.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace zarn::osc {

namespace {

const char* const kDispatchContext = "Unable to process OSC command";

// A NaN or infinite level or time from a datagram would reach the engine's gain and
// fade ramps; such a command is refused instead.
float finiteOrThrow(float value)
{
    if (!std::isfinite(value))
        throw std::runtime_error("OSC argument is not a finite number.");
    return value;
}

double gainFromDecibels(double level)
{
    // For example, -6 dB gives 10^(-0.3), about 0.501, and 0 dB gives exactly 1.
    const double gain = std::pow(10.0, level / 20.0);
    // Checked as a float because handlers take float gains: 800 dB gives 1e40, which is finite as
    // a double but infinite as a float.
    if (!std::isfinite(static_cast<float>(gain)))
        throw std::runtime_error("OSC level is out of range.");
    return gain;
}

bool isNumber(const OscParam& param)
{
    return param.type == kOscTypeInt32 || param.type == kOscTypeFloat32;
}

} // namespace

OscCommandDispatcher::OscCommandDispatcher(std::unique_ptr<OscProcInterface> handler)
    : handler_(std::move(handler))
{
}

OscCommandDispatcher::~OscCommandDispatcher() = default;

void OscCommandDispatcher::Dispatch(const OscMessage& message) noexcept
{
    if (!handler_)
        return;
    try {
        dispatchOrThrow(message);
    } catch (const std::exception& e) {
        reportError(e.what());
    } catch (...) {
        reportError("Unknown error.");
    }
}

void OscCommandDispatcher::reportError(const std::string& detail) noexcept
{
    try {
        handler_->OnError(detail, kDispatchContext);
    } catch (...) {
        // The handler's error report itself failed; the server must go on regardless.
        std::cerr << kDispatchContext << ": " << EscapeForTerminal(detail) << std::endl;
    }
}

void OscCommandDispatcher::dispatchSfx(const OscCommandParts& parts, const OscMessage& message)
{
    const auto& args = message.arguments;
    // A command without arguments acts only for play and stop; any other action is dropped without
    // a report.
    if (args.empty()) {
        if (parts.action == "play") {
            handler_->OnSfxPlay(parts.show, parts.id);
        } else if (parts.action == "stop") {
            if (parts.id == "*")
                handler_->OnSfxStopAll(parts.show);
            else
                handler_->OnSfxStop(parts.show, parts.id);
        }
        return;
    }
    if (parts.action != "fadeto")
        return;
    if (args.size() < 2)
        throw std::runtime_error("OSC sound-effect fadeto needs a level in dB and a time in seconds.");
    // The level is cut toward zero to whole decibels, so -6.7 becomes -6.
    const float level = std::trunc(finiteOrThrow(args[0]->toFloat32()));
    const double gain = gainFromDecibels(level);
    // The time goes from seconds to milliseconds, 1.5 to 1500, and is checked again because the
    // product can overflow.
    const float milliseconds = finiteOrThrow(args[1]->toFloat32()) * 1000.0f;
    handler_->OnSfxFadeTo(parts.show, parts.id, gain, finiteOrThrow(milliseconds));
}

void OscCommandDispatcher::dispatchOrThrow(const OscMessage& message)
{
    // The handler sees the raw message before its address is parsed or acted on.
    handler_->OnMessage(message);
    const OscCommandParts parts = ParseCommandAddress(message.address);

    if (parts.isSfx) {
        dispatchSfx(parts, message);
        return;
    }
    if (parts.isEvent) {
        if (parts.action == "advance" || parts.action == "go")
            handler_->OnEventAdvance(parts.show, parts.song, parts.id);
        else
            throw std::runtime_error("Unknown command for OSC event command.");
        return;
    }

    const auto& args = message.arguments;
    const std::string& action = parts.action;
    if (action == "advance" || action == "go") {
        handler_->OnAdvance(parts.show, parts.song);
    } else if (action == "fadeout") {
        float seconds = 0.25f;
        if (!args.empty() && isNumber(*args[0]))
            seconds = finiteOrThrow(args[0]->toFloat32());
        handler_->OnFadeOut(parts.show, parts.song, seconds);
    } else if (action == "fadeto") {
        // The level and time are read only when there are exactly two arguments; otherwise the
        // fade goes to gain 0.5 over 0.25 s.
        float gain = 0.5f;
        float seconds = 0.25f;
        if (args.size() == 2) {
            const float level = std::trunc(finiteOrThrow(args[0]->toFloat32()));
            gain = static_cast<float>(gainFromDecibels(level));
            seconds = finiteOrThrow(args[1]->toFloat32());
        }
        handler_->OnFadeTo(parts.show, parts.song, seconds, gain, false);
    } else if (action == "stop") {
        handler_->OnStop(parts.show, parts.song);
        // A song stop also stops all sound effects. It sends dispatchSfx an argument-less stop for
        // id "*", which becomes OnSfxStopAll with the show of a default-built OscCommandParts.
        OscCommandParts stopAll;
        stopAll.id = "*";
        stopAll.action = "stop";
        stopAll.isSfx = true;
        dispatchSfx(stopAll, OscMessage{"/zarn/sfx/*/stop", {}});
    } else if (action == "play") {
        handler_->OnPlay(parts.show, parts.song);
    } else if (action == "pause") {
        handler_->OnPause(parts.show, parts.song);
    } else if (action == "volume") {
        double gain = 1.0;
        // Unlike fadeto, the level is not truncated here; 0 dB and a missing or non-numeric
        // argument both give gain 1.
        if (!args.empty() && isNumber(*args[0]))
            gain = gainFromDecibels(finiteOrThrow(args[0]->toFloat32()));
        handler_->OnVolume(static_cast<float>(gain));
    }
}

} // namespace zarn::osc
