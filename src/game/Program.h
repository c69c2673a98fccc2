// The sawarena program: sets up the engine context from the options, boots the content and
// runs the loop.
#pragma once

#include <string>

#include "engine/scene/Engine.h"
#include "game/Options.h"

namespace engine {
class TypeRegistry;
}

namespace game {

/// Registers every component type the content may name.
void RegisterGameComponents(engine::TypeRegistry& registry);

/// The content scene loader with the game's own checks of a loaded scene (the arena layout), so
/// a scene that breaks them fails to load like a malformed file does.
engine::SceneLoader MakeGameSceneLoader(std::string content_dir, const engine::TypeRegistry& registry);

/// Runs the game with parsed options; returns the process exit code (0 when the run completed).
int RunProgram(const Options& options);

}  // namespace game
