// CEightJoystickStartReceiver: the joystick start widget's touch; it hands the press to the
// application controller, which counts it as the first tap in the PlayWidgetClick start mode.
#pragma once

#include "engine/scene/Component.h"
#include "engine/ui/PointerHandler.h"

/// Sits beside the engine Joystick of the start widget (EightJoyistick); the joystick keeps
/// its drag, this only reports that the widget was touched.
class CEightJoystickStartReceiver : public engine::Component, public engine::IPointerHandler {
    SA_COMPONENT(CEightJoystickStartReceiver)
public:
    /// the controller's On8WidgetTouch (nothing without a controller)
    void OnPointerDown(const engine::PointerEvent&) override;
};
