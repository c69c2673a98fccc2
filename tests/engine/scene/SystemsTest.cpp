// Engine systems: the engine calls each in the frame's stages in the order they joined, finds an
// installed one by type, tells them of retired components, deactivated objects, unloading scenes
// and its own end, and keeps the ones it owns until every scene is freed. The standard engine's
// set runs routines, then tweens, between Update and LateUpdate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/nav/NavWorld.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/routine/Routine.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

using Trace = std::vector<std::string>;
/// an engine with no system installed
using BareEngine = Engine;

/// Records every hook under its name; N tells apart system types (the registry holds one each).
template <int N>
class Recorder final : public IEngineSystem {
public:
    /// `stages` false: the frame's stages are left out of the trace
    Recorder(Trace& trace, std::string name, bool stages = true)
        : trace_(trace), name_(std::move(name)), stages_(stages) {}
    void FixedStep(float) override { Stage("fixed"); }
    void PostUpdate(float) override { Stage("post"); }
    void Render() override { Stage("render"); }
    void OnSceneUnloading(Scene& s) override { trace_.push_back(name_ + " unloading " + s.GetName()); }
    void OnComponentRetired(Component& c) override {
        trace_.push_back(name_ + " retired " + c.GetSceneObject().GetName());
    }
    void OnObjectDeactivated(SceneObject& o) override { trace_.push_back(name_ + " deactivated " + o.GetName()); }
    void OnEngineDestroying() override { trace_.push_back(name_ + " end"); }

private:
    void Stage(const char* stage) {
        if (stages_) trace_.push_back(name_ + " " + stage);
    }
    Trace& trace_;
    std::string name_;
    bool stages_;
};

Trace* g_trace = nullptr;

class Hooks final : public Component {
    SA_COMPONENT(Hooks)
public:
    void FixedUpdate() override { g_trace->push_back("FixedUpdate"); }
    void Update() override { g_trace->push_back("Update"); }
    void LateUpdate() override { g_trace->push_back("LateUpdate"); }
};

/// Lifecycle hooks only, so the frame adds nothing to the trace.
class Life final : public Component {
    SA_COMPONENT(Life)
public:
    void OnDisable() override { g_trace->push_back("OnDisable " + GetSceneObject().GetName()); }
    void OnDestroy() override {
        g_trace->push_back("OnDestroy " + GetSceneObject().GetName());
        // An owned system is still there while the scenes are torn down, at the engine's end too.
        if (GetEngine().Find<Recorder<1>>()) g_trace->push_back("system alive");
    }
};

class SystemsTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
    Trace trace;
    EngineContext ctx;
    ScopedContext scope{ctx};
};

TEST_F(SystemsTest, SystemsRunInTheFramesStagesInTheOrderTheyJoined) {
    BareEngine engine(ctx);
    engine.Install(std::make_unique<Recorder<1>>(trace, "owned"));
    Recorder<2> added(trace, "added");
    engine.AddSystem(&added);
    engine.CreateActiveScene("s").CreateObject("o").AddComponent<Hooks>();
    trace.clear();
    engine.Tick(0.02f);  // one fixed step
    const Trace want = {"FixedUpdate", "owned fixed", "added fixed",  "Update",      "owned post",
                        "added post",  "LateUpdate",  "owned render", "added render"};
    EXPECT_EQ(trace, want);
    engine.RemoveSystem(&added);
}

TEST_F(SystemsTest, InstalledSystemsAreFoundByTypeAndOnlyInTheirEngine) {
    BareEngine bare(ctx);
    EXPECT_EQ(bare.Find<Recorder<1>>(), nullptr);
    Recorder<1>& one = bare.Install(std::make_unique<Recorder<1>>(trace, "one"));
    Recorder<2>& two = bare.Install(std::make_unique<Recorder<2>>(trace, "two"));
    EXPECT_EQ(&bare.Get<Recorder<1>>(), &one);
    EXPECT_EQ(&bare.Get<Recorder<2>>(), &two);
    EXPECT_EQ(bare.Find<RoutineRunner>(), nullptr);  // scene installs nothing of its own

    StandardEngine standard(ctx);
    EXPECT_NE(standard.Find<RoutineRunner>(), nullptr);
    EXPECT_NE(standard.Find<TweenManager>(), nullptr);
    EXPECT_NE(standard.Find<PhysicsWorld>(), nullptr);
    EXPECT_NE(standard.Find<NavWorld>(), nullptr);
    EXPECT_NE(standard.Find<ParticleWorld>(), nullptr);
    EXPECT_EQ(standard.Find<Recorder<1>>(), nullptr);
}

TEST_F(SystemsTest, SystemsHearOfRetiredComponentsDeactivatedObjectsUnloadingScenesAndTheEnd) {
    {
        BareEngine engine(ctx);
        engine.Install(std::make_unique<Recorder<1>>(trace, "sys", false));
        Scene& scene = engine.CreateActiveScene("first");
        SceneObject& gone = scene.CreateObject("gone");
        gone.AddComponent<Life>();
        SceneObject& sleeper = scene.CreateObject("sleeper");
        sleeper.AddComponent<Life>();
        scene.CreateObject("kept").AddComponent<Life>();
        trace.clear();

        engine.Destroy(&gone);
        engine.Tick(0.0f);
        EXPECT_EQ(trace, (Trace{"OnDisable gone", "sys retired gone", "OnDestroy gone", "system alive"}));

        trace.clear();
        sleeper.SetActive(false);
        EXPECT_EQ(trace, (Trace{"OnDisable sleeper", "sys deactivated sleeper"}));

        trace.clear();
        engine.CreateActiveScene("second");
        EXPECT_EQ(trace.front(), "sys unloading first");

        engine.ActiveScene().CreateObject("last").AddComponent<Life>();
        trace.clear();
    }
    // Quit tears the scenes down, then the systems hear of the end; the owned one outlived both.
    const Trace want = {"sys unloading second",
                        "OnDisable last",
                        "sys retired last",
                        "OnDestroy last",
                        "system alive",
                        "sys unloading DontDestroyOnLoad",
                        "sys end"};
    EXPECT_EQ(trace, want);
}

class Resumer final : public Component {
    SA_COMPONENT(Resumer)
public:
    void Start() override {
        StartRoutine(*this, EachFrame());
        GetEngine().Get<TweenManager>().TweenFloat(0.0f, 1.0f, 10.0f, [](float) { g_trace->push_back("tween"); });
    }
    void Update() override { g_trace->push_back("Update"); }
    void LateUpdate() override { g_trace->push_back("LateUpdate"); }
    Routine EachFrame() {
        for (;;) {
            co_await NextFrame();
            g_trace->push_back("routine");
        }
    }
};

TEST_F(SystemsTest, TheStandardEngineResumesRoutinesThenTweensBetweenUpdateAndLateUpdate) {
    StandardEngine engine(ctx);
    engine.CreateActiveScene("s").CreateObject("o").AddComponent<Resumer>();
    engine.Tick(0.02f);  // Start: the routine waits for the next frame, the tween starts next frame
    trace.clear();
    engine.Tick(0.02f);
    EXPECT_EQ(trace, (Trace{"Update", "routine", "tween", "LateUpdate"}));
}

}  // namespace
