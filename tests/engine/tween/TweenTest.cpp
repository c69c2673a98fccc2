// Tweens through a real engine: ease curves at known points, timing with delays, loops and
// yoyo, the time scale, kills with and without completing, weak handles, lost targets,
// sequences, shakes and punches, and callbacks that create or kill tweens mid-update.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

// Holds a plain value for tweens to drive, and can start one from inside the frame's update when
// the flag is set.
class Fader : public Component {
    SA_COMPONENT(Fader)
public:
    float alpha = 1;
    bool fade_in_update = false;
    // Starts a fade from Update, as game code does: the tween pass follows in the frame.
    void Update() override {
        if (!fade_in_update) return;
        // Cleared before the tween is made, so setting the flag once starts one fade and not one
        // per frame.
        fade_in_update = false;
        // Both lambdas capture this and no target is set, so the component has to stay alive for
        // as long as the tween runs.
        GetEngine().Get<engine::TweenManager>().To([this] { return alpha; }, [this](float a) { alpha = a; }, 0.0f,
                                                   1.0f);
    }
};

struct EaseCase {
    Ease ease;
    float t, expected;
};

// The expected values follow from the curve formulas. For example, the in-out quad at 0.25 is 2 *
// 0.25^2 = 0.125, and at 0.75 it mirrors to 1 - 0.125 = 0.875. The bounce-in at 0.5 is 1 minus the
// bounce-out there, 1 - 0.765625 = 0.234375. Inputs outside 0 to 1 are clamped: 2 gives 1 and -1
// gives 0.
TEST(Ease, CurvesAtKnownPoints) {
    const EaseCase cases[] = {
        {Ease::Linear, 0.25f, 0.25f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InOutCubic, 0.75f, 0.9375f},
        {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::OutSine, 0.5f, 0.7071068f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::OutBounce, 0.2f, 0.3025f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutQuart, 0.25f, 0.03125f},
        {Ease::Linear, 2.0f, 1.0f},
        {Ease::OutQuad, -1.0f, 0.0f},
        // In-out elastic: two halves of 2^(+-(20t - 10)) sin((20t - 11.125) 2pi / 4.5) / 2, point
        // symmetric about (0.5, 0.5), overshooting on both sides.
        {Ease::InOutElastic, 0.1f, 0.000339157f},
        {Ease::InOutElastic, 0.25f, 0.0119694f},
        {Ease::InOutElastic, 0.4f, -0.1174616f},
        {Ease::InOutElastic, 0.5f, 0.5f},
        {Ease::InOutElastic, 0.6f, 1.1174616f},
        {Ease::InOutElastic, 0.75f, 0.9880306f},
        {Ease::InOutElastic, 0.9f, 0.9996608f},
    };
    for (const EaseCase& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << EnumToName(c.ease) << " at " << c.t;
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
    // Walks the enum's own table, so a curve added there is checked with no change here. A curve
    // that missed 0 or 1 would make tweens jump at their start or end.
    for (const auto& e : EnumInfo<Ease>::kEntries) {
        EXPECT_NEAR(EaseValue(e.value, 0.0f), 0.0f, 1e-6f) << e.name;
        EXPECT_NEAR(EaseValue(e.value, 1.0f), 1.0f, 1e-6f) << e.name;
    }
}

// Runs each test on a fresh engine with a scene and a log capture. Members are destroyed in
// reverse order, so the engine goes first, while the log sink, the installed scope and the context
// it was built with still exist.
class Tweens : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.CreateActiveScene("t");
    }
    // The sink is destroyed before the context, so it has to be taken out of the context's log
    // first or the log would keep a pointer to a dead object.
    void TearDown() override { ctx.log.RemoveSink(&log); }
    // 0.125 s frames add up exactly in float, so timings land on exact values.
    void Ticks(int n, float dt = 0.125f) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }
    SceneObject& Obj(const char* name = "o") { return engine.ActiveScene().CreateObject(name); }
    // Linear ease makes the expected value simple: from + (to - from) * elapsed / duration. Tweens
    // made here all write the same member, so when several run at once the last to write decides
    // what a test reads.
    TweenHandle Value(float from, float to, float duration) {
        return tw.TweenFloat(from, to, duration, [this](float v) { value = v; }).SetEase(Ease::Linear);
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink log;
    StandardEngine engine{ctx};
    TweenManager& tw = engine.Get<engine::TweenManager>();
    // Starts outside the range the value tweens cover, so a test can tell "not written yet" from
    // "written with a start of 0".
    float value = -1;
};

TEST_F(Tweens, ValueTweenAdvancesFromTheNextFrameAndCompletesOnce) {
    int completes = 0;
    TweenHandle h = Value(0, 10, 1).OnComplete([&] { ++completes; });
    EXPECT_EQ(value, -1) << "nothing is applied in the frame the tween is made";
    Ticks(2);
    EXPECT_FLOAT_EQ(value, 2.5f);
    // Seven frames are 0.875 s, one short of the end, so the tween must still be active and its
    // callback not yet run.
    Ticks(5);
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(completes, 0);
    Ticks(1);
    EXPECT_FLOAT_EQ(value, 10);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(h.IsActive());
    Ticks(2);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(tw.ActiveCount(), 0u);
}

// Update runs before the tween pass of the same frame, so the pass meets a tween that is only
// moments old and must leave it alone. Alpha is therefore still 1 after the first tick and drops
// in the second.
TEST_F(Tweens, TweenMadeDuringTheFrameFirstMovesInTheNext) {
    Fader& f = Obj().AddComponent<Fader>();
    f.fade_in_update = true;
    Ticks(1);
    EXPECT_EQ(f.alpha, 1);
    Ticks(1);
    EXPECT_LT(f.alpha, 1);
}

// The delay is four frames. The value changes to 6 after two of them, so the run goes from 6 to 10
// and stands at 8 half way. A start read when the tween was made would give 5 there instead.
TEST_F(Tweens, ToReadsItsStartWhenTheDelayEnds) {
    float v = 0;
    TweenHandle h = tw.To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.5f);
    Ticks(2);
    v = 6;  // changed during the delay: the tween starts from here
    Ticks(2);
    EXPECT_FLOAT_EQ(v, 6);
    Ticks(4);
    EXPECT_FLOAT_EQ(v, 8);
    Ticks(4);
    EXPECT_FLOAT_EQ(v, 10);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(Tweens, VectorAndColourTweensInterpolateEveryChannel) {
    Vec3 p{};
    Color c = Color::Black();
    tw.FromTo(Vec3{0, 0, 0}, Vec3{4, 8, -4}, 1.0f, [&](Vec3 x) { p = x; }).SetEase(Ease::Linear);
    tw.FromTo(Color::Clear(), Color::White(), 1.0f, [&](Color x) { c = x; }).SetEase(Ease::Linear);
    // Four frames are half of the second, so each channel, alpha included, sits midway between its
    // two ends.
    Ticks(4);
    EXPECT_EQ(p, (Vec3{2, 4, -2}));
    EXPECT_EQ(c, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
}

// One row of the loop table: the settings, how long to run, and the value and state expected
// afterwards.
struct LoopCase {
    int loops;
    LoopType type;
    int frames;  // of 0.125 s, tween of 1 s from 0 to 8
    float expected;
    bool active;
};

TEST_F(Tweens, LoopsRestartOrYoyo) {
    const LoopCase cases[] = {
        {2, LoopType::Restart, 4, 4, true}, {2, LoopType::Restart, 12, 4, true}, {2, LoopType::Restart, 16, 8, false},
        {2, LoopType::Yoyo, 12, 4, true},   {2, LoopType::Yoyo, 10, 6, true},    {2, LoopType::Yoyo, 16, 0, false},
        {3, LoopType::Yoyo, 24, 8, false},  {-1, LoopType::Yoyo, 84, 4, true},   {-1, LoopType::Restart, 82, 2, true},
    };
    for (const LoopCase& c : cases) {
        TweenHandle h = Value(0, 8, 1).SetLoops(c.loops, c.type);
        Ticks(c.frames);
        EXPECT_FLOAT_EQ(value, c.expected)
            << c.loops << " loops, yoyo " << (c.type == LoopType::Yoyo) << ", " << c.frames << " frames";
        EXPECT_EQ(h.IsActive(), c.active) << c.loops << " loops, " << c.frames << " frames";
        // The endless rows would otherwise run on and write the shared value during the next row.
        // For rows that have already ended this does nothing.
        h.Kill();
    }
}

TEST_F(Tweens, TimeScaleZeroStopsScaledTweensOnly) {
    float scaled = 0, unscaled = 0;
    int calls = 0, real_calls = 0;
    tw.TweenFloat(0, 1, 1, [&](float v) { scaled = v; }).SetEase(Ease::Linear);
    tw.TweenFloat(0, 1, 1, [&](float v) { unscaled = v; }).SetEase(Ease::Linear).SetIgnoreTimeScale();
    tw.DelayedCall(0.25f, [&] { ++calls; });
    // The last argument makes the call count real time, so it fires while the scale is zero.
    tw.DelayedCall(
        0.25f, [&] { ++real_calls; }, true);
    ctx.time.SetTimeScale(0);
    Ticks(4);
    EXPECT_FLOAT_EQ(scaled, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
    EXPECT_EQ(real_calls, 1);
    // Four frames of 0.125 s at half scale add 0.25 s of scaled time, just enough to fire the
    // scaled call and move the scaled tween to 0.25.
    ctx.time.SetTimeScale(0.5f);
    Ticks(4);
    EXPECT_FLOAT_EQ(scaled, 0.25f);
    EXPECT_EQ(calls, 1);
}

TEST_F(Tweens, DelayedCallFiresOnceAtItsTime) {
    int calls = 0;
    TweenHandle h = tw.DelayedCall(0.5f, [&] { ++calls; });
    Ticks(3);
    EXPECT_EQ(calls, 0);
    Ticks(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(h.IsActive());
    Ticks(4);
    EXPECT_EQ(calls, 1);
}

TEST_F(Tweens, FloatFrameTimesDoNotPushTheEndAFrameLate) {
    // 0.02f is a little under 0.02: fifty of them fall short of one second by a few ulps.
    int calls = 0;
    int completes = 0;
    tw.DelayedCall(1.0f, [&] { ++calls; });
    TweenHandle h = Value(0, 10, 1).OnComplete([&] { ++completes; });
    // At 49 frames the clock is near 0.98 s, clearly short of the end. The 50th lands a hair under
    // 1 s, so the end test needs a small tolerance or both would finish on frame 51.
    Ticks(49, 0.02f);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(h.IsActive());
    Ticks(1, 0.02f);
    EXPECT_EQ(calls, 1) << "the delayed call fires on the 50th frame";
    EXPECT_EQ(completes, 1) << "the tween ends on the 50th frame";
    EXPECT_FLOAT_EQ(value, 10);
}

TEST_F(Tweens, KillWithoutCompleteFreezesWithCompleteJumpsToTheEnd) {
    int completes = 0;
    TweenHandle a = Value(0, 8, 1).OnComplete([&] { ++completes; });
    Ticks(2);
    // Two frames at 8 units a second leave the value at 2, and the next two must not move it.
    a.Kill();
    Ticks(2);
    EXPECT_FLOAT_EQ(value, 2);
    EXPECT_EQ(completes, 0);

    TweenHandle b = Value(0, 8, 1).OnComplete([&] { ++completes; }).SetDelay(5);
    // No tick has passed since the tween was made, so the end value and the callback must both
    // come from within this call.
    b.Kill(true);
    EXPECT_FLOAT_EQ(value, 8) << "completing skips the delay too";
    EXPECT_EQ(completes, 1);
    b.Kill(true);  // inert: on-complete does not run again
    EXPECT_EQ(completes, 1);

    // An endless yoyo completes on its end values, not wherever its loops would stop.
    TweenHandle c = Value(0, 8, 1).SetLoops(-1, LoopType::Yoyo);
    // Eleven frames are 1.375 s, on the way back with the value at 5. Completing has to jump to 8,
    // the end of a forward pass.
    Ticks(11);
    c.Kill(true);
    EXPECT_FLOAT_EQ(value, 8);

    int called = 0;
    tw.DelayedCall(3, [&] { ++called; }).Kill(true);
    EXPECT_EQ(called, 1) << "completing a delayed call makes the call";
    EXPECT_EQ(tw.ActiveCount(), 0u);
}

TEST_F(Tweens, HandlesAreWeakAndSurviveRecordReuse) {
    TweenHandle done = Value(0, 1, 0.25f);
    Ticks(2);
    EXPECT_FALSE(done.IsActive());
    TweenHandle next = Value(0, 1, 1);  // takes the pooled record of `done`
    done.Kill(true);
    // If these reached the new tween, the delay would keep it from starting and the ease would put
    // it near 1.088 half way. The 0.5 read below rules out both.
    done.SetDelay(3).SetEase(Ease::OutBack);
    EXPECT_TRUE(next.IsActive());
    Ticks(4);
    EXPECT_FLOAT_EQ(value, 0.5f) << "the old handle's calls did not reach the new tween";
    // A default handle was given no tween at all, and queries and kills on it must be harmless.
    EXPECT_FALSE(TweenHandle{}.IsActive());
    TweenHandle{}.Kill(true);
}

TEST_F(Tweens, DestroyedTargetEndsItsTweensSilently) {
    SceneObject& o = Obj();
    int completes = 0, updates = 0;
    TweenHandle move = tw.Move(o.GetTransform(), {8, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++completes; });
    // A value tween targeted at a component dies with it as well.
    Fader& f = o.AddComponent<Fader>();
    // The lambdas hold a reference to the component. Setting it as the target is what ties the
    // tween's life to it, so that they are not called after it is destroyed.
    TweenHandle fade =
        tw.To([&f] { return f.alpha; }, [&f](float a) { f.alpha = a; }, 0.0f, 1.0f).SetTarget(f).OnUpdate([&] {
            ++updates;
        });
    Ticks(4);
    EXPECT_FLOAT_EQ(o.GetTransform().GetPosition().x, 4);
    engine.Destroy(&o);
    Ticks(1);  // the object goes at the end of this frame: its tweens still ran in it
    // Taken after the frame in which the object goes, because the tween may still update in that
    // frame. From here on the count must stand still.
    const int updates_before = updates;
    Ticks(1);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(fade.IsActive());
    EXPECT_EQ(updates, updates_before);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(tw.ActiveCount(), 0u);
    // Completing a tween that ended with its target must not bring its callback back.
    move.Kill(true);
    EXPECT_EQ(completes, 0);
}

TEST_F(Tweens, KillAllOfATargetSparesOthers) {
    SceneObject& a = Obj("a");
    SceneObject& b = Obj("b");
    int completes = 0;
    tw.Move(a.GetTransform(), {1, 0, 0}, 1).OnComplete([&] { ++completes; });
    tw.Scale(a.GetTransform(), {2, 2, 2}, 1).OnComplete([&] { ++completes; });
    TweenHandle other = tw.Move(b.GetTransform(), {1, 0, 0}, 1);
    // The tweens were made on the object's transform, yet passing the object finds them. The
    // result is the number killed, and completing them applies their end values at once.
    EXPECT_EQ(tw.KillAllOf(a, true), 2);
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(a.GetTransform().GetLocalScale(), (Vec3{2, 2, 2}));
    EXPECT_TRUE(other.IsActive());
    EXPECT_EQ(tw.KillAllOf(a), 0);
}

TEST_F(Tweens, TransformTweensReachTheirEnds) {
    Transform& t = Obj().GetTransform();
    t.SetEulerAngles({0, 350, 0});
    tw.Move(t, {1, 2, 3}, 0.5f);
    tw.Scale(t, {3, 3, 3}, 0.5f);
    // Linear ease makes the half-way angle predictable. The move and the scale keep their default
    // ease, so they are checked only at their ends.
    TweenHandle r = tw.Rotate(t, {0, 10, 0}, 0.5f).SetEase(Ease::Linear);
    Ticks(2);
    // Half way from 350 to 10 the short way round is 0, not 180.
    const float y = t.GetEulerAngles().y;
    // An angle at the wrap point may read as just above 0 or just below 360, so both sides are
    // accepted.
    EXPECT_TRUE(y < 0.01f || y > 359.99f) << y;
    Ticks(2);
    EXPECT_NEAR(Distance(t.GetPosition(), {1, 2, 3}), 0, 1e-5f);
    EXPECT_EQ(t.GetLocalScale(), (Vec3{3, 3, 3}));
    EXPECT_NEAR(t.GetEulerAngles().y, 10, 1e-3f);
    EXPECT_FALSE(r.IsActive());

    Transform& spin = Obj("spin").GetTransform();
    float seen_max = 0;
    tw.RotateBy(spin, {0, 270, 0}, 1).SetEase(Ease::Linear).OnUpdate([&] {
        seen_max = std::max(seen_max, spin.GetLocalEulerAngles().y);
    });
    Ticks(8);
    EXPECT_GT(seen_max, 180.0f) << "RotateBy goes the long way when asked to";
    EXPECT_NEAR(spin.GetLocalEulerAngles().y, 270, 1e-3f);
}

TEST_F(Tweens, ShakeStaysWithinStrengthEndsAtRestAndRepeatsWithTheSeed) {
    // Seeds the generator right before the shake and uses a new object at the same place, so two
    // runs with one seed differ in nothing that should affect the path.
    auto run = [&](uint32_t seed) {
        ctx.random.Seed(seed);
        Transform& t = Obj().GetTransform();
        t.SetLocalPosition({5, 0, 0});
        std::vector<Vec3> path;
        bool within = true;
        tw.ShakePosition(t, 1, Vec3{1, 0.5f, 0}, 10, 90).OnUpdate([&] {
            Vec3 d = t.GetLocalPosition() - Vec3{5, 0, 0};
            // The small excess over the strength allows for float rounding. The z strength is
            // zero, so that axis must not move at all.
            within = within && std::abs(d.x) <= 1.0001f && std::abs(d.y) <= 0.5001f && d.z == 0;
            path.push_back(t.GetLocalPosition());
        });
        // Forty frames are about 1.33 s, past the one-second shake, so the position read next is
        // the one it leaves behind. It is compared exactly: no drift may remain.
        for (int i = 0; i < 40; ++i) engine.Tick(1.0f / 30);
        EXPECT_TRUE(within);
        EXPECT_EQ(t.GetLocalPosition(), (Vec3{5, 0, 0}));
        return path;
    };
    std::vector<Vec3> first = run(7);
    std::vector<Vec3> again = run(7);
    EXPECT_EQ(first, again);
    bool moved = false;
    // A shake that did nothing would pass the checks on bounds, rest and repeatability, so some
    // point must lie clearly away from the start.
    for (Vec3 p : first) moved = moved || Distance(p, {5, 0, 0}) > 0.1f;
    EXPECT_TRUE(moved);
}

TEST_F(Tweens, PunchSwingsPastTheStartAndSettlesOnIt) {
    Transform& t = Obj().GetTransform();
    // Both extremes begin at the resting scale, so they change only if the punch really goes above
    // or below it.
    float lo = 1, hi = 1;
    tw.PunchScale(t, {0.5f, 0.5f, 0.5f}, 1, 3, 1).OnUpdate([&] {
        lo = std::min(lo, t.GetLocalScale().x);
        hi = std::max(hi, t.GetLocalScale().x);
    });
    // Seventy frames run a little past the one-second punch, so the last check sees the settled
    // scale and not a late swing.
    for (int i = 0; i < 70; ++i) engine.Tick(1.0f / 60);
    EXPECT_GT(hi, 1.3f);
    EXPECT_LT(lo, 0.9f) << "elasticity 1 swings below the start";
    EXPECT_EQ(t.GetLocalScale(), Vec3::One());
}

// Timeline: a [0,1) joined by b [0,0.5), then 0.5 s of nothing, a callback at 1.5, c [1.5,2.5),
// and d inserted at 0.25 for 0.25 s.
TEST_F(Tweens, SequencePlacesAppendJoinInsertIntervalAndCallbacks) {
    float a = -1, b = -1, c = -1, d = -1;
    std::vector<float> marks;
    // The tween's callback outlives this helper's call, so it captures the pointer by value. The
    // floats it points to stay alive in the test.
    auto lin = [&](float* out, float dur) {
        return tw.TweenFloat(0, 1, dur, [out](float v) { *out = v; }).SetEase(Ease::Linear);
    };
    int completes = 0;
    Sequence s = tw.CreateSequence();
    s.Append(lin(&a, 1)).Join(lin(&b, 0.5f)).AppendInterval(0.5f);
    s.AppendCallback([&] { marks.push_back(ctx.time.GetTime()); });
    s.Append(lin(&c, 1)).Insert(0.25f, lin(&d, 0.25f));
    s.OnComplete([&] { ++completes; });
    // Appended parts set the length: 1 + 0.5 + 1 = 2.5. The joined b and the inserted d lie inside
    // the first second and add nothing.
    EXPECT_FLOAT_EQ(s.Duration(), 2.5f);
    EXPECT_EQ(tw.ActiveCount(), 1u) << "the sequence drives its tweens";

    Ticks(2);  // 0.25
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    // The playhead has just reached d's start, so its first value is written: 0 and no longer -1.
    EXPECT_FLOAT_EQ(d, 0);
    EXPECT_FLOAT_EQ(c, -1) << "not started yet";
    Ticks(2);  // 0.5
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(d, 1);
    Ticks(7);  // 1.375
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_TRUE(marks.empty());
    Ticks(1);  // 1.5
    ASSERT_EQ(marks.size(), 1u);
    Ticks(4);  // 2.0
    // This tween starts at 1.5, so at 2.0 it is half way through its one second.
    EXPECT_FLOAT_EQ(c, 0.5f);
    Ticks(4);  // 2.5
    EXPECT_FLOAT_EQ(c, 1);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(marks.size(), 1u);
}

TEST_F(Tweens, RestartingSequenceRewindsItsTweensAndRefiresCallbacks) {
    float a = -1, b = -1;
    int marks = 0;
    Sequence s = tw.CreateSequence();
    s.Append(tw.TweenFloat(0, 1, 0.5f, [&](float v) { a = v; }).SetEase(Ease::Linear));
    s.AppendCallback([&] { ++marks; });
    s.Append(tw.TweenFloat(10, 11, 0.5f, [&](float v) { b = v; }).SetEase(Ease::Linear));
    s.SetLoops(2);
    Ticks(7);
    // Seven frames are 0.875 s, which is 0.375 into the second tween: 10 + 0.375 / 0.5 = 10.75.
    EXPECT_FLOAT_EQ(b, 10.75f);
    Ticks(2);  // 0.125 into the second loop
    EXPECT_FLOAT_EQ(a, 0.25f);
    EXPECT_FLOAT_EQ(b, 10) << "rewound to its start";
    // The callback sits at 0.5 s and the second pass has reached only 0.125, so it has not fired
    // again yet.
    EXPECT_EQ(marks, 1);
    Ticks(7);
    EXPECT_EQ(marks, 2);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Tweens, YoyoSequencePlaysBackToItsStart) {
    float a = -1, b = -1;
    Sequence s = tw.CreateSequence();
    s.Append(tw.TweenFloat(0, 1, 0.5f, [&](float v) { a = v; }).SetEase(Ease::Linear));
    s.Append(tw.TweenFloat(10, 11, 0.5f, [&](float v) { b = v; }).SetEase(Ease::Linear));
    s.SetLoops(2, LoopType::Yoyo);
    // The way out takes 1 s, so 1.25 s puts the playhead back at 0.75, half way through the second
    // tween. The first has not been re-entered and keeps its end value.
    Ticks(10);  // 0.25 into the way back: the second tween rewinds
    EXPECT_FLOAT_EQ(b, 10.5f);
    EXPECT_FLOAT_EQ(a, 1);
    Ticks(6);
    EXPECT_FLOAT_EQ(a, 0);
    EXPECT_FLOAT_EQ(b, 10);
    EXPECT_FALSE(s.IsActive());
}

// Where two members drive one value, the one nearest the playhead must win in both directions.
TEST_F(Tweens, SequenceMembersOnOneValueHandOverBothWays) {
    Sequence s = tw.CreateSequence();
    s.Append(Value(0, 1, 0.5f)).Append(Value(1, 2, 0.5f));
    s.SetLoops(2, LoopType::Yoyo);
    Ticks(6);
    EXPECT_FLOAT_EQ(value, 1.5f);
    Ticks(4);  // 0.25 into the way back
    EXPECT_FLOAT_EQ(value, 1.5f);
    // The playhead is now at 0.25, inside the first member. The second rewinds to its start of 1,
    // and if that were written after the first member's 0.5, the value would read 1.
    Ticks(4);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(Tweens, CompletingASequenceRunsWhatIsLeft) {
    float a = -1;
    int marks = 0, completes = 0;
    Sequence s = tw.CreateSequence();
    s.Append(tw.TweenFloat(0, 1, 1, [&](float v) { a = v; }));
    s.AppendCallback([&] { ++marks; });
    s.OnComplete([&] { ++completes; });
    // One frame gets the sequence going, so the kill has to finish a half-played tween and also
    // run the callback the playhead has not reached.
    Ticks(1);
    s.Kill(true);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(completes, 1);
}

TEST_F(Tweens, SequenceRefusesLateOrDoubleMembership) {
    Sequence s = tw.CreateSequence();
    TweenHandle t = Value(0, 1, 1);
    s.Append(t);
    Sequence other = tw.CreateSequence();
    // The tween already belongs to s, so this is refused with an error and the second sequence
    // keeps a length of zero.
    other.Append(t);
    EXPECT_TRUE(log.ContainsError("already in a sequence"));
    EXPECT_FLOAT_EQ(other.Duration(), 0);
    t.Kill();
    EXPECT_TRUE(t.IsActive()) << "a tween inside a sequence is killed with its sequence";
    // The first tick sets the sequence playing. After that its timeline is closed, so the next
    // append is refused and the length stays at 1.
    Ticks(1);
    s.Append(Value(0, 1, 1));
    EXPECT_TRUE(log.ContainsError("only before it plays"));
    EXPECT_FLOAT_EQ(s.Duration(), 1);
    s.Kill();
    EXPECT_FALSE(t.IsActive());
}

// The legs measure 1 and 3, so one second covers 4 units. The corner is reached at 0.25 s, where
// equal time per leg would put it at 0.5 s, and at 0.75 s the coin is 3 units along, at height 2.
TEST_F(Tweens, MovePathVisitsEachPointAtAnEvenSpeed) {
    Transform& coin = Obj("coin").GetTransform();
    bool arrived = false;
    const Vec3 path[] = {{1, 0, 0}, {1, 3, 0}};
    tw.MovePath(coin, path, 1).OnComplete([&] { arrived = true; });
    Ticks(2);  // a quarter of the length: the first leg's end
    EXPECT_NEAR(Distance(coin.GetPosition(), {1, 0, 0}), 0, 1e-5f);
    Ticks(4);
    EXPECT_NEAR(Distance(coin.GetPosition(), {1, 2, 0}), 0, 1e-5f);
    EXPECT_FALSE(arrived);
    Ticks(2);
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(Distance(coin.GetPosition(), {1, 3, 0}), 0, 1e-5f);
}

TEST_F(Tweens, CallbacksMayKillAndCreateTweensDuringUpdate) {
    // Kills itself from its own on-update: no further values, no on-complete.
    int updates = 0, completes = 0;
    // Declared before it is assigned because the callback captures it by reference and reads it
    // only later, once the handle is set.
    TweenHandle self;
    self = Value(0, 1, 1)
               .OnUpdate([&] {
                   if (++updates == 2) self.Kill();
               })
               .OnComplete([&] { ++completes; });
    // Kills a tween later in this frame's list: that one does not run this frame.
    float victim = 0;
    TweenHandle later;
    // Made before its victim, so it comes earlier in the list. It fires in frame 2, and the victim
    // keeps the 0.125 it got in frame 1.
    tw.DelayedCall(0.25f, [&] { later.Kill(); });
    later = tw.TweenFloat(0, 1, 1, [&](float v) { victim = v; }).SetEase(Ease::Linear);
    // Completes itself from on-update, and chains 200 new tweens from on-complete.
    int chained_done = 0;
    TweenHandle chain;
    chain = Value(0, 1, 1).OnUpdate([&] { chain.Kill(true); }).OnComplete([&] {
        // Adding this many tweens while the manager is walking its list tests that growth in the
        // middle of an update does not upset the walk. They have no delay but still wait for the
        // next frame.
        for (int i = 0; i < 200; ++i) tw.DelayedCall(0, [&] { ++chained_done; });
    });
    Ticks(2);
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(self.IsActive());
    EXPECT_EQ(completes, 0);
    EXPECT_FLOAT_EQ(victim, 0.125f) << "killed in the second frame before its turn";
    EXPECT_FALSE(later.IsActive());
    EXPECT_EQ(chained_done, 200) << "made in frame 1, fired in frame 2";
    EXPECT_EQ(tw.ActiveCount(), 0u);
}

TEST_F(Tweens, RecordsAreReusedWhenTweensComeAndGo) {
    // Three frames are 0.375 s, longer than the tweens and the sequence made here, so a wave
    // leaves nothing active and its records can be taken again.
    auto wave = [&] {
        for (int i = 0; i < 20; ++i) Value(0, 1, 0.25f);
        Sequence s = tw.CreateSequence();
        s.Append(Value(0, 1, 0.125f)).AppendCallback([] {});
        Ticks(3);
    };
    wave();
    // The first wave sets the high mark. Thirty more of the same size must fit in the records it
    // left, so growth here would mean some are not given back.
    const size_t pool = tw.PoolSize();
    for (int i = 0; i < 30; ++i) wave();
    EXPECT_EQ(tw.PoolSize(), pool);
}

// Uses a manager on its own with no engine around it. The handle must notice that the manager has
// gone, and a chained call on it must still return something that can be called.
TEST(TweenManager, HandleOutlivingItsManagerIsInert) {
    EngineContext ctx;
    TweenHandle h;
    {
        TweenManager m(ctx);
        h = m.DelayedCall(1, [] {});
        EXPECT_TRUE(h.IsActive());
    }
    EXPECT_FALSE(h.IsActive());
    h.SetDelay(2).Kill(true);
}

}  // namespace
