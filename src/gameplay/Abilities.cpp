// The ring of rotating blades and the drone ability.
#include "gameplay/Abilities.h"

#include <string>
#include <vector>

#include "economy/CUpgradableObjectBase.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/SceneObject.h"
#include "gameplay/CDrone.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CSawThrowable.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

// ---- CAbilityBase ---------------------------------------------------------------------------

void CAbilityBase::SetAbility(CSawController* /*owner*/) {}

// Does nothing here, so an ability overrides only the hooks it needs: the blade ring handles
// upgrades, and the drone ability handles both upgrades and SetAbility.
void CAbilityBase::ProcessUpgrade(CUpgradableObjectBase* /*upgradable*/) {}

// ---- CRotatingSawAbility --------------------------------------------------------------------

void CRotatingSawAbility::VisitFields(engine::FieldVisitor& v) {
    v("Saws", Saws);
    v("RotatingSpeedPerSec", RotatingSpeedPerSec);
}

// Takes the ring's radius from where the first blade was placed, before ActivateSaw moves any. It
// is the full distance, height included: a blade 3 to the side and 4 up gives 5. An empty ring or
// an unset first blade gives 0, which is later replaced by the fallback.
void CRotatingSawAbility::Awake() {
    const CSaw* first = Saws.empty() ? nullptr : Saws.front().Get();
    BeginningDistanceToCenter =
        first ? engine::Distance(first->GetTransform().GetPosition(), GetTransform().GetPosition()) : 0.0f;
    CurrentDistanceToCenter = BeginningDistanceToCenter;
}

void CRotatingSawAbility::OnEnable() {
    // Only the first enabling hides the blades. Without this guard, switching the ring off and on
    // again would hide the blades already won and reset their count.
    if (first_enable_done_) return;
    first_enable_done_ = true;
    for (const auto& saw : Saws)
        if (CSaw* s = saw.Get()) s->GetSceneObject().SetActive(false);
    CurrentActiveSawCount = 0;
    if (CurrentDistanceToCenter <= 0.0f) CurrentDistanceToCenter = FallbackDistanceToCenter;
}

void CRotatingSawAbility::Update() {
    // Turns by degrees per second times the frame time, so the speed does not depend on the frame
    // rate: 90 per second over a 0.02 s frame is 1.8 degrees.
    GetTransform().Rotate({0.0f, engine::Ctx().time.GetDeltaTime() * RotatingSpeedPerSec, 0.0f});
}

void CRotatingSawAbility::ProcessUpgrade(CUpgradableObjectBase* upgradable) {
    // The level is the total number of blades to show, not a number to add, so handling the same
    // level twice gives the same ring.
    if (upgradable) ActivateSaw(upgradable->CurrentLevel);
}

void CRotatingSawAbility::ActivateSaw(int32_t activated_saw_count) {
    const auto ring_size = static_cast<int32_t>(Saws.size());
    if (activated_saw_count > ring_size) {
        // An upgrade with more levels than the ring has blades: show what there is.
        engine::Ctx().log.Error("CRotatingSawAbility '" + GetSceneObject().GetName() +
                                "': " + std::to_string(activated_saw_count) +
                                " rotating saws asked for, the ring holds " + std::to_string(ring_size));
        activated_saw_count = ring_size;
    }
    if (activated_saw_count < 0) activated_saw_count = 0;
    CurrentActiveSawCount = activated_saw_count;
    if (CurrentDistanceToCenter <= 0.0f) CurrentDistanceToCenter = FallbackDistanceToCenter;
    // Has to come before the division below, which would otherwise divide by zero.
    if (activated_saw_count == 0) return;
    const engine::Vec3 centre = GetTransform().GetPosition();
    // Whole degrees, as the bearings have always been: 7 blades stand 51 degrees apart.
    const int32_t step = 360 / activated_saw_count;
    // Four blades stand at 0, 90, 180 and 270 degrees. With seven the last stands at 306, so the
    // gap back to the first is 54 degrees, not 51. Blades already shown are placed again too,
    // since a new count changes every spacing.
    for (int32_t i = 0; i < activated_saw_count; ++i) {
        CSaw* saw = Saws[static_cast<size_t>(i)].Get();
        // An unset slot keeps its bearing, so it leaves a gap and the other blades do not close
        // up.
        if (!saw) continue;
        saw->GetSceneObject().SetActive(true);
        engine::Transform& t = saw->GetTransform();
        const float bearing = static_cast<float>(step * i);
        const engine::Vec3 out = engine::Quat::AngleAxis(bearing, engine::Vec3::Up()) * engine::Vec3::Right();
        engine::Vec3 p = centre + out * CurrentDistanceToCenter;
        // Only x and z come from the ring; the blade keeps its own height.
        p.y = t.GetPosition().y;
        t.SetPosition(p);
        // The cutting shake returns the blade here, not where it sat before it was placed.
        saw->SetLocalBeginningPos(t.GetLocalPosition());
    }
}

void CRotatingSawAbility::SetSawsDistanceToCenter(float multiplier) {
    // Scales the beginning distance, not the current one, so calls do not compound: from 2, a
    // multiplier of 1.5 gives 3 however often it is applied. A result of 0 or less is replaced by
    // the fallback in ActivateSaw.
    CurrentDistanceToCenter = BeginningDistanceToCenter * multiplier;
    ActivateSaw(CurrentActiveSawCount);
}

void CRotatingSawAbility::ActivateToInteractWithPhysics() {
    for (const auto& saw : Saws) {
        CSaw* s = saw.Get();
        // Blades that were never won are inactive and stay with the ring.
        if (!s || !s->GetSceneObject().GetActiveSelf()) continue;
        // A solid collider stays off while the blade orbits (with it on, a zombie touching
        // both shapes would be cut twice); falling free, the blade lands on it.
        std::vector<engine::Collider*> colliders;
        s->GetSceneObject().GetComponents(colliders);
        for (engine::Collider* c : colliders)
            if (!c->is_trigger) c->SetEnabled(true);
        if (engine::Rigidbody* body = s->GetSceneObject().GetComponent<engine::Rigidbody>()) {
            // The blade leaves its parent before physics takes over, so that the ring's turning no
            // longer carries it along while it falls.
            body->DetachFromParent();
            body->is_kinematic = false;
            body->use_gravity = true;
        } else {
            // With no body there is nothing to simulate, so the blade is only taken off the ring.
            s->GetTransform().SetParent(nullptr, true);
        }
    }
}

// Call this after ActivateToInteractWithPhysics: until then the blades' bodies may still be
// kinematic, and a kinematic body does not respond to forces.
void CRotatingSawAbility::AddExplosionForce(float force, engine::Vec3 center, float radius) {
    for (const auto& saw : Saws) {
        CSaw* s = saw.Get();
        if (!s || !s->GetSceneObject().GetActiveSelf()) continue;
        if (engine::Rigidbody* body = s->GetSceneObject().GetComponent<engine::Rigidbody>())
            body->AddExplosionForce(force, center, radius);
    }
}

void CRotatingSawAbility::SetSawsDamage(float damage) {
    // Hidden blades get the damage too, so one shown by a later upgrade already cuts with the
    // current value.
    for (const auto& saw : Saws)
        if (CSaw* s = saw.Get()) s->DamageAmountPerSec = damage;
}

// ---- CDroneAbility --------------------------------------------------------------------------

void CDroneAbility::VisitFields(engine::FieldVisitor& v) { v("Drone", Drone); }

void CDroneAbility::Start() {
    // A bad template is only logged, so the scene still starts and the problem shows up before a
    // drone is asked for.
    if (engine::Status s = CheckTemplates(); !s)
        engine::Ctx().log.Error("CDroneAbility '" + GetSceneObject().GetName() + "': " + s.Message());
}

// Reports the first problem found, so mending one may reveal the next. Without a data container
// there is nothing to check and the result is Ok; SetAbility makes its own test for that case.
engine::Status CDroneAbility::CheckTemplates() const {
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    if (!dc) return engine::Status::Ok();
    const std::string where = "data container '" + dc->GetSceneObject().GetName() + "': ";
    const engine::SceneObject* drone = dc->Drone.Get();
    if (!drone) return engine::Status::Error(where + "Drone is not set");
    if (!drone->GetComponent<CDrone>())
        return engine::Status::Error(where + "Drone template '" + drone->GetName() + "' has no CDrone");
    const engine::SceneObject* saw = dc->ThrowableSaw.Get();
    if (!saw) return engine::Status::Error(where + "ThrowableSaw is not set");
    if (!saw->GetComponent<CSawThrowable>())
        return engine::Status::Error(where + "ThrowableSaw template '" + saw->GetName() + "' has no CSawThrowable");
    return engine::Status::Ok();
}

// Clones the drone template and gives the clone something to follow. Drone is set only once the
// clone is known to have a CDrone, so after a failure the other methods find no new drone to act
// on.
void CDroneAbility::SetAbility(CSawController* owner) {
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (!dc || !pool || !dc->Drone) {
        engine::Ctx().log.Error("CDroneAbility '" + GetSceneObject().GetName() +
                                "': no Drone template in the data container (or no object pool)");
        return;
    }
    engine::SceneObject* obj = CEngineUtil::Clone(dc->Drone.Get(), *pool, true);
    CDrone* drone = obj ? obj->GetComponent<CDrone>() : nullptr;
    if (!drone) {
        engine::Ctx().log.Error("CDroneAbility '" + GetSceneObject().GetName() + "': the Drone template '" +
                                dc->Drone->GetName() + "' has no CDrone");
        // The unusable clone is handed back through the same pool, or it would stay in the scene
        // with nothing referring to it.
        if (obj) CEngineUtil::Destroy(obj, *pool, true);
        return;
    }
    Drone = drone;
    engine::SceneObject* follow = owner ? owner->GetDroneLocation() : nullptr;
    // An owner without a drone location is followed itself. With no owner there is no target, and
    // the drone stays where it was cloned.
    if (!follow && owner) follow = &owner->GetSceneObject();
    // Moves the drone to its target at once, so that it does not begin at the template's position.
    if (follow) drone->UpdatePosition(follow->GetTransform().GetPosition());
    drone->FollowTarget = follow;
}

void CDroneAbility::ProcessUpgrade(CUpgradableObjectBase* upgradable) {
    // An upgrade that arrives before SetAbility has made a drone is dropped, not kept for later.
    if (CDrone* d = Drone.Get()) d->HandleUpgrade(upgradable);
}

void CDroneAbility::DeActivateAbility() {
    if (CDrone* d = Drone.Get()) d->DeActivate();
}

// True once SetAbility has succeeded, for as long as the reference still resolves to a drone.
bool CDroneAbility::GetIfDroneIsReady() const { return Drone.Get() != nullptr; }
