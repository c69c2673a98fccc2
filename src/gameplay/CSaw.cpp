// A blade's cutting step and its heat.
#include "gameplay/CSaw.h"

#include <algorithm>
#include <cmath>

#include "app/CGameSounds.h"
#include "app/CProductSpecificItemTags.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/Time.h"
#include "gameplay/CZombieController.h"
#include "services/CVibrationManager.h"

namespace {
float FrameTime() { return engine::Ctx().time.GetDeltaTime(); }

// Blends from a to b, alpha included: 0.7 towards 1.0 at t = 0.5 gives 0.85. t is not clamped
// here, so callers pass it through Clamp01 first; a larger t would overshoot b.
engine::Color AddScaled(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Property ids as the renderer will look them up: a stable hash of the name.
int32_t PropertyId(const std::string& name) {
    // The hash relies on unsigned arithmetic, where overflow wraps by definition. Each char goes
    // through uint8_t so that bytes above 127 hash alike whether char is signed or not. The
    // returned id may be negative.
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return static_cast<int32_t>(h);
}
}  // namespace

// ---- CSawReddening -------------------------------------------------------------------------

void CSawReddening::VisitFields(engine::FieldVisitor& v) {
    v("ReddeningCurve", ReddeningCurve);
    v("CoolDownCurve", CoolDownCurve);
    v("ReddeningColorCurve", ReddeningColorCurve);
    v("DecreaseSpeedPerSec", DecreaseSpeedPerSec);
    v("IncreaseSpeedPerSec", IncreaseSpeedPerSec);
    v("MaxIncreasePerSec", MaxIncreasePerSec);
    v("HotHeat", HotHeat);
    v("HotMaxIncreasePerSec", HotMaxIncreasePerSec);
    v("mMaterial", mMaterial);
    v("BaseMinColor", BaseMinColor);
    v("BaseMaxColor", BaseMaxColor);
    v("EmissionMinColor", EmissionMinColor);
    v("EmissionMaxColor", EmissionMaxColor);
    v("MinInterPolantFactor", MinInterPolantFactor);
    v("MaxInterPolantFactor", MaxInterPolantFactor);
    v("InterpolantFactorPropertyName", InterpolantFactorPropertyName);
    v("BaseColorPropertyName", BaseColorPropertyName);
    v("EmissionColorPropertyName", EmissionColorPropertyName);
}

// The ids are hashed only here, so a property name changed after creation does not change its id.
void CSawReddening::Awake() {
    SharderInterpolantFactorId = PropertyId(InterpolantFactorPropertyName);
    BaseColorId = PropertyId(BaseColorPropertyName);
    EmissionColorId = PropertyId(EmissionColorPropertyName);
    CurrentBaseColor = BaseMinColor;
    CurrentEmissionColor = EmissionMinColor;
}

void CSawReddening::Update() { CoolAndColour(FrameTime()); }

void CSawReddening::CoolAndColour(float dt) {
    // The curve is read at the heat before this step. At heat 0.5 with a base of 0.05 and a curve
    // value of 1, cooling is 0.085 per second, so a 0.02 s step takes off 0.0017.
    const float cooling = DecreaseSpeedPerSec + CoolDownCurve.Evaluate(CurrentLerpProgress) * 0.035f;
    // The clamp also trims what IncreaseReddening added past 1, so the values below are worked out
    // from a heat within 0..1.
    CurrentLerpProgress = std::clamp(CurrentLerpProgress - dt * cooling, 0.0f, 1.0f);
    CurrentReddenedValue = ReddeningCurve.Evaluate(CurrentLerpProgress);
    // The base colour follows the heat linearly, while the emission colour goes through
    // ReddeningColorCurve. The curve may leave 0..1, hence the clamp on its result.
    CurrentBaseColor = AddScaled(BaseMinColor, BaseMaxColor, engine::Clamp01(CurrentLerpProgress));
    CurrentEmissionColor = AddScaled(EmissionMinColor, EmissionMaxColor,
                                     engine::Clamp01(ReddeningColorCurve.Evaluate(CurrentLerpProgress)));
}

float CSawReddening::HeatPerSec(int touching) const {
    if (touching <= 0) return 0.0f;
    const float n = static_cast<float>(touching);
    // Which bound applies depends on the current heat, so the rate can change from one frame to
    // the next with the same crowd.
    const float bound =
        CurrentLerpProgress >= HotHeat && HotMaxIncreasePerSec > 0.0f ? HotMaxIncreasePerSec : MaxIncreasePerSec;
    if (bound <= 0.0f) return n * IncreaseSpeedPerSec;
    // Must come before the power below: with a gain of 0.2 and a bound of 0.1, left would be -1
    // and two zombies would give no heat at all.
    if (IncreaseSpeedPerSec >= bound) return bound;
    // What one zombie leaves of the bound, the next takes the same share of: M (1 - (1 - r/M)^n).
    const float left = 1.0f - IncreaseSpeedPerSec / bound;
    // With a gain of 0.2 and a bound of 0.5, left is 0.6: one zombie gives 0.2, two give 0.32,
    // three give 0.392.
    return bound * (1.0f - std::pow(left, n));
}

// Reads the frame time itself rather than the dt that CSaw::Step works with; the two agree when
// Step runs from Update. Nothing is clamped here, that is left to CoolAndColour.
void CSawReddening::IncreaseReddening(int touching) { CurrentLerpProgress += FrameTime() * HeatPerSec(touching); }

void CSawReddening::SetInterpolantFactor() {
    const float t = engine::Clamp01(CurrentLerpProgress);
    CurrentInterpolantFactor = MinInterPolantFactor + (MaxInterPolantFactor - MinInterPolantFactor) * t;
}

// ---- CSaw ------------------------------------------------------------------------------------

CSaw::CSaw(const CSaw& other)
    : Component(other),
      RotateSpeedMeterPerSec(other.RotateSpeedMeterPerSec),
      DamageAmountPerSec(other.DamageAmountPerSec),
      UseSawReddening(other.UseSawReddening),
      ShakeDuration(other.ShakeDuration),
      ShakeStrength(other.ShakeStrength),
      ShakeVibrato(other.ShakeVibrato),
      ShakeRandomness(other.ShakeRandomness),
      GiveHaptic(other.GiveHaptic),
      UseShake(other.UseShake),
      CurrentVibrationWaitTime(other.CurrentVibrationWaitTime) {}

void CSaw::VisitFields(engine::FieldVisitor& v) {
    v("RotateSpeedMeterPerSec", RotateSpeedMeterPerSec);
    v("DamageAmountPerSec", DamageAmountPerSec);
    v("UseSawReddening", UseSawReddening);
    v("ShakeDuration", ShakeDuration);
    v("ShakeStrength", ShakeStrength);
    v("ShakeVibrato", ShakeVibrato);
    v("ShakeRandomness", ShakeRandomness);
    v("GiveHaptic", GiveHaptic);
    v("UseShake", UseShake);
    v("CurrentVibrationWaitTime", CurrentVibrationWaitTime);
}

void CSaw::Awake() {
    SawReddening = GetSceneObject().GetComponent<CSawReddening>();
    // The resting place that ResetPosition returns to once a shake ends.
    LocalBeginingPosition = GetTransform().GetLocalPosition();
    // Contacts of a whole wave at once: no growth in play.
    CurrentInteractedZombies.reserve(256);
    DiedZombies.reserve(64);
}

void CSaw::Update() { Step(FrameTime()); }

void CSaw::Step(float dt) {
    // The count is re-read each step: a zombie's death may change nothing here, but keep the
    // rule simple and safe against any change made during GiveDamage.
    int touching = 0;
    // Walks by index and compares with the current size, because an iterator would be invalidated
    // if GiveDamage led to a change of the list.
    for (size_t i = 0; i < CurrentInteractedZombies.size(); ++i) {
        CZombieController* z = CurrentInteractedZombies[i].Get();
        if (!z) continue;
        const float d = dt * DamageAmountPerSec;
        z->GiveDamage(d, &GetTransform());
        // Adds up the damage dealt out, whatever GiveDamage makes of it.
        TotalGivenDamage += d;
        // A zombie killed by this very hit still counts towards the heat of this step.
        ++touching;
        // Removal waits until the loop is over: erasing here would shift the list and make the
        // loop skip the next zombie.
        if (z->GetDied()) DiedZombies.push_back(CurrentInteractedZombies[i]);
        if (GiveHaptic) GiveFeedBack();
    }
    // The crowd heats the blade as one: its heat grows with the count but stays bounded.
    if (UseSawReddening && touching > 0)
        if (CSawReddening* r = SawReddening.Get()) r->IncreaseReddening(touching);
    // Each entry takes out one contact. A zombie listed twice and dead at both visits was also
    // recorded twice, so both contacts go.
    for (const auto& dead : DiedZombies) {
        auto it = std::find(CurrentInteractedZombies.begin(), CurrentInteractedZombies.end(), dead);
        if (it != CurrentInteractedZombies.end()) CurrentInteractedZombies.erase(it);
    }
    DiedZombies.clear();
    // Zombies destroyed behind the list's back read as null: drop them.
    std::erase_if(CurrentInteractedZombies, [](const engine::Ref<CZombieController>& r) { return !r.Get(); });

    GetTransform().Rotate({0.0f, dt * RotateSpeedMeterPerSec, 0.0f});
    // Runs after the dead are removed, so the sound gets the count of remaining contacts, zero
    // included. A step of no time, as in a pause, leaves the sound alone.
    if (dt > 0.0f) CGameSounds::PlayCut(GetCurrentInteractedZombiesCount());

    if (!UseShake) return;
    if (!CurrentInteractedZombies.empty()) {
        // Starts a shake only when none is active, or each frame of contact would add another. The
        // loop count of -1 has no end, so the shake lasts until it is killed below.
        if (!CurrentShakeTweener.IsActive()) {
            CurrentShakeTweener =
                GetEngine()
                    .Get<engine::TweenManager>()
                    .ShakePosition(GetTransform(), ShakeDuration, ShakeStrength, ShakeVibrato, ShakeRandomness)
                    .SetLoops(-1, engine::LoopType::Yoyo);
            ShakeEverStarted = true;
        }
    } else if (ShakeEverStarted) {
        CurrentShakeTweener.Kill(true);
        ShakeEverStarted = false;
        // Follows the kill, so that no offset left by the shake stays on the blade.
        ResetPosition();
    }
}

void CSaw::OnTriggerEnter(engine::Collider& other) {
    engine::SceneObject& o = other.GetSceneObject();
    if (!o.CompareTag(CProductSpecificItemTags::Zombie)) return;
    // Duplicates are not filtered: a zombie entering with two colliders is listed twice and takes
    // damage twice per step, and each exit removes one entry.
    if (CZombieController* z = o.GetComponent<CZombieController>()) CurrentInteractedZombies.emplace_back(z);
}

void CSaw::OnTriggerExit(engine::Collider& other) {
    engine::SceneObject& o = other.GetSceneObject();
    if (!o.CompareTag(CProductSpecificItemTags::Zombie)) return;
    CZombieController* z = o.GetComponent<CZombieController>();
    if (!z) return;
    auto it =
        std::find(CurrentInteractedZombies.begin(), CurrentInteractedZombies.end(), engine::Ref<CZombieController>(z));
    // Finding nothing is normal, since Step may already have dropped the zombie when it died.
    if (it != CurrentInteractedZombies.end()) CurrentInteractedZombies.erase(it);
}

// Ends a running shake, then forgets contacts and the damage total so that the next use does not
// hit zombies from the last one. The heat is not touched here.
void CSaw::OnRepooled(engine::SceneObject& /*obj*/) {
    if (ShakeEverStarted) {
        CurrentShakeTweener.Kill(true);
        ShakeEverStarted = false;
        ResetPosition();
    }
    CurrentInteractedZombies.clear();
    TotalGivenDamage = 0.0f;
}

void CSaw::ResetPosition() { GetTransform().SetLocalPosition(LocalBeginingPosition); }

void CSaw::IncreaseSawReddening() {
    if (CSawReddening* r = SawReddening.Get()) r->IncreaseReddening();
}

void CSaw::ResetCurrentLerpProgress() {
    if (CSawReddening* r = SawReddening.Get()) r->ResetCurentLerpProgress();
}

void CSaw::SetDecreaseSpeedPerSec(float speed) {
    if (CSawReddening* r = SawReddening.Get()) r->SetDecreaseSpeedPerSec(speed);
}

bool CSaw::GetIfSawReddeningReachTheMax() const {
    const CSawReddening* r = SawReddening.Get();
    return r && r->GetIfInterPolantFactorReachMax();
}

// A blade without the heat component reads as 0, that is cold, so the saw controller never sees it
// overheat.
float CSaw::GetSawReddeningProgression() const {
    const CSawReddening* r = SawReddening.Get();
    return r ? r->GetSawRedenningProgression() : 0.0f;
}

void CSaw::GiveFeedBack() {
    const double now = GameNow();
    // RefVibrationTime is shared by all blades, so a crowd on several blades still gives one pulse
    // per interval. With a wait of 0.05 s after a pulse at 10.00, a call at 10.03 is dropped and
    // one at 10.06 passes.
    if (now - RefVibrationTime <= CurrentVibrationWaitTime) return;
    if (CVibrationManager* vm = CVibrationManager::Instance) vm->Haptic(EHapticTypes::LightImpact);
    // The interval restarts even when there is no vibration manager to play the pulse.
    RefVibrationTime = now;
}
