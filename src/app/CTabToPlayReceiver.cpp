// The start screen's touch area: taps and the first touch go to the application controller.
#include "app/CTabToPlayReceiver.h"

#include "app/CAppBase.h"

void CTabToPlayReceiver::OnPointerClick(const engine::PointerEvent&) {
    if (CAppBase* app = CAppBase::Instance) app->OnScreenTab();
}

void CTabToPlayReceiver::OnPointerEnter(const engine::PointerEvent&) {
    if (TouchOnlyOnce) return;
    CAppBase* app = CAppBase::Instance;
    if (!app) return;
    TouchOnlyOnce = true;
    app->OnScreenTouch();
}
