// CPoolReturnTimer: sends a pooled one-shot object (a hit or death effect) back to the object
// pool a fixed time after it was taken, so effects are reused instead of piling up.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CPoolReturnTimer : public engine::Component {
    SA_COMPONENT(CPoolReturnTimer)
public:
    /// seconds of game time from enable to the pool, > 0
    float LifetimeSec = 1.0f;
    /// game time of the last enable
    double EnabledAt = 0.0;

    void VisitFields(engine::FieldVisitor& v) override { v("LifetimeSec", LifetimeSec); }
    void OnEnable() override;
    void Update() override;
};
