// The saw's per-frame step, its explosion, the upgrades it applies and its abilities' dispatch.
#include "gameplay/CSawController.h"

#include <algorithm>
#include <cmath>

#include "app/CGameManagerBase.h"
#include "app/CGameSounds.h"
#include "app/CProductSpecificItemTags.h"
#include "economy/CUpgradableObjectBase.h"
#include "engine/context/Context.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/EUpgradeItemType.h"
#include "framework/Time.h"
#include "gameplay/Abilities.h"
#include "gameplay/CExperience.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawBounceable.h"
#include "gameplay/CSawPiecesContainer.h"
#include "services/CVibrationManager.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"
#include "util/CMath.h"
#include "util/CObjectPoolingSystem.h"

namespace {

// May be null, so each use tests the result first.
CProductSpecificGamePlayUI* Hud() { return CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance; }
}  // namespace

void CSawController::VisitFields(engine::FieldVisitor& v) {
    CJobBase::VisitFields(v);
    v("MainSaw", MainSaw);
    v("XPCollector", XPCollector);
    v("DroneLocation", DroneLocation);
    v("DroneAbility", DroneAbility);
    v("RotatingSawAbility", RotatingSawAbility);
    v("ExplosionLocation", ExplosionLocation);
    v("SmokeEffect", SmokeEffect);
    v("LevelUpParticle", LevelUpParticle);
    v("SawPiecesContainer", SawPiecesContainer);
    v("MaxSpeed", MaxSpeed);
    v("SawState", SawState);
    v("MaxVibrationWaitTime", MaxVibrationWaitTime);
    v("MinVibrationWaitTime", MinVibrationWaitTime);
    v("ExplosionForce", ExplosionForce);
    v("ExplosionRadius", ExplosionRadius);
    v("DeathAnnounceDelaySec", DeathAnnounceDelaySec);
    v("SmokeMinHeat", SmokeMinHeat);
    v("SmokeMaxRate", SmokeMaxRate);
    v("MagnetCollectorScale", MagnetCollectorScale);
    v("MagnetDurationSec", MagnetDurationSec);
}

void CSawController::Awake() {
    CEntityProcessorBase::Awake();
    engine::SceneObject& self = GetSceneObject();
    NavMeshDriver = self.GetComponent<CNavMeshDriver>();
    CurrentVibrationWaitTime = MaxVibrationWaitTime;
    mPhysicsBody = self.GetComponent<engine::Rigidbody>();
    mExperience = self.GetComponent<CExperience>();
    // Remembered so that Magnet upgrades scale from the original size and do not compound: values
    // 1.5 and then 2 end at twice the original, not three times.
    if (engine::SceneObject* c = XPCollector.Get()) XPCollectorInitialScale = c->GetTransform().GetLocalScale();
    if (engine::SceneObject* pieces = SawPiecesContainer.Get()) {
        // The fragments ride along, still and hidden, until the explosion throws them. The
        // container is set up before it is hidden: hidden, it would not wake by itself.
        CSawPiecesContainer* container = pieces->GetComponent<CSawPiecesContainer>();
        if (!container) container = &pieces->AddComponent<CSawPiecesContainer>();
        container->Init();
        container->ActivatePhysics(false);
        pieces->SetActive(false);
    }
}

void CSawController::OnEnable() {
    CEntityProcessorBase::OnEnable();
    // Paired with the Unsubscribe in OnDisable; the notification is handled in UpdateObserver.
    CSOA::Subscribe(CProductSpecificGameSubjects::OnAbilityActivated, this, true);
}

void CSawController::OnDisable() {
    CEntityProcessorBase::OnDisable();
    CSOA::Unsubscribe(CProductSpecificGameSubjects::OnAbilityActivated, this);
}

void CSawController::Start() {
    CEntityProcessorBase::Start();
    if (CGameManagerBase* gm = CGameManagerBase::Instance) gm->ShowJoystickGraphics = true;
}

// The keys come first, so a heat reset by key already counts in the same frame's heat test.
void CSawController::OnUpdate() {
    DebugKeys();
    StateMachine();
}

// Without a blade the heat is 0, which keeps StateMachine in its cool branch: no blade, no
// explosion.
float CSawController::GetHeat() const {
    const CSaw* s = MainSaw.Get();
    return s ? s->GetSawReddeningProgression() : 0.0f;
}

void CSawController::SetSmokeEffect(float heat) {
    // Maps the heat range SmokeMinHeat..1 onto the emission range 0..SmokeMaxRate. With 0.5 and 40
    // for the two settings, a heat of 0.75 gives a rate of 20.
    if (engine::ParticleSystem* p = SmokeEffect.Get())
        p->rate_over_time = CMath::Remap(heat, SmokeMinHeat, 1.0f, 0.0f, SmokeMaxRate);
}

// Runs only while Moving. A frame moves the saw, then takes one of three ways: below full heat it
// updates the warning, at full heat it spends a second chance, and with none left it explodes and
// becomes Died. That last change makes the explosion happen once.
void CSawController::StateMachine() {
    if (SawState != ESawStates::Moving) return;
    if (CNavMeshDriver* d = NavMeshDriver.Get()) d->ExternalUpdate(DeltaTimeSec);
    const float heat = GetHeat();
    SetSmokeEffect(heat);
    if (heat < 1.0f) {
        WarnRefTime = -1.0f;
        // ReddeningWarnShown still holds the previous frame's answer here, so the sound plays only
        // on the frame that crosses WarnHeat. Updating the flag first would silence it. Heat that
        // drops below WarnHeat and climbs back sounds it again.
        if (!ReddeningWarnShown && heat >= WarnHeat) CGameSounds::Play(EGameSound::Warning);
        ReddeningWarnShown = heat >= WarnHeat;
        if (CProductSpecificGamePlayUI* hud = Hud()) hud->ActivateReddeningWarnUI(ReddeningWarnShown);
        return;
    }

    CSaw* blade = MainSaw.Get();
    if (SecondChances > 0 && blade) {
        // A second chance bought in the workshop: the blade vents its heat once instead of
        // bursting, and the run goes on.
        --SecondChances;
        // Without this reset the heat would still be full on the next frame and would spend
        // another chance at once. The state stays Moving, and the next frame's cool branch takes
        // the warning down.
        blade->ResetCurrentLerpProgress();
        if (engine::ParticleSystem* burst = LevelUpParticle.Get()) burst->Play();
        if (CProductSpecificGamePlayUI* hud = Hud()) hud->PlayAchivementAnim(SecondChanceCaption);
        return;
    }
    if (WarnRefTime < 0.0) WarnRefTime = GameNow();
    CEngineUtil::SetActive(blade ? &blade->GetSceneObject() : nullptr, false);
    const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
    if (dc && CObjectPoolingSystem::Instance)
        if (engine::SceneObject* fx =
                CEngineUtil::Clone(dc->ExplosionEffect.Get(), *CObjectPoolingSystem::Instance, true))
            fx->GetTransform().SetPosition(GetTransform().GetPosition());
    // From the next frame on, the guard at the top returns early, so whatever must stop at death
    // has to be stopped in the lines below.
    SawState = ESawStates::Died;
    if (CNavMeshDriver* d = NavMeshDriver.Get()) d->SetEnabled(false);
    CEngineUtil::SetActive(XPCollector.Get(), false);
    if (CVibrationManager* vm = CVibrationManager::Instance) vm->Haptic(EHapticTypes::HeavyImpact);
    if (CGameManagerBase* gm = CGameManagerBase::Instance) gm->ShakeCameraStrong();
    CGameSounds::Play(EGameSound::Explosion);
    // The cool branch that normally clears the warning no longer runs after death, so the flag and
    // the HUD are cleared by hand.
    ReddeningWarnShown = false;
    if (CProductSpecificGamePlayUI* hud = Hud()) {
        hud->ActivateReddeningWarnUI(false);
        hud->ActivateExperienceProgressBar(false);
    }
    Explode();
    // The smoke rate is no longer updated after death either, so it is set once more as for a cold
    // blade.
    SetSmokeEffect(0.0f);
    if (CDroneAbility* drone = DroneAbility.Get()) drone->DeActivateAbility();
    // Ends the sending of further bouncing blades; those already on tour are not stopped here.
    bouncing_saws_.Stop();
    // The death is announced only after DeathAnnounceDelaySec, which leaves the explosion time to
    // be seen. The arguments are built inside the callback because this function has long returned
    // by then.
    death_call_ = GetEngine().Get<engine::TweenManager>().DelayedCall(
        DeathAnnounceDelaySec,
        [] {
            CObserverArgs args;
            CSOA::Publish(CProductSpecificGameSubjects::OnPlayerDied, &args);
        },
        true);
    death_call_.SetTarget(*this);
}

// Shows and activates the fragments, releases the ring's saws, hides the whole blade and only then
// applies the force, so that the push comes after everything it should move has been activated.
// Either the fragments or the ring may be absent.
void CSawController::Explode() {
    engine::SceneObject* pieces = SawPiecesContainer.Get();
    CRotatingSawAbility* ring = RotatingSawAbility.Get();
    // The container object was hidden at creation; its pieces show once it is shown again.
    CEngineUtil::SetActive(pieces, true);
    CSawPiecesContainer* container = pieces ? pieces->GetComponent<CSawPiecesContainer>() : nullptr;
    if (container) container->Activate();
    if (ring) ring->ActivateToInteractWithPhysics();
    CSaw* blade = MainSaw.Get();
    // StateMachine has already hidden the blade; repeating it makes Explode complete on its own
    // and changes nothing otherwise.
    CEngineUtil::SetActive(blade ? &blade->GetSceneObject() : nullptr, false);
    const engine::SceneObject* at = ExplosionLocation.Get();
    // Without an ExplosionLocation the blast is centred on the saw itself. Fragments and ring get
    // the same centre, force and radius.
    const engine::Vec3 centre = at ? at->GetTransform().GetPosition() : GetTransform().GetPosition();
    if (container) container->AddExplosionForce(ExplosionForce, centre, ExplosionRadius);
    if (ring) ring->AddExplosionForce(ExplosionForce, centre, ExplosionRadius);
}

// Shared by AddExperience and the U debug key, so the key gives the announcement, particles and
// sound without adding experience. The arguments live on the stack, so an observer must not keep
// the pointer.
void CSawController::PublishLevelUp() {
    CObserverArgs args;
    CSOA::Publish(CProductSpecificGameSubjects::OnLevelUp, &args);
    if (engine::ParticleSystem* p = LevelUpParticle.Get()) p->Play();
    CGameSounds::Play(EGameSound::LevelUp);
}

// True means that the experience component reported a level-up, which has then been announced.
// False covers both no level-up and no experience component.
bool CSawController::AddExperience(int32_t experience) {
    CExperience* xp = mExperience.Get();
    if (!xp || !xp->AddExperience(experience)) return false;
    PublishLevelUp();
    return true;
}

int32_t CSawController::GetCurrentLevel() const {
    const CExperience* xp = mExperience.Get();
    // Without an experience component the saw counts as level 1.
    return xp ? xp->GetCurrentLevel() : 1;
}

int32_t CSawController::GetCurrentExperience() const {
    const CExperience* xp = mExperience.Get();
    // The result is the component's percentage, not a raw amount of points.
    return xp ? xp->GetCurrentExperiencePercent() : 0;
}

void CSawController::DebugKeys() {
    const engine::Input& in = engine::Ctx().input;
    // Left Shift must be held for any of these. The else-if chain allows one action per frame, the
    // earliest in the chain winning.
    if (!in.GetKey(engine::Key::LeftShift)) return;
    if (in.GetKeyDown(engine::Key::L)) {
        if (CDroneAbility* drone = DroneAbility.Get()) drone->SetAbility(this);
    } else if (in.GetKeyDown(engine::Key::K)) {
        if (CRotatingSawAbility* ring = RotatingSawAbility.Get()) ring->ActivateSaw(3);
    } else if (in.GetKeyDown(engine::Key::M)) {
        if (CSaw* s = MainSaw.Get()) s->ResetCurrentLerpProgress();
    } else if (in.GetKeyDown(engine::Key::U)) {
        PublishLevelUp();
    } else if (in.GetKeyDown(engine::Key::P)) {
        if (CSaw* s = MainSaw.Get()) s->GetTransform().SetLocalScale({1.3f, 1.3f, 1.3f});
    }
}

// Applies the new value of one upgrade and then publishes OnUpgraded, also for kinds that change
// nothing here. A null upgrade returns before that, so nothing is published.
void CSawController::OnUpgradableUpgraded(CUpgradableObjectBase* upgradable) {
    if (!upgradable) return;
    // The meaning depends on the kind: a scale for Size, a cooling speed for Durability, a count
    // for SecondChance.
    const float v = upgradable->GetValue();
    CSaw* blade = MainSaw.Get();
    switch (static_cast<EUpgradeItemType>(upgradable->GetItemType())) {
        case EUpgradeItemType::Magnet:
            if (engine::SceneObject* c = XPCollector.Get())
                c->GetTransform().SetLocalScale(XPCollectorInitialScale * v);
            break;
        case EUpgradeItemType::Durability:
            if (blade) blade->SetDecreaseSpeedPerSec(v);
            break;
        case EUpgradeItemType::Damage:
            if (blade) blade->SetDamage(v);
            break;
        case EUpgradeItemType::Size:
            // The value is the blade's whole local scale, not a factor on the current one, and it
            // also sets the distance of the ring's saws so that both follow the same upgrade.
            if (blade) blade->GetTransform().SetLocalScale({v, v, v});
            if (CRotatingSawAbility* ring = RotatingSawAbility.Get()) ring->SetSawsDistanceToCenter(v);
            break;
        case EUpgradeItemType::RotatingSaw:
            if (CRotatingSawAbility* ring = RotatingSawAbility.Get()) ring->ProcessUpgrade(upgradable);
            break;
        case EUpgradeItemType::Drone:
            if (CDroneAbility* drone = DroneAbility.Get()) {
                // An upgrade goes to a drone that is ready; otherwise the same upgrade sets the
                // drone up.
                if (drone->GetIfDroneIsReady()) drone->ProcessUpgrade(upgradable);
                else drone->SetAbility(this);
            }
            break;
        case EUpgradeItemType::BounceableSaw: StartBouncingSaws(); break;
        case EUpgradeItemType::Speed:
            MaxSpeed = v;
            // The driver holds its own MaxSpeed, so changing only the saw's copy would not reach
            // it.
            if (CNavMeshDriver* d = NavMeshDriver.Get()) d->MaxSpeed = v;
            break;
        // Rounds to the nearest whole number and never goes below zero: 1.6 gives 2, -1 gives 0.
        // The count is replaced, not added to, so chances already spent do not reduce the new
        // value.
        case EUpgradeItemType::SecondChance: SecondChances = std::max(0, static_cast<int32_t>(std::lround(v))); break;
        default: break;
    }
    CObserverArgs args;
    CSOA::Publish(CProductSpecificGameSubjects::OnUpgraded, &args);
}

void CSawController::UpdateObserver(CObserverArgs* obj) {
    CEntityProcessorBase::UpdateObserver(obj);
    if (!obj || obj->Key != CProductSpecificGameSubjects::OnAbilityActivated) return;
    // Arguments of another type give null, which ends up as the Invalid kind below: no ability
    // starts, but OnUpgraded is still published.
    const auto* activated = dynamic_cast<const CAbilityActivatedObsArgs*>(obj);
    const CUpgradableObjectBase* upgradable = activated ? activated->Upgradable : nullptr;
    const auto kind = upgradable ? static_cast<EUpgradeItemType>(upgradable->GetItemType()) : EUpgradeItemType::Invalid;
    if (kind == EUpgradeItemType::RotatingSaw) {
        if (CRotatingSawAbility* ring = RotatingSawAbility.Get()) ring->ActivateSaw(1);
    } else if (kind == EUpgradeItemType::Drone) {
        if (CDroneAbility* drone = DroneAbility.Get()) drone->SetAbility(this);
    } else if (kind == EUpgradeItemType::BounceableSaw) {
        StartBouncingSaws();
    }
    // Whatever the kind, the choice was applied: the game resumes on this.
    CObserverArgs args;
    CSOA::Publish(CProductSpecificGameSubjects::OnUpgraded, &args);
}

void CSawController::OnTriggerEnter(engine::Collider& other) {
    engine::SceneObject& magnet = other.GetSceneObject();
    // The active test keeps a magnet that has already been used up and hidden from acting again on
    // a further contact.
    if (!magnet.CompareTag(CProductSpecificItemTags::Magnet) || !magnet.GetActiveSelf()) return;
    engine::SceneObject* collector = XPCollector.Get();
    // Tested before the magnet is removed, so a dead saw, or one without a collector, leaves it
    // lying.
    if (!collector || GetIsDied()) return;
    // Used up: the magnet leaves the floor as it acts.
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
        pool && magnet.GetComponent<CObjectPoolingSystem::CPooledObjectTag>())
        CEngineUtil::Destroy(&magnet, *pool, true);
    else magnet.SetActive(false);
    const engine::Vec3 remembered = collector->GetTransform().GetLocalScale();
    // An absolute uniform scale, which replaces any Magnet upgrade's scale rather than multiplying
    // it.
    collector->GetTransform().SetLocalScale(engine::Vec3{1, 1, 1} * MagnetCollectorScale);
    // The callback holds a Ref instead of a raw pointer, because the collector may be gone by the
    // time it runs; in that case it does nothing.
    engine::Ref<engine::SceneObject> target(collector);
    GetEngine().Get<engine::TweenManager>().DelayedCall(
        MagnetDurationSec,
        [target, remembered] {
            if (engine::SceneObject* c = target.Get()) c->GetTransform().SetLocalScale(remembered);
        },
        true);
}

void CSawController::StartBouncingSaws() {
    // Both the upgrade and the ability choice lead here. The running test keeps a second request
    // from starting a second loop, which would double the number of blades.
    if (GetIsDied() || bouncing_saws_.IsRunning()) return;
    bouncing_saws_ = engine::StartRoutine(*this, BouncingSawRoutine());
}

// Sends the first blade at once, then one per interval. The loop has no exit of its own;
// StateMachine stops it when the saw explodes.
engine::Routine CSawController::BouncingSawRoutine() {
    for (;;) {
        // Both instances are looked up again each round, so a round without them sends nothing and
        // a later one can still succeed.
        const auto* dc = CProductSpecificDataContainerManager::ProductSpecificDataContainerManagerInstance;
        CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
        if (dc && pool && dc->BouncableSaw) {
            engine::SceneObject* obj = CEngineUtil::Clone(dc->BouncableSaw.Get(), GetTransform().GetPosition(),
                                                          GetTransform().GetRotation(), *pool, true);
            if (CSawBounceable* saw = obj ? obj->GetComponent<CSawBounceable>() : nullptr) {
                // Init makes the blade start its tour in its next Update. The base is set in the
                // same go, before the tour can need it for the way back.
                saw->SetState(ESawBounceableStates::Init);
                saw->SetMyBase(&GetSceneObject());
            }
        }
        // Stands outside the test above on purpose: a round that sends nothing must wait too, or
        // the loop would spin without ever giving up the frame.
        co_await engine::WaitSeconds(BouncingSawIntervalSec);
    }
}
