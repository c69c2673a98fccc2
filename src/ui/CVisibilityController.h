// CVisibilityController: a named group of HUD objects switched on and off together (the
// gameplay HUD's run-mode extras, hidden behind the main menu of the instant-load flow).
#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CVisibilityController : public engine::Component {
    SA_COMPONENT(CVisibilityController)
public:
    /// set per scene: the objects of the group; unassigned or destroyed ones are skipped
    std::vector<engine::Ref<engine::SceneObject>> Objects;

    void VisitFields(engine::FieldVisitor& v) override { v("Objects", Objects); }

    /// Every object of the group active := val.
    void SetIsVisibleAtGamePlay(bool val);
};
