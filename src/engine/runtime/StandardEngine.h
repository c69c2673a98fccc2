// The engine as the program and the tests use it: the scene engine with the standard systems
// installed. Scene knows none of them; this module, above them all, puts them together.
#pragma once

#include "engine/scene/Engine.h"

namespace engine {

/// Installs routines, tweens, physics, nav-mesh and the live particle systems, in the order the
/// frame steps them after Update (routines, tweens, then the crowd); physics steps in the fixed
/// steps.
void InstallStandardSystems(Engine& engine);

/// An engine with the standard systems (`Get<RoutineRunner>()`, `Get<TweenManager>()`,
/// `Get<PhysicsWorld>()`, `Get<NavWorld>()`, `Get<ParticleWorld>()`).
class StandardEngine final : public Engine {
public:
    explicit StandardEngine(EngineContext& ctx) : Engine(ctx) { InstallStandardSystems(*this); }
};

}  // namespace engine
