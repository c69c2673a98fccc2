// CCoin: one coin object in a level: its value, who made it, and its spin (a start phase, then
// a steady turn about the up axis, optionally only every DownSample-th frame).
#pragma once

#include <cstdint>

#include "economy/CRangedFloatParam.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CCoin : public engine::Component {
    SA_COMPONENT(CCoin)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        v("PhaseAngleDeg", PhaseAngleDeg);
        v("RotationDeltaDegreePerSec", RotationDeltaDegreePerSec);
        v("DownSample", DownSample);
        v("CoinValue", CoinValue);
        v("RotateAroundLocalUp", RotateAroundLocalUp);
        v("EnableRandomRotation", EnableRandomRotation);
        v("RotationRates", RotationRates);
    }

    /// Turns by PhaseAngleDeg about the world up axis; draws the spin rate when asked to.
    void Start() override;
    /// On frames where Counter is a multiple of DownSample, turns by one frame's worth
    /// (RotationDeltaDegreePerSec * scaled frame time) about the local or the world up axis.
    void Update() override;

    /// the scene object whose payment made this coin (none for an authored coin)
    engine::Ref<engine::SceneObject> Creator;
    /// start phase, degrees; a coin group staggers it
    float PhaseAngleDeg = 0.0f;
    /// spin rate, degrees per second of game time
    float RotationDeltaDegreePerSec = 270.0f;
    /// turn every n-th frame only (1 = every frame; 0 or less reads as 1)
    int32_t DownSample = 1;
    /// coins this object is worth
    int32_t CoinValue = 0;
    /// spin about the coin's own up axis instead of the world's
    bool RotateAroundLocalUp = false;
    /// draw RotationDeltaDegreePerSec from RotationRates at start
    bool EnableRandomRotation = false;
    /// spin rates to draw from, degrees per second
    CRangedFloatParam RotationRates;
    /// frames run so far
    int32_t Counter = 0;
};
