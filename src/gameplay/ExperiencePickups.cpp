// The experience pickups' flights and the collector.
#include "gameplay/ExperiencePickups.h"

#include <algorithm>
#include <cmath>

#include "economy/CUpgradableObjectBase.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Engine.h"
#include "framework/Time.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

}  // namespace

// ---- CCollectableXP ------------------------------------------------------------------------

void CCollectableXP::VisitFields(engine::FieldVisitor& v) {
    v("FirstLeapCurve", FirstLeapCurve);
    v("FirstTakenMovementCurve", FirstTakenMovementCurve);
    v("XP", XP);
    v("IsTakeable", IsTakeable);
    v("LifetimeSec", LifetimeSec);
    v("MaxLyingPickups", MaxLyingPickups);
}

void CCollectableXP::Awake() {
    mCollider = GetSceneObject().GetComponent<engine::Collider>();
    // Taken before any merge can enlarge the pickup; growth is measured from this scale and
    // OnRepooled returns to it.
    base_scale_ = GetSceneObject().GetTransform().GetLocalScale();
}

// A pickup switched off by any route leaves the shared list. StopLying does nothing the second
// time, so the several callers need no order among themselves.
void CCollectableXP::OnDisable() { StopLying(); }

void CCollectableXP::OnDestroy() { StopLying(); }

// One list shared by all pickups, built at the first call. It holds references that turn null when
// a pickup is destroyed, so readers must test each entry.
std::vector<engine::Ref<CCollectableXP>>& CCollectableXP::Lying() {
    // Every pickup of a long run passes through here: room for them all, so no growth in play.
    static std::vector<engine::Ref<CCollectableXP>> lying = [] {
        std::vector<engine::Ref<CCollectableXP>> v;
        v.reserve(2048);
        return v;
    }();
    return lying;
}

void CCollectableXP::StartLying() {
    // The flag keeps a pickup from being listed twice, which is why StopLying can stop at the
    // first match.
    if (lying_) return;
    lying_ = true;
    Lying().emplace_back(this);
}

void CCollectableXP::StopLying() {
    if (!lying_) return;
    lying_ = false;
    auto& lying = Lying();
    for (size_t i = 0; i < lying.size(); ++i)
        if (lying[i].Get() == this) {
            lying.erase(lying.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

// Gives this pickup's points to the closest one that is lying, takeable and active, then returns
// this one to the pool. With no such neighbour nothing changes and the result is false, so the
// caller can try again later.
bool CCollectableXP::MergeIntoNearest() {
    const engine::Vec3 here = GetTransform().GetPosition();
    CCollectableXP* nearest = nullptr;
    float best = 0.0f;
    for (const auto& r : Lying()) {
        CCollectableXP* other = r.Get();
        if (!other || other == this || !other->IsTakeable || !other->GetSceneObject().GetActiveInHierarchy()) continue;
        const float d = engine::Distance(here, other->GetTransform().GetPosition());
        if (!nearest || d < best) {
            nearest = other;
            best = d;
        }
    }
    if (!nearest) return false;
    nearest->XP += XP;
    // Counts this pickup and all it had absorbed before: a neighbour with 2 that takes in one with
    // 1 ends at 4.
    nearest->merged_count_ += 1 + merged_count_;
    // Worked out from the total count and the base scale, not from the current size, so repeated
    // merges add up evenly and stop at the cap.
    const float grow = std::min(MaxMergedScale, 1.0f + MergeScaleStep * static_cast<float>(nearest->merged_count_));
    nearest->GetTransform().SetLocalScale(nearest->base_scale_ * grow);
    // The points have moved to the neighbour; zeroing them here keeps them from existing twice.
    XP = 0;
    StopLying();
    ReturnToPool();
    return true;
}

// Called after each landing, so one merge is normally enough: with a limit of 100, the 101st
// pickup brings the list back to 100. A limit of 0 or less means no bound.
void CCollectableXP::BoundLyingCount() {
    auto& lying = Lying();
    std::erase_if(lying, [](const engine::Ref<CCollectableXP>& r) { return !r.Get(); });
    if (MaxLyingPickups <= 0 || static_cast<int32_t>(lying.size()) <= MaxLyingPickups) return;
    // The saw's surroundings keep their pickups; the farthest one is folded into its neighbour.
    const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    const engine::Transform* saw = lp ? lp->GetMainPlayer() : nullptr;
    // Without a level processor or player, distances are taken from the pickup that has just
    // landed.
    const engine::Vec3 from = saw ? saw->GetPosition() : GetTransform().GetPosition();
    CCollectableXP* farthest = nullptr;
    // Starts below zero so that a pickup at distance 0 can still be chosen.
    float worst = -1.0f;
    for (const auto& r : lying) {
        CCollectableXP* p = r.Get();
        if (!p || !p->IsTakeable) continue;
        const float d = engine::Distance(from, p->GetTransform().GetPosition());
        if (d > worst) {
            farthest = p;
            worst = d;
        }
    }
    // Merging waits until the loop has ended, because it erases from the list being walked. The
    // farthest pickup may be the one that has just landed.
    if (farthest) farthest->MergeIntoNearest();
}

void CCollectableXP::SetColliderEnabled(bool on) {
    if (engine::Collider* c = mCollider.Get()) c->SetEnabled(on);
}

// Off during the flight, so the collector cannot take a pickup before the drop routine switches
// the collider on at landing. This also undoes the switch-on in OnRepooled when a pooled copy is
// used again.
void CCollectableXP::OnEnable() { SetColliderEnabled(false); }

void CCollectableXP::Update() {
    GetSceneObject().GetTransform().Rotate({0.0f, SpinDegPerSec * engine::Ctx().time.GetDeltaTime(), 0.0f});
}

// Angle 0 points along +x and 90 along -z. The radius is drawn per call, so neighbouring pickups
// land at different distances.
engine::Vec3 CCollectableXP::GetRandomPointOnCircle(engine::Vec3 center, float angle) const {
    const float r = CEngineUtil::GetRandomRange(DropRadiusMin, DropRadiusMax);
    const float a = angle * kDegToRad;
    return center + engine::Vec3{r * std::cos(a), 0.0f, -r * std::sin(a)} + engine::Vec3::Up() * DropLift;
}

void CCollectableXP::MoveToTheDropPosition(engine::Vec3 beginning_pos, float angle) {
    // An earlier flight must stop first, or two routines would both write the position.
    engine::StopRoutine(CurrentMoveRoutine);
    CurrentMoveRoutine =
        GetEngine().Get<engine::RoutineRunner>().Start(*this, MoveToDropPositionRoutine(beginning_pos, angle));
}

engine::Routine CCollectableXP::MoveToDropPositionRoutine(engine::Vec3 beginning_pos, float angle) {
    engine::Transform& t = GetSceneObject().GetTransform();
    t.SetPosition(beginning_pos);
    const engine::Vec3 target = GetRandomPointOnCircle(beginning_pos, angle);
    const double t0 = GameNow();
    float progress = 0.0f;
    for (;;) {
        // The progress of the previous frame: the pickup lands, then becomes collectable.
        if (progress >= 1.0f) {
            SetColliderEnabled(true);
            break;
        }
        progress = static_cast<float>(GameNow() - t0) / DropFlightSec;
        // Clamped so that a long frame ends exactly on the target: progress going from 0.9 to 1.15
        // gives 1 here.
        const float p = engine::Clamp01(progress);
        t.SetPosition(beginning_pos + (target - beginning_pos) * p +
                      engine::Vec3::Up() * (FirstLeapCurve.Evaluate(progress) * DropLeapHeight));
        co_await engine::NextFrame{};
    }
    // Lying: left uncollected for its lifetime it merges into the nearest other lying pickup
    // (alone, it waits another lifetime). Taken meanwhile, the collect sequence banks and pools
    // it; pooled, this routine stops with the object.
    StartLying();
    // Runs after StartLying so that the new pickup is included in the count.
    BoundLyingCount();
    // A lifetime of 0 or less turns off merging by age; the pickup can still be merged through the
    // count limit.
    if (LifetimeSec <= 0.0f) co_return;
    for (;;) {
        co_await engine::WaitSeconds(LifetimeSec);
        if (!IsTakeable || MergeIntoNearest()) co_return;
    }
}

void CCollectableXP::OnTaken() { engine::StopRoutine(CurrentMoveRoutine); }

void CCollectableXP::OnTakenByCollector(engine::SceneObject& collector) {
    // Cleared first, so a second trigger or a merge passes this pickup by. The waiting drop
    // routine also reads it and ends at its next wake.
    IsTakeable = false;
    StopLying();
    SetColliderEnabled(false);
    engine::StopRoutine(collect_routine_);
    collect_routine_ = GetEngine().Get<engine::RoutineRunner>().Start(
        *this, CollectRoutine(engine::Ref<engine::SceneObject>(&collector)));
}

engine::Routine CCollectableXP::CollectRoutine(engine::Ref<engine::SceneObject> collector) {
    engine::Transform& t = GetSceneObject().GetTransform();
    // Recoil: away from the collector, level with the pickup.
    {
        const engine::Vec3 start = t.GetPosition();
        engine::Vec3 away = collector ? start - collector->GetTransform().GetPosition() : engine::Vec3{};
        // On top of the collector there is no direction to normalise, so the pickup stays in place
        // for the recoil.
        away = away.Length() < 0.00001f ? engine::Vec3{} : away.Normalized();
        engine::Vec3 target = start + away * RecoilDistance;
        // Flattened after normalising, so a height difference shortens the recoil: a direction of
        // (0.6, 0.8, 0) leaves 0.6 of the distance.
        target.y = start.y;
        const double t0 = GameNow();
        for (;;) {
            // The curve's value, not the elapsed time, ends the recoil, so the curve has to reach
            // 1.
            const float progress = FirstTakenMovementCurve.Evaluate(static_cast<float>(GameNow() - t0) / RecoilSec);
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
        // Snapping to the goal prevents overshoot and a division by zero. At distance 2 a step of
        // 0.5 covers a quarter of the way; at 0.3 it lands on the goal.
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
    // Copies without the pool's tag did not come from it and are destroyed outright.
    if (pool && self.GetComponent<CObjectPoolingSystem::CPooledObjectTag>()) CEngineUtil::Destroy(&self, *pool, true);
    else CEngineUtil::Destroy(&self);
}

void CCollectableXP::OnRepooled(engine::SceneObject& /*obj*/) {
    StopLying();
    // Size and count start afresh, but XP does not: whoever drops the pickup next has to set it.
    merged_count_ = 0;
    GetTransform().SetLocalScale(base_scale_);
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
    // The takeable test keeps a pickup already in its collect flight from being started again.
    if (CCollectableXP* xp = obj.GetComponent<CCollectableXP>(); xp && xp->GetIsTakeable())
        xp->OnTakenByCollector(GetSceneObject());
}

void CXPCollector::ProcessUpgradable(const CUpgradableObjectBase& upgradable) {
    // Scales from the size stored in Awake, so upgrades replace one another: values 1.2 and then
    // 1.5 give 1.5 times the size, not 1.8.
    GetSceneObject().GetTransform().SetLocalScale(InitialScale * upgradable.GetValue());
}
