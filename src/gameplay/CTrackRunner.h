// CTrackRunner: the runner a runner-style level's player rides on: it carries its object along
// the object's forward axis at ForwardSpeedMeterPerSec. The gates change that speed through the
// player manager; a curved track would replace the straight line and keep the same speed field.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CTrackRunner : public engine::Component {
    SA_COMPONENT(CTrackRunner)
public:
    /// metres per second of game time along the object's forward axis; 0 stands still
    float ForwardSpeedMeterPerSec = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override { v("ForwardSpeedMeterPerSec", ForwardSpeedMeterPerSec); }
    /// Moves by forward x speed x the scaled frame time, so a paused game stands still.
    void Update() override;
};
