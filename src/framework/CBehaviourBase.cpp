// Life cycle of a timed behaviour.
#include "framework/CBehaviourBase.h"

#include "engine/context/Context.h"

void CBehaviourBase::Awake() {
    Timer = CTickTock();
    Timer.Tick();
}

void CBehaviourBase::Start() { StartCmdReceived = true; }

void CBehaviourBase::Update() {
    UpdateLifeCycle();
    if (BehaviourLifeCycleState == EBehaviourLifeCycleState::Active) Compute();
}

void CBehaviourBase::UpdateLifeCycle() {
    using S = EBehaviourLifeCycleState;
    switch (BehaviourLifeCycleState) {
        case S::WaitStart:
            // The timer keeps running from creation: a behaviour released late may leave Idle
            // on its first idle frame.
            if (AutoStart) {
                BehaviourLifeCycleState = S::Idle;
            } else if (StartCmdReceived) {
                BehaviourLifeCycleState = S::Idle;
                StartCmdReceived = false;
            }
            break;
        case S::Idle:
            if (Timer.Tock() >= IdlePeriodSec) {
                // Draws are in [0, 1] with both ends possible: 100% always passes, 0% only on
                // an exact 0. A failed test waits a whole idle period again.
                const bool pass = IdleToActivePassPercent * 0.01f >= engine::Ctx().random.Value();
                if (pass) BehaviourLifeCycleState = S::Active;
                Timer.Tick();
            }
            break;
        case S::Active:
            if (Timer.Tock() >= ActivityPeriodSec) {
                BehaviourLifeCycleState = S::Off;
                Timer.Tick();
            }
            break;
        case S::Off:
            if (Timer.Tock() >= OffPeriodSec) {
                BehaviourLifeCycleState = S::Idle;
                Timer.Tick();
            }
            break;
        case S::Stopped: break;
    }
}
