// CTabToPlayReceiver: the start screen's touch area; it hands taps and the first touch to the
// application controller, which decides by its start mode whether they start the level.
#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/PointerHandler.h"

/// Sits on a UI element of the main menu that catches the pointer (under an enabled canvas).
class CTabToPlayReceiver : public engine::Component, public engine::IPointerHandler {
    SA_COMPONENT(CTabToPlayReceiver)
public:
    /// set once the first touch was handed on; later touches are not
    bool TouchOnlyOnce = false;

    /// a tap (press and release on the area): the controller's OnScreenTab
    void OnPointerClick(const engine::PointerEvent&) override;
    /// the pointer came onto the area: the controller's OnScreenTouch, the first time only
    void OnPointerEnter(const engine::PointerEvent&) override;
};
