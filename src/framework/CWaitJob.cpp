// The wait job's timing on the engine's scaled game time.
#include "framework/CWaitJob.h"

#include "engine/context/Context.h"
#include "framework/Time.h"

void CWaitJob::Awake() {
    CConditionalJob::Awake();
    SaveEnabled = false;
    LoadEnabled = false;
}

void CWaitJob::OnStarted() {
    if (JobOnStartedCallBack) JobOnStartedCallBack(this);
    StartTime = GameNow();
}

void CWaitJob::OnUpdate() {
    if (GameNow() - StartTime > WaitDurationSec) SetCompleteSignalReceived(true);
}
