// The experience pickups and the saw's collector: CCollectableXP (drop flight, recoil, homing,
// banking through the HUD, back to the pool) and CXPCollector (the trigger sphere that takes
// the pickups it touches).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "util/CObjectPoolingSystem.h"

namespace engine {
class Collider;
}
class CUpgradableObjectBase;

/// A glowing pickup carrying XP points. Its object is tagged "XP" and has a trigger collider,
/// which is off from every enable until the drop flight lands and off again once taken.
/// Distances are metres, times game seconds.
class CCollectableXP : public engine::Component, public IObjectPoolable {
    SA_COMPONENT(CCollectableXP)
public:
    static constexpr const char* Tag = "XP";
    /// seconds of the drop flight; its height peaks at DropLeapHeight x FirstLeapCurve
    static constexpr float DropFlightSec = 0.4f;
    static constexpr float DropLeapHeight = 0.5f;
    /// the drop spot: DropRadiusMin .. DropRadiusMax from the start, DropLift above it
    static constexpr float DropRadiusMin = 1.0f;
    static constexpr float DropRadiusMax = 1.5f;
    static constexpr float DropLift = 0.5f;
    /// the recoil when taken: RecoilDistance away from the collector in RecoilSec
    static constexpr float RecoilSec = 0.3f;
    static constexpr float RecoilDistance = 2.0f;
    /// the homing speed (m/s) and the distance at which the pickup counts as arrived
    static constexpr float HomingSpeed = 20.0f;
    static constexpr float ArriveDistance = 0.5f;
    /// degrees per second about its own up axis
    static constexpr float SpinDegPerSec = 100.0f;

    /// height of the drop flight over its progress 0..1; set in the template
    engine::AnimationCurve FirstLeapCurve = engine::AnimationCurve({{0, 0, 4, 4}, {0.5f, 1, 0, 0}, {1, 0, -4, -4}});
    /// the recoil's progress over its time 0..1; must reach 1, or the pickup never homes in
    engine::AnimationCurve FirstTakenMovementCurve = engine::AnimationCurve({{0, 0, 2, 2}, {1, 1, 0, 0}});
    /// found at creation on this object
    engine::Ref<engine::Collider> mCollider;
    /// the drop flight, while it runs
    engine::RoutineHandle CurrentMoveRoutine;
    /// points banked on arrival, set by the zombie that drops it
    int32_t XP = 0;
    /// game seconds a landed pickup lies uncollected before it merges into the nearest other
    /// lying pickup (which then carries both values), so the pickups left behind in a long run
    /// do not pile up and no earned experience is lost; 0 or less: it lies until collected
    float LifetimeSec = 45.0f;
    /// at most this many pickups lie at once: past it, the one lying farthest from the saw
    /// merges into its nearest neighbour; 0 or less: no bound
    int32_t MaxLyingPickups = 0;
    /// each merge taken in grows the pickup by this share of its size, up to MaxMergedScale
    static constexpr float MergeScaleStep = 0.1f;
    static constexpr float MaxMergedScale = 2.0f;
    bool IsTakeable = true;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// Every enable turns the collider off: a handed-out pickup is collectable only once landed.
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// the spin
    void Update() override;

    /// Starts the drop flight from `beginning_pos` towards the bearing `angle` (degrees about
    /// the world up axis, 0 = world right).
    void MoveToTheDropPosition(engine::Vec3 beginning_pos, float angle);
    /// Taken: no longer takeable, collider off, the collect sequence towards `collector`.
    void OnTakenByCollector(engine::SceneObject& collector);
    /// Stops the drop flight if one runs.
    void OnTaken();
    bool GetIsTakeable() const { return IsTakeable; }
    void OnRepooled(engine::SceneObject& obj) override;
    /// A random spot DropRadiusMin .. DropRadiusMax from `center` along the bearing, DropLift up.
    engine::Vec3 GetRandomPointOnCircle(engine::Vec3 center, float angle) const;

    /// the collect sequence is running (taken, not yet banked)
    bool IsBeingCollected() const { return collect_routine_.IsRunning(); }
    /// Adds this pickup's points to the nearest other lying pickup and goes back to the pool;
    /// false (and nothing changes) when no other pickup lies.
    bool MergeIntoNearest();
    /// the landed, takeable pickups of every live scene, in landing order
    static const std::vector<engine::Ref<CCollectableXP>>& LyingPickups() { return Lying(); }

private:
    static std::vector<engine::Ref<CCollectableXP>>& Lying();
    void StartLying();
    void StopLying();
    /// the bound on lying pickups, applied as one lands
    void BoundLyingCount();
    engine::Routine MoveToDropPositionRoutine(engine::Vec3 beginning_pos, float angle);
    engine::Routine CollectRoutine(engine::Ref<engine::SceneObject> collector);
    void SetColliderEnabled(bool on);
    void ReturnToPool();
    engine::RoutineHandle collect_routine_;
    engine::Vec3 base_scale_{1, 1, 1};
    int32_t merged_count_ = 0;
    bool lying_ = false;
};

/// On a child of the saw with a sphere trigger: takes every "XP" pickup it touches while
/// active. Its size follows the Magnet upgrade (and the magnet pickup's burst).
class CXPCollector : public engine::Component {
    SA_COMPONENT(CXPCollector)
public:
    /// local scale at creation
    engine::Vec3 InitialScale{1, 1, 1};
    /// the collector's sphere trigger; set per scene
    engine::Ref<engine::Collider> Collider;
    bool IsActive = true;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void Disable() { IsActive = false; }
    /// local scale := InitialScale x the upgradable's value
    void ProcessUpgradable(const CUpgradableObjectBase& upgradable);
};
