// Trigger contacts: enter / stay / exit on both objects after the step, and the exits owed when a
// collider is disabled, its object deactivated (pooled) or destroyed, also from inside a callback.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Shapes.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

using Calls = std::vector<std::string>;

/// Records "<own object>.<Enter|Stay|Exit>(<other object>)".
class ContactProbe : public Component {
    SA_COMPONENT(ContactProbe)
public:
    Calls* calls = nullptr;
    void Record(const char* what, Collider& other) {
        if (calls)
            calls->push_back(GetSceneObject().GetName() + "." + what + "(" + other.GetSceneObject().GetName() + ")");
    }
    void OnTriggerEnter(Collider& o) override { Record("Enter", o); }
    void OnTriggerStay(Collider& o) override { Record("Stay", o); }
    void OnTriggerExit(Collider& o) override { Record("Exit", o); }
};

/// On enter, deactivates or destroys the other object (a blade killing and pooling zombies).
class Reaper : public Component {
    SA_COMPONENT(Reaper)
public:
    bool destroy = false;
    int enters = 0;
    void OnTriggerEnter(Collider& o) override {
        ++enters;
        if (destroy) GetEngine().Destroy(&o.GetSceneObject());
        else o.GetSceneObject().SetActive(false);
    }
};

class Triggers : public ::testing::Test {
protected:
    void SetUp() override { engine.CreateActiveScene("test"); }

    SceneObject& Sphere(const std::string& name, Vec3 pos, float radius, bool trigger) {
        auto& o = engine.ActiveScene().CreateObject(name);
        o.GetTransform().SetPosition(pos);
        auto& c = o.AddComponent<SphereCollider>();
        c.radius = radius;
        c.is_trigger = trigger;
        o.AddComponent<ContactProbe>().calls = &calls;
        return o;
    }
    Calls Step() {
        calls.clear();
        engine.Tick(0.02f);  // one fixed step
        return calls;
    }

    Calls calls;
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
};

TEST_F(Triggers, EnterStayExitReachBothObjects) {
    auto& blade = Sphere("blade", {0, 0, 0}, 1.0f, true);
    auto& zombie = Sphere("zombie", {5, 0, 0}, 0.5f, false);
    EXPECT_EQ(Step(), Calls{});
    zombie.GetTransform().SetPosition({1.2f, 0, 0});
    EXPECT_EQ(Step(), (Calls{"blade.Enter(zombie)", "zombie.Enter(blade)"}));
    EXPECT_EQ(Step(), (Calls{"blade.Stay(zombie)", "zombie.Stay(blade)"}));
    zombie.GetTransform().SetPosition({1.6f, 0, 0});  // 1.6 > 1 + 0.5: apart
    EXPECT_EQ(Step(), (Calls{"blade.Exit(zombie)", "zombie.Exit(blade)"}));
    EXPECT_EQ(Step(), Calls{});
    (void)blade;
}

TEST_F(Triggers, TwoSolidCollidersReportNothingAndTwoTriggersReportOnce) {
    Sphere("a", {0, 0, 0}, 1.0f, false);
    Sphere("b", {0.5f, 0, 0}, 1.0f, false);
    EXPECT_EQ(Step(), Calls{});
    Sphere("t1", {10, 0, 0}, 1.0f, true);
    Sphere("t2", {10.5f, 0, 0}, 1.0f, true);
    EXPECT_EQ(Step(), (Calls{"t1.Enter(t2)", "t2.Enter(t1)"}));
}

TEST_F(Triggers, CollidersOfOneObjectNeverTouchEachOther) {
    auto& saw = Sphere("saw", {0, 0, 0}, 1.0f, true);
    saw.AddComponent<BoxCollider>().size = {1, 1, 1};
    saw.AddComponent<SphereCollider>().is_trigger = true;
    EXPECT_EQ(Step(), Calls{});
    Sphere("zombie", {1.2f, 0, 0}, 0.5f, false);
    EXPECT_EQ(Step(), (Calls{"saw.Enter(zombie)", "zombie.Enter(saw)"}));
}

TEST_F(Triggers, LayersThatDoNotCollideNeverTouch) {
    auto& blade = Sphere("blade", {0, 0, 0}, 1.0f, true);
    auto& pickup = Sphere("pickup", {0.5f, 0, 0}, 0.5f, true);
    blade.SetLayer(3);
    pickup.SetLayer(7);
    engine.Get<engine::PhysicsWorld>().SetLayerCollision(3, 7, false);
    EXPECT_EQ(Step(), Calls{});
    engine.Get<engine::PhysicsWorld>().SetLayerCollision(7, 3, true);
    EXPECT_EQ(Step(), (Calls{"blade.Enter(pickup)", "pickup.Enter(blade)"}));
}

// Colliders larger than a grid cell take another path through the pair search: the same rules
// hold there (layers, one report per pair however many cells the two share).
TEST_F(Triggers, LargeTriggersKeepTheLayerRulesAndReportEachPairOnce) {
    auto& magnet = Sphere("magnet", {0, 0, 0}, 25.0f, true);
    auto& pickup = Sphere("pickup", {3, 0, 0}, 0.5f, true);
    magnet.SetLayer(4);
    pickup.SetLayer(8);
    engine.Get<engine::PhysicsWorld>().SetLayerCollision(4, 8, false);
    EXPECT_EQ(Step(), Calls{}) << "a masked-off layer reports nothing";
    EXPECT_EQ(Step(), Calls{});
    (void)pickup;
    Sphere("arena", {10, 0, 0}, 30.0f, true).SetLayer(4);
    EXPECT_EQ(Step(), (Calls{"magnet.Enter(arena)", "arena.Enter(magnet)"})) << "two large triggers: one enter each";
    EXPECT_EQ(Step(), (Calls{"magnet.Stay(arena)", "arena.Stay(magnet)"}));
}

// Each way a contact can end without the shapes parting ends it with exactly one exit, and
// the contact starts again (with an enter) when the collider comes back.
struct EndCase {
    const char* name;
    void (*end)(Engine&, SceneObject& zombie);
    void (*restore)(Engine&, SceneObject& zombie);
    Calls exit_calls;  // the step after the end
};

const EndCase kEndCases[] = {
    {"ColliderDisabled",
     [](Engine&, SceneObject& z) { z.GetComponent<Collider>()->SetEnabled(false); },
     [](Engine&, SceneObject& z) { z.GetComponent<Collider>()->SetEnabled(true); },
     // the zombie object is still active: its own components hear the exit too
     {"blade.Exit(zombie)", "zombie.Exit(blade)"}},
    {"ObjectDeactivated",
     [](Engine&, SceneObject& z) { z.SetActive(false); },
     [](Engine&, SceneObject& z) { z.SetActive(true); },
     // an inactive object runs nothing, so only the blade hears it
     {"blade.Exit(zombie)"}},
};

class TriggerEnds : public Triggers, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TriggerEnds, EndWithOneExitAndStartAgainWithAnEnter) {
    const EndCase& c = GetParam();
    Sphere("blade", {0, 0, 0}, 1.0f, true);
    auto& zombie = Sphere("zombie", {1, 0, 0}, 0.5f, false);
    Step();
    c.end(engine, zombie);
    EXPECT_EQ(Step(), c.exit_calls);
    EXPECT_EQ(Step(), Calls{}) << "no stale contact after the exit";
    EXPECT_EQ(engine.Get<engine::PhysicsWorld>().Stats().trigger_pairs, 0);
    c.restore(engine, zombie);
    EXPECT_EQ(Step(), (Calls{"blade.Enter(zombie)", "zombie.Enter(blade)"}));
}

TEST_P(TriggerEnds, EndAndRestoreBeforeTheStepStillGivesExitThenEnter) {
    // A pooled object handed out again in the same frame is a new contact, not a continuing one.
    const EndCase& c = GetParam();
    Sphere("blade", {0, 0, 0}, 1.0f, true);
    auto& zombie = Sphere("zombie", {1, 0, 0}, 0.5f, false);
    Step();
    c.end(engine, zombie);
    c.restore(engine, zombie);
    EXPECT_EQ(Step(),
              (Calls{"blade.Exit(zombie)", "zombie.Exit(blade)", "blade.Enter(zombie)", "zombie.Enter(blade)"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, TriggerEnds, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Triggers, DestroyedObjectGivesItsExitBeforeItGoes) {
    Sphere("blade", {0, 0, 0}, 1.0f, true);
    auto& zombie = Sphere("zombie", {1, 0, 0}, 0.5f, false);
    Step();
    engine.Destroy(&zombie);
    // The exit comes at the end of the frame the object is destroyed in, while the collider
    // handed to the callback still exists; nothing afterwards.
    EXPECT_EQ(Step(), (Calls{"blade.Stay(zombie)", "zombie.Stay(blade)", "blade.Exit(zombie)"}));
    EXPECT_EQ(Step(), Calls{});
    EXPECT_EQ(engine.Get<engine::PhysicsWorld>().Stats().colliders, 1);
}

TEST_F(Triggers, DestroyingTheBladeEndsEveryContact) {
    auto& blade = Sphere("blade", {0, 0, 0}, 1.0f, true);
    Sphere("z1", {1, 0, 0}, 0.5f, false);
    Sphere("z2", {-1, 0, 0}, 0.5f, false);
    Step();
    engine.Destroy(&blade);
    Calls got = Step();
    Calls exits(got.end() - 2, got.end());
    EXPECT_EQ(exits, (Calls{"z1.Exit(blade)", "z2.Exit(blade)"}));
}

TEST_F(Triggers, SceneUnloadCallsNoComponentOfTheDeadScene) {
    Sphere("blade", {0, 0, 0}, 1.0f, true);
    Sphere("zombie", {1, 0, 0}, 0.5f, false);
    Step();
    engine.CreateActiveScene("next");
    EXPECT_EQ(calls, (Calls{"blade.Enter(zombie)", "zombie.Enter(blade)"})) << "teardown delivered nothing";
    EXPECT_EQ(Step(), Calls{});
    EXPECT_EQ(engine.Get<engine::PhysicsWorld>().Stats().colliders, 0);
}

// The blade kills (deactivates, as the pool parks objects, or destroys) every zombie it meets
// from inside OnTriggerEnter: the other enters of the same step must still be delivered or
// dropped cleanly, and every delivered enter is followed by exactly one exit.
class ReapInCallback : public Triggers, public ::testing::WithParamInterface<bool> {};

TEST_P(ReapInCallback, IsSafeAndLeavesNoContact) {
    const bool destroy = GetParam();
    auto& blade = Sphere("blade", {0, 0, 0}, 2.0f, true);
    auto& reaper = blade.AddComponent<Reaper>();
    reaper.destroy = destroy;
    for (int i = 0; i < 20; ++i) Sphere("z" + std::to_string(i), {0.1f * static_cast<float>(i), 0, 0}, 0.3f, false);
    Calls first = Step();
    EXPECT_EQ(reaper.enters, 20);
    int blade_exits = 0, blade_enters = 0;
    for (int k = 0; k < 3; ++k) {
        for (const auto& c : first) {
            blade_enters += c.rfind("blade.Enter", 0) == 0;
            blade_exits += c.rfind("blade.Exit", 0) == 0;
        }
        first = Step();
    }
    EXPECT_EQ(blade_enters, 20);
    EXPECT_EQ(blade_exits, 20);
    EXPECT_EQ(engine.Get<engine::PhysicsWorld>().Stats().trigger_pairs, 0);
}

INSTANTIATE_TEST_SUITE_P(DeactivateOrDestroy, ReapInCallback, ::testing::Bool());

TEST_F(Triggers, CapsulesAndBoxesUseTheirExactShapes) {
    // A capsule lying along x reaches 1.5 m from its centre; a turned box reaches its corner.
    auto& cap = engine.ActiveScene().CreateObject("cap");
    auto& cc = cap.AddComponent<CapsuleCollider>();
    cc.is_trigger = true;
    cc.radius = 0.5f;
    cc.height = 3.0f;
    cc.direction = CapsuleDirection::X;
    cap.AddComponent<ContactProbe>().calls = &calls;
    auto& ball = Sphere("ball", {2.05f, 0, 0}, 0.5f, false);
    EXPECT_EQ(Step(), Calls{});
    ball.GetTransform().SetPosition({1.95f, 0, 0});
    EXPECT_EQ(Step(), (Calls{"cap.Enter(ball)", "ball.Enter(cap)"}));

    auto& box = engine.ActiveScene().CreateObject("box");
    box.GetTransform().SetPosition({0, 0, 10});
    box.GetTransform().SetRotation(Quat::Euler(0, 45, 0));
    box.AddComponent<BoxCollider>().size = {2, 2, 2};
    box.AddComponent<ContactProbe>().calls = &calls;
    // Inside the turned box's bounding box but outside the box: its face is 1 m away on the diagonal.
    auto& probe = Sphere("probe", {1.2f, 0, 11.2f}, 0.05f, true);
    EXPECT_EQ(Step(), (Calls{"cap.Stay(ball)", "ball.Stay(cap)"}));
    probe.GetTransform().SetPosition({0.65f, 0, 10.65f});
    // within a step: exits, then enters, then stays
    EXPECT_EQ(Step(), (Calls{"box.Enter(probe)", "probe.Enter(box)", "cap.Stay(ball)", "ball.Stay(cap)"}));
}

TEST_F(Triggers, ManyContactsComeInTheSameOrderEveryRun) {
    auto run = [](Calls& out) {
        EngineContext c;
        ScopedContext s(c);
        StandardEngine e(c);
        e.CreateActiveScene("det");
        std::vector<SceneObject*> zs;
        for (int i = 0; i < 200; ++i) {
            auto& o = e.ActiveScene().CreateObject("z" + std::to_string(i));
            float a = static_cast<float>(i) * 0.7f;
            o.GetTransform().SetPosition({std::cos(a) * 6, 0, std::sin(a) * 6});
            auto& cap = o.AddComponent<CapsuleCollider>();
            cap.is_trigger = true;
            cap.radius = 0.4f;
            o.AddComponent<ContactProbe>().calls = &out;
            zs.push_back(&o);
        }
        for (int f = 0; f < 50; ++f) {
            for (size_t i = 0; i < zs.size(); ++i) {
                Vec3 p = zs[i]->GetTransform().GetPosition();
                zs[i]->GetTransform().SetPosition(p * 0.97f);
            }
            e.Tick(0.02f);
        }
    };
    Calls a, b;
    run(a);
    run(b);
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);
}

// Above the threshold where the colliders' shapes are computed on the workers, the contacts
// (and their order) are those of the main thread alone.
TEST(TriggerWorkers, ContactsAreTheSameWithAnyWorkerCount) {
    auto run = [](int workers) {
        Calls out;
        EngineContext c;
        ScopedContext s(c);
        c.jobs.SetWorkers(workers);
        StandardEngine e(c);
        e.CreateActiveScene("workers");
        std::vector<SceneObject*> zs;
        for (int i = 0; i < 4200; ++i) {
            auto& o = e.ActiveScene().CreateObject("z" + std::to_string(i));
            const float a = static_cast<float>(i) * 0.7f, r = 4.0f + static_cast<float>(i % 97) * 0.4f;
            o.GetTransform().SetPosition({std::cos(a) * r, 0, std::sin(a) * r});
            auto& cap = o.AddComponent<CapsuleCollider>();
            cap.is_trigger = true;
            cap.radius = 0.4f;
            o.AddComponent<ContactProbe>().calls = &out;
            zs.push_back(&o);
        }
        for (int f = 0; f < 3; ++f) {
            for (SceneObject* z : zs) z->GetTransform().SetPosition(z->GetTransform().GetPosition() * 0.97f);
            e.Tick(0.02f);
        }
        return out;
    };
    const Calls alone = run(0);
    EXPECT_GT(alone.size(), 3000u);
    EXPECT_EQ(run(2), alone);
}

// A horde on a layer that does not meet itself looks its cells up in the grid of the others
// (blades and pickups); above the threshold those look-ups run on the workers, each chunk into
// its own list: the contacts (and their order) are still those of the main thread alone.
TEST(TriggerWorkers, AHordeLookingItsCellsUpFindsTheSameContactsWithAnyWorkerCount) {
    auto run = [](int workers) {
        Calls out;
        EngineContext c;
        ScopedContext s(c);
        c.jobs.SetWorkers(workers);
        StandardEngine e(c);
        e.CreateActiveScene("horde");
        e.Get<PhysicsWorld>().SetLayerCollision(9, 9, false);
        std::vector<SceneObject*> moving;
        for (int i = 0; i < 6000; ++i) {
            auto& o = e.ActiveScene().CreateObject("z" + std::to_string(i));
            o.SetLayer(9);
            const float a = static_cast<float>(i) * 0.7f, r = 3.0f + static_cast<float>(i % 131) * 0.3f;
            o.GetTransform().SetPosition({std::cos(a) * r, 0, std::sin(a) * r});
            auto& cap = o.AddComponent<CapsuleCollider>();
            cap.is_trigger = true;
            cap.radius = 0.4f;
            o.AddComponent<ContactProbe>().calls = &out;
            moving.push_back(&o);
        }
        // blades (triggers) and solid pickups among them, on layers of their own
        for (int i = 0; i < 120; ++i) {
            auto& o = e.ActiveScene().CreateObject("b" + std::to_string(i));
            o.SetLayer(i % 3 == 0 ? 7 : 3);
            const float a = static_cast<float>(i) * 2.1f, r = 4.0f + static_cast<float>(i % 29) * 1.1f;
            o.GetTransform().SetPosition({std::cos(a) * r, 0, std::sin(a) * r});
            auto& sphere = o.AddComponent<SphereCollider>();
            sphere.is_trigger = i % 3 != 0;
            sphere.radius = 1.3f;
            o.AddComponent<ContactProbe>().calls = &out;
        }
        for (int f = 0; f < 4; ++f) {
            for (SceneObject* z : moving) z->GetTransform().SetPosition(z->GetTransform().GetPosition() * 0.96f);
            e.Tick(0.02f);
        }
        return out;
    };
    const Calls alone = run(0);
    EXPECT_GT(alone.size(), 1000u);
    for (int workers : {1, 3}) EXPECT_EQ(run(workers), alone) << workers << " workers";
}

// The pair search skips whole classes of colliders (layers that never meet, solid with solid)
// and lets a populous class that meets neither itself nor the other such classes look its cells
// up instead of joining the grid. Whatever the mix, it must find exactly the pairs an all-pairs
// test finds: a horde on a layer that does not meet itself, blades and pickups meeting it,
// layers meeting themselves, solid and trigger, small and large, over moving frames while the
// layer rules change (which changes which classes look their cells up).
TEST(TriggerPairSearch, FindsExactlyThePairsAnAllPairsTestFinds) {
    EngineContext ctx;
    ScopedContext scope(ctx);
    StandardEngine engine(ctx);
    engine.CreateActiveScene("mix");
    std::mt19937 rng(7);
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    struct Made {
        SceneObject* object;
        Collider* collider;
    };
    std::vector<Made> made;
    // (layer, trigger, count, radius): 9 is the horde, 0 the blades, 3 pickups, 5 solid walls
    // and a layer that meets itself, 6 a few large zones.
    const struct {
        int layer;
        bool trigger;
        int count;
        float radius_lo, radius_hi;
    } kKinds[] = {{9, true, 400, 0.3f, 0.5f}, {0, true, 6, 0.8f, 1.5f},  {3, true, 40, 0.2f, 0.6f},
                  {5, false, 30, 0.3f, 1.0f}, {5, true, 30, 0.3f, 1.0f}, {6, true, 3, 5.0f, 9.0f},
                  {9, false, 20, 0.3f, 0.6f}};
    Calls unused;
    for (const auto& kind : kKinds)
        for (int i = 0; i < kind.count; ++i) {
            auto& o = engine.ActiveScene().CreateObject(std::to_string(made.size()));
            o.SetLayer(kind.layer);
            o.GetTransform().SetPosition({uniform(-12, 12), uniform(-0.5f, 1.5f), uniform(-12, 12)});
            Collider* c = nullptr;
            switch (made.size() % 3) {
                case 0: {
                    auto& s = o.AddComponent<SphereCollider>();
                    s.radius = uniform(kind.radius_lo, kind.radius_hi);
                    c = &s;
                    break;
                }
                case 1: {
                    auto& cap = o.AddComponent<CapsuleCollider>();
                    cap.radius = uniform(kind.radius_lo, kind.radius_hi);
                    c = &cap;
                    break;
                }
                default: {
                    auto& b = o.AddComponent<BoxCollider>();
                    const float r = uniform(kind.radius_lo, kind.radius_hi);
                    b.size = {2 * r, r, 2 * r};
                    c = &b;
                }
            }
            c->is_trigger = kind.trigger;
            o.AddComponent<ContactProbe>().calls = &unused;
            made.push_back({&o, c});
        }
    PhysicsWorld& physics = engine.Get<engine::PhysicsWorld>();
    using PairSet = std::set<std::pair<size_t, size_t>>;
    auto all_pairs = [&] {
        PairSet out;
        std::vector<WorldShape> shapes;
        for (const Made& m : made) shapes.push_back(m.collider->ComputeWorldShape());
        for (size_t i = 0; i < made.size(); ++i)
            for (size_t j = i + 1; j < made.size(); ++j) {
                if (!made[i].collider->is_trigger && !made[j].collider->is_trigger) continue;
                if (!physics.GetLayerCollision(made[i].object->GetLayer(), made[j].object->GetLayer())) continue;
                if (ShapesOverlap(shapes[i], shapes[j])) out.insert({i, j});
            }
        return out;
    };
    // The touching pairs the world reports: every enter and stay this step, from the first side.
    auto reported = [&](const Calls& calls) {
        PairSet out;
        for (const std::string& call : calls) {
            const size_t dot = call.find('.'), open = call.find('('), close = call.find(')');
            const std::string kind = call.substr(dot + 1, open - dot - 1);
            if (kind == "Exit") continue;
            const size_t a = std::stoul(call.substr(0, dot)), b = std::stoul(call.substr(open + 1, close - open - 1));
            out.insert({std::min(a, b), std::max(a, b)});
        }
        return out;
    };
    const struct {
        int a, b;
        bool collide;
    } kRules[] = {{9, 9, false}, {3, 3, false}, {5, 3, false}, {9, 9, true}, {0, 9, false}, {9, 9, false}};
    Calls calls;
    for (const Made& m : made) m.object->GetComponent<ContactProbe>()->calls = &calls;
    size_t checked = 0;
    for (int frame = 0; frame < 24; ++frame) {
        if (frame % 4 == 0) {
            const auto& rule = kRules[static_cast<size_t>(frame / 4)];
            physics.SetLayerCollision(rule.a, rule.b, rule.collide);
        }
        for (const Made& m : made) {
            Transform& t = m.object->GetTransform();
            t.SetPosition(t.GetPosition() + Vec3{uniform(-0.3f, 0.3f), 0, uniform(-0.3f, 0.3f)});
        }
        calls.clear();
        engine.Tick(0.02f);
        const PairSet want = all_pairs();
        EXPECT_EQ(reported(calls), want) << "frame " << frame;
        checked += want.size();
    }
    EXPECT_GT(checked, 2000u) << "the mix must be dense enough to mean something";
}

}  // namespace
