// The bouncing saw's tour over the screen's edges and back to its base.
#include "gameplay/CSawBounceable.h"

#include "engine/context/Context.h"
#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

CSawBounceable::CSawBounceable(const CSawBounceable& other)
    : CSaw(other),
      SawBounceableState(other.SawBounceableState),
      MyBaseLocation(other.MyBaseLocation),
      MoveableScreenLocations(other.MoveableScreenLocations) {}

void CSawBounceable::VisitFields(engine::FieldVisitor& v) {
    CSaw::VisitFields(v);
    v("SawBounceableState", SawBounceableState);
    v("MyBaseLocation", MyBaseLocation);
    v("MoveableScreenLocations", MoveableScreenLocations);
}

void CSawBounceable::OnEnable() {
    if (first_enable_done_) return;
    first_enable_done_ = true;
    if (const CProductSpecificGamePlayUI* hud = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance)
        MoveableScreenLocations = hud->GetMoveableLocations();
}

void CSawBounceable::Update() {
    CSaw::Update();
    if (SawBounceableState == ESawBounceableStates::End) {
        SawBounceableState = ESawBounceableStates::Waiting;
        if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance)
            CEngineUtil::Destroy(&GetSceneObject(), *pool, true);
        else GetSceneObject().SetActive(false);
    } else if (SawBounceableState == ESawBounceableStates::Init) {
        tour_.Stop();
        tour_ = engine::StartRoutine(*this, Tour());
        // The tour may already have ended within this call (no locations, zero-length legs
        // still wait a frame), so only move on from Init.
        if (SawBounceableState == ESawBounceableStates::Init) SawBounceableState = ESawBounceableStates::Moving;
    }
}

engine::Vec3 CSawBounceable::ScreenLocationToWorld(const engine::SceneObject* location, engine::Vec3 fallback) const {
    const engine::Camera* cam = engine::Camera::Main(GetEngine());
    const auto* rect = location ? location->GetComponent<engine::RectTransform>() : nullptr;
    if (!cam || !rect) return fallback;
    const engine::Vec2 screen = rect->GetScreenPosition();
    // The camera's distance to the saw, as the level processor measures it; without one, to
    // the base the tour returns to (the saw), else to this blade.
    float depth = 0.0f;
    if (const auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance) {
        depth = lp->GetCamDistance();
    } else {
        const engine::SceneObject* base = MyBaseLocation.Get();
        const engine::Transform& to = base ? base->GetTransform() : GetTransform();
        depth = engine::Distance(cam->GetTransform().GetPosition(), to.GetPosition());
    }
    return cam->ScreenToWorldPoint({screen.x, screen.y, depth});
}

engine::Routine CSawBounceable::Tour() {
    // A copy: the HUD's list may change while the tour runs.
    const std::vector<engine::Ref<engine::SceneObject>> stops = MoveableScreenLocations;
    for (const auto& stop : stops) co_await Leg(stop, false, LegToScreenSec);
    co_await Leg(nullptr, true, LegBackSec);
    SawBounceableState = ESawBounceableStates::End;
}

engine::Routine CSawBounceable::Leg(engine::Ref<engine::SceneObject> location, bool to_base, float duration) {
    const engine::Vec3 start = GetTransform().GetPosition();
    float elapsed = 0.0f;
    // The first step comes a frame after the leg begins, so a leg of 2 s ends 2 s after it
    // began and the next leg starts from where this one ended.
    for (;;) {
        co_await engine::NextFrame();
        elapsed += engine::Ctx().time.GetDeltaTime();
        // Float frame times add up a few ulps short: a hair from the end counts as the end.
        const float p = elapsed < duration - 1e-5f ? engine::Clamp01(elapsed / duration) : 1.0f;
        engine::Vec3 target = start;
        if (to_base) {
            if (const engine::SceneObject* base = MyBaseLocation.Get()) target = base->GetTransform().GetPosition();
        } else {
            target = ScreenLocationToWorld(location.Get(), start);
        }
        GetTransform().SetPosition(
            {engine::LerpUnclamped(start.x, target.x, p), start.y, engine::LerpUnclamped(start.z, target.z, p)});
        if (p >= 1.0f) co_return;
    }
}
