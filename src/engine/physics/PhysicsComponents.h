// The physics components: colliders (sphere, capsule, box; solid or trigger), the rigid body
// and the joints between bodies. They join the engine's PhysicsWorld while they are enabled on
// an active object and leave it otherwise; the world does the work (PhysicsWorld.h).
//
// Units: metres, seconds, kilograms, newtons; angles in degrees. Shape sizes are in the
// object's local space and scale with its world (lossy) scale.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/physics/Shapes.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class TypeRegistry;
class PhysicsWorld;
class Rigidbody;

/// Registers every physics component type with a content type registry.
void RegisterPhysicsComponents(TypeRegistry& registry);

/// The base of the three shapes. The layer is its object's layer (SceneObject::GetLayer).
class Collider : public Component {
public:
    /// reports contacts (OnTriggerEnter / Stay / Exit) instead of being solid
    bool is_trigger = false;
    /// offset of the shape from the object's origin, local space
    Vec3 center{};

    Collider() = default;
    Collider(const Collider& other) : Component(other), is_trigger(other.is_trigger), center(other.center) {}
    ~Collider() override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The rigid body on the same object, or nullptr.
    Rigidbody* GetAttachedRigidbody() const;
    /// The shape at the object's current world pose.
    WorldShape ComputeWorldShape() const;
    /// The shape in the object's unscaled local frame, scaled by `scale` (for the library).
    virtual WorldShape LocalShape(Vec3 scale) const = 0;
    /// in the world since its last OnEnable
    bool IsInWorld() const { return world_index_ >= 0; }

protected:
    void VisitColliderFields(FieldVisitor& v);

private:
    friend class PhysicsWorld;
    int32_t world_index_ = -1;
    uint32_t world_serial_ = 0;  // per-world registration number; 0 when not registered
};

class SphereCollider final : public Collider {
    SA_COMPONENT(SphereCollider)
public:
    /// metres, scaled by the largest of the object's world scale axes
    float radius = 0.5f;
    void VisitFields(FieldVisitor& v) override;
    WorldShape LocalShape(Vec3 scale) const override;
};

/// The axis a capsule's length runs along, in the object's local space.
enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

class CapsuleCollider final : public Collider {
    SA_COMPONENT(CapsuleCollider)
public:
    /// metres, scaled by the largest world scale of the two other axes
    float radius = 0.5f;
    /// whole length including both caps, metres, scaled along `direction`; a height below
    /// 2 * radius gives a sphere
    float height = 2.0f;
    CapsuleDirection direction = CapsuleDirection::Y;
    void VisitFields(FieldVisitor& v) override;
    WorldShape LocalShape(Vec3 scale) const override;
};

class BoxCollider final : public Collider {
    SA_COMPONENT(BoxCollider)
public:
    /// full edge lengths, metres, local space
    Vec3 size{1, 1, 1};
    void VisitFields(FieldVisitor& v) override;
    WorldShape LocalShape(Vec3 scale) const override;
};

/// How AddForce's vector is read.
enum class ForceMode {
    Force = 0,           ///< newtons, applied over the next step
    Acceleration = 1,    ///< m/s^2 over the next step, whatever the mass
    Impulse = 2,         ///< newton-seconds, at once
    VelocityChange = 3,  ///< m/s, at once, whatever the mass
};

/// A body the world moves. Dynamic bodies are simulated and write their pose to the
/// Transform after each step; kinematic ones follow their Transform and push dynamic ones.
/// Its shape is every solid collider on the same object; the centre of mass is the object's
/// origin. Settings are read at every step, so changing a field takes effect at the next one.
class Rigidbody final : public Component {
    SA_COMPONENT(Rigidbody)
public:
    /// kg, > 0 (smaller values are taken as 0.0001)
    float mass = 1.0f;
    /// linear damping per second: each step keeps 1 / (1 + drag * dt) of the velocity
    float drag = 0.0f;
    /// angular damping per second, the same way
    float angular_drag = 0.05f;
    bool use_gravity = true;
    bool is_kinematic = false;

    Rigidbody() = default;
    Rigidbody(const Rigidbody& other);
    ~Rigidbody() override;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    /// m/s, world space
    Vec3 GetVelocity() const;
    void SetVelocity(Vec3 v);
    /// degrees per second about the world axes (the vector's direction is the axis)
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(Vec3 w);

    /// Adds a force at the centre of mass; see ForceMode. Ignored by kinematic bodies.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    /// Adds a torque (N m, world axes); Force and Impulse modes only.
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    /// An explosion of `force` at `position`: the body is pushed away from the point that lies
    /// `upwards_modifier` metres below `position`, by force * (1 - distance / radius), where
    /// the distance from `position` is to the body's centre; nothing at or beyond `radius`
    /// (a radius of 0 or less reaches any distance at full force).
    void AddExplosionForce(float force, Vec3 position, float radius, float upwards_modifier = 0.0f,
                           ForceMode mode = ForceMode::Force);
    /// Unparents the object, keeping its world pose, so the body falls free of what carried it.
    void DetachFromParent();

    bool IsInWorld() const { return world_index_ >= 0; }

private:
    friend class PhysicsWorld;
    int32_t world_index_ = -1;
    // What game code asked for since the last step; the world applies it at the next step.
    Vec3 velocity_{};
    Vec3 angular_velocity_{};  // degrees per second
    Vec3 pending_force_{};     // N
    Vec3 pending_torque_{};    // N m
    Vec3 pending_impulse_{};   // N s
    Vec3 pending_angular_impulse_{};
    bool velocity_set_ = false;
    bool angular_velocity_set_ = false;
};

/// Holds this object's body to `connected_body`. Breaks (and stays broken) when the force it
/// must apply exceeds `break_force`.
class Joint : public Component {
public:
    Ref<Rigidbody> connected_body;
    /// newtons; 0 or less never breaks
    float break_force = 0.0f;

    Joint() = default;
    Joint(const Joint& other)
        : Component(other), connected_body(other.connected_body), break_force(other.break_force) {}
    ~Joint() override;

    void OnEnable() override;
    void OnDisable() override;
    /// the joint broke; it stays broken until it is disabled and enabled again
    bool IsBroken() const { return broken_; }

protected:
    void VisitJointFields(FieldVisitor& v);

private:
    friend class PhysicsWorld;
    int32_t world_index_ = -1;
    bool broken_ = false;
};

/// Keeps the two bodies in the relative pose they had when the joint was made.
class FixedJoint final : public Joint {
    SA_COMPONENT(FixedJoint)
public:
    void VisitFields(FieldVisitor& v) override { VisitJointFields(v); }
};

/// Lets the connected body turn about `axis` through `anchor` (both in this object's local space).
class HingeJoint final : public Joint {
    SA_COMPONENT(HingeJoint)
public:
    Vec3 anchor{};
    Vec3 axis{1, 0, 0};
    void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine

SA_ENUM_NAMES(engine::CapsuleDirection, {engine::CapsuleDirection::X, "X"}, {engine::CapsuleDirection::Y, "Y"},
              {engine::CapsuleDirection::Z, "Z"});
SA_ENUM_NAMES(engine::ForceMode, {engine::ForceMode::Force, "Force"}, {engine::ForceMode::Acceleration, "Acceleration"},
              {engine::ForceMode::Impulse, "Impulse"}, {engine::ForceMode::VelocityChange, "VelocityChange"});
