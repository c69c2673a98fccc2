// The saw's start against obstacle footprints, in each obstacle's own frame so a turned or scaled
// box is tested as drawn.
#include "gameplay/ArenaLayoutCheck.h"

#include <cmath>
#include <string>

#include "app/CItemTags.h"
#include "engine/nav/NavComponents.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace {

// Builds the name from the object up to its root, putting each parent in front, as in
// "Arena/Walls/Box", so that objects sharing a name can be told apart.
std::string PathOf(const engine::SceneObject& o) {
    std::string path = o.GetName();
    for (const engine::SceneObject* p = o.GetTransform().GetParent(); p; p = p->GetTransform().GetParent())
        path = p->GetName() + "/" + path;
    return path;
}

bool Inside(const engine::NavObstacle& obstacle, engine::Vec3 world, float clearance) {
    const engine::Transform& t = obstacle.GetTransform();
    const engine::Vec3 scale = t.GetLossyScale();
    // The inverse transform takes out rotation and scale, so the footprint lies along the axes
    // here. The scale is multiplied back in below to compare in metres, which keeps `clearance` in
    // metres whatever the object's scale.
    const engine::Vec3 local = t.InverseTransformPoint(world) - obstacle.center;
    if (obstacle.shape == engine::NavObstacleShape::Cylinder) {
        const float r = obstacle.radius * std::fabs(scale.x) + clearance;
        const float dx = local.x * std::fabs(scale.x), dz = local.z * std::fabs(scale.z);
        return dx * dx + dz * dz < r * r;
    }
    // A box of size 3 at scale 2 reaches 0.5 x 3 x 2 = 3 m from its centre, 3.3 m with a clearance
    // of 0.3. The absolute value keeps a mirrored object's extent positive.
    const float hx = 0.5f * obstacle.size.x * std::fabs(scale.x) + clearance;
    const float hz = 0.5f * obstacle.size.z * std::fabs(scale.z) + clearance;
    // Height plays no part, and a point exactly on the widened edge is outside.
    return std::fabs(local.x * scale.x) < hx && std::fabs(local.z * scale.z) < hz;
}

}  // namespace

engine::Status CheckArenaLayout(engine::Scene& scene, float clearance) {
    for (const auto& o : scene.Objects()) {
        if (!o->GetActiveInHierarchy() || !CItemTags::GetIsMainPlayer(*o)) continue;
        const engine::Vec3 at = o->GetTransform().GetPosition();
        for (const auto& other : scene.Objects()) {
            if (!other->GetActiveInHierarchy()) continue;
            const auto* obstacle = other->GetComponent<engine::NavObstacle>();
            if (!obstacle || !obstacle->GetEnabled() || !Inside(*obstacle, at, clearance)) continue;
            // Stops at the first overlap, so a scene with several is reported one at a time.
            return engine::Status::Error("object '" + PathOf(*o) + "' starts inside the obstacle '" + PathOf(*other) +
                                         "' (move one of them)");
        }
    }
    return engine::Status::Ok();
}
