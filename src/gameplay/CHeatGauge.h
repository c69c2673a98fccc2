// CHeatGauge: the blade's heat as a bar under the HUD's experience bar, filling and turning from
// steel through orange to red as the blade heats, so the player sees the explosion coming.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/ui/Graphics.h"

class CSawController;

/// A HUD component. FillImage (a Filled image) shows the heat 0..1 of Saw (the arena level
/// processor's saw when unset) each frame: its fill is the heat, its colour SteelColor when
/// cold, OrangeColor at OrangeAtHeat and RedColor at full heat, blended in between.
class CHeatGauge : public engine::Component {
    SA_COMPONENT(CHeatGauge)
public:
    engine::Ref<engine::Image> FillImage;
    engine::Ref<CSawController> Saw;
    engine::Color SteelColor{0.784f, 0.8f, 0.831f, 1.0f};
    engine::Color OrangeColor{1.0f, 0.541f, 0.122f, 1.0f};
    engine::Color RedColor{0.898f, 0.224f, 0.208f, 1.0f};
    float OrangeAtHeat = 0.5f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Update() override;

    /// The gauge at `heat` (clamped to 0..1): fill and colour.
    void Show(float heat);
    /// the colour at `heat`, 0..1
    engine::Color ColorAt(float heat) const;
};
