// A zombie's walk, flinch, death into halves, self-removal and return to the pool.
#include "gameplay/CZombieController.h"

#include "app/CGameSounds.h"
#include "app/CProductSpecificItemTags.h"
#include "engine/context/Context.h"
#include "engine/nav/NavComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "framework/CEntityBase.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/Time.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/ExperiencePickups.h"
#include "gameplay/MaterialBindings.h"
#include "gameplay/ZombieRecords.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"

// ---- CZombieAnimatorController -------------------------------------------------------------

void CZombieAnimatorController::Reset() {
    // TakeDamage is left out because it is a trigger and not a bool; StateStep clears that one
    // through ResetTrig.
    SetBool(EZombieAnimatorParams::Idle, false);
    SetBool(EZombieAnimatorParams::Walking, false);
    SetBool(EZombieAnimatorParams::Die, false);
}

// Clearing first keeps at most one of the three bools true, so a zombie that dies while walking
// does not hold Walking and Die together.
void CZombieAnimatorController::EnableAnimation(EZombieAnimatorParams parameter) {
    Reset();
    SetBool(parameter, true);
}

// ---- CZombieController -----------------------------------------------------------------------

CZombieController::CZombieController(const CZombieController& other)
    : CEntityProcessorBase(other),
      IObjectPoolable(other),
      MaxSpeedMeterPerSec(other.MaxSpeedMeterPerSec),
      DamageAmount(other.DamageAmount),
      UpperBody(other.UpperBody),
      LowerBody(other.LowerBody),
      MainModel(other.MainModel),
      HalvesTemplate(other.HalvesTemplate),
      XPPoint(other.XPPoint),
      XPPointDropCount(other.XPPointDropCount),
      MaxHealth(other.MaxHealth),
      ExplosionParticleLocation(other.ExplosionParticleLocation),
      TakingDamageWaitDuration(other.TakingDamageWaitDuration),
      SelfRemovalAgeSec(other.SelfRemovalAgeSec),
      SelfRemovalDistance(other.SelfRemovalDistance),
      HalfThrowForceScale(other.HalfThrowForceScale),
      RecycleDelaySec(other.RecycleDelaySec) {}

// Visits the tuning values and object references under their names. Health, state and the borrowed
// halves are left out, since they belong to a running zombie.
void CZombieController::VisitFields(engine::FieldVisitor& v) {
    CJobBase::VisitFields(v);
    v("MaxSpeedMeterPerSec", MaxSpeedMeterPerSec);
    v("DamageAmount", DamageAmount);
    v("UpperBody", UpperBody);
    v("LowerBody", LowerBody);
    v("MainModel", MainModel);
    v("HalvesTemplate", HalvesTemplate);
    v("XPPoint", XPPoint);
    v("XPPointDropCount", XPPointDropCount);
    v("MaxHealth", MaxHealth);
    v("ExplosionParticleLocation", ExplosionParticleLocation);
    v("TakingDamageWaitDuration", TakingDamageWaitDuration);
    v("SelfRemovalAgeSec", SelfRemovalAgeSec);
    v("SelfRemovalDistance", SelfRemovalDistance);
    v("HalfThrowForceScale", HalfThrowForceScale);
    v("RecycleDelaySec", RecycleDelaySec);
}

void CZombieController::Awake() {
    CEntityProcessorBase::Awake();
    engine::SceneObject& self = GetSceneObject();
    mNavMeshAgent = self.GetComponent<engine::NavMeshAgent>();
    mAnimatorController = self.GetComponent<CZombieAnimatorController>();
    mCollider = self.GetComponent<engine::Collider>();
    // The copy constructor does not carry CurrentHealth over, so a clone begins with the default
    // 100. Without this line a template with MaxHealth 250 would give zombies of 100 health.
    CurrentHealth = MaxHealth;
}

void CZombieController::OnEnable() {
    CEntityProcessorBase::OnEnable();
    CSOA::Subscribe(CProductSpecificGameSubjects::OnPlayerDied, this, true);
    // The radius is drawn again at every enable, so a reused zombie can come back with a different
    // one.
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetRadius(CEngineUtil::GetRandomRange(0.7f, 0.9f));
    // Age is counted from here by StateStep and GetIsDestroyable. Restarting it at each enable
    // keeps a reused zombie from being removed for the age of its former life.
    RefBornTime = GameNow();
    // The copy constructor leaves this flag false, so a clone looks up its own halves on its first
    // enable and does not share the template's part references.
    if (!first_enable_done_) {
        // Once per object: the halves lie still and hidden until a death needs them.
        first_enable_done_ = true;
        upper_part_ = PartOf(UpperBody.Get());
        lower_part_ = PartOf(LowerBody.Get());
        for (CBodyPart* part : {upper_part_.Get(), lower_part_.Get()})
            if (part) part->ActivateRagdoll(false);
        CEngineUtil::SetActive(UpperBody.Get(), false);
        CEngineUtil::SetActive(LowerBody.Get(), false);
    }
}

// Pairs with the subscription in OnEnable: a zombie that is switched off is not told of the
// player's death.
void CZombieController::OnDisable() {
    CEntityProcessorBase::OnDisable();
    CSOA::Unsubscribe(CProductSpecificGameSubjects::OnPlayerDied, this);
}

// Zombies take no part in upgrades and keep no stored count: no base first-enable step.
void CZombieController::Start() {}

// The type picks the hit effect, the explosion and the pickup template from the data container; a
// zombie without an entity asks for those of type 0.
int32_t CZombieController::GetEnemyType() const {
    const CEntityBase* e = GetOwnerEntity();
    return e ? e->GetEntityType() : 0;
}

// The usual path is StartMoving, then Moving; a hit leads to TakingDamage and from there back to
// StartMoving. The other states do nothing here, so an Idle or Died zombie stays as it is until
// something else changes its state.
void CZombieController::StateStep() {
    const double now = GameNow();
    switch (ZombieState) {
        case EZombieStates::TakingDamage:
            // Each hit rewrites DamageTakenRefTime, so further hits prolong the flinch. With a
            // wait of 0.3 s and a hit at 10.0, a step at 10.25 still flinches and one at 10.35
            // ends it.
            if (now - DamageTakenRefTime > TakingDamageWaitDuration) {
                // Clears the trigger set by GiveDamage in case it is still pending, so a late
                // flinch does not start over the walk.
                if (CZombieAnimatorController* an = mAnimatorController.Get())
                    an->ResetTrig(EZombieAnimatorParams::TakeDamage);
                // Goes through StartMoving and not straight to Moving, because that step restores
                // the agent's speed and the Walking bool. The follow target, dropped by the hit,
                // is set again one step later in Moving.
                ZombieState = EZombieStates::StartMoving;
            }
            break;
        case EZombieStates::Moving: {
            engine::SceneObject* target = TargetTransform.Get();
            // Without a target there is nothing to walk to and no distance to measure, so
            // self-removal is skipped too.
            if (!target) break;
            // The agent follows the target itself: the nav world reads its position once a step
            // for the whole horde instead of a destination call from every zombie.
            if (engine::NavMeshAgent* a = mNavMeshAgent.Get();
                a && a->IsActiveAndEnabled() && a->GetFollowTarget() != target)
                a->SetFollowTarget(target);
            // All three conditions must hold, and the camera test runs last, after the plain
            // number tests. With the defaults, a zombie enabled at 100 s is removed at 116 s if it
            // is 20 m from the target and out of view, but stays at 17 m.
            if (now - RefBornTime > SelfRemovalAgeSec &&
                engine::Distance(GetTransform().GetPosition(), target->GetTransform().GetPosition()) >
                    SelfRemovalDistance &&
                !CEngineUtil::CheckIfObjectIsInCameraView(GetSceneObject())) {
                // Removal by age skips DieAction: no halves, sound or experience, and a subject of
                // its own for observers. The arguments live on the stack, so an observer may use
                // them during Publish but must not keep the pointer.
                CZombieDiedObsArgs args;
                args.Zombie = this;
                CSOA::Publish(CProductSpecificGameSubjects::OnZombieDestroyedItSelf, &args);
                ReturnToPool();
            }
            break;
        }
        case EZombieStates::StartMoving:
            if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) {
                // DieAction switches the agent off and OnRepooled does not switch it on again, so
                // a reused zombie gets its agent back here.
                a->SetEnabled(true);
                a->SetSpeed(frozen_by_player_death_ ? 0.0f : MaxSpeedMeterPerSec);
            }
            if (CZombieAnimatorController* an = mAnimatorController.Get()) {
                an->Reset();
                an->SetBool(EZombieAnimatorParams::Walking, true);
            }
            ZombieState = EZombieStates::Moving;
            break;
        default: break;
    }
}

void CZombieController::SetHitTint(CZombieHitTint* tint) { hit_tint_ = tint; }

// A hit first starts the flinch, then takes health, then may kill. The transform may be null; it
// just turns the hit effect towards the source of the damage.
void CZombieController::GiveDamage(float damage, engine::Transform* damage_taken_by_transform) {
    if (IsDied) return;
    const double now = GameNow();
    if (CZombieHitTint* tint = hit_tint_.Get()) tint->SetEnabled(true);
    if (CZombieAnimatorController* an = mAnimatorController.Get()) an->SetTrig(EZombieAnimatorParams::TakeDamage);
    // This overwrites whatever state the zombie was in, so even an Idle one goes on to StartMoving
    // when the flinch ends.
    ZombieState = EZombieStates::TakingDamage;
    // Hit, it walks on to where the target was until it starts moving again.
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetFollowTarget(nullptr);
    DamageTakenRefTime = now;
    // Limits the hit effect, not the damage. Hits at 5.00, 5.05 and 5.15 all cost health, but the
    // second shows no effect. The starting time lies far in the past, so the first hit passes.
    if (now - RefDamageTakenParticlePlayedTime > 0.1f) {
        RefDamageTakenParticlePlayedTime = now;
        const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
        if (dc && CObjectPoolingSystem::Instance) {
            if (engine::SceneObject* fx = CEngineUtil::Clone(dc->GetTakeDamageEffect(GetEnemyType()),
                                                             *CObjectPoolingSystem::Instance, true)) {
                engine::SceneObject* at = ExplosionParticleLocation.Get();
                fx->GetTransform().SetPosition(at ? at->GetTransform().GetPosition() : GetTransform().GetPosition());
                if (damage_taken_by_transform) fx->GetTransform().LookAt(damage_taken_by_transform->GetPosition());
            }
        }
    }
    // Comes after the state change above so that DieAction has the last word and leaves Died, not
    // TakingDamage. Reaching exactly 0 counts as death: with 100 health and hits of 40 the values
    // run 60, 20, -20, and the third hit kills.
    CurrentHealth -= damage;
    if (CurrentHealth <= 0.0f) {
        // Set before DieAction, which publishes to observers: a further hit given from one of them
        // returns at the top and cannot start a second death.
        IsDied = true;
        DieAction();
    }
}

CBodyPart* CZombieController::PartOf(engine::SceneObject* half) {
    // Null in gives null out, so callers can pass an unset half and test the result.
    if (!half) return nullptr;
    CBodyPart* part = half->GetComponent<CBodyPart>();
    if (!part) part = &half->AddComponent<CBodyPart>();
    // The half may be hidden before its own Awake runs; its lists and first poses are taken now.
    part->Init();
    return part;
}

// The copy goes to the marker object, or to the zombie's own position without one. A missing
// template or pool means no effect, and the death goes on.
void CZombieController::SpawnEffect(engine::SceneObject* effect_template) {
    if (!effect_template || !CObjectPoolingSystem::Instance) return;
    engine::SceneObject* fx = CEngineUtil::Clone(effect_template, *CObjectPoolingSystem::Instance, true);
    if (!fx) return;
    engine::SceneObject* at = ExplosionParticleLocation.Get();
    fx->GetTransform().SetPosition(at ? at->GetTransform().GetPosition() : GetTransform().GetPosition());
}

// Expects IsDied to be set already, as GiveDamage does; it neither checks nor sets the flag. The
// zombie object itself stays active until the delayed call at the end, so its position can still
// be read by the steps below.
void CZombieController::DieAction() {
    if (engine::Collider* c = mCollider.Get()) c->SetEnabled(false);
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) {
        a->SetSpeed(0.0f);
        a->SetFollowTarget(nullptr);
        a->SetEnabled(false);
    }
    // Die is a bool of the controller (Reset clears it with the others), so the death pose
    // holds until the zombie is reset.
    if (CZombieAnimatorController* an = mAnimatorController.Get()) an->EnableAnimation(EZombieAnimatorParams::Die);

    CEngineUtil::SetActive(MainModel.Get(), false);
    // One half of its own is enough to prevent borrowing. For a borrowed pair UpperBody and
    // LowerBody stay unset, so the loop below passes over it; BorrowHalves has already placed and
    // activated the copy and filled the part references.
    if (!UpperBody && !LowerBody) BorrowHalves();
    for (engine::SceneObject* half : {UpperBody.Get(), LowerBody.Get()}) {
        if (!half) continue;
        half->SetActive(true);
        // Taken out of the hierarchy, the halves move apart from the zombie's own object;
        // OnRepooled puts them back under it.
        half->GetTransform().SetParent(nullptr, true);
    }
    // The ragdolls are switched on before the throw, so the force goes to bodies that are already
    // active.
    for (CBodyPart* part : {upper_part_.Get(), lower_part_.Get()})
        if (part) part->ActivateRagdoll(true);
    // One draw serves both x and z, and the second gives an upward y. With -4, 7 and a scale of
    // 100 the force is (-400, 700, -400). The lower half gets no push.
    const int a = CEngineUtil::GetRandomRange(-10, 10);
    const int b = CEngineUtil::GetRandomRange(5, 10);
    const engine::Vec3 f{HalfThrowForceScale * static_cast<float>(a), HalfThrowForceScale * static_cast<float>(b),
                         HalfThrowForceScale * static_cast<float>(a)};
    if (CBodyPart* upper = upper_part_.Get()) upper->AddForce(f);

    // ZombieState becomes Died further down, so observers called here should ask GetDied; after a
    // fatal hit GetState still gives TakingDamage.
    CZombieDiedObsArgs args;
    args.Zombie = this;
    CSOA::Publish(CProductSpecificGameSubjects::OnZombieDied, &args);
    CGameSounds::Play(EGameSound::Kill);

    DropXP(GetTransform().GetPosition());
    ZombieState = EZombieStates::Died;
    if (const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance)
        SpawnEffect(dc->GetExplosionEffect(GetEnemyType()));
    // The floating number rises on the gameplay panel; with the panel away it could not move.
    CProductSpecificGamePlayUI* hud = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance;
    if (hud && hud->GamePlayPanel && hud->GamePlayPanel->GetActiveInHierarchy())
        hud->CreateXPTextInScreen(GetTransform().GetPosition() + engine::Vec3{0.0f, 2.5f, 0.0f}, XPPoint);

    // A bare pointer fits the callback's own storage (a handle would be a heap block per death);
    // the call dies with this component (OnDestroy) and with the copy's return (OnRepooled).
    recycle_call_ = GetEngine().Get<engine::TweenManager>().DelayedCall(
        RecycleDelaySec, [this] { ReturnToPool(); }, true);
}

void CZombieController::DropXP(engine::Vec3 beginning_pos) {
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    // The test for a positive drop count also guards the division below against zero.
    if (!dc || !CObjectPoolingSystem::Instance || XPPointDropCount <= 0) return;
    engine::SceneObject* xp_template = dc->GetCollectableXPTemplate(GetEnemyType());
    if (!xp_template) return;
    const float start = CEngineUtil::GetRandomRange(0.0f, 360.0f);
    // Each pickup carries an equal share; the remainder of the division is lost (25 in two: 12 each).
    const int32_t share = XPPoint / XPPointDropCount;
    // Pickups fan out 20 degrees apart from a random start: from 350 they take 350, 370 and 390.
    // Sine and cosine repeat, so no wrapping is needed. Eighteen fill the circle, and a nineteenth
    // shares the first one's bearing.
    for (int i = 0; i < XPPointDropCount; ++i) {
        engine::SceneObject* xp = CEngineUtil::Clone(xp_template, *CObjectPoolingSystem::Instance, true);
        if (!xp) continue;
        const float bearing = start + 20.0f * static_cast<float>(i);
        if (CCollectableXP* pickup = xp->GetComponent<CCollectableXP>()) {
            // Must be written for every copy: one that was merged away went back to the pool with
            // XP 0, and its OnRepooled does not restore the amount.
            pickup->XP = share;
            pickup->MoveToTheDropPosition(beginning_pos, bearing);
        } else {
            // A template without the pickup behaviour still lands on the ring the flight would take.
            const float ang = bearing * engine::kDegToRad;
            xp->GetTransform().SetPosition(beginning_pos + engine::Vec3{std::sin(ang), 0.0f, std::cos(ang)});
        }
    }
}

bool CZombieController::BorrowHalves() {
    engine::SceneObject* tmpl = HalvesTemplate.Get();
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    // The last test keeps a zombie from taking a second copy and losing track of the first.
    if (!tmpl || !pool || borrowed_halves_) return false;
    const engine::Transform& at = GetTransform();
    engine::SceneObject* halves = pool->GetObjectFromPool(tmpl, at.GetPosition(), at.GetRotation());
    if (!halves) return false;
    halves->SetActive(true);
    borrowed_halves_ = halves;
    // The names must match the template's children. If Find gives null, PartOf passes the null on
    // and the later loops skip that half.
    upper_part_ = PartOf(halves->GetTransform().Find("UpperBody"));
    lower_part_ = PartOf(halves->GetTransform().Find("LowerBody"));
    return true;
}

void CZombieController::ReleaseHalves() {
    engine::SceneObject* halves = borrowed_halves_.Get();
    // Returning before the parts are touched lets a zombie with halves of its own keep its part
    // references for the next death.
    if (!halves) return;
    for (CBodyPart* part : {upper_part_.Get(), lower_part_.Get()}) {
        if (!part) continue;
        part->ActivateRagdoll(false);
        part->ResetRagdollEntities();
    }
    // The references are dropped before the copy is handed over, since another zombie may be the
    // next to use it.
    upper_part_ = nullptr;
    lower_part_ = nullptr;
    borrowed_halves_ = nullptr;
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) CEngineUtil::Destroy(halves, *pool, true);
    else halves->SetActive(false);
}

void CZombieController::ReturnToPool() {
    // A pooled copy comes back chasing nothing until it is told to move again.
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetFollowTarget(nullptr);
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
        CEngineUtil::Destroy(&GetSceneObject(), *pool, true);
    else GetSceneObject().SetActive(false);
}

// Uses fixed limits of 10 s and 10 m and no camera test, apart from the SelfRemoval fields.
// Enabled 12 s ago and 11 m away, a zombie answers true here while StateStep would still keep it.
bool CZombieController::GetIsDestroyable() const {
    const engine::SceneObject* target = TargetTransform.Get();
    if (IsDied || !target) return false;
    return GameNow() - RefBornTime > 10.0f &&
           engine::Distance(GetTransform().GetPosition(), target->GetTransform().GetPosition()) > 10.0f;
}

void CZombieController::UpdateObserver(CObserverArgs* obj) {
    CEntityProcessorBase::UpdateObserver(obj);
    if (!obj || obj->Key != CProductSpecificGameSubjects::OnPlayerDied) return;
    frozen_by_player_death_ = true;
    // The agent is slowed to 0 but stays enabled and the state is left alone, so a Moving zombie
    // can still remove itself by age and distance.
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetSpeed(0.0f);
    if (CZombieAnimatorController* an = mAnimatorController.Get()) an->Reset();
}

void CZombieController::OnDestroy() {
    recycle_call_.Kill(false);
    CEntityProcessorBase::OnDestroy();
}

void CZombieController::OnRepooled(engine::SceneObject& /*obj*/) {
    // A call left pending would strike the next life: with a delay of 4 s, a zombie returned 1 s
    // after its death and reused at once would vanish 3 s later.
    recycle_call_.Kill(false);
    // Runs before the loops below: it clears the references to borrowed parts, so those loops
    // handle just the zombie's own halves.
    ReleaseHalves();
    for (engine::SceneObject* half : {UpperBody.Get(), LowerBody.Get()}) {
        if (!half) continue;
        half->GetTransform().SetParent(&GetSceneObject(), false);
    }
    for (CBodyPart* part : {upper_part_.Get(), lower_part_.Get()}) {
        if (!part) continue;
        part->ActivateRagdoll(false);
        part->ResetRagdollEntities();
    }
    CEngineUtil::SetActive(UpperBody.Get(), false);
    CEngineUtil::SetActive(LowerBody.Get(), false);
    CEngineUtil::SetActive(MainModel.Get(), true);
    IsDied = false;
    frozen_by_player_death_ = false;
    // StateStep does nothing in Idle, so a reused zombie stands still until SetState or a hit
    // moves it on. Its target is kept from before unless SetTargetObject replaces it.
    ZombieState = EZombieStates::Idle;
    CurrentHealth = MaxHealth;
    if (engine::Collider* c = mCollider.Get()) c->SetEnabled(true);
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetSpeed(MaxSpeedMeterPerSec);
}
