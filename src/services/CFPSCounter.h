// CFPSCounter: an on-screen frame-rate label for testing, averaged over recent frames and
// refreshed every few frames. The gameplay UI's display policy shows or hides it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/ui/Graphics.h"

/// Scene component. Left Meta + Left Shift held with a press of F toggles ForceFPSTextOff; the
/// label is enabled exactly when ForceFPSTextOff is false. With the defaults the label first
/// shows a value on the eleventh frame, then every tenth, as "59.94" (two decimals).
class CFPSCounter : public engine::Component {
    SA_COMPONENT(CFPSCounter)
public:
    /// set per scene: the label; without one the counter still counts
    engine::Ref<engine::Text> FPSText;
    bool ForceFPSTextOff = false;
    /// samples in the mean, >= 1 (less is taken as 1)
    int32_t SampleCountFPSAveraging = 10;
    /// frames between label refreshes, >= 1 (less is taken as 1)
    int32_t DisplayDownSample = 10;
    /// the newest instantaneous rates (1 / unscaled frame time), oldest first
    std::vector<float> FrameRateHit;
    /// frames seen
    int32_t Counter = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
};
