// CEightJoyistick: the start hint (a hand circling over the joystick) that goes away at the
// player's first touch; the hand stays upright while its parent animates.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CEightJoyistick : public engine::Component {
    SA_COMPONENT(CEightJoyistick)
public:
    /// the hint's hand graphic
    engine::Ref<engine::SceneObject> Hand;

    void VisitFields(engine::FieldVisitor& v) override { v("Hand", Hand); }
    /// a pointer pressed this frame deactivates this object
    void Update() override;
    /// Hand's world rotation := identity
    void LateUpdate() override;
};
