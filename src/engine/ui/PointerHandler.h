// IPointerHandler: how a game component on a UI element receives the pointer (touch-to-start
// areas, drag pads). Implement it alongside engine::Component; the UI system finds it there.
//
//     class CTapToStart final : public engine::Component, public engine::IPointerHandler {
//         SA_COMPONENT(CTapToStart)
//     public:
//         void OnPointerClick(const engine::PointerEvent&) override { StartGame(); }
//     };
#pragma once

#include "engine/math/Math.h"

namespace engine {

/// One pointer event; positions in screen pixels, origin bottom left.
struct PointerEvent {
    Vec2 position;
    /// where the pointer went down (equal to `position` on the down event)
    Vec2 press_position;
    /// movement since the previous event of this press
    Vec2 delta;
};

/// Every hook is optional. The element (or a child of it) must be under an enabled canvas and
/// catch the pointer; events go to the nearest object, from the element hit upwards, that has
/// a handler, Button, Toggle, Slider or Joystick. Handlers under a non-interactable
/// CanvasGroup receive nothing, and neither do disabled components or inactive objects.
class IPointerHandler {
public:
    virtual ~IPointerHandler() = default;
    /// the pointer went down on the element
    virtual void OnPointerDown(const PointerEvent&) {}
    /// the pointer that went down on the element was released (anywhere)
    virtual void OnPointerUp(const PointerEvent&) {}
    /// released over the same element it went down on
    virtual void OnPointerClick(const PointerEvent&) {}
    /// the held pointer came onto the element (including by going down on it)
    virtual void OnPointerEnter(const PointerEvent&) {}
    /// the held pointer left the element, or was released over it
    virtual void OnPointerExit(const PointerEvent&) {}
    /// the pointer that went down on the element moved while held
    virtual void OnDrag(const PointerEvent&) {}
};

}  // namespace engine
