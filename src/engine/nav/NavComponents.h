// The authored side of navigation: the walkable floors (NavSurface), what blocks them
// (NavObstacle), and the agents that walk them (NavMeshAgent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/nav/NavWorld.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class TypeRegistry;

enum class NavSurfaceShape { Box, Plane };
enum class NavObstacleShape { Box, Cylinder };

/// Walkable ground, read when the mesh is built: the top of a box, or a plane through the object
/// (its local x-z plane). The object's world pose and scale apply. Enabling or disabling one
/// marks the mesh for rebuilding; moving one later does not (disable and enable it).
class NavSurface final : public Component {
    SA_COMPONENT(NavSurface)
public:
    NavSurfaceShape shape = NavSurfaceShape::Box;
    /// local centre of the box or plane, metres
    Vec3 center{};
    /// full local size, metres; x and z > 0 (a plane ignores y, a box needs y > 0)
    Vec3 size{10, 1, 10};
    /// area of this ground: "Walkable", "Not Walkable" (a hole), "Jump" or a name of its own
    std::string area = "Walkable";

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    /// Appends the world-space triangles of the surface (3 vertices each).
    void AppendTriangles(std::vector<Vec3>& out) const;
};

/// Ground nobody walks on: the footprint of a box or an upright cylinder, from its bottom (less
/// the build's max climb, so an obstacle standing on the floor cuts it) to its top. Agents keep
/// the build's agent radius away from it.
class NavObstacle final : public Component {
    SA_COMPONENT(NavObstacle)
public:
    NavObstacleShape shape = NavObstacleShape::Box;
    /// local centre, metres
    Vec3 center{};
    /// box: full local size, metres, each > 0
    Vec3 size{1, 1, 1};
    /// cylinder: metres, > 0; the object's scale x (radius) and y (height) apply
    float radius = 0.5f;
    float height = 2.0f;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
};

/// Moves its object over the nav-mesh: along a path to a destination, by a velocity set each
/// frame, or (when many agents share a destination) down the crowd's flow field. The agent owns
/// its object's position (and, with `update_rotation`, its heading) while enabled; it writes the
/// Transform after each step. Enabling it places it at the mesh point nearest its object.
class NavMeshAgent final : public Component {
    SA_COMPONENT(NavMeshAgent)
public:
    NavMeshAgent() = default;
    NavMeshAgent(const NavMeshAgent& other);
    ~NavMeshAgent() override;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // --- settings (authored; setters apply at once) ---
    /// top speed along a path, m/s, >= 0
    float GetSpeed() const { return speed_; }
    void SetSpeed(float metres_per_second);
    /// m/s^2, > 0: how fast it reaches its desired velocity, and how it brakes
    float GetAcceleration() const { return acceleration_; }
    void SetAcceleration(float metres_per_second_squared);
    /// degrees per second of turning towards its motion (with update_rotation)
    float GetAngularSpeed() const { return angular_speed_; }
    void SetAngularSpeed(float degrees_per_second);
    /// metres; the crowd keeps agents this far apart (centre to edge)
    float GetRadius() const { return radius_; }
    void SetRadius(float metres);
    /// metres: it stops this short of its destination
    float GetStoppingDistance() const { return stopping_distance_; }
    void SetStoppingDistance(float metres);
    /// bit i allows area i (NavWorld::GetAreaFromName); kNavAllAreas by default
    int32_t GetAreaMask() const { return area_mask_; }
    void SetAreaMask(int32_t mask);
    bool GetUpdateRotation() const { return update_rotation_; }
    void SetUpdateRotation(bool on) { update_rotation_ = on; }

    // --- motion ---
    /// Walk to the nearest mesh point to `destination`. False when the agent is not on the
    /// mesh or the destination is nowhere near it (nothing changes then).
    bool SetDestination(Vec3 destination);
    /// the last destination given (its mesh point), or the agent's position without one
    Vec3 GetDestination() const;
    /// Walk after `target` wherever it goes: each step the world reads the target's position
    /// once for all its followers and gives it to each as its destination (a horde chasing one
    /// object costs one lookup, not one SetDestination call each). nullptr stops following; the
    /// agent keeps its last destination, as it does when the target is destroyed. Kept while the
    /// agent is disabled.
    void SetFollowTarget(SceneObject* target);
    SceneObject* GetFollowTarget() const { return follow_.Get(); }
    /// Stops following the path (it brakes with its acceleration).
    void ResetPath();
    bool HasPath() const;
    NavPathStatus GetPathStatus() const;
    /// the next corner of the path (the destination on the last leg), or its position without a path
    Vec3 GetSteeringTarget();
    /// Up to `max` corners from its position to the destination (the last is the destination);
    /// returns how many were written. Zero without a path.
    int GetCorners(Vec3* out, int max);
    /// metres along the path to the destination; 0 without a path
    float GetRemainingDistance();

    /// m/s. Setting it moves the agent by exactly this velocity in the next step (staying on the
    /// mesh, sliding along its edges), over any path; set it each frame to drive the agent.
    Vec3 GetVelocity() const;
    void SetVelocity(Vec3 velocity);

    /// Moves the agent to the mesh point nearest `position` (within 5 m), dropping its path.
    /// False (nothing moves) when there is none.
    bool Warp(Vec3 position);
    bool IsOnNavMesh() const;
    /// NavWorld::SamplePosition with this agent's area mask.
    std::optional<NavHit> SamplePosition(Vec3 point, float max_distance) const;

    /// the slot in the world, or -1 while disabled (tests)
    int Slot() const { return slot_; }

private:
    friend class NavWorld;
    NavWorld& World() const;

    float speed_ = 3.5f;
    float acceleration_ = 8.0f;
    float angular_speed_ = 120.0f;
    float radius_ = 0.5f;
    float stopping_distance_ = 0.0f;
    int32_t area_mask_ = kNavAllAreas;
    bool update_rotation_ = true;
    int slot_ = -1;
    Ref<SceneObject> follow_;
};

/// Registers the nav components with the content type registry (once at start-up).
void RegisterNavComponents(TypeRegistry& registry);

}  // namespace engine

SA_ENUM_NAMES(engine::NavSurfaceShape, {engine::NavSurfaceShape::Box, "Box"},
              {engine::NavSurfaceShape::Plane, "Plane"});
SA_ENUM_NAMES(engine::NavObstacleShape, {engine::NavObstacleShape::Box, "Box"},
              {engine::NavObstacleShape::Cylinder, "Cylinder"});
