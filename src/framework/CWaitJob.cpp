// The wait job's timing on the engine's scaled game time.
#include "framework/CWaitJob.h"

#include "engine/context/Context.h"

void CWaitJob::Awake() {
    CConditionalJob::Awake();
    SaveEnabled = false;
    LoadEnabled = false;
}

void CWaitJob::OnStarted() {
    if (JobOnStartedCallBack) JobOnStartedCallBack(this);
    StartTime = engine::Ctx().time.GetTime();
}

void CWaitJob::OnUpdate() {
    if (engine::Ctx().time.GetTime() - StartTime > WaitDurationSec) SetCompleteSignalReceived(true);
}
