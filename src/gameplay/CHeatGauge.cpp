// The HUD's heat gauge.
#include "gameplay/CHeatGauge.h"

#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSawController.h"

namespace {
// Mixes each channel linearly, alpha included: t = 0 gives a, t = 1 gives b. It does not clamp t,
// so ColorAt passes values within 0..1.
engine::Color Blend(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void CHeatGauge::VisitFields(engine::FieldVisitor& v) {
    v("FillImage", FillImage);
    v("Saw", Saw);
    v("SteelColor", SteelColor);
    v("OrangeColor", OrangeColor);
    v("RedColor", RedColor);
    v("OrangeAtHeat", OrangeAtHeat);
}

void CHeatGauge::Update() {
    const CSawController* saw = Saw.Get();
    // The fallback is looked up again each frame and not stored in Saw, so a saw that is set later
    // still shows up.
    if (!saw)
        if (const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance)
            saw = lp->SawController.Get();
    Show(saw ? saw->GetHeat() : 0.0f);
}

engine::Color CHeatGauge::ColorAt(float heat) const {
    const float h = engine::Clamp01(heat);
    // With no steel range the blend starts at orange; returning here also keeps the next line from
    // dividing by zero. At OrangeAtHeat 0.5, heat 0.25 is halfway from steel to orange.
    if (OrangeAtHeat <= 0.0f) return Blend(OrangeColor, RedColor, h);
    if (h <= OrangeAtHeat) return Blend(SteelColor, OrangeColor, h / OrangeAtHeat);
    if (OrangeAtHeat >= 1.0f) return OrangeColor;
    return Blend(OrangeColor, RedColor, (h - OrangeAtHeat) / (1.0f - OrangeAtHeat));
}

void CHeatGauge::Show(float heat) {
    engine::Image* fill = FillImage.Get();
    if (!fill) return;
    fill->SetFillAmount(engine::Clamp01(heat));
    fill->color = ColorAt(heat);
}
