// The start hint's first-touch exit and its upright hand.
#include "gameplay/CEightJoyistick.h"

#include "engine/context/Context.h"

void CEightJoyistick::Update() {
    if (engine::Ctx().input.GetPointerDown()) GetSceneObject().SetActive(false);
}

void CEightJoyistick::LateUpdate() {
    if (engine::SceneObject* hand = Hand.Get()) hand->GetTransform().SetRotation(engine::Quat::Identity());
}
