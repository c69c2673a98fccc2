// CEightJoystickStartReceiver: the joystick start widget's press to the application controller.
#include "ui/CEightJoystickStartReceiver.h"

#include "app/CAppBase.h"

void CEightJoystickStartReceiver::OnPointerDown(const engine::PointerEvent&) {
    if (CAppBase* app = CAppBase::Instance) app->On8WidgetTouch();
}
