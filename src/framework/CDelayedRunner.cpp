// The delayed runner's routine.
#include "framework/CDelayedRunner.h"

void CDelayedRunner::Run() { engine::StartRoutine(*this, RunHandler()); }

engine::Routine CDelayedRunner::RunHandler() {
    co_await engine::WaitSeconds(DelatTimeSec);
    // Read after the wait, so a callback set or cleared during the delay counts.
    if (RunCallback) RunCallback();
}
