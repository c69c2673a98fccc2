// Scripted input for headless runs: timed events read from a JSON-lines file and fed into the
// engine's input state at the start of each frame.
//
// One JSON object per line, `at` in seconds of unscaled time since start:
//   {"at":1.5,"pointer":"down","pos":[0.5,0.3]}   pointer down at a viewport point (0..1)
//   {"at":1.6,"pointer":"up"}                      pointer up
//   {"at":1.55,"pointer":"move","pos":[0.6,0.3]}   pointer moves (dragging when down)
//   {"at":2,"joystick":[0,1]}                      joystick deflection (horizontal, vertical)
//   {"at":2,"joystick":null}                       joystick back to the player's own input
//   {"at":3,"key":"LeftShift+S"}                   keys held together for one frame
//   {"at":4,"press":"NAME"}                        click the active UI button named NAME
// Blank lines and lines starting with '#' or '//' are skipped.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Status.h"
#include "engine/input/Input.h"

namespace engine {
struct EngineContext;
}

namespace game {

struct ScriptEvent {
    enum class Kind { PointerDown, PointerUp, PointerMove, Joystick, Keys, Press };
    double at = 0;
    Kind kind = Kind::PointerDown;
    engine::Vec2 pos;                      ///< viewport 0..1, pointer events
    std::optional<engine::Vec2> joystick;  ///< nullopt: release the override
    std::vector<engine::Key> keys;
    std::string name;  ///< button object name, Press
    int line = 0;
};

/// Parses a script; a malformed line is an error "FILE:LINE: reason". Each line has the content
/// files' limits (engine::kMaxContentBytes, engine::kMaxContentDepth).
engine::Result<std::vector<ScriptEvent>> ParseInputScript(std::string_view text, std::string_view file_name);
engine::Result<std::vector<ScriptEvent>> LoadInputScript(const std::string& path);

/// Plays a parsed script into the engine's input, frame by frame.
class InputScriptPlayer {
public:
    /// Clicks a UI button by object name; the error says why it could not.
    using PressFn = std::function<engine::Status(std::string_view name)>;

    InputScriptPlayer(std::vector<ScriptEvent> events, PressFn press);

    /// Called at the start of a frame that begins at `unscaled_now` seconds: releases the keys
    /// of the previous frame and applies every event due by now, in file order. UI presses are
    /// queued and run by RunPresses once the frame's scene is ready.
    void Feed(engine::EngineContext& ctx, double unscaled_now);
    /// Runs the presses due this frame; an unknown or inactive name is an error line in the log.
    void RunPresses(engine::EngineContext& ctx);
    bool Done() const { return next_ >= events_.size() && pending_presses_.empty(); }

private:
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    PressFn press_;
    std::vector<engine::Key> held_;
    std::vector<const ScriptEvent*> pending_presses_;
};

}  // namespace game
