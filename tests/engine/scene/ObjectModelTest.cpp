// Lifecycle order, activation, deferred destroy, handles, clones and scene loads of the engine's
// object model, observed through a probe component that records every hook it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"

using namespace engine;

namespace {

// Where the probes write, set by the fixture for the length of one test. It is null again once
// TearDown has run, so the hooks called while the engine member is destroyed record nothing.
std::vector<std::string>* g_calls = nullptr;

class Probe : public Component {
    SA_COMPONENT(Probe)
public:
    std::string label = "p";
    Ref<SceneObject> target;
    Ref<Probe> buddy;
    int updates = 0;

    // Offers the fields that the Instantiate tests check in the copy. The updates counter is left
    // out, as it is run state and not set-up data.
    void VisitFields(FieldVisitor& v) override {
        v("label", label);
        v("target", target);
        v("buddy", buddy);
    }
    void Record(const char* hook) {
        if (g_calls) g_calls->push_back(label + "." + hook);
    }
    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void Update() override {
        ++updates;
        Record("Update");
    }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
};

// Overrides no per-frame hook: must never be put on a per-frame list.
class Quiet : public Component {
    SA_COMPONENT(Quiet)
};

// Asks for a destruction from inside the engine's own update loop. Its object must be created
// before the victim's for the request to come ahead of the victim's update.
struct Killer : Component {
    SA_COMPONENT(Killer)
public:
    Ref<SceneObject> victim;
    void Update() override { GetEngine().Destroy(victim.Get()); }
};

struct ChildWatcher : Component {
    SA_COMPONENT(ChildWatcher)
public:
    bool child_active_at_awake = false;
    // Needs a child to exist by the time Awake runs, so the component has to be added to an
    // inactive object that already has one.
    void Awake() override { child_active_at_awake = GetTransform().GetChild(0)->GetActiveInHierarchy(); }
};

struct Fixed : Component {
    SA_COMPONENT(Fixed)
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls;
        engine.CreateActiveScene("test");
    }
    void TearDown() override { g_calls = nullptr; }
    // Renames by replacing the leading "p": "p.Awake" becomes "a.Awake", since substr(1) keeps the
    // dot. Calls of any other probe still labelled "p" and not yet taken would be renamed as well,
    // so take those first.
    Probe& AddProbe(SceneObject& o, const std::string& label) {
        auto& p = o.AddComponent<Probe>();
        // The first hooks ran inside AddComponent under the default label; rename them.
        for (auto& c : calls)
            if (c.rfind("p.", 0) == 0) c = label + c.substr(1);
        // Set on the component too, so that later hooks record the new label by themselves.
        p.label = label;
        return p;
    }
    // Empties the record as it returns it, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> Take() {
        auto out = calls;
        calls.clear();
        return out;
    }

    std::vector<std::string> calls;
    // Context, scope and engine are declared in this order so that the engine is destroyed first,
    // while the context it refers to still exists.
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
};

using Calls = std::vector<std::string>;

TEST_F(ObjectModel, HooksRunInEngineOrder) {
    auto& o = engine.ActiveScene().CreateObject("o");
    AddProbe(o, "a");
    // Awake and OnEnable run inside AddComponent on an active object; Start waits for the first
    // tick and runs once, ahead of the first Update.
    EXPECT_EQ(Take(), (Calls{"a.Awake", "a.OnEnable"}));
    engine.Tick(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.Update", "a.LateUpdate"}));
    engine.Tick(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.Update", "a.LateUpdate"}));
    engine.Destroy(&o);
    EXPECT_TRUE(Take().empty()) << "destroy is deferred to the end of the frame";
    engine.Tick(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(ObjectModel, InactiveObjectDefersAwakeAndRunsNothing) {
    auto& parent = engine.ActiveScene().CreateObject("parent");
    parent.SetActive(false);
    auto& child = engine.ActiveScene().CreateObject("child", &parent);
    EXPECT_FALSE(child.GetActiveInHierarchy());
    EXPECT_TRUE(child.GetActiveSelf());
    // Added below an inactive parent, so AddComponent runs no hook although the child's own flag
    // is true.
    auto& p = AddProbe(child, "c");
    engine.Tick(0.02f);
    EXPECT_TRUE(Take().empty());
    parent.SetActive(true);
    // Both hooks come from inside SetActive, without a tick.
    EXPECT_EQ(Take(), (Calls{"c.Awake", "c.OnEnable"}));
    engine.Tick(0.02f);
    EXPECT_EQ(Take(), (Calls{"c.Start", "c.Update", "c.LateUpdate"}));
    parent.SetActive(false);
    EXPECT_EQ(Take(), (Calls{"c.OnDisable"}));
    engine.Tick(0.02f);
    // Of the three ticks only the middle one fell in the active period.
    EXPECT_EQ(p.updates, 1);
}

TEST_F(ObjectModel, HooksOfAnActivationSeeTheWholeSubtreeActive) {
    auto& parent = engine.ActiveScene().CreateObject("parent");
    parent.SetActive(false);
    engine.ActiveScene().CreateObject("child", &parent);
    // Added while the parent is inactive, which holds Awake back until SetActive. The active state
    // of the child must then be set before the parent's first hook runs, not when the walk reaches
    // the child.
    auto& w = parent.AddComponent<ChildWatcher>();
    parent.SetActive(true);
    EXPECT_TRUE(w.child_active_at_awake);
}

TEST_F(ObjectModel, DisabledComponentIsAwokenButNotStartedUntilEnabled) {
    auto& o = engine.ActiveScene().CreateObject("o");
    o.SetActive(false);
    auto& p = AddProbe(o, "a");
    // Disabled before its object was ever active, so activation finds a component that may be
    // awoken but not enabled.
    p.SetEnabled(false);
    o.SetActive(true);
    EXPECT_EQ(Take(), (Calls{"a.Awake"}));
    engine.Tick(0.02f);
    EXPECT_TRUE(Take().empty());
    p.SetEnabled(true);
    engine.Tick(0.02f);
    EXPECT_EQ(Take(), (Calls{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(ObjectModel, OnlyComponentsWithPerFrameHooksAreListed) {
    auto& o = engine.ActiveScene().CreateObject("o");
    o.AddComponent<Quiet>();
    EXPECT_EQ(engine.UpdateListSize(), 0u);
    o.AddComponent<Probe>();
    // Still on the same object and without a tick: the list goes by the hooks a component type
    // overrides, and joining it does not wait for Start.
    EXPECT_EQ(engine.UpdateListSize(), 1u);
}

TEST_F(ObjectModel, RefReadsNullAfterDestroyAndSlotReuseDoesNotRevive) {
    auto& o = engine.ActiveScene().CreateObject("o");
    Ref<SceneObject> ref(&o);
    Ref<Probe> probe(&o.AddComponent<Probe>());
    engine.Destroy(&o);
    // The destruction is only queued here, so code later in the same frame can still use the
    // object through the Ref.
    EXPECT_TRUE(ref) << "alive until the end of the frame";
    engine.Tick(0.02f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(probe);
    // A new object may take the freed slot; the old handle must stay null.
    auto& again = engine.ActiveScene().CreateObject("again");
    EXPECT_FALSE(ref);
    EXPECT_EQ(Ref<SceneObject>(&again).Get(), &again);
}

TEST_F(ObjectModel, DestroyInsideUpdateDoesNotDisturbIteration) {
    auto& a = engine.ActiveScene().CreateObject("a");
    auto& b = engine.ActiveScene().CreateObject("b");
    // The object a was created first, so its Update asks for the destruction before b has had its
    // Start in this frame.
    a.AddComponent<Killer>().victim = &b;
    AddProbe(b, "b");
    // Drops b's Awake and OnEnable, so that the comparison below covers the tick alone.
    Take();
    engine.Tick(0.02f);
    Calls got = Take();
    // b still updates in the frame it was asked to die, then is torn down at the frame's end.
    EXPECT_EQ(got, (Calls{"b.Start", "b.Update", "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
    EXPECT_EQ(engine.ActiveScene().Find("b"), nullptr);
}

TEST_F(ObjectModel, FindWithTagSeesOnlyActiveObjects) {
    auto& a = engine.ActiveScene().CreateObject("a");
    a.SetTag("Zombie");
    auto& b = engine.ActiveScene().CreateObject("b");
    b.SetTag("Zombie");
    a.SetActive(false);
    // The inactive object was created first and has the same tag, so a search that ignored
    // activity would be likely to return it instead.
    EXPECT_EQ(engine.FindWithTag("Zombie"), &b);
    std::vector<SceneObject*> all;
    engine.FindObjectsWithTag("Zombie", all);
    EXPECT_EQ(all, (std::vector<SceneObject*>{&b}));
}

TEST_F(ObjectModel, TransformHierarchyComposesAndReparentKeepsWorldPose) {
    auto& parent = engine.ActiveScene().CreateObject("parent");
    auto& child = engine.ActiveScene().CreateObject("child", &parent);
    parent.GetTransform().SetLocalPosition({10, 0, 0});
    parent.GetTransform().SetLocalEulerAngles({0, 90, 0});
    parent.GetTransform().SetLocalScale({2, 2, 2});
    child.GetTransform().SetLocalPosition({1, 0, 0});
    // Traced through the parent: the offset (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2)
    // and moved by (10, 0, 0), which gives (10, 0, -2).
    Vec3 p = child.GetTransform().GetPosition();
    // +90 about y turns +x to -z; scale 2 doubles the offset.
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.z, -2, 1e-4);
    child.GetTransform().SetParent(nullptr, true);
    Vec3 q = child.GetTransform().GetPosition();
    EXPECT_NEAR(q.x, 10, 1e-4);
    EXPECT_NEAR(q.z, -2, 1e-4);
    // With no parent left, the child's own scale must carry the factor 2 that it used to inherit,
    // or its size in the world would change.
    EXPECT_NEAR(child.GetTransform().GetLocalScale().x, 2, 1e-4);
}

TEST_F(ObjectModel, InstantiateDeepCopiesAndRepointsInternalReferences) {
    // Objects in this scene serve as models for copies: they take components and references as
    // usual but receive no hooks.
    Scene& templates = engine.TemplateScene();
    auto& root = templates.CreateObject("Zombie");
    root.SetTag("Zombie");
    auto& head = templates.CreateObject("Head", &root);
    auto& outside = engine.ActiveScene().CreateObject("Outside");
    auto& rp = root.AddComponent<Probe>();
    rp.label = "root";
    // One reference inside the copied tree and, on head below, one outside it. The copy must
    // repoint the first and keep the second.
    rp.target = &head;
    auto& hp = head.AddComponent<Probe>();
    hp.label = "head";
    hp.target = &outside;
    rp.buddy = &hp;
    EXPECT_TRUE(Take().empty()) << "templates never run";

    SceneObject& copy = engine.Instantiate(root, Vec3{3, 0, 4}, Quat::Identity());
    // Each object gets both hooks before its child does. The labels are already "root" and "head"
    // and not the default "p", so the fields were copied before Awake ran.
    EXPECT_EQ(Take(), (Calls{"root.Awake", "root.OnEnable", "head.Awake", "head.OnEnable"}));
    EXPECT_EQ(&copy.GetScene(), &engine.ActiveScene());
    EXPECT_EQ(copy.GetName(), "Zombie");
    EXPECT_EQ(copy.GetTag(), "Zombie");
    EXPECT_EQ(copy.GetTransform().GetPosition(), (Vec3{3, 0, 4}));
    ASSERT_EQ(copy.GetTransform().ChildCount(), 1);
    SceneObject* copy_head = copy.GetTransform().GetChild(0);
    auto* cp = copy.GetComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->label, "root");
    EXPECT_EQ(cp->target.Get(), copy_head) << "internal reference points into the copy";
    EXPECT_EQ(cp->buddy.Get(), copy_head->GetComponent<Probe>());
    EXPECT_EQ(copy_head->GetComponent<Probe>()->target.Get(), &outside) << "outside reference kept";
}

TEST_F(ObjectModel, InstantiatePairsReferencesWithTheCloneOfTheirTargetWhenComponentsAreLeftOut) {
    // The first component waits to be destroyed, so the copy has one component fewer; the
    // references of the other two must still land on each other's clones.
    auto& source = engine.ActiveScene().CreateObject("Source");
    auto& doomed = source.AddComponent<Probe>();
    auto& first = source.AddComponent<Probe>();
    auto& second = source.AddComponent<Probe>();
    first.buddy = &second;
    second.buddy = &first;
    // Destruction is deferred, so the doomed component still sits at index 0 of the source during
    // the copy, and each clone's index is one lower than its original's.
    engine.Destroy(&doomed);

    SceneObject& copy = engine.Instantiate(source);
    // Must hold before the two elements are indexed. Pairing by position would fail below: the
    // source has first at index 1, which in the copy is the second clone itself.
    ASSERT_EQ(copy.Components().size(), 2u);
    auto* first_copy = static_cast<Probe*>(copy.Components()[0].get());
    auto* second_copy = static_cast<Probe*>(copy.Components()[1].get());
    EXPECT_EQ(first_copy->buddy.Get(), second_copy) << "not the source's component";
    EXPECT_EQ(second_copy->buddy.Get(), first_copy) << "not its own position's neighbour";
}

TEST_F(ObjectModel, SceneLoadTearsDownAndKeepsPersistentObjects) {
    engine.SetBuildList({{"first", ""}, {"second", ""}});
    engine.SetSceneLoader([](Engine&, Scene& scene, const SceneEntry& entry) {
        auto& o = scene.CreateObject(entry.name + "-obj");
        // The label is assigned after AddComponent, yet the trace shows "second.Awake" and not
        // "p.Awake". Hooks of a scene being loaded are therefore held back until the loader has
        // returned, and loaders can set fields first.
        o.AddComponent<Probe>().label = entry.name;
        return Status::Ok();
    });
    // Loads at once, so the scene can be used on the next line. LoadScene below only notes the
    // request, which is carried out at the end of the tick.
    ASSERT_EQ(engine.LoadSceneNow(0).Message(), "");
    auto& keeper = engine.ActiveScene().CreateObject("keeper");
    AddProbe(keeper, "keeper");
    engine.DontDestroyOnLoad(keeper);
    engine.Tick(0.02f);
    Take();
    EXPECT_TRUE(engine.LoadScene("second"));
    // An unknown name is refused with false and does not cancel the load already requested.
    EXPECT_FALSE(engine.LoadScene("nowhere"));
    engine.Tick(0.02f);
    Calls got = Take();
    // The old scene finishes its whole frame before it is torn down. The keeper gets no OnDisable
    // or OnDestroy, and the new scene's Start is left for the next tick.
    Calls expected{"first.Update",    "keeper.Update",   "first.LateUpdate", "keeper.LateUpdate",
                   "first.OnDisable", "first.OnDestroy", "second.Awake",     "second.OnEnable"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(engine.ActiveScene().GetName(), "second");
    EXPECT_EQ(engine.Find("keeper"), &keeper);
    // Begins with "test", the scene that SetUp created, so scenes made without the loader are
    // listed too.
    EXPECT_EQ(engine.LoadHistory(), (std::vector<std::string>{"test", "first", "second"}));
}

TEST_F(ObjectModel, TimeScaleZeroStopsScaledTimeAndFixedSteps) {
    auto& f = engine.ActiveScene().CreateObject("o").AddComponent<Fixed>();
    for (int i = 0; i < 10; ++i) engine.Tick(0.02f);
    // At 0.02 s a tick, each tick gives one fixed step.
    EXPECT_EQ(f.steps, 10);
    ctx.time.SetTimeScale(0);
    for (int i = 0; i < 10; ++i) engine.Tick(0.02f);
    EXPECT_EQ(f.steps, 10);
    // Scaled time stays at the first ten ticks, 10 × 0.02 = 0.2 s, while unscaled time covers all
    // twenty, 0.4 s. The frame count ignores the scale and reaches 20.
    EXPECT_NEAR(ctx.time.GetTime(), 0.2f, 1e-5);
    EXPECT_NEAR(ctx.time.GetUnscaledTime(), 0.4f, 1e-5);
    EXPECT_EQ(ctx.time.GetFrameCount(), 20);
}

}  // namespace
