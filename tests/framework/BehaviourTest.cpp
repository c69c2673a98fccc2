// The timed behaviour life cycle: start signal, the idle pass test at its boundaries, the
// idle-active-off cycle and the final stop. Frames are 0.25 s so elapsed times are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CBehaviourBase.h"

namespace {

using S = EBehaviourLifeCycleState;

class CountingBehaviour : public CBehaviourBase {
    SA_COMPONENT(CountingBehaviour)
public:
    int computes = 0;
    void Compute() override { ++computes; }
};

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override { engine.CreateActiveScene("s"); }
    CountingBehaviour& Add() { return engine.ActiveScene().CreateObject("bot").AddComponent<CountingBehaviour>(); }
    void Frame() { engine.Tick(0.25f); }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
};

TEST_F(BehaviourTest, DefaultsComputeEveryFrameFromTheFirst) {
    auto& b = Add();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(b.computes, 3);
    EXPECT_TRUE(b.IsBehaviourActive());
    EXPECT_EQ(b.GetCommand(), nullptr);
}

// The comparison includes its limit: a draw of 0.5 passes at 50 percent and a draw of 0 passes
// even at 0 percent, while 1e-6 already fails there.
TEST_F(BehaviourTest, IdlePassTestAtItsBoundaries) {
    struct Case {
        float percent;
        float draw;
        bool passes;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true}, {0.0f, 1e-6f, false}, {100.0f, 1.0f, true}, {50.0f, 0.5f, true}, {50.0f, 0.75f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "% with draw " + std::to_string(c.draw));
        auto& b = Add();
        b.BehaviourLifeCycleState = S::Idle;
        b.IdleToActivePassPercent = c.percent;
        ctx.random.QueueValue(c.draw);
        Frame();
        EXPECT_EQ(b.BehaviourLifeCycleState, c.passes ? S::Active : S::Idle);
        EXPECT_EQ(b.computes, c.passes ? 1 : 0) << "computes on the frame it becomes active";
        engine.Destroy(&b.GetSceneObject());
        // A queued draw that went unused would feed the next case, so the queue is emptied before
        // the loop goes on.
        ctx.random.ClearQueue();
    }
}

TEST_F(BehaviourTest, FailedPassTestWaitsAWholeIdlePeriod) {
    auto& b = Add();
    b.BehaviourLifeCycleState = S::Idle;
    b.IdlePeriodSec = 1.0f;
    b.IdleToActivePassPercent = 50.0f;
    ctx.random.QueueValue(0.75f);  // fails at 1.0 s
    ctx.random.QueueValue(0.0f);   // passes at 2.0 s
    std::vector<S> states;
    for (int i = 0; i < 8; ++i) {
        Frame();
        states.push_back(b.BehaviourLifeCycleState);
    }
    EXPECT_EQ(states, (std::vector<S>{S::Idle, S::Idle, S::Idle, S::Idle, S::Idle, S::Idle, S::Idle, S::Active}));
}

// Each period of 0.5 s lasts two frames, so the state changes on frames 2, 4, 6 and 8. Compute
// runs on frames 2, 3 and 8: the frame that enters Active counts, the one that leaves it for Off
// does not.
TEST_F(BehaviourTest, CycleRunsIdleActiveOffIdle) {
    auto& b = Add();
    b.BehaviourLifeCycleState = S::Idle;
    b.IdlePeriodSec = 0.5f;
    b.ActivityPeriodSec = 0.5f;
    b.OffPeriodSec = 0.5f;
    std::vector<S> states;
    for (int i = 0; i < 8; ++i) {
        Frame();
        states.push_back(b.BehaviourLifeCycleState);
    }
    EXPECT_EQ(states, (std::vector<S>{S::Idle, S::Active, S::Active, S::Off, S::Off, S::Idle, S::Idle, S::Active}));
    EXPECT_EQ(b.computes, 3);
    EXPECT_FALSE(b.IsBehaviourOff());
}

TEST_F(BehaviourTest, WaitStartLeavesOnAutoStartOrTheStartSignal) {
    for (bool auto_start : {true, false}) {
        SCOPED_TRACE(auto_start ? "auto start" : "start signal");
        auto& b = Add();
        b.AutoStart = auto_start;
        b.BehaviourLifeCycleState = S::WaitStart;
        // A long idle period keeps the behaviour in Idle, so the checks see the state entered from
        // WaitStart and not a later one.
        b.IdlePeriodSec = 1000.0f;
        Frame();  // Start runs before the first Update and raises the signal
        EXPECT_TRUE(b.IsBehaviourIdle());
        EXPECT_EQ(b.StartCmdReceived, auto_start) << "only WaitStart without auto start consumes it";
        // Going back to WaitStart shows whether the signal was used up. Without auto start it was
        // consumed on the first frame, so nothing moves the state a second time.
        b.BehaviourLifeCycleState = S::WaitStart;
        Frame();
        EXPECT_EQ(b.BehaviourLifeCycleState, auto_start ? S::Idle : S::WaitStart);
        engine.Destroy(&b.GetSceneObject());
    }
}

// The single compute comes from the frame before the stop. StartBehaviour afterwards neither
// changes the state nor lets one of the four later frames compute.
TEST_F(BehaviourTest, StoppedIsFinal) {
    auto& b = Add();
    Frame();
    b.StopBehaviour();
    b.StartBehaviour();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(b.BehaviourLifeCycleState, S::Stopped);
    EXPECT_EQ(b.computes, 1);
}

}  // namespace
