// The drone companion: CDrone (follows the saw over the nav-mesh and fires stars of thrown
// saws), its spinning rotors (CDroneWing) and its range marker (CDroneRangeVisual).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class NavMeshAgent;
}
class CDroneRangeVisual;
class CSawThrowable;
class CUpgradableObjectBase;

/// Follows FollowTarget as a nav-mesh agent. From two game seconds after it first appears it
/// launches, for ever, stars of SawCountToLaunch thrown saws on fixed world bearings
/// (360 div SawCountToLaunch degrees apart, the first along the world right vector), one every
/// WaitDurationBetweenSawLaunches seconds, with WaitDurationAfterAllSawsLaunched after each star.
class CDrone : public engine::Component {
    SA_COMPONENT(CDrone)
public:
    /// the shortest launch interval, reached at the Drone upgrade's last level, seconds
    static constexpr float MinDurationBetweenSawLaunches = 0.2f;
    /// game seconds from the first enable to the first star
    static constexpr float FirstLaunchDelaySec = 2.0f;
    /// metres from the drone to each target marker
    static constexpr float TargetVisualDistance = 3.0f;
    /// seconds of FirstMovementOfSaw
    static constexpr float FirstMovementSec = 0.2f;

    /// where a thrown saw appears, where it starts its flight from, where the range marker sits
    engine::Ref<engine::SceneObject> LaunchLocation;
    engine::Ref<engine::SceneObject> SawSpawnLocation;
    engine::Ref<engine::SceneObject> ArrowLocation;
    /// damage each thrown saw may deal before it is spent
    float SawEnergy = 100.0f;
    engine::Ref<CDroneRangeVisual> RangeVisual;
    /// launch interval at upgrade level 1, seconds
    float MaxDurationBetweenSawLaunches = 0.6f;
    /// launch interval now, seconds (MaxDurationBetweenSawLaunches at creation)
    float WaitDurationBetweenSawLaunches = 0.6f;
    /// pause after each full star, seconds
    float WaitDurationAfterAllSawsLaunched = 2.0f;
    /// saws per star, >= 1
    int32_t SawCountToLaunch = 10;
    /// found at creation on this object
    engine::Ref<engine::NavMeshAgent> mNavMeshAgent;
    /// what the drone follows (the saw's DroneLocation)
    engine::Ref<engine::SceneObject> FollowTarget;
    /// declared for the editor; the star's bearings are fixed, nothing turns them
    float CurrentAngle = 0.0f;
    float AngleGapAmount = 60.0f;
    /// markers made by CreateTargetVisuals
    std::vector<engine::Ref<engine::SceneObject>> TargetVisuals;
    engine::RoutineHandle CurrentLaunchRoutine;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// The first enable starts the launch routine.
    void OnEnable() override;
    /// the agent heads for FollowTarget
    void Update() override;

    /// interval := Remap(level, 1, MaxLevel, MaxDurationBetweenSawLaunches, 0.2)
    void HandleUpgrade(CUpgradableObjectBase* upgradable);
    /// A jump, not a walk: the agent is taken off the mesh, the drone moved, the agent put back.
    void UpdatePosition(engine::Vec3 position);
    void SetTarget(engine::SceneObject* target) { FollowTarget = target; }
    void SetSawEnergy(float energy) { SawEnergy = energy; }
    /// Stops launching; the drone keeps following.
    void DeActivate();
    /// A thrown saw from the pool, active, at LaunchLocation; null without a template or pool.
    CSawThrowable* CreateThrowableSaw();
    /// The star's directions on the xz plane (unit vectors); the list is reused between calls.
    const std::vector<engine::Vec3>& GetDirectionList();

    /// Visual helpers (not used by this game's drone): the range marker following
    /// ArrowLocation, hidden; a target marker TargetVisualDistance out along each direction;
    /// and a thrown saw's short hop from SawSpawnLocation to LaunchLocation.
    void CreateRangeVisual();
    void CreateTargetVisuals(const std::vector<engine::Vec3>& directions);
    engine::RoutineHandle FirstMovementOfSaw(engine::SceneObject& obj);

private:
    engine::Routine LaunchRoutine();
    engine::Routine FirstMovementRoutine(engine::Ref<engine::SceneObject> obj);

    std::vector<engine::Vec3> directions_;
    bool first_enable_done_ = false;
};

/// A marker that follows a transform and faces a direction.
class CDroneRangeVisual : public engine::Component {
    SA_COMPONENT(CDroneRangeVisual)
public:
    engine::Ref<engine::SceneObject> Target;
    /// the direction the marker faces (world space); zero leaves its rotation alone
    engine::Vec3 CurrentForwardVector{0, 0, 1};

    void VisitFields(engine::FieldVisitor& v) override;
    void Update() override;
    void SetTarget(engine::SceneObject* target) { Target = target; }
    void SetRotation(engine::Vec3 forward_vector) { CurrentForwardVector = forward_vector; }
};

/// A rotor of the drone: spins about its own up axis.
class CDroneWing : public engine::Component {
    SA_COMPONENT(CDroneWing)
public:
    static constexpr float SpinDegPerSec = 1200.0f;

    void Update() override;
};
