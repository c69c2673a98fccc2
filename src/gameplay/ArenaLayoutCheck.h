// The arena's layout rules that a scene file can break without any single field being wrong:
// the saw must not start inside an obstacle. (Zombies need no such rule: they spawn on a ring
// round the saw and the nav-mesh places an agent that lands in an obstacle beside it.)
#pragma once

#include "engine/core/Status.h"

namespace engine {
class Scene;
}

/// Ok, or an error naming the object that starts inside which obstacle. Checks the saw (the
/// active object tagged as the main player) against each enabled NavObstacle of the scene (its
/// footprint in x-z, widened by `clearance` metres).
[[nodiscard]] engine::Status CheckArenaLayout(engine::Scene& scene, float clearance = 0.3f);
