// The level-end platform: its label, materials, effects and the player's entry.
#include "app/CLevelEndPlatformSectionBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CLevelEndSectionObserverArgs.h"
#include "engine/core/Format.h"
#include "engine/render/MeshBounds.h"
#include "engine/ui/Graphics.h"
#include "framework/Bus.h"

// Keeps a platform's value, label text and material in step. SetEndSection, called by the row's
// creator, settles the value, rebuilds the text and shows the passive material; Activate switches
// to the active material and starts the effects. A contact publishes an event naming this platform
// and does not call Activate itself.
void CLevelEndPlatformSectionBase::VisitFields(engine::FieldVisitor& v) {
    v("PassiveMaterial", PassiveMaterial);
    v("ActiveMaterial", ActiveMaterial);
    v("Prefix", Prefix);
    v("Postfix", Postfix);
    v("LevelCountText", LevelCountText);
    v("Platform", Platform);
    v("ParticleSystems", ParticleSystems);
    v("OverrideMultiplier", OverrideMultiplier);
    v("DecimalCount", DecimalCount);
    v("Multiplier", Multiplier);
}

// Rounds decimals to the nearest whole number before limiting it: 1.6 gives 2 digits, -3 gives 0
// and 12 gives 9.
std::string CLevelEndPlatformSectionBase::FormatFixed(float value, float decimals) {
    // A content value out of range still gives a readable label.
    const int digits = std::clamp(static_cast<int>(std::lround(decimals)), 0, 9);
    return engine::FixedText(static_cast<double>(value), digits);
}

engine::Vec3 CLevelEndPlatformSectionBase::GetSize() const {
    const engine::MeshBounds* bounds = GetSceneObject().GetComponent<engine::MeshBounds>();
    if (!bounds) return {};
    const engine::Vec3 scale = GetTransform().GetLossyScale();
    // A mirrored object has a negative scale; fabs keeps its size positive, so a width of 2 at
    // scale -1.5 gives 3 and the row's spacing still adds up.
    return {bounds->size.x * std::fabs(scale.x), bounds->size.y * std::fabs(scale.y),
            bounds->size.z * std::fabs(scale.z)};
}

void CLevelEndPlatformSectionBase::OnTriggerContact(engine::SceneObject& other) {
    if (!other.CompareTag(EnteringTag)) return;
    // The record is gone once this method returns, so a receiver must not keep the pointer.
    CLevelEndSectionObserverArgs args;
    args.LevelEndPlatformSection = this;
    CSOA::Publish(CGameSubjects::LevenEndPlatformSectionEnter, &args);
}

void CLevelEndPlatformSectionBase::SetEndSection(float level) {
    if (!OverrideMultiplier) Multiplier = level;
    DisplayedText = Prefix + FormatFixed(Multiplier, DecimalCount) + Postfix;
    if (engine::Text* label = LevelCountText.Get()) label->text = DisplayedText;
    // Laying the row out again therefore also takes back the material an earlier Activate showed.
    ShowMaterial(PassiveMaterial);
}

void CLevelEndPlatformSectionBase::Activate() {
    ShowMaterial(ActiveMaterial);
    for (const auto& ps : ParticleSystems)
        if (engine::SceneObject* obj = ps.Get(); obj && PlayParticles) PlayParticles(*obj);
}

void CLevelEndPlatformSectionBase::ShowMaterial(const std::string& material) {
    DisplayedMaterial = material;
    if (engine::SceneObject* platform = Platform.Get(); platform && SetMaterial) SetMaterial(*platform, material);
}
