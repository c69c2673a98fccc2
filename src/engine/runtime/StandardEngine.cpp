// The standard set of engine systems.
#include "engine/runtime/StandardEngine.h"

#include <memory>

#include "engine/nav/NavWorld.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/routine/Routine.h"
#include "engine/tween/Tween.h"

namespace engine {

// Fills an engine with the five standard systems and hands it their ownership. Install order is
// step order, so routines resume before tweens run and nav follows both; destruction goes the
// other way, newest first.
void InstallStandardSystems(Engine& engine) {
    engine.Install(std::make_unique<RoutineRunner>(engine.Context()));
    engine.Install(std::make_unique<TweenManager>(engine.Context()));
    engine.Install(std::make_unique<PhysicsWorld>());
    engine.Install(std::make_unique<NavWorld>(engine));
    engine.Install(std::make_unique<ParticleWorld>());
}

}  // namespace engine
