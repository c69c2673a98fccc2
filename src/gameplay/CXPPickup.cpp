// The experience pickups' flights and the collector.
#include "gameplay/CXPPickup.h"

#include <algorithm>
#include <cmath>

#include "economy/CUpgradableObjectBase.h"
#include "engine/core/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"

namespace {

// Carries an experience pickup through one use: it flies to a drop spot, lies there until touched,
// recoils, homes in on the collector, hands its points to the HUD and goes back to the pool. Two
// routines do the moving and share IsTakeable and the collider. The drop routine turns the
// collider on at landing; the collector's trigger can then take the pickup, which clears both and
// starts the collect routine. Repooling makes the pickup takeable again for its next use.
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Kept as a double: the routines subtract two times first and narrow only the small difference to
// float, so flights stay smooth late in a long run.
double Now() { return engine::Ctx().time.GetTime(); }

}  // namespace

// ---- CCollectableXP ------------------------------------------------------------------------

void CCollectableXP::VisitFields(engine::FieldVisitor& v) {
    v("FirstLeapCurve", FirstLeapCurve);
    v("FirstTakenMovementCurve", FirstTakenMovementCurve);
    v("XP", XP);
    v("IsTakeable", IsTakeable);
    v("LifetimeSec", LifetimeSec);
}

void CCollectableXP::Awake() { mCollider = GetSceneObject().GetComponent<engine::Collider>(); }

void CCollectableXP::SetColliderEnabled(bool on) {
    if (engine::Collider* c = mCollider.Get()) c->SetEnabled(on);
}

void CCollectableXP::OnEnable() { SetColliderEnabled(false); }

void CCollectableXP::Update() {
    GetSceneObject().GetTransform().Rotate({0.0f, SpinDegPerSec * engine::Ctx().time.GetDeltaTime(), 0.0f});
}

// Bearings turn from world right towards negative z: at angle 90 with r = 1.2 the offset is (0,
// 0.5, -1.2).
engine::Vec3 CCollectableXP::GetRandomPointOnCircle(engine::Vec3 center, float angle) const {
    const float r = CEngineUtil::GetRandomRange(DropRadiusMin, DropRadiusMax);
    const float a = angle * kDegToRad;
    return center + engine::Vec3{r * std::cos(a), 0.0f, -r * std::sin(a)} + engine::Vec3::Up() * DropLift;
}

void CCollectableXP::MoveToTheDropPosition(engine::Vec3 beginning_pos, float angle) {
    // Stopped first, so that two flights never write the position of one pickup in the same frame.
    engine::StopRoutine(CurrentMoveRoutine);
    CurrentMoveRoutine = GetEngine().Routines().Start(*this, MoveToDropPositionRoutine(beginning_pos, angle));
}

engine::Routine CCollectableXP::MoveToDropPositionRoutine(engine::Vec3 beginning_pos, float angle) {
    engine::Transform& t = GetSceneObject().GetTransform();
    t.SetPosition(beginning_pos);
    const engine::Vec3 target = GetRandomPointOnCircle(beginning_pos, angle);
    const double t0 = Now();
    float progress = 0.0f;
    for (;;) {
        // The progress of the previous frame: the pickup lands, then becomes collectable.
        if (progress >= 1.0f) {
            SetColliderEnabled(true);
            break;
        }
        progress = static_cast<float>(Now() - t0) / DropFlightSec;
        const float p = engine::Clamp01(progress);
        // At 0.2 s progress is 0.5: half of the 0.5 m lift plus the default curve's peak of 1 x
        // 0.5 m puts the pickup 0.75 m above its start.
        t.SetPosition(beginning_pos + (target - beginning_pos) * p +
                      engine::Vec3::Up() * (FirstLeapCurve.Evaluate(progress) * DropLeapHeight));
        co_await engine::NextFrame{};
    }
    // Lying: left uncollected for its lifetime it goes back to the pool. Taken meanwhile, the
    // collect sequence banks and pools it; pooled, this routine stops with the object.
    if (LifetimeSec <= 0.0f) co_return;
    co_await engine::WaitSeconds(LifetimeSec);
    // The drop routine is still waiting here when a pickup is taken; the cleared flag keeps it
    // from pooling the object in the middle of the collect sequence.
    if (IsTakeable) ReturnToPool();
}

// The same routine also waits out the lifetime, so stopping it after landing cancels the timed
// return too; stopped in flight, the collider stays off.
void CCollectableXP::OnTaken() { engine::StopRoutine(CurrentMoveRoutine); }

void CCollectableXP::OnTakenByCollector(engine::SceneObject& collector) {
    IsTakeable = false;
    SetColliderEnabled(false);
    engine::StopRoutine(collect_routine_);
    collect_routine_ =
        GetEngine().Routines().Start(*this, CollectRoutine(engine::Ref<engine::SceneObject>(&collector)));
}

engine::Routine CCollectableXP::CollectRoutine(engine::Ref<engine::SceneObject> collector) {
    engine::Transform& t = GetSceneObject().GetTransform();
    // Recoil: away from the collector, level with the pickup.
    {
        const engine::Vec3 start = t.GetPosition();
        engine::Vec3 away = collector ? start - collector->GetTransform().GetPosition() : engine::Vec3{};
        // With the collector gone or at the same spot there is no direction to normalise; the
        // pickup then stays in place for the recoil.
        away = away.Length() < 0.00001f ? engine::Vec3{} : away.Normalized();
        engine::Vec3 target = start + away * RecoilDistance;
        // Dropping the height shortens the move: an offset of (3, 4, 0) gives a recoil of 1.2 m,
        // not 2 m.
        target.y = start.y;
        const double t0 = Now();
        for (;;) {
            const float progress = FirstTakenMovementCurve.Evaluate(static_cast<float>(Now() - t0) / RecoilSec);
            t.SetPosition(start + (target - start) * engine::Clamp01(progress));
            if (progress >= 1.0f) break;
            co_await engine::NextFrame{};
        }
    }
    // Homing: straight at the collector's current position. A collector that is gone (the
    // level is being torn down) ends the flight where it is; the points are banked anyway.
    for (;;) {
        co_await engine::NextFrame{};
        if (!collector) break;
        const engine::Vec3 goal = collector->GetTransform().GetPosition();
        const engine::Vec3 pos = t.GetPosition();
        const engine::Vec3 to_goal = goal - pos;
        const float step = HomingSpeed * engine::Ctx().time.GetDeltaTime();
        const float dist = to_goal.Length();
        // Snapping to the goal within one step prevents overshoot and a division by zero. At 0.02
        // s a step is 0.4 m, so from 0.8 m away the pickup ends 0.4 m off and counts as arrived.
        t.SetPosition(dist <= step ? goal : pos + to_goal * (step / dist));
        if (engine::Distance(t.GetPosition(), goal) <= ArriveDistance) break;
    }
    if (CProductSpecificGamePlayUI* hud = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance)
        hud->CollectXP(t.GetPosition(), XP);
    ReturnToPool();
}

void CCollectableXP::ReturnToPool() {
    engine::SceneObject& self = GetSceneObject();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    // Only copies that carry the pool's tag go back to it; a pickup without the tag is destroyed
    // outright.
    if (pool && self.GetComponent<CObjectPoolingSystem::CPooledObjectTag>()) CEngineUtil::Destroy(&self, *pool, true);
    else CEngineUtil::Destroy(&self);
}

void CCollectableXP::OnRepooled(engine::SceneObject& /*obj*/) {
    IsTakeable = true;
    SetColliderEnabled(true);
}

// ---- CXPCollector ----------------------------------------------------------------------------

void CXPCollector::VisitFields(engine::FieldVisitor& v) {
    v("Collider", Collider);
    v("IsActive", IsActive);
}

void CXPCollector::Awake() {
    InitialScale = GetSceneObject().GetTransform().GetLocalScale();
    if (!Collider) Collider = GetSceneObject().GetComponent<engine::Collider>();
}

void CXPCollector::OnTriggerEnter(engine::Collider& other) {
    if (!IsActive) return;
    engine::SceneObject& obj = other.GetSceneObject();
    if (!obj.CompareTag(CCollectableXP::Tag)) return;
    if (CCollectableXP* xp = obj.GetComponent<CCollectableXP>(); xp && xp->GetIsTakeable())
        xp->OnTakenByCollector(GetSceneObject());
}

void CXPCollector::ProcessUpgradable(const CUpgradableObjectBase& upgradable) {
    GetSceneObject().GetTransform().SetLocalScale(InitialScale * upgradable.GetValue());
}
