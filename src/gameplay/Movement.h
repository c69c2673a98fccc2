// Movement: moves its object at a constant velocity, every frame.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class Movement : public engine::Component {
    SA_COMPONENT(Movement)
public:
    /// m/s, world space
    engine::Vec3 movementVector{};

    void VisitFields(engine::FieldVisitor& v) override { v("movementVector", movementVector); }
    /// position += movementVector * the game's frame time
    void Update() override;
};
