// The drone: following, the launch routine, the upgrade's interval, and its visual helpers.
#include "gameplay/CDrone.h"

#include "economy/CUpgradableObjectBase.h"
#include "engine/context/Context.h"
#include "engine/nav/NavComponents.h"
#include "engine/scene/Engine.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CSawThrowable.h"
#include "util/CEngineUtil.h"
#include "util/CMath.h"
#include "util/CObjectPoolingSystem.h"

namespace {
// Null when the scene has no data container; the callers check for it before reading a template.
const CProductSpecificDataContainerManager* Table() {
    return CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
}
}  // namespace

// ---- CDrone ---------------------------------------------------------------------------------

void CDrone::VisitFields(engine::FieldVisitor& v) {
    v("LaunchLocation", LaunchLocation);
    v("SawSpawnLocation", SawSpawnLocation);
    v("ArrowLocation", ArrowLocation);
    v("SawEnergy", SawEnergy);
    v("RangeVisual", RangeVisual);
    v("MaxDurationBetweenSawLaunches", MaxDurationBetweenSawLaunches);
    v("WaitDurationAfterAllSawsLaunched", WaitDurationAfterAllSawsLaunched);
    v("SawCountToLaunch", SawCountToLaunch);
    v("FollowTarget", FollowTarget);
    v("CurrentAngle", CurrentAngle);
    v("AngleGapAmount", AngleGapAmount);
}

void CDrone::Awake() {
    mNavMeshAgent = GetSceneObject().GetComponent<engine::NavMeshAgent>();
    // The drone starts at its slowest interval; HandleUpgrade shortens it from there.
    WaitDurationBetweenSawLaunches = MaxDurationBetweenSawLaunches;
    // GetDirectionList divides by this count, so it must not be 0. It is raised to 1 after the
    // error, and the drone still works.
    if (SawCountToLaunch < 1) {
        engine::Ctx().log.Error("CDrone '" + GetSceneObject().GetName() + "': SawCountToLaunch must be at least 1");
        SawCountToLaunch = 1;
    }
    directions_.reserve(static_cast<size_t>(SawCountToLaunch));
}

void CDrone::OnEnable() {
    // One launch routine per drone: switching the object off and on again must not start a second
    // one beside it.
    if (first_enable_done_) return;
    first_enable_done_ = true;
    CurrentLaunchRoutine = engine::StartRoutine(*this, LaunchRoutine());
}

void CDrone::Update() {
    engine::NavMeshAgent* agent = mNavMeshAgent.Get();
    const engine::SceneObject* target = FollowTarget.Get();
    // The destination is renewed each frame because the target moves. A disabled agent is skipped,
    // which includes the time UpdatePosition has it switched off.
    if (agent && target && agent->IsActiveAndEnabled()) agent->SetDestination(target->GetTransform().GetPosition());
}

void CDrone::HandleUpgrade(CUpgradableObjectBase* upgradable) {
    if (!upgradable) return;
    // Level 1 gives the maximum interval and the top level the minimum. LaunchRoutine reads the
    // value at each wait, so a wait already running keeps its old length and the next one is
    // shorter.
    WaitDurationBetweenSawLaunches =
        CMath::Remap(static_cast<float>(upgradable->CurrentLevel), 1.0f, static_cast<float>(upgradable->GetMaxLevel()),
                     MaxDurationBetweenSawLaunches, MinDurationBetweenSawLaunches);
}

void CDrone::UpdatePosition(engine::Vec3 position) {
    engine::NavMeshAgent* agent = mNavMeshAgent.Get();
    // The agent is off while the position is written, so that it doesn't hold the drone to its old
    // place on the nav-mesh. It ends up enabled even if it was disabled before the call.
    if (agent) agent->SetEnabled(false);
    GetTransform().SetPosition(position);
    if (agent) agent->SetEnabled(true);
}

// Stops only the launching; Update goes on following. Enabling the object again doesn't resume the
// launches, because OnEnable starts the routine once.
void CDrone::DeActivate() { CurrentLaunchRoutine.Stop(); }

// Returns null without a data container, pool, template or blade component. The caller then skips
// that launch.
CSawThrowable* CDrone::CreateThrowableSaw() {
    const auto* dc = Table();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (!dc || !pool || !dc->ThrowableSaw) return nullptr;
    const engine::Transform& at = LaunchLocation ? LaunchLocation->GetTransform() : GetTransform();
    engine::SceneObject* obj =
        CEngineUtil::Clone(dc->ThrowableSaw.Get(), at.GetPosition(), at.GetRotation(), *pool, true);
    CSawThrowable* saw = obj ? obj->GetComponent<CSawThrowable>() : nullptr;
    // A template without the blade (named by CDroneAbility at start): nothing would ever send
    // the copy back, so it goes back at once.
    if (obj && !saw) CEngineUtil::Destroy(obj, *pool, true);
    return saw;
}

const std::vector<engine::Vec3>& CDrone::GetDirectionList() {
    directions_.clear();
    // Whole degrees: 4 blades give 0, 90, 180 and 270. With 7 the step is 51, so the last blade
    // sits at 306 and the gap back to the first is 54.
    const int32_t step = 360 / SawCountToLaunch;
    for (int32_t i = 0; i < SawCountToLaunch; ++i)
        directions_.push_back(engine::Quat::AngleAxis(static_cast<float>(step * i), engine::Vec3::Up()) *
                              engine::Vec3::Right());
    // The buffer is reused, so the returned reference shows new contents after the next call.
    return directions_;
}

engine::Routine CDrone::LaunchRoutine() {
    co_await engine::WaitSeconds(FirstLaunchDelaySec);
    for (;;) {
        // Rebuilt each round, so a changed SawCountToLaunch applies from the next one. The
        // reference is held across the waits below, so rebuilding the list during a round would
        // change the directions still to come.
        const std::vector<engine::Vec3>& dirs = GetDirectionList();
        for (size_t i = 0; i < dirs.size(); ++i) {
            if (CSawThrowable* saw = CreateThrowableSaw()) {
                // Moves the blade from the launch location to the spawn point before it starts
                // moving; its rotation stays as cloned.
                if (const engine::SceneObject* spawn = SawSpawnLocation.Get())
                    saw->GetTransform().SetPosition(spawn->GetTransform().GetPosition());
                saw->StartMove(dirs[i]);
                saw->SetEnergy(SawEnergy);
            }
            // Waits even when no blade could be made, which keeps the rhythm and stops the loop
            // from spinning.
            co_await engine::WaitSeconds(WaitDurationBetweenSawLaunches);
        }
        // Comes on top of the wait after the last blade: 4 blades at 0.5 s with a 2 s pause repeat
        // every 4 x 0.5 + 2 = 4 s.
        co_await engine::WaitSeconds(WaitDurationAfterAllSawsLaunched);
    }
}

void CDrone::CreateRangeVisual() {
    const auto* dc = Table();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (!dc || !pool) return;
    engine::SceneObject* obj = CEngineUtil::Clone(dc->DroneRangeVisual.Get(), *pool, true);
    CDroneRangeVisual* visual = obj ? obj->GetComponent<CDroneRangeVisual>() : nullptr;
    if (!visual) {
        // A clone without the visual component is no use here, so it goes back to the pool.
        if (obj) CEngineUtil::Destroy(obj, *pool, true);
        return;
    }
    visual->SetTarget(ArrowLocation.Get());
    RangeVisual = visual;
    // Left hidden; whoever needs the range shown has to switch it on.
    obj->SetActive(false);
}

void CDrone::CreateTargetVisuals(const std::vector<engine::Vec3>& directions) {
    const auto* dc = Table();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (!dc || !pool || !dc->DroneTargetLocationsVisual) return;
    const engine::Vec3 from = GetTransform().GetPosition();
    for (const engine::Vec3& d : directions) {
        // Normalised, so only the direction counts and every marker stands at the same distance.
        // Markers are added to TargetVisuals, so a second call keeps the earlier ones.
        const engine::Vec3 at = from + d.Normalized() * TargetVisualDistance;
        engine::SceneObject* marker =
            CEngineUtil::Clone(dc->DroneTargetLocationsVisual.Get(), at, engine::Quat::Identity(), *pool, true);
        if (marker) TargetVisuals.emplace_back(marker);
    }
}

engine::RoutineHandle CDrone::FirstMovementOfSaw(engine::SceneObject& obj) {
    // The routine outlives this call, so it gets a Ref it can check again and not the bare
    // reference.
    return engine::StartRoutine(*this, FirstMovementRoutine(engine::Ref<engine::SceneObject>(&obj)));
}

engine::Routine CDrone::FirstMovementRoutine(engine::Ref<engine::SceneObject> obj) {
    const engine::SceneObject* from = SawSpawnLocation.Get();
    const engine::SceneObject* to = LaunchLocation.Get();
    if (!from || !to) co_return;
    // Both ends are read once, so the path stays fixed in the world even if the drone moves
    // meanwhile.
    const engine::Vec3 a = from->GetTransform().GetPosition();
    const engine::Vec3 b = to->GetTransform().GetPosition();
    float elapsed = 0.0f;
    for (;;) {
        co_await engine::NextFrame();
        elapsed += engine::Ctx().time.GetDeltaTime();
        engine::SceneObject* o = obj.Get();
        // Looked up again after each frame's wait, as the object may be gone by then.
        if (!o) co_return;
        // The small tolerance makes a sum of frame times that falls just short of the end count as
        // finished, so the last step lands exactly on `b`.
        const float p = elapsed < FirstMovementSec - 1e-5f ? engine::Clamp01(elapsed / FirstMovementSec) : 1.0f;
        o->GetTransform().SetPosition(engine::LerpVec(a, b, p));
        if (p >= 1.0f) co_return;
    }
}

// ---- CDroneRangeVisual ----------------------------------------------------------------------

void CDroneRangeVisual::VisitFields(engine::FieldVisitor& v) {
    v("Target", Target);
    v("CurrentForwardVector", CurrentForwardVector);
}

void CDroneRangeVisual::Update() {
    if (const engine::SceneObject* t = Target.Get()) GetTransform().SetPosition(t->GetTransform().GetPosition());
    // A zero vector has no direction to look along, so the rotation is then left as it is.
    if (CurrentForwardVector.SqrLength() > 0.0f)
        GetTransform().SetRotation(engine::Quat::LookRotation(CurrentForwardVector));
}

// ---- CDroneWing -----------------------------------------------------------------------------

void CDroneWing::Update() { GetTransform().Rotate({0.0f, engine::Ctx().time.GetDeltaTime() * SpinDegPerSec, 0.0f}); }
