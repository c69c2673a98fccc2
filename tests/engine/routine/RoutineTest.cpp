// Routines through a real engine: when each wait resumes, game time against real time, stops by
// handle and with the owner, nested routines, exceptions, and starts/stops during the pass.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

/// Counts destructions, so a test sees that a stopped routine's frame was freed.
struct Sentinel {
    // Points at a counter outside the routine's frame, since the destructor writes to it while
    // that frame is being destroyed.
    int* count;
    explicit Sentinel(int* c) : count(c) {}
    // A copy would add a second decrementing-free count for one frame, so each frame must hold
    // exactly one Sentinel for the tests' totals of 1 and 2 to mean anything.
    Sentinel(const Sentinel&) = delete;
    ~Sentinel() { ++*count; }
};

// Owner for most routines in these tests. Its routines write "name@frame" entries to steps, so one
// comparison checks both the order and the frame of every resumption.
class Walker : public Component {
    SA_COMPONENT(Walker)
public:
    std::vector<std::string> steps;
    bool flag = false;
    int freed = 0;
    // Filled by AwaitOther, so that a test can stop the awaited routine from outside while the
    // waiter is still suspended.
    RoutineHandle other;

    bool start_in_update = false;

    // Starts its routine from Update, as game code does: the runner's pass follows in the frame.
    void Update() override {
        if (!start_in_update) return;
        // Cleared before the starts, which makes the flag a one-shot: later updates return at once
        // instead of starting another pair of routines each frame.
        start_in_update = false;
        StartRoutine(*this, Frames());
        StartRoutine(*this, GameSeconds(0.1f));
    }
    int Frame() const { return Ctx().time.GetFrameCount(); }
    void Step(const std::string& s) { steps.push_back(s + "@" + std::to_string(Frame())); }

    // Spans three frames: "a" is recorded inside the start call, "b" and "c" one frame apart after
    // it, and the routine ends right after "c".
    Routine Frames() {
        Step("a");
        co_await NextFrame();
        Step("b");
        co_await NextFrame();
        Step("c");
    }
    Routine GameSeconds(float s) {
        co_await WaitSeconds(s);
        Step("game");
    }
    Routine RealSeconds(float s) {
        co_await WaitSecondsRealtime(s);
        Step("real");
    }
    // Both conditions read the same flag. When it turns true the routine passes the first wait and
    // is held by the second until the flag falls again, so one routine covers both kinds of wait.
    Routine Until() {
        co_await WaitUntil([this] { return flag; });
        Step("until");
        co_await WaitWhile([this] { return flag; });
        Step("while");
    }
    // Never ends by itself, so freed can rise only when the frame is destroyed from outside, by a
    // stop or by the teardown of its owner or runner.
    Routine Guarded() {
        Sentinel s(&freed);
        Step("in");
        for (;;) co_await NextFrame();
    }
    Routine Child() {
        Sentinel s(&freed);
        Step("child-in");
        co_await NextFrame();
        Step("child-out");
    }
    // Parent and Child each keep a Sentinel in their own frame, so freed reaches 2 only when both
    // frames are gone, whether they finished or were stopped.
    Routine Parent() {
        Sentinel s(&freed);
        Step("parent-in");
        co_await Child();
        Step("parent-out");
    }
    Routine Throwing() {
        Step("before");
        co_await NextFrame();
        throw std::runtime_error("saw jammed");
    }
    // The exception leaves Throwing one frame after the start and comes out of this co_await, so
    // the last step must not be recorded and "before" stays the only entry.
    Routine ParentOfThrowing() {
        Sentinel s(&freed);
        co_await Throwing();
        Step("never");
    }
    Routine AwaitOther() {
        // Starts Frames as a routine of its own with its own handle, unlike Parent, which awaits
        // the Routine directly and so runs it as part of itself.
        other = StartRoutine(*this, Frames());
        co_await other;
        Step("joined");
    }
    Routine ChildStoppingRoot(const RoutineHandle* root) {
        // This wait must come first. The start call runs the routine up to here before it returns,
        // so the caller's handle behind root is assigned only afterwards.
        co_await NextFrame();
        root->Stop();
        Step("child-end");
    }
    Routine ParentOfStopper(const RoutineHandle* root) {
        co_await ChildStoppingRoot(root);
        Step("never");
    }
    Routine StopsItself(RoutineHandle* self) {
        Step("x");
        // Gives the caller time to store the handle: self is still empty while StartRoutine runs
        // the first part.
        co_await NextFrame();
        self->Stop();
        Step("after-stop");  // runs: a stop takes effect at the next suspension
        co_await NextFrame();
        Step("never");
    }
};

class Routines : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("t");
    }
    // Runs before the fixture's members are destroyed, so the context no longer refers to the sink
    // when log goes away.
    void TearDown() override { ctx.log.RemoveSink(&log); }
    Walker& Make(const char* name = "o") { return engine.ActiveScene().CreateObject(name).AddComponent<Walker>(); }
    void Ticks(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }
    int Frame() const { return ctx.time.GetFrameCount(); }
    // Builds the same text as Walker::Step. The two formats must change together, or the
    // comparisons of steps fail.
    std::string At(const std::string& step, int frame) { return step + "@" + std::to_string(frame); }

    // Declaration order matters here: members are destroyed in reverse, so the engine goes first
    // and can still use the context it was built on.
    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink log;
    StandardEngine engine{ctx};
    // Refers into engine and so must be declared after it. The engine:: in the template argument
    // still names the namespace, because lookup before :: ignores the member of that name.
    RoutineRunner& runner = engine.Get<engine::RoutineRunner>();
};

using Steps = std::vector<std::string>;

TEST_F(Routines, StartRunsToFirstWaitAndNextFrameResumesOncePerFrame) {
    Walker& w = Make();
    const int f = Frame();
    RoutineHandle h = StartRoutine(w, w.Frames());
    EXPECT_EQ(w.steps, (Steps{At("a", f)})) << "runs synchronously up to its first suspension";
    EXPECT_TRUE(h.IsRunning());
    // One tick more than the routine needs: "c" comes on the second, and the third shows that an
    // ended routine is not resumed again.
    Ticks(3);
    EXPECT_EQ(w.steps, (Steps{At("a", f), At("b", f + 1), At("c", f + 2)}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(runner.ActiveCount(), 0u);
}

TEST_F(Routines, WaitsBegunDuringTheFrameCountFromTheNextOne) {
    Walker& w = Make();
    w.start_in_update = true;
    Ticks(1);
    // Read after the tick, so f is the frame in which Update started both routines. The 0.1 s wait
    // ends at f + 1, which shows that the 0.1 s of frame f itself was not counted towards it.
    const int f = Frame();
    EXPECT_EQ(w.steps, (Steps{At("a", f)})) << "the same frame's pass does not resume it";
    Ticks(1);
    EXPECT_EQ(w.steps, (Steps{At("a", f), At("b", f + 1), At("game", f + 1)}));
}

// The wait counts from the frame after it began, whatever the frame's length.
TEST_F(Routines, WaitSecondsResumesOnTheFrameItsTimeIsUp) {
    // frames is the number of ticks until the wait is over. At 0.1 s a tick, 0.25 s needs three,
    // since two give only 0.2 s. Fifty ticks of 0.02 s must end a 1 s wait on the fiftieth despite
    // rounding in the sum. Zero and negative times still wait one frame.
    struct Case {
        float seconds, dt;
        int frames;
    };
    for (Case c : {Case{0.5f, 0.1f, 5}, Case{0.25f, 0.1f, 3}, Case{1.0f, 0.02f, 50}, Case{0.0f, 0.1f, 1},
                   Case{-1.0f, 0.1f, 1}}) {
        Walker& w = Make();
        const int f = Frame();
        StartRoutine(w, w.GameSeconds(c.seconds));
        // Stops one tick short of the expected frame. For a count of 1 that is no tick at all, so
        // the check below then proves that even a zero wait suspends.
        Ticks(c.frames - 1, c.dt);
        EXPECT_TRUE(w.steps.empty()) << c.seconds << "s at " << c.dt;
        Ticks(1, c.dt);
        EXPECT_EQ(w.steps, (Steps{At("game", f + c.frames)})) << c.seconds << "s at " << c.dt;
    }
}

TEST_F(Routines, GameTimeStopsAtTimeScaleZeroRealTimeGoesOn) {
    Walker& w = Make();
    StartRoutine(w, w.GameSeconds(0.5f));
    StartRoutine(w, w.RealSeconds(0.5f));
    ctx.time.SetTimeScale(0);
    // Ten ticks of 0.1 s are 1 s of real time, twice what the realtime wait needs, while the
    // scaled clock gains nothing.
    Ticks(10);
    ASSERT_EQ(w.steps.size(), 1u);
    EXPECT_EQ(w.steps[0].substr(0, 4), "real");
    ctx.time.SetTimeScale(1);
    // With the scale back at 1, four ticks give 0.4 s of the 0.5 s and the fifth completes it. An
    // earlier end would mean the halted second had been counted.
    Ticks(4);
    EXPECT_EQ(w.steps.size(), 1u);
    Ticks(1);
    EXPECT_EQ(w.steps.size(), 2u);
}

TEST_F(Routines, WaitUntilTestsEachFrameAndDoesNotSuspendWhenAlreadyTrue) {
    Walker& w = Make();
    StartRoutine(w, w.Until());
    Ticks(3);
    EXPECT_TRUE(w.steps.empty());
    w.flag = true;
    const int f = Frame();
    Ticks(1);
    EXPECT_EQ(w.steps, (Steps{At("until", f + 1)})) << "WaitWhile(flag) waits while it holds";
    w.flag = false;
    Ticks(1);
    EXPECT_EQ(w.steps.back(), At("while", f + 2));

    // Needs a second Walker, whose flag is set before the start. No tick follows, so "until" can
    // only have been recorded inside StartRoutine.
    Walker& now = Make("now");
    now.flag = true;
    StartRoutine(now, now.Until());
    // Asserts rather than expects, because the next line indexes the vector and must not run on an
    // empty one.
    ASSERT_FALSE(now.steps.empty());
    EXPECT_EQ(now.steps[0], At("until", Frame())) << "a true condition does not wait";
}

TEST_F(Routines, StopByHandleFreesTheFrameAndLeavesTheHandleInert) {
    Walker& w = Make();
    RoutineHandle h = StartRoutine(w, w.Guarded());
    // Both handles name the same routine, so stopping through one must show in the other.
    RoutineHandle copy = h;
    Ticks(2);
    StopRoutine(h);
    EXPECT_EQ(w.freed, 1) << "the frame's locals are destroyed at the stop";
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(copy.IsRunning());
    StopRoutine(copy);  // no-op
    // The pooled record is reused; the old handle must not reach the new routine.
    RoutineHandle next = StartRoutine(w, w.Guarded());
    StopRoutine(h);
    EXPECT_TRUE(next.IsRunning());
    EXPECT_FALSE(RoutineHandle{}.IsRunning());
    StopRoutine(RoutineHandle{});
}

TEST_F(Routines, OwnerDeactivatedOrDestroyedStopsOnlyItsRoutines) {
    Walker& a = Make("a");
    Walker& b = Make("b");
    RoutineHandle ha = StartRoutine(a, a.Guarded());
    RoutineHandle hb = StartRoutine(b, b.Guarded());
    // Deactivation stops the routine inside the call: the checks below follow without a tick.
    // Destroy further down is deferred, which is why that half of the test ticks before it looks.
    a.GetSceneObject().SetActive(false);
    EXPECT_FALSE(ha.IsRunning());
    EXPECT_EQ(a.freed, 1);
    EXPECT_TRUE(hb.IsRunning());
    a.GetSceneObject().SetActive(true);
    Ticks(1);
    EXPECT_FALSE(ha.IsRunning()) << "reactivation does not bring a routine back";

    engine.Destroy(&b.GetSceneObject());
    Ticks(1);
    EXPECT_FALSE(hb.IsRunning());
    EXPECT_EQ(runner.ActiveCount(), 0u);
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
    Walker& w = Make("sleeper");
    w.GetSceneObject().SetActive(false);
    // Calling Frames() only creates the routine and the runner would run its body. A refused start
    // therefore leaves steps empty, without even "a".
    RoutineHandle h = StartRoutine(w, w.Frames());
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(w.steps.empty());
    EXPECT_TRUE(log.ContainsError("Walker"));
}

TEST_F(Routines, NestedRoutineRunsInsideTheParentAndContinuesItInTheSameFrame) {
    Walker& w = Make();
    const int f = Frame();
    RoutineHandle h = StartRoutine(w, w.Parent());
    EXPECT_EQ(runner.ActiveCount(), 1u) << "a nested routine is part of its parent";
    Ticks(1);
    EXPECT_EQ(w.steps, (Steps{At("parent-in", f), At("child-in", f), At("child-out", f + 1), At("parent-out", f + 1)}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(w.freed, 2);
}

TEST_F(Routines, StoppingTheParentFreesTheNestedFramesToo) {
    Walker& w = Make();
    RoutineHandle h = StartRoutine(w, w.Parent());
    h.Stop();
    EXPECT_EQ(w.freed, 2);
    Ticks(2);
    // The two entries are "parent-in" and "child-in", both recorded during the start, before the
    // stop.
    EXPECT_EQ(w.steps.size(), 2u) << "neither frame runs again";
}

TEST_F(Routines, NestedRoutineStoppingItsRootDoesNotContinueTheParent) {
    Walker& w = Make();
    RoutineHandle root;
    // The address is passed before root has a value. The assignment happens when StartRoutine
    // returns, with the child suspended at its first wait, and the child reads the handle one
    // frame later.
    root = StartRoutine(w, w.ParentOfStopper(&root));
    // The first tick runs the stop and the child's last step. Normally the parent would continue
    // in that same frame; the second tick shows that it does not do so later either.
    Ticks(2);
    ASSERT_EQ(w.steps.size(), 1u);
    EXPECT_EQ(w.steps[0].substr(0, 9), "child-end");
    EXPECT_EQ(runner.ActiveCount(), 0u);
}

TEST_F(Routines, AwaitingAHandleWaitsForThatRoutine) {
    Walker& w = Make();
    const int f = Frame();
    StartRoutine(w, w.AwaitOther());
    Ticks(2);  // Frames() ends in f + 2, before its waiter's turn in the same pass
    Ticks(1);
    // "a" comes at f, "b" at f + 1 and "c" at f + 2, and the waiter continues in the frame after
    // that, f + 3.
    EXPECT_EQ(w.steps.back(), At("joined", f + 3));

    // A stopped routine releases its waiter too.
    Walker& v = Make("v");
    StartRoutine(v, v.AwaitOther());
    v.other.Stop();
    Ticks(1);
    EXPECT_EQ(v.steps.back(), At("joined", Frame()));
}

TEST_F(Routines, ExceptionIsLoggedWithTheOwnerTypeAndStopsOnlyThatRoutine) {
    Walker& w = Make();
    Walker& bystander = Make("b");
    RoutineHandle bad = StartRoutine(w, w.ParentOfThrowing());
    // Started after the failing routine, so it shows that the exception reaches neither the other
    // routine nor the caller of Tick.
    RoutineHandle good = StartRoutine(bystander, bystander.Guarded());
    Ticks(1);
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(good.IsRunning());
    EXPECT_EQ(w.freed, 1) << "the parent's frame is freed with the thrower's";
    EXPECT_TRUE(log.ContainsError("Walker"));
    EXPECT_TRUE(log.ContainsError("saw jammed"));
    Ticks(2);
    EXPECT_EQ(w.steps.size(), 1u);
}

TEST_F(Routines, ThrowingConditionStopsTheRoutine) {
    Walker& w = Make();
    // Takes the Walker as a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures stay in the lambda object and are valid only as long as it lives.
    auto body = [](Walker* self) -> Routine {
        co_await WaitUntil([]() -> bool { throw std::runtime_error("bad sensor"); });
        self->Step("never");
    };
    RoutineHandle h = runner.Start(w, body(&w));
    EXPECT_FALSE(h.IsRunning()) << "tested at once: the throw comes through the routine";
    EXPECT_TRUE(log.ContainsError("bad sensor"));

    int calls = 0;
    auto later = [](int* n) -> Routine {
        co_await WaitUntil([n]() -> bool {
            // The first test, made during the start, raises the count to 1 and returns false, so
            // the routine suspends. The test in the next frame raises it to 2 and throws, which
            // covers a failure inside the runner's pass.
            if (++*n > 1) throw std::runtime_error("late failure");
            return false;
        });
    };
    RoutineHandle h2 = runner.Start(w, later(&calls));
    EXPECT_TRUE(h2.IsRunning());
    Ticks(1);
    EXPECT_FALSE(h2.IsRunning());
    EXPECT_TRUE(log.ContainsError("late failure"));
}

TEST_F(Routines, StopItselfTakesEffectAtTheNextSuspension) {
    Walker& w = Make();
    RoutineHandle self;
    self = StartRoutine(w, w.StopsItself(&self));
    Ticks(3);
    // "x" and "after-stop" are the two. Without the stop, the third step would have followed on
    // the second tick.
    ASSERT_EQ(w.steps.size(), 2u);
    EXPECT_EQ(w.steps[1].substr(0, 10), "after-stop");
    EXPECT_EQ(runner.ActiveCount(), 0u);
}

// Starting many routines from inside a routine grows the runner's lists mid-pass; stopping
// others, including ones later in the pass, must not disturb it.
TEST_F(Routines, StartsAndStopsDuringThePassAreSafe) {
    Walker& w = Make();
    std::vector<RoutineHandle> spawned;
    int resumed = 0;
    auto spawnee = [](int* n) -> Routine {
        for (;;) {
            co_await NextFrame();
            ++*n;
        }
    };
    // Captures by reference, so this lambda must outlive its routine. It is a named local, and the
    // routine ends on the second tick, well inside the test.
    auto spawner = [&](Walker* self) -> Routine {
        co_await NextFrame();
        for (int i = 0; i < 200; ++i) spawned.push_back(StartRoutine(*self, spawnee(&resumed)));
        co_await NextFrame();
        // Stops the even indexes 0 to 198, which is 100 of the 200 and alternates stopped with
        // running routines through the list.
        for (size_t i = 0; i < spawned.size(); i += 2) spawned[i].Stop();
    };
    StartRoutine(w, spawner(&w));
    Ticks(1);
    // The 200 spawned routines and the spawner, which is waiting at its second NextFrame.
    EXPECT_EQ(runner.ActiveCount(), 201u);
    EXPECT_EQ(resumed, 0) << "routines started during the pass first resume in the next";
    Ticks(1);
    // The spawner ran first and stopped half, so only the other 100 resumed this frame.
    EXPECT_EQ(resumed, 100);
    // 201 less the 100 stopped and the spawner, which has run to its end.
    EXPECT_EQ(runner.ActiveCount(), 100u);
    Ticks(1);
    EXPECT_EQ(resumed, 200);
}

TEST_F(Routines, RecordsAreReusedWhenRoutinesComeAndGo) {
    Walker& w = Make();
    for (int i = 0; i < 5; ++i) {
        StartRoutine(w, w.Frames());
        Ticks(3);
    }
    // Measured after five rounds with one routine alive at a time. Fifty more such rounds must not
    // raise it; a record lost per round would.
    const size_t pool = runner.PoolSize();
    for (int i = 0; i < 50; ++i) {
        StartRoutine(w, w.Frames());
        Ticks(3);
    }
    EXPECT_EQ(runner.PoolSize(), pool);
}

TEST_F(Routines, ShutdownStopsEverything) {
    // Declared outside the block, since the Sentinels write to it while the local engine is being
    // destroyed.
    int freed = 0;
    auto forever = [](int* n) -> Routine {
        Sentinel s(n);
        for (;;) co_await NextFrame();
    };
    {
        EngineContext local_ctx;
        ScopedContext local_scope(local_ctx);
        StandardEngine local(local_ctx);
        local.CreateActiveScene("s");
        Component& c = local.ActiveScene().CreateObject("o").AddComponent<Walker>();
        StartRoutine(c, forever(&freed));
        // Started on the runner without an owner, so no component's end can stop it. The total of
        // 2 needs the runner's own teardown to free this frame.
        local.Get<engine::RoutineRunner>().Start(forever(&freed));
        local.Tick(0.1f);
    }
    EXPECT_EQ(freed, 2);
}

TEST(RoutineRunner, HandleOutlivingItsRunnerIsInert) {
    EngineContext ctx;
    RoutineHandle h;
    {
        // Built directly on a context, with no engine or scene. The handle is declared outside the
        // block so that it is still there when the runner is gone.
        RoutineRunner runner(ctx);
        auto wait = []() -> Routine { co_await NextFrame(); };
        h = runner.Start(wait());
        EXPECT_TRUE(h.IsRunning());
    }
    EXPECT_FALSE(h.IsRunning());
    h.Stop();
}

TEST(RoutineRunner, UnstartedRoutineIsFreedWithoutRunning) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    auto body = [](std::shared_ptr<int>, bool* r) -> Routine {
        *r = true;
        // This keyword is what makes the lambda a coroutine. Without one it would be a plain
        // function and its body would run at the call.
        co_return;
    };
    {
        Routine r = body(token, &ran);
        EXPECT_EQ(token.use_count(), 2) << "the frame holds its copy of the argument";
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1) << "dropping the routine freed its frame";
}

}  // namespace

namespace {

class BigFrame : public Component {
    SA_COMPONENT(BigFrame)
public:
    // A local array far past the pooled sizes: its frame comes from the heap every time.
    Routine Large() {
        // Read again after the wait, so the array has to survive the suspension and be part of the
        // coroutine's frame rather than of the stack.
        char buffer[3 * RoutineFramePoolMaxBytes] = {};
        co_await NextFrame();
        for (char c : buffer) sum += c;
    }
    int sum = 0;
};

}  // namespace

// Frames of routines that ended are handed to the next routines of their size: a second wave of
// the same routines takes nothing from the heap, while those alive at once each keep their own.
TEST_F(Routines, EndedFramesAreReusedSoSteadyStartsDoNotTouchTheHeap) {
    Walker& w = Make();
    // Keeps 20 routines alive at once, so that a wave needs 20 separate frames, then ticks until
    // all have ended and given them up.
    auto wave = [&] {
        std::vector<RoutineHandle> handles;
        for (int i = 0; i < 20; ++i) handles.push_back(StartRoutine(w, w.Frames()));
        Ticks(3);
        for (const RoutineHandle& h : handles) EXPECT_FALSE(h.IsRunning());
    };
    wave();
    // The counters come from a free function, not from this fixture's runner, so the test compares
    // differences and not absolute values.
    const RoutineFramePoolStats warm = GetRoutineFramePoolStats();
    wave();
    const RoutineFramePoolStats after = GetRoutineFramePoolStats();
    EXPECT_EQ(after.from_heap, warm.from_heap) << "the second wave took frames from the heap";
    EXPECT_EQ(after.reused - warm.reused, 20);
    // Two waves of 20 routines with three steps each.
    EXPECT_EQ(w.steps.size(), 120u) << "every routine ran all its steps";

    BigFrame& big = engine.ActiveScene().CreateObject("big").AddComponent<BigFrame>();
    const long heap = GetRoutineFramePoolStats().from_heap;
    // The first routine has ended before the second starts, so a kept frame would be free for it.
    // A rise of 2 shows that each start went to the heap.
    for (int i = 0; i < 2; ++i) {
        StartRoutine(big, big.Large());
        Ticks(2);
    }
    EXPECT_EQ(GetRoutineFramePoolStats().from_heap - heap, 2) << "a frame too large to pool is not kept";
}
