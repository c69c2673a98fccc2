// Collider, rigid body and joint components: their fields, shapes and world membership.
#include "engine/physics/PhysicsComponents.h"

#include <cmath>

#include "engine/content/TypeRegistry.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {

// Only concrete types are registered: Collider has a pure virtual LocalShape, and Joint serves as
// the base of the two joint types. A new component type needs its own line here to be known to the
// registry.
void RegisterPhysicsComponents(TypeRegistry& registry) {
    registry.Register<SphereCollider>();
    registry.Register<CapsuleCollider>();
    registry.Register<BoxCollider>();
    registry.Register<Rigidbody>();
    registry.Register<FixedJoint>();
    registry.Register<HingeJoint>();
}

// --- Collider ---

Collider::~Collider() {
    // Normally gone already (OnDisable); a half-destroyed collider cannot be handed to callbacks,
    // so the exits owed to it are simply dropped (their handles read null from now on).
    if (IsInWorld()) GetEngine().Get<PhysicsWorld>().Remove(*this);
}

// Copying a collider takes over only its settings, so a copy starts with world_index_ -1 and joins
// the world through its own OnEnable.
void Collider::OnEnable() { GetEngine().Get<PhysicsWorld>().Add(*this); }
void Collider::OnDisable() { GetEngine().Get<PhysicsWorld>().Remove(*this); }
void Collider::OnDestroy() { GetEngine().Get<PhysicsWorld>().Forget(*this); }

Rigidbody* Collider::GetAttachedRigidbody() const { return GetSceneObject().GetComponent<Rigidbody>(); }

void Collider::VisitColliderFields(FieldVisitor& v) {
    v("is_trigger", is_trigger);
    v("center", center);
}

// Scale is applied inside LocalShape, before any rotation, so only the object's rotation and
// position are left to apply here.
WorldShape Collider::ComputeWorldShape() const {
    const Transform& t = GetTransform();
    Vec3 pos = t.GetPosition();
    Quat rot = t.GetRotation();
    WorldShape s = LocalShape(t.GetLossyScale());
    if (s.kind == WorldShape::Kind::Capsule) {
        // Both segment ends move with the object; the radius stays as LocalShape scaled it.
        s.a = pos + rot * s.a;
        s.b = pos + rot * s.b;
    } else {
        WorldShape w = WorldShape::Box(pos + rot * s.center, rot, s.half);
        s = w;
    }
    return s;
}

namespace {
// A mirrored object has negative scale axes, which must not turn into negative radii or extents.
Vec3 AbsVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
}  // namespace

void SphereCollider::VisitFields(FieldVisitor& v) {
    VisitColliderFields(v);
    v("radius", radius);
}

WorldShape SphereCollider::LocalShape(Vec3 scale) const {
    Vec3 s = AbsVec(scale);
    float r = std::fabs(radius) * std::max({s.x, s.y, s.z});
    // The centre takes the signed scale, so mirroring moves it across the origin, while the radius
    // uses magnitudes: radius 0.5 at scale (1, -3, 2) gives 1.5.
    return WorldShape::Sphere(Scale(center, scale), r);
}

void CapsuleCollider::VisitFields(FieldVisitor& v) {
    VisitColliderFields(v);
    v("radius", radius);
    v("height", height);
    v("direction", direction);
}

// The radius comes off the half height because the caps count towards the height. Radius 0.5,
// height 2, along Y at scale (1, 2, 3): r = 0.5 * 3 = 1.5, half segment = 2 * 2 * 0.5 - 1.5 = 0.5,
// whole length 2 * (0.5 + 1.5) = 4.
WorldShape CapsuleCollider::LocalShape(Vec3 scale) const {
    Vec3 s = AbsVec(scale);
    // The enum value is used as an index from x, so CapsuleDirection must stay 0..2 and Vec3 must
    // keep x, y, z as consecutive floats.
    const int axis = static_cast<int>(direction);
    float along = (&s.x)[axis];
    float across = std::max((&s.x)[(axis + 1) % 3], (&s.x)[(axis + 2) % 3]);
    float r = std::fabs(radius) * across;
    // Clamped at 0, where both ends meet at the centre and the capsule becomes a sphere of radius
    // r.
    float half_segment = std::max(0.0f, std::fabs(height) * along * 0.5f - r);
    Vec3 dir{};
    (&dir.x)[axis] = half_segment;
    Vec3 c = Scale(center, scale);
    return WorldShape::Capsule(c - dir, c + dir, r);
}

void BoxCollider::VisitFields(FieldVisitor& v) {
    VisitColliderFields(v);
    v("size", size);
}

WorldShape BoxCollider::LocalShape(Vec3 scale) const {
    // Size (1, 2, 1) at scale (2, -1, 1) gives half extents (1, 1, 0.5). The rotation is identity
    // because this is still the object's local frame.
    return WorldShape::Box(Scale(center, scale), Quat::Identity(), AbsVec(Scale(size, scale)) * 0.5f);
}

// --- Rigidbody ---

Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      mass(other.mass),
      drag(other.drag),
      angular_drag(other.angular_drag),
      use_gravity(other.use_gravity),
      is_kinematic(other.is_kinematic) {}

Rigidbody::~Rigidbody() {
    if (IsInWorld()) GetEngine().Get<PhysicsWorld>().Remove(*this);
}

// Only settings are visited; velocities and pending forces are run state and stay out.
void Rigidbody::VisitFields(FieldVisitor& v) {
    v("mass", mass);
    v("drag", drag);
    v("angular_drag", angular_drag);
    v("use_gravity", use_gravity);
    v("is_kinematic", is_kinematic);
}

void Rigidbody::OnEnable() { GetEngine().Get<PhysicsWorld>().Add(*this); }
void Rigidbody::OnDisable() { GetEngine().Get<PhysicsWorld>().Remove(*this); }

// Reads back a SetVelocity at once, but not what AddForce has queued, since that goes into the
// pending sums.
Vec3 Rigidbody::GetVelocity() const { return velocity_; }
Vec3 Rigidbody::GetAngularVelocity() const { return angular_velocity_; }

void Rigidbody::SetVelocity(Vec3 v) {
    velocity_ = v;
    // The flag marks a request even when the value is zero or unchanged, which the vector alone
    // could not show.
    velocity_set_ = true;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    angular_velocity_ = w;
    angular_velocity_set_ = true;
}

// Calls add up until the world's next step. The two mass-independent modes are converted with the
// mass at the time of the call: for 2 kg, an acceleration of 3 queues 6 N and a velocity change of
// 3 queues 6 N s.
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    const float m = std::max(mass, 0.0001f);
    switch (mode) {
        case ForceMode::Force: pending_force_ += force; break;
        case ForceMode::Acceleration: pending_force_ += force * m; break;
        case ForceMode::Impulse: pending_impulse_ += force; break;
        case ForceMode::VelocityChange: pending_impulse_ += force * m; break;
    }
}

// Torques are summed as given, with no conversion by mass or inertia.
void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) pending_angular_impulse_ += torque;
    else pending_torque_ += torque;
}

void Rigidbody::AddExplosionForce(float force, Vec3 position, float radius, float upwards_modifier, ForceMode mode) {
    Vec3 body = GetTransform().GetPosition();
    float distance = Distance(body, position);
    float falloff = 1.0f;
    // Also keeps a zero radius out of the division below. With radius 10 and distance 4 the
    // falloff is 0.6, so a force of 100 pushes with 60.
    if (radius > 0.0f) {
        if (distance >= radius) return;
        falloff = 1.0f - distance / radius;
    }
    // Only the direction uses the lowered point; the falloff above keeps the true distance. Body
    // at (3, 0, 0), explosion at the origin, modifier 4: (3, 4, 0) becomes (0.6, 0.8, 0).
    Vec3 dir = (body - (position - Vec3::Up() * upwards_modifier)).Normalized();
    AddForce(dir * (force * falloff), mode);
}

void Rigidbody::DetachFromParent() { GetTransform().SetParent(nullptr, true); }

// --- Joint ---

Joint::~Joint() {
    // Covers a joint freed while still registered; after a normal OnDisable the index should
    // already be negative.
    if (world_index_ >= 0) GetEngine().Get<PhysicsWorld>().Remove(*this);
}

void Joint::OnEnable() {
    // Cleared before Add, so the world receives the joint as whole. OnDisable leaves the flag
    // alone, so a broken joint still reads as broken while disabled.
    broken_ = false;
    GetEngine().Get<PhysicsWorld>().Add(*this);
}

void Joint::OnDisable() { GetEngine().Get<PhysicsWorld>().Remove(*this); }

// Shared by both joint types; broken_ is run state and is not visited.
void Joint::VisitJointFields(FieldVisitor& v) {
    v("connected_body", connected_body);
    v("break_force", break_force);
}

void HingeJoint::VisitFields(FieldVisitor& v) {
    VisitJointFields(v);
    v("anchor", anchor);
    v("axis", axis);
}

}  // namespace engine
