// CSawController: the player's saw: drives its nav-mesh driver, watches the main blade's heat
// (warning at three quarters, explosion into physical pieces at full heat, OnPlayerDied one real
// second later), applies the upgrades the saw owns and hands the abilities' upgrades and
// activations to the ability components.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/CEntityProcessorBase.h"

class CDroneAbility;
class CExperience;
class CNavMeshDriver;
class CRotatingSawAbility;
class CSaw;

enum class ESawStates : int32_t { Idle = 0, Moving = 1, Died = 2 };
SA_ENUM_NAMES(ESawStates, {ESawStates::Idle, "Idle"}, {ESawStates::Moving, "Moving"}, {ESawStates::Died, "Died"});

class CSawController : public CEntityProcessorBase {
    SA_COMPONENT(CSawController)
public:
    /// heat at which the HUD warns
    static constexpr float WarnHeat = 0.75f;

    engine::Ref<CSaw> MainSaw;
    /// the pickup collector's object; its scale follows the Magnet upgrade
    engine::Ref<engine::SceneObject> XPCollector;
    /// what the drone follows
    engine::Ref<engine::SceneObject> DroneLocation;
    engine::Ref<CDroneAbility> DroneAbility;
    engine::Ref<CRotatingSawAbility> RotatingSawAbility;
    engine::Ref<engine::SceneObject> ExplosionLocation;
    engine::Ref<engine::ParticleSystem> SmokeEffect;
    engine::Ref<engine::ParticleSystem> LevelUpParticle;
    /// the blade's fragments: every rigid body under this object flies off at the explosion
    engine::Ref<engine::SceneObject> SawPiecesContainer;
    /// m/s, the last Speed upgrade
    float MaxSpeed = 5.0f;
    /// full heats the blade survives by venting instead of exploding (the SecondChance upgrade)
    int32_t SecondChances = 0;
    /// the HUD's caption when a second chance is used
    static constexpr const char* SecondChanceCaption = "Second chance!";
    engine::Ref<CNavMeshDriver> NavMeshDriver;
    ESawStates SawState = ESawStates::Moving;
    float MaxVibrationWaitTime = 0.1f;
    float MinVibrationWaitTime = 0.01f;
    float CurrentVibrationWaitTime = 0.1f;
    float RefVibrationTime = -3.4028235e38f;
    /// game time at which full heat was first seen; -1 below full heat
    double WarnRefTime = -1.0;
    engine::Ref<engine::Rigidbody> mPhysicsBody;
    /// the saw's experience and level, found on this object at creation
    engine::Ref<CExperience> mExperience;
    /// explosion: force (N) and radius (m) at ExplosionLocation
    float ExplosionForce = 1200.0f;
    float ExplosionRadius = 3.0f;
    /// real seconds from the explosion to OnPlayerDied
    float DeathAnnounceDelaySec = 1.0f;
    /// smoke rises from no particles at SmokeMinHeat to SmokeMaxRate per second at full heat
    float SmokeMinHeat = 0.3f;
    float SmokeMaxRate = 25.0f;
    /// what the HUD's warning shows (kept here until the HUD reads it)
    bool ReddeningWarnShown = false;
    /// the collector's scale at creation
    engine::Vec3 XPCollectorInitialScale{1, 1, 1};
    /// the collector's scale while a magnet acts, and for how many real seconds
    float MagnetCollectorScale = 100.0f;
    float MagnetDurationSec = 0.5f;
    /// game seconds between two bouncing saws of BouncingSawRoutine
    static constexpr float BouncingSawIntervalSec = 3.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnUpdate() override;
    void UpdateObserver(CObserverArgs* obj) override;
    void OnUpgradableUpgraded(CUpgradableObjectBase* upgradable) override;
    /// A "Magnet" pickup touching the saw: the collector reaches every pickup for half a second.
    void OnTriggerEnter(engine::Collider& other) override;

    void SetState(ESawStates s) { SawState = s; }
    ESawStates GetState() const { return SawState; }
    bool GetIsDied() const { return SawState == ESawStates::Died; }
    engine::SceneObject* GetDroneLocation() const { return DroneLocation.Get(); }
    /// main blade heat, 0..1 (0 without a blade)
    float GetHeat() const;
    void SetSmokeEffect(float heat);
    void Explode();
    void StateMachine();
    void DebugKeys();
    /// a free level-up (the debug key): OnLevelUp and the level-up particles
    void PublishLevelUp();
    /// Banks collected points; a level gained publishes OnLevelUp and plays the level-up
    /// particles. True when the level rose (never without a CExperience).
    bool AddExperience(int32_t experience);
    /// the level (1 without a CExperience)
    int32_t GetCurrentLevel() const;
    /// the bar's fill as a whole percent 0..100 (0 without a CExperience)
    int32_t GetCurrentExperience() const;
    /// For ever: a bouncing saw from the pool at the saw, based on it, every 3 game seconds.
    engine::Routine BouncingSawRoutine();
    /// The BounceableSaw card: starts BouncingSawRoutine once (later levels change nothing); the
    /// explosion stops it. A card the player can pick must do something on the arena.
    void StartBouncingSaws();
    bool GetIsBouncingSawsRunning() const { return bouncing_saws_.IsRunning(); }

private:
    engine::TweenHandle death_call_;
    engine::RoutineHandle bouncing_saws_;
};
