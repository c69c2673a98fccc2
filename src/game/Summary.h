// The run summary written by --summary-json: what a script or a test needs to see of a run.
#pragma once

#include <string>

namespace engine {
class Engine;
}

namespace game {

/// The summary as JSON text: scenes loaded in order, the last application and game-manager
/// states by name, the level shown, the saved coin total and every preference key.
std::string BuildSummaryJson(const engine::Engine& engine);

}  // namespace game
