// Zombie halves: gathering their bodies and bones, switching the ragdoll, restoring poses.
#include "gameplay/CBodyPart.h"

#include "engine/scene/SceneObject.h"

// Frees a zombie half to fall as a ragdoll and later puts it back as it was. Init gathers the
// bodies and bones once and records their local poses; the other CBodyPart methods call it first
// and then work on those lists. The first Init has to come before the half moves, because the pose
// it finds is the one every later reset restores.
void CRagdollEntity::RememberPose() {
    if (remembered_) return;
    remembered_ = true;
    FirstLocalRotation = GetTransform().GetLocalRotation();
    FirstLocalPosition = GetTransform().GetLocalPosition();
}

void CRagdollEntity::ResetEntity() {
    GetTransform().SetLocalRotation(FirstLocalRotation);
    GetTransform().SetLocalPosition(FirstLocalPosition);
}

// The lists, the poses and the initialised flag are left at their defaults, so the copy's first
// Init does the full gathering.
CBodyPart::CBodyPart(const CBodyPart& other) : engine::Component(other), Activate(other.Activate) {}

void CBodyPart::Init() {
    if (initialised_) return;
    initialised_ = true;
    FirstLocalRotation = GetTransform().GetLocalRotation();
    FirstLocalPosition = GetTransform().GetLocalPosition();
    std::vector<engine::Rigidbody*> bodies;
    GetSceneObject().GetComponentsInChildren(bodies, true);
    PhysicsBodies.clear();
    for (engine::Rigidbody* b : bodies) PhysicsBodies.emplace_back(b);
    // A body without a bone marker would keep its fallen pose into the next life: give it one.
    for (engine::Rigidbody* b : bodies)
        if (!b->GetSceneObject().GetComponent<CRagdollEntity>()) b->GetSceneObject().AddComponent<CRagdollEntity>();
    // Gathered after the loop above, so the markers just added are in the list too.
    std::vector<CRagdollEntity*> bones;
    GetSceneObject().GetComponentsInChildren(bones, true);
    RagdollEntities.clear();
    for (CRagdollEntity* e : bones) {
        e->RememberPose();
        RagdollEntities.emplace_back(e);
    }
}

void CBodyPart::ActivateRagdoll(bool is_active) {
    // Runs before any body is freed, so the remembered poses are those of the half still in place.
    Init();
    for (const auto& r : PhysicsBodies) {
        engine::Rigidbody* b = r.Get();
        if (!b) continue;
        b->is_kinematic = !is_active;
        b->use_gravity = is_active;
        if (!is_active) {
            // A body made kinematic keeps no fall speed into its next death.
            b->SetVelocity({});
            b->SetAngularVelocity({});
        }
    }
}

void CBodyPart::AddForce(engine::Vec3 force) {
    Init();
    for (const auto& r : PhysicsBodies)
        if (engine::Rigidbody* b = r.Get()) b->AddForce(force);
}

void CBodyPart::ResetRagdollEntities() {
    // If this were the first Init, it would record the fallen pose and the reset would restore
    // just that.
    Init();
    for (const auto& r : RagdollEntities)
        if (CRagdollEntity* e = r.Get()) e->ResetEntity();
    GetTransform().SetLocalRotation(FirstLocalRotation);
    GetTransform().SetLocalPosition(FirstLocalPosition);
}
