// CBodyPart and CRagdollEntity: a zombie half's physics bodies and bones. A half lies kinematic
// and hidden under its zombie until the death frees it; back in the pool each bone and the half
// itself go back to the local pose they had when first set up.
#pragma once

#include <vector>

#include "engine/math/Math.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

/// One bone of a half: remembers its first local pose and restores it on request.
class CRagdollEntity : public engine::Component {
    SA_COMPONENT(CRagdollEntity)
public:
    engine::Quat FirstLocalRotation{};
    engine::Vec3 FirstLocalPosition{};

    void Awake() override { RememberPose(); }
    /// Takes the current local pose as the first one, once; later calls keep it.
    void RememberPose();
    /// local rotation := FirstLocalRotation, local position := FirstLocalPosition
    void ResetEntity();

private:
    bool remembered_ = false;
};

/// A zombie half. Its lists are gathered once, at its creation or when its zombie first needs
/// them (a half hidden before it woke has not run Awake yet).
class CBodyPart : public engine::Component {
    SA_COMPONENT(CBodyPart)
public:
    /// declared; nothing reads it
    bool Activate = false;
    /// the bodies at and below this object
    std::vector<engine::Ref<engine::Rigidbody>> PhysicsBodies;
    /// the bones at and below this object
    std::vector<engine::Ref<CRagdollEntity>> RagdollEntities;
    engine::Quat FirstLocalRotation{};
    engine::Vec3 FirstLocalPosition{};

    CBodyPart() = default;
    /// A copy gathers its own lists (the source's would name the source's bodies).
    CBodyPart(const CBodyPart& other);

    void VisitFields(engine::FieldVisitor& v) override { v("Activate", Activate); }
    void Awake() override { Init(); }
    /// Gathers the bodies and bones (inactive ones too; a body's object without a bone gets
    /// one) and remembers the first local poses; once: later calls change nothing.
    void Init();
    /// every body: kinematic := !is_active, gravity := is_active; switching off also stops it
    void ActivateRagdoll(bool is_active);
    /// adds `force` (newtons, over the next step) to every body
    void AddForce(engine::Vec3 force);
    /// every bone's ResetEntity, then the half's own first local rotation and position
    void ResetRagdollEntities();

private:
    bool initialised_ = false;
};
