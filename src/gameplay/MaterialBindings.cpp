// The blade's heat colours and the zombies' hit glow, written to their mesh renderers each frame.
#include "gameplay/MaterialBindings.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "framework/Time.h"
#include "gameplay/CSaw.h"
#include "gameplay/CZombieController.h"

// Carries gameplay state into mesh renderers in LateUpdate: the blade's colours are copied as they
// stand, while the hit glow is recomputed from the zombie's last damage time until it reaches
// black. Awake fills references left null from the same object.
void CSawHeatMaterial::VisitFields(engine::FieldVisitor& v) {
    v("Renderer", Renderer);
    v("Reddening", Reddening);
}

void CSawHeatMaterial::Awake() {
    if (!Reddening.Get()) Reddening = GetSceneObject().GetComponent<CSawReddening>();
}

void CSawHeatMaterial::LateUpdate() {
    engine::MeshRenderer* r = Renderer.Get();
    const CSawReddening* heat = Reddening.Get();
    if (!r || !heat) return;
    r->SetColor(heat->BaseColorPropertyName, heat->CurrentBaseColor);
    r->SetColor(heat->EmissionColorPropertyName, heat->CurrentEmissionColor);
}

void CZombieHitTint::VisitFields(engine::FieldVisitor& v) {
    v("Renderer", Renderer);
    v("Zombie", Zombie);
    v("HitColor", HitColor);
    v("FadeSec", FadeSec);
}

void CZombieHitTint::Awake() {
    if (!Zombie.Get()) Zombie = GetSceneObject().GetComponent<CZombieController>();
    // The zombie needs this pointer because a disabled tint gets no LateUpdate in which to wake
    // itself.
    if (CZombieController* z = Zombie.Get()) z->SetHitTint(this);
}

void CZombieHitTint::LateUpdate() {
    engine::MeshRenderer* r = Renderer.Get();
    const CZombieController* z = Zombie.Get();
    if (!r || !z) return;
    const float age = static_cast<float>(GameNow() - z->DamageTakenRefTime);
    // With FadeSec 0.15, a hit 0.05 s old gives k of about 0.67; a FadeSec of zero or less gives 0
    // without dividing.
    const float k = FadeSec > 0.0f ? engine::Clamp01(1.0f - age / FadeSec) : 0.0f;
    r->emission_color = {HitColor.r * k, HitColor.g * k, HitColor.b * k, 1.0f};
    // Comes after the colour write, so the emission is already black when updates stop.
    if (k <= 0.0f) SetEnabled(false);
}
