// The level processor base: the latest-wins instance and the camera override at level start.
#include "app/CLevelProcessorBase.h"

#include "app/CGameManagerBase.h"

void CLevelProcessorBase::Awake() { Instance = this; }

void CLevelProcessorBase::StartLevel() {
    if (!OverrideVirtualCameraSettings) return;
    if (CGameManagerBase* gm = CGameManagerBase::Instance) gm->SetVirtualCameraFollowOffset(VirtualCameraOffSet);
}

void CLevelProcessorBase::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
