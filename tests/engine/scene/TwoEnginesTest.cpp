// Two engines in one process, each with its own context: every registry an engine owns (objects
// and their handles, cameras, canvases, routines, tweens, the rumble device) is its own, and
// handles kept past their engine read as dead.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"

using namespace engine;

namespace {

// The routine started on this component has no end of its own, so when a handle stops reading as
// running, the cause is a stop call or the end of the engine.
class Waiter : public Component {
    SA_COMPONENT(Waiter)
public:
    Routine Forever() {
        for (;;) co_await NextFrame();
    }
};

// Members are built in order and destroyed in reverse, so the context exists before the engine
// made from it and is still there while that engine shuts down.
struct Side {
    EngineContext ctx;
    StandardEngine engine{ctx};
    Side() { engine.CreateActiveScene("side"); }
    SceneObject& Make(const char* name) { return engine.ActiveScene().CreateObject(name); }
};

TEST(TwoEngines, EachSeesOnlyItsOwnCamerasCanvasesRoutinesTweensAndObjects) {
    Side a, b;
    // Whichever context is installed, the registries go by engine.
    ScopedContext installed(a.ctx);

    SceneObject& cam_object = a.Make("Main Camera");
    cam_object.SetTag("MainCamera");
    Camera& cam = cam_object.AddComponent<Camera>();
    Canvas& canvas = a.Make("Canvas").AddComponent<Canvas>();
    EXPECT_EQ(Camera::Main(a.engine), &cam);
    EXPECT_EQ(Camera::Main(b.engine), nullptr) << "an engine without a main camera has none";
    EXPECT_EQ(a.engine.Canvases().Items(), std::vector<Canvas*>{&canvas});
    EXPECT_TRUE(b.engine.Canvases().Items().empty());

    Waiter& wa = a.Make("wa").AddComponent<Waiter>();
    Waiter& wb = b.Make("wb").AddComponent<Waiter>();
    const RoutineHandle ra = StartRoutine(wa, wa.Forever());
    const RoutineHandle rb = StartRoutine(wb, wb.Forever());
    EXPECT_EQ(a.engine.Get<engine::RoutineRunner>().ActiveCount(), 1u);
    EXPECT_EQ(b.engine.Get<engine::RoutineRunner>().ActiveCount(), 1u);
    b.engine.Get<engine::RoutineRunner>().StopAll();
    EXPECT_TRUE(ra.IsRunning()) << "stopping one engine's routines leaves the other's";
    EXPECT_FALSE(rb.IsRunning());
    // The routine behind ra is still running here, so the false answer comes from asking the other
    // engine's runner and not from a routine that has ended.
    EXPECT_FALSE(b.engine.Get<engine::RoutineRunner>().IsRunning(ra))
        << "a runner does not answer for another's handle";

    float va = 0, vb = 0;
    const TweenHandle ta = a.engine.Get<engine::TweenManager>().TweenFloat(0, 1, 1, [&](float v) { va = v; });
    const TweenHandle tb = b.engine.Get<engine::TweenManager>().TweenFloat(0, 1, 1, [&](float v) { vb = v; });
    // No ease is set on these tweens, so the check asks only for movement above zero and not for
    // an exact value at a quarter of the way.
    a.engine.Tick(0.25f);
    EXPECT_GT(va, 0.0f);
    EXPECT_EQ(vb, 0.0f) << "ticking one engine runs none of the other's tweens";
    b.engine.Get<engine::TweenManager>().KillAll();
    EXPECT_TRUE(ta.IsActive());
    EXPECT_FALSE(tb.IsActive());

    // Object handles: the two tables are separate, though slots and ids start alike.
    SceneObject& oa = a.Make("oa");
    SceneObject& ob = b.Make("ob");
    const Ref<SceneObject> ref_a(&oa), ref_b(&ob);
    EXPECT_EQ(ref_a.Get(), &oa);
    EXPECT_EQ(ref_b.Get(), &ob);
    EXPECT_FALSE(ref_a == ref_b);
    // The count is taken after oa exists. The object and component then made in b must leave it as
    // it was.
    const size_t a_count = a.engine.Objects().TakenCount();
    b.Make("extra").AddComponent<Waiter>();
    EXPECT_EQ(a.engine.Objects().TakenCount(), a_count) << "objects made in one engine join its table only";
    b.engine.Destroy(&ob);
    // Destroy only marks the end: the object goes at the end of a frame, so a tick has to pass
    // before the handle can read as null.
    b.engine.Tick(0.25f);
    EXPECT_EQ(ref_b.Get(), nullptr);
    EXPECT_EQ(ref_a.Get(), &oa) << "destroying in one engine leaves the other's objects";

    EXPECT_NE(&a.ctx.rumble, &b.ctx.rumble) << "each context has its own rumble device";
}

TEST(TwoEngines, HandlesKeptPastTheirEngineReadAsDead) {
    // The four handles are declared outside the inner block so that they outlive the engine they
    // point into.
    Ref<SceneObject> object;
    Ref<Waiter> component;
    RoutineHandle routine;
    TweenHandle tween;
    Side other;  // lives on past `gone`; its slots may have the same numbers as the dead ones
    {
        Side gone;
        SceneObject& o = gone.Make("o");
        Waiter& w = o.AddComponent<Waiter>();
        object = &o;
        component = &w;
        routine = StartRoutine(w, w.Forever());
        tween = gone.engine.Get<engine::TweenManager>().DelayedCall(10, [] {});
        other.Make("o2").AddComponent<Waiter>();
        // Proves that the handles were live first. Without it, the false results below could come
        // from handles that were not set at all.
        EXPECT_TRUE(object && component && routine.IsRunning() && tween.IsActive());
    }
    // Adds fresh live records after the engine has gone, so a handle matched by slot number alone
    // could wrongly find one of them.
    other.Make("o3").AddComponent<Waiter>();
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    EXPECT_FALSE(routine.IsRunning());
    // Calls through dead handles must do nothing, and the test passes only if they return
    // normally.
    routine.Stop();
    EXPECT_FALSE(tween.IsActive());
    tween.Kill(true);
    tween.SetEase(Ease::Linear);
    EXPECT_EQ(tween.Duration(), 0.0f);
}

}  // namespace
