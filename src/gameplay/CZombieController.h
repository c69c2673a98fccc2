// CZombieController: one pooled zombie that walks at the saw on the nav-mesh, flinches when cut,
// splits into two thrown halves when its health runs out and goes back to the pool; and the
// animator controller that sets its parameters by EZombieAnimatorParams id.
#pragma once

#include <cstdint>
#include <vector>

#include "character/CAnimatorParamContainer.h"
#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/nav/NavComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/CEntityProcessorBase.h"
#include "gameplay/CBodyPart.h"
#include "util/CObjectPoolingSystem.h"

class CZombieHitTint;

/// The numbers are compared and logged.
enum class EZombieStates : int32_t {
    Idle = 0,
    StartMoving = 1,
    Moving = 2,
    TakingDamage = 3,
    StartAttacking = 4,
    Attacking = 5,
    Died = 6,
};
SA_ENUM_NAMES(EZombieStates, {EZombieStates::Idle, "Idle"}, {EZombieStates::StartMoving, "StartMoving"},
              {EZombieStates::Moving, "Moving"}, {EZombieStates::TakingDamage, "TakingDamage"},
              {EZombieStates::StartAttacking, "StartAttacking"}, {EZombieStates::Attacking, "Attacking"},
              {EZombieStates::Died, "Died"});

/// Ids of the zombie's animator parameters; the parameters are named after the members.
enum class EZombieAnimatorParams : int32_t { Idle = 1, Walking = 2, Die = 3, TakeDamage = 4 };
SA_ENUM_NAMES(EZombieAnimatorParams, {EZombieAnimatorParams::Idle, "Idle"}, {EZombieAnimatorParams::Walking, "Walking"},
              {EZombieAnimatorParams::Die, "Die"}, {EZombieAnimatorParams::TakeDamage, "TakeDamage"});

class CZombieAnimatorController : public CAnimatorControllerBase {
    SA_COMPONENT(CZombieAnimatorController)
public:
    /// Idle, Walking and Die := false
    void Reset();
    /// Reset(), then the bool `parameter` := true
    void EnableAnimation(EZombieAnimatorParams parameter);
    void SetBool(EZombieAnimatorParams p, bool val) { SetParamValue(static_cast<int32_t>(p), val); }
    void SetTrig(EZombieAnimatorParams p) { SetTrigger(static_cast<int32_t>(p)); }
    void ResetTrig(EZombieAnimatorParams p) { ResetTrigger(static_cast<int32_t>(p)); }
};

class CZombieController : public CEntityProcessorBase, public IObjectPoolable {
    SA_COMPONENT(CZombieController)
public:
    CZombieController() { UpdateStartMode = EUpdateStartMode::Immediate; }
    CZombieController(const CZombieController& other);

    /// m/s given to the agent
    float MaxSpeedMeterPerSec = 5.0f;
    /// declared; nothing uses it
    float DamageAmount = 10.0f;
    /// the two halves shown after death, each an object with a CBodyPart (one is added at the
    /// first enable where it is missing) whose descendants carry the rigid bodies
    engine::Ref<engine::SceneObject> UpperBody;
    engine::Ref<engine::SceneObject> LowerBody;
    engine::Ref<engine::SceneObject> MainModel;
    /// For a zombie without halves of its own (UpperBody and LowerBody unset): a template whose
    /// children `UpperBody` and `LowerBody` are the halves. A copy is taken from the pool at the
    /// death and given back with the zombie, so a horde keeps halves only for its dead.
    engine::Ref<engine::SceneObject> HalvesTemplate;
    int32_t XPPoint = 10;
    int32_t XPPointDropCount = 1;
    float MaxHealth = 100.0f;
    engine::Ref<engine::SceneObject> ExplosionParticleLocation;
    engine::Ref<CZombieAnimatorController> mAnimatorController;
    EZombieStates ZombieState = EZombieStates::Idle;
    engine::Ref<engine::NavMeshAgent> mNavMeshAgent;
    float CurrentHealth = 100.0f;
    engine::Ref<engine::Collider> mCollider;
    bool IsDied = false;
    engine::Ref<engine::SceneObject> TargetTransform;
    /// seconds of flinch after a hit
    float TakingDamageWaitDuration = 0.3f;
    double DamageTakenRefTime = -3.4028235e38;
    double RefDamageTakenParticlePlayedTime = -3.4028235e38;
    /// game time of the last enable, seconds
    double RefBornTime = 0.0;
    /// self-removal: enabled longer than this (s), out of view and farther than the distance (m)
    float SelfRemovalAgeSec = 15.0f;
    float SelfRemovalDistance = 18.0f;
    /// force per unit of the random draws given to the upper half at death, N
    float HalfThrowForceScale = 100.0f;
    /// real seconds from death to the pool
    float RecycleDelaySec = 4.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    /// Kills the pending recycle call, which holds this component.
    void OnDestroy() override;
    void Start() override;
    void OnUpdate() override { StateStep(); }
    void UpdateObserver(CObserverArgs* obj) override;
    void OnRepooled(engine::SceneObject& obj) override;

    void SetTargetObject(engine::SceneObject* target) { TargetTransform = target; }
    /// the glow a hit wakes (it sleeps while the zombie is unhurt)
    void SetHitTint(CZombieHitTint* tint);
    void SetState(EZombieStates state) { ZombieState = state; }
    EZombieStates GetState() const { return ZombieState; }
    bool GetDied() const { return IsDied; }
    void GiveDamage(float damage, engine::Transform* damage_taken_by_transform);
    void DieAction();
    bool GetIsDestroyable() const;
    void DropXP(engine::Vec3 beginning_pos);
    /// the zombie's entity type (EEntityType), 0 without an entity
    int32_t GetEnemyType() const;
    void StateStep();
    /// the halves' CBodyPart, null without the half (set at the first enable; borrowed halves
    /// from the death to the return to the pool)
    CBodyPart* GetUpperPart() const { return upper_part_.Get(); }
    CBodyPart* GetLowerPart() const { return lower_part_.Get(); }

private:
    /// the half's CBodyPart, added when the template has none, gathered at once
    static CBodyPart* PartOf(engine::SceneObject* half);
    void SpawnEffect(engine::SceneObject* effect_template);
    void ReturnToPool();
    /// takes a copy of HalvesTemplate where the zombie stands; false when there is none
    bool BorrowHalves();
    /// gives borrowed halves back to the pool at rest and hidden; nothing without them
    void ReleaseHalves();

    bool first_enable_done_ = false;
    engine::Ref<CBodyPart> upper_part_;
    engine::Ref<CBodyPart> lower_part_;
    engine::Ref<engine::SceneObject> borrowed_halves_;
    engine::Ref<CZombieHitTint> hit_tint_;
    engine::TweenHandle recycle_call_;
    /// Set by OnPlayerDied until the zombie goes back to the pool: a flinch that ends after the
    /// player's death must not set the frozen zombie walking again.
    bool frozen_by_player_death_ = false;
};
