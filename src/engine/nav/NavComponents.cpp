// NavSurface, NavObstacle and NavMeshAgent: their fields, and the agent's calls into the world.
#include "engine/nav/NavComponents.h"

#include <cmath>

#include "engine/content/TypeRegistry.h"
#include "engine/nav/NavWorld.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Surfaces and obstacles
// ---------------------------------------------------------------------------------------------

void NavSurface::VisitFields(FieldVisitor& v) {
    v("shape", shape);
    v("center", center);
    v("size", size);
    // Matched by exact text in AddSurfaces: a name not seen before takes the next free index (the
    // first such gets 3, after the three built-in ones), and an empty one fails the whole build.
    v("area", area);
}

// Nothing is built here. The next step with agents, or the next query, rebuilds through
// EnsureMesh, so enabling many surfaces at once costs one build.
void NavSurface::OnEnable() { GetEngine().Get<NavWorld>().MarkDirty(); }
void NavSurface::OnDisable() { GetEngine().Get<NavWorld>().MarkDirty(); }

// Appends exactly two triangles and leaves what `out` already holds. AddSurfaces relies on both:
// it reads six vertices for a hole and sizes the area list from the running total.
void NavSurface::AppendTriangles(std::vector<Vec3>& out) const {
    const Mat4 m = GetTransform().LocalToWorld();
    const float y = shape == NavSurfaceShape::Box ? center.y + size.y * 0.5f : center.y;
    const float hx = size.x * 0.5f, hz = size.z * 0.5f;
    // The corners go round the rim in order, so both triangles below share the diagonal c[0]-c[2]
    // and cover the rectangle without overlap.
    const Vec3 c[4] = {
        m.MultiplyPoint3x4({center.x - hx, y, center.z - hz}), m.MultiplyPoint3x4({center.x - hx, y, center.z + hz}),
        m.MultiplyPoint3x4({center.x + hx, y, center.z + hz}), m.MultiplyPoint3x4({center.x + hx, y, center.z - hz})};
    // Recast takes a triangle as walkable when its normal (v1 - v0) x (v2 - v0) points up; a
    // mirrored or upside-down object would flip it, so order each triangle to face up.
    auto emit = [&](Vec3 a, Vec3 b, Vec3 d) {
        // For an unrotated 10 x 10 surface y is 10 * 10 = 100; a scale x of -1 makes it -100, and
        // the swap turns the normal back up without moving the triangle.
        if (Cross(b - a, d - a).y < 0) std::swap(b, d);
        out.push_back(a);
        out.push_back(b);
        out.push_back(d);
    };
    emit(c[0], c[1], c[2]);
    emit(c[0], c[2], c[3]);
}

void NavObstacle::VisitFields(FieldVisitor& v) {
    v("shape", shape);
    v("center", center);
    v("size", size);
    v("radius", radius);
    v("height", height);
}

void NavObstacle::OnEnable() { GetEngine().Get<NavWorld>().MarkDirty(); }
void NavObstacle::OnDisable() { GetEngine().Get<NavWorld>().MarkDirty(); }

// ---------------------------------------------------------------------------------------------
// The agent
// ---------------------------------------------------------------------------------------------

NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Component(other),
      speed_(other.speed_),
      acceleration_(other.acceleration_),
      angular_speed_(other.angular_speed_),
      radius_(other.radius_),
      stopping_distance_(other.stopping_distance_),
      area_mask_(other.area_mask_),
      update_rotation_(other.update_rotation_) {}

// Gives back no slot: OnDisable does that, and the world's Agent holds a raw pointer to this
// component until then.
NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::VisitFields(FieldVisitor& v) {
    v("speed", speed_);
    v("acceleration", acceleration_);
    v("angular_speed", angular_speed_);
    v("radius", radius_);
    v("stopping_distance", stopping_distance_);
    v("area_mask", area_mask_);
    v("update_rotation", update_rotation_);
}

void RegisterNavComponents(TypeRegistry& registry) {
    registry.Register<NavSurface>();
    registry.Register<NavObstacle>();
    registry.Register<NavMeshAgent>();
}

}  // namespace engine
