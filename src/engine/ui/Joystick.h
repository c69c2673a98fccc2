// Joystick: the on-screen stick. A pointer that goes down inside its rect and is dragged gives
// a deflection in [-1, 1] per axis; releasing returns it to 0. A script-set override
// (Input::SetJoystickOverride) wins over the pointer.
#pragma once

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine {

class RectTransform;

enum class JoystickMode {
    Fixed,     ///< deflection is measured from the centre of the joystick's rect
    Floating,  ///< from where the pointer went down, so the stick starts under the thumb
};

class Joystick final : public Component {
    SA_COMPONENT(Joystick)
public:
    /// canvas pixels of pointer travel from the centre for full deflection; 100 typical
    float handle_range = 100.0f;
    /// 0..1: deflections shorter than this read as 0 (thumb jitter near the centre)
    float dead_zone = 0.0f;
    JoystickMode mode = JoystickMode::Fixed;
    /// optional: the knob, moved to follow the deflection and put back on release
    Ref<RectTransform> handle;

    Joystick() = default;
    /// Only the authored fields: a copy is never mid-drag.
    Joystick(const Joystick& other)
        : Component(other),
          handle_range(other.handle_range),
          dead_zone(other.dead_zone),
          mode(other.mode),
          handle(other.handle) {}

    void VisitFields(FieldVisitor& v) override;
    void OnDisable() override { EndDrag(); }

    /// each in [-1, 1]; the length of Direction() is at most 1 (the override's is not
    /// limited beyond each axis)
    float Horizontal() const { return Direction().x; }
    float Vertical() const { return Direction().y; }
    Vec2 Direction() const;
    /// a pointer that went down on the stick is still held
    bool IsDragging() const;

    // Driven by the UI system.
    void BeginDrag(Vec2 screen);
    void EndDrag();
    /// Moves the handle to the current deflection.
    void UpdateHandle();

private:
    /// screen pixels of full deflection on each axis
    Vec2 RangeOnScreen() const;

    bool dragging_ = false;
    Vec2 centre_{};  // screen pixels
};

}  // namespace engine

SA_ENUM_NAMES(engine::JoystickMode, {engine::JoystickMode::Fixed, "Fixed"},
              {engine::JoystickMode::Floating, "Floating"});
