// CSaw and CSawReddening: one blade (its contacts, the damage it deals, its spin and cutting
// shake) and the blade's heat with its cooling and glow colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/tween/Tween.h"
#include "util/CObjectPoolingSystem.h"

class CZombieController;

/// A blade's heat: 0 cold, 1 full (the main blade explodes at 1). Cools every frame by
/// DecreaseSpeedPerSec plus CoolDownCurve(heat) * 0.035 per game second; heated by the blade's
/// cutting. The colours it computes are kept here for the renderer, which reads them through the
/// material property names below.
class CSawReddening : public engine::Component {
    SA_COMPONENT(CSawReddening)
public:
    engine::AnimationCurve ReddeningCurve;
    engine::AnimationCurve CoolDownCurve;
    engine::AnimationCurve ReddeningColorCurve;
    /// heat per game second lost, >= 0; the Durability upgrade replaces it
    float DecreaseSpeedPerSec = 0.05f;
    /// heat per game second gained from one touching zombie
    float IncreaseSpeedPerSec = 0.2f;
    /// the most heat per game second any crowd adds, approached as more zombies touch (see
    /// HeatPerSec); 0 or less: no bound, each touching zombie adds IncreaseSpeedPerSec
    float MaxIncreasePerSec = 0.0f;
    /// from this heat on (the saw's warning) the crowd's bound is HotMaxIncreasePerSec instead:
    /// a low one leaves a warned player time to break away however big the crowd
    float HotHeat = 1.0f;
    /// the crowd's bound from HotHeat on; 0 or less: MaxIncreasePerSec
    float HotMaxIncreasePerSec = 0.0f;
    /// the blade's material, by name, for the renderer
    std::string mMaterial = "SawBlade";
    engine::Color BaseMinColor{0.7f, 0.7f, 0.72f, 1.0f};
    engine::Color BaseMaxColor{1.0f, 0.25f, 0.1f, 1.0f};
    engine::Color EmissionMinColor{0.0f, 0.0f, 0.0f, 1.0f};
    engine::Color EmissionMaxColor{1.0f, 0.3f, 0.0f, 1.0f};
    float MinInterPolantFactor = 0.0f;
    float MaxInterPolantFactor = 2.0f;
    float CurrentReddenedValue = 0.0f;
    /// the heat, 0..1 after each cooling step (heating may pass 1 until then)
    float CurrentLerpProgress = 0.0f;
    float CurrentInterpolantFactor = 0.0f;
    /// the shader's property names; their ids are taken at creation
    std::string InterpolantFactorPropertyName = "Vector1_70d4615177ee4d93917c984829f11570";
    std::string BaseColorPropertyName = "_BaseColor";
    std::string EmissionColorPropertyName = "_EmissionColor";
    int32_t SharderInterpolantFactorId = 0;
    int32_t BaseColorId = 0;
    int32_t EmissionColorId = 0;
    /// the material's current values (what the renderer draws)
    engine::Color CurrentBaseColor{};
    engine::Color CurrentEmissionColor{};

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    /// Heat per game second from `touching` zombies at the current heat. Bounded, each further
    /// zombie adds a fixed share of what is left below the bound (MaxIncreasePerSec, or from
    /// HotHeat on HotMaxIncreasePerSec): one adds IncreaseSpeedPerSec (at most the bound), a
    /// crowd nearly the bound. Unbounded, touching x IncreaseSpeedPerSec.
    float HeatPerSec(int touching) const;
    /// heat += frame time * HeatPerSec(touching)
    void IncreaseReddening(int touching = 1);
    void ResetCurentLerpProgress() { CurrentLerpProgress = 0.0f; }
    bool GetIfInterPolantFactorReachMax() const { return CurrentLerpProgress >= 1.0f; }
    void SetDecreaseSpeedPerSec(float speed) { DecreaseSpeedPerSec = speed; }
    float GetSawRedenningProgression() const { return CurrentLerpProgress; }
    void SetInterpolantFactor();
    /// One cooling and colour step of `dt` game seconds (Update runs it with the frame time).
    void CoolAndColour(float dt);
};

/// One blade: every zombie touching it takes DamageAmountPerSec per second, and with
/// UseSawReddening each touching zombie heats it.
class CSaw : public engine::Component, public IObjectPoolable {
    SA_COMPONENT(CSaw)
public:
    CSaw() = default;
    CSaw(const CSaw& other);

    /// spin, degrees per second (the name is historical)
    float RotateSpeedMeterPerSec = 720.0f;
    /// damage per second to each touching zombie
    float DamageAmountPerSec = 300.0f;
    bool UseSawReddening = false;
    float ShakeDuration = 0.07f;
    engine::Vec3 ShakeStrength{0.07f, 0.07f, 0.07f};
    int32_t ShakeVibrato = 40;
    float ShakeRandomness = 58.0f;
    bool GiveHaptic = false;
    bool UseShake = true;
    engine::Ref<CSawReddening> SawReddening;
    std::vector<engine::Ref<CZombieController>> CurrentInteractedZombies;
    std::vector<engine::Ref<CZombieController>> DiedZombies;
    float TotalGivenDamage = 0.0f;
    /// seconds between haptic pulses
    float CurrentVibrationWaitTime = 0.05f;
    engine::Vec3 LocalBeginingPosition{};
    engine::TweenHandle CurrentShakeTweener;
    bool ShakeEverStarted = false;
    /// game time of the last haptic pulse of any blade
    static inline double RefVibrationTime = -3.4028235e38;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
    void OnRepooled(engine::SceneObject& obj) override;

    float GetRotateSpeed() const { return RotateSpeedMeterPerSec; }
    void SetLocalBeginningPos(engine::Vec3 position) { LocalBeginingPosition = position; }
    void ResetPosition();
    void IncreaseSawReddening();
    void ResetCurrentLerpProgress();
    void SetDecreaseSpeedPerSec(float speed);
    bool GetIfSawReddeningReachTheMax() const;
    float GetSawReddeningProgression() const;
    int GetCurrentInteractedZombiesCount() const { return static_cast<int>(CurrentInteractedZombies.size()); }
    void SetDamage(float damage_amount) { DamageAmountPerSec = damage_amount; }
    void GiveFeedBack();

    /// One contact, damage, spin and shake step of `dt` game seconds (Update runs it).
    void Step(float dt);
};
