// PhysicsWorld: the engine's physics, stepped in the fixed step. Rigid bodies and solid
// colliders live in a Bullet world (simulation and ray casts); triggers are found by our own
// uniform grid with exact shape tests, because thousands of moving kinematic shapes cost a
// tenth as much there as in the library's broadphase. Contacts are collected during the step
// and delivered after it, never from inside the library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Engine.h"

namespace engine {

class Collider;
class Rigidbody;
class Joint;

inline constexpr uint32_t kAllLayers = 0xffffffffu;
/// longest ray the world casts, metres; longer rays are cut to it
inline constexpr float kMaxRayDistance = 100000.0f;

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;          ///< world
    Vec3 normal;         ///< world, unit, facing the ray
    float distance = 0;  ///< metres from the origin
};

struct PhysicsStats {
    int colliders = 0;        ///< enabled colliders
    int bodies = 0;           ///< enabled rigid bodies
    int library_objects = 0;  ///< objects in the Bullet world
    int trigger_pairs = 0;    ///< touching pairs after the last step
};

class PhysicsWorld final : public IEngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // --- settings ---
    /// m/s^2, world; (0, -9.81, 0) by default
    void SetGravity(Vec3 g);
    Vec3 GetGravity() const;
    /// Whether colliders of the two layers (0..31) touch (triggers and solid contacts).
    /// Every pair of layers does by default.
    void SetLayerCollision(int layer_a, int layer_b, bool collide);
    bool GetLayerCollision(int layer_a, int layer_b) const;
    /// edge of the trigger grid's cells, metres, > 0; about the size of the common shapes
    /// (2 by default). Shapes spanning more than 4 cells on an axis are tested against all.
    void SetTriggerCellSize(float metres);

    // --- queries: they see the poses of the last step (and of colliders enabled since) ---
    /// The nearest solid collider on `layer_mask` the ray meets within `max_distance`.
    /// Triggers are not hit. A zero direction hits nothing.
    bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float max_distance = kMaxRayDistance,
                 uint32_t layer_mask = kAllLayers) const;
    /// Every solid collider the ray meets, nearest first, appended to `out` (cleared first).
    void RaycastAll(Vec3 origin, Vec3 direction, std::vector<RaycastHit>& out, float max_distance = kMaxRayDistance,
                    uint32_t layer_mask = kAllLayers) const;
    /// Every collider on `layer_mask` touching the sphere, in enable order, into `out` (cleared first).
    void OverlapSphere(Vec3 center, float radius, std::vector<Collider*>& out, uint32_t layer_mask = kAllLayers,
                       bool include_triggers = true) const;

    PhysicsStats Stats() const;

    // --- the frame ---
    /// Pending exits, then: follow Transforms, step the bodies, write their poses back, find
    /// the touching trigger pairs and deliver exit, enter and stay events.
    void FixedStep(float fixed_dt) override;

private:
    friend class Collider;
    friend class Rigidbody;
    friend class Joint;
    void Add(Collider& c);
    void Remove(Collider& c);
    void Forget(Collider& c);  // its last moment: deliver the exits it is owed
    void Add(Rigidbody& b);
    void Remove(Rigidbody& b);
    void Add(Joint& j);
    void Remove(Joint& j);
    void PushVelocity(Rigidbody& b);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
