// The straight-track runner: one step along the forward axis per frame.
#include "gameplay/CTrackRunner.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

void CTrackRunner::Update() {
    engine::Transform& t = GetTransform();
    t.Translate(t.Forward() * (ForwardSpeedMeterPerSec * engine::Ctx().time.GetDeltaTime()));
}
