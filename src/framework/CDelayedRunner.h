// CDelayedRunner: a scene component that invokes a callback once a delay of game time has
// passed after Run().
#pragma once

#include <functional>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CDelayedRunner : public engine::Component {
    SA_COMPONENT(CDelayedRunner)
public:
    void VisitFields(engine::FieldVisitor& v) override { v("DelatTimeSec", DelatTimeSec); }

    /// Starts the handler routine. Nothing else starts it, so a runner placed in a scene waits
    /// for its owner to call Run(). The object must be active (the engine refuses routines of
    /// inactive objects, with an error line).
    void Run();
    /// Waits DelatTimeSec seconds of game time (at least one frame), then invokes RunCallback
    /// when set. Stops with the component's object.
    engine::Routine RunHandler();

    std::function<void()> RunCallback;
    /// seconds of game time, >= 0
    float DelatTimeSec = 0.0f;
};
