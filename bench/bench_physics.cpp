// The physics hot path: N moving kinematic trigger capsules (zombies) around a blade trigger,
// one fixed step each, through the engine's world (grid triggers) and, for comparison, through
// Bullet alone (its broadphase and narrowphase, with the defaults and with deferred collision).
// Counters: heap allocations per step (0 in steady state) and touching blade pairs.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "support/CountingAllocator.h"

#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

constexpr int kZombieLayer = 8;
constexpr float kZombieRadius = 0.4f;
constexpr float kBladeRadius = 1.5f;

/// Zombies spread over a disc whose area grows with their number (about one per 2 m^2),
/// each walking a small circle, so pairs come and go every step.
struct Crowd {
    std::vector<engine::Vec3> home;
    std::vector<float> phase;
    explicit Crowd(int n) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        const float radius = std::sqrt(static_cast<float>(n) * 2.0f / engine::kPi);
        for (int i = 0; i < n; ++i) {
            float r = radius * std::sqrt(u(rng)), a = u(rng) * 2 * engine::kPi;
            home.push_back({r * std::cos(a), 1.0f, r * std::sin(a)});
            phase.push_back(u(rng) * 2 * engine::kPi);
        }
    }
    engine::Vec3 At(size_t i, int step) const {
        float a = phase[i] + static_cast<float>(step) * 0.05f;
        return home[i] + engine::Vec3{std::cos(a), 0, std::sin(a)} * 0.8f;
    }
    /// the blade sweeps a 3 m circle around the centre
    static engine::Vec3 Blade(int step) {
        float a = static_cast<float>(step) * 0.04f;
        return {3 * std::cos(a), 1.0f, 3 * std::sin(a)};
    }
};

class Counter final : public engine::Component {
    SA_COMPONENT(Counter)
public:
    long* contacts = nullptr;
    void OnTriggerEnter(engine::Collider&) override { ++*contacts; }
    void OnTriggerStay(engine::Collider&) override { ++*contacts; }
};

void BM_TriggerCapsules(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    engine.Get<engine::PhysicsWorld>().SetLayerCollision(kZombieLayer, kZombieLayer,
                                                         false);  // zombies ignore each other
    Crowd crowd(n);
    long contacts = 0;
    auto& blade = engine.ActiveScene().CreateObject("blade");
    auto& bs = blade.AddComponent<engine::SphereCollider>();
    bs.radius = kBladeRadius;
    bs.is_trigger = true;
    blade.AddComponent<engine::Rigidbody>().is_kinematic = true;
    blade.AddComponent<Counter>().contacts = &contacts;
    std::vector<engine::SceneObject*> zombies;
    for (int i = 0; i < n; ++i) {
        auto& z = engine.ActiveScene().CreateObject("zombie");
        z.SetLayer(kZombieLayer);
        auto& c = z.AddComponent<engine::CapsuleCollider>();
        c.radius = kZombieRadius;
        c.height = 1.8f;
        c.is_trigger = true;
        z.AddComponent<engine::Rigidbody>().is_kinematic = true;
        zombies.push_back(&z);
    }
    int step = 0;
    auto move = [&] {
        for (size_t i = 0; i < zombies.size(); ++i) zombies[i]->GetTransform().SetPosition(crowd.At(i, step));
        blade.GetTransform().SetPosition(Crowd::Blade(step));
        ++step;
    };
    for (int i = 0; i < 200; ++i) {  // vectors reach their steady sizes
        move();
        engine.Tick(0.02f);
    }
    contacts = 0;
    long before = bench::g_allocations.load();
    long steps = 0;
    for (auto _ : state) {
        move();
        engine.Tick(0.02f);
        ++steps;
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["blade_pairs"] = steps ? static_cast<double>(contacts) / static_cast<double>(steps) : 0.0;
}
BENCHMARK(BM_TriggerCapsules)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

/// The same scene in Bullet alone: kinematic capsules that report contacts without
/// responding, the pairs found by its broadphase and narrowphase.
void LibraryOnly(benchmark::State& state, bool deferred) {
    const int n = static_cast<int>(state.range(0));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    broadphase.m_deferedcollide = deferred;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    // Zombies ignore each other, as in the engine's run: group 1 zombies, group 2 the blade.
    btCapsuleShape zombie_shape(kZombieRadius, 1.8f - 2 * kZombieRadius);
    btSphereShape blade_shape(kBladeRadius);
    Crowd crowd(n);
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto make = [&](btCollisionShape* shape, int group, int mask) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o->setActivationState(DISABLE_DEACTIVATION);
        world.addCollisionObject(o.get(), group, mask);
        objects.push_back(std::move(o));
    };
    make(&blade_shape, 2, 1);
    for (int i = 0; i < n; ++i) make(&zombie_shape, 1, 2);
    int step = 0;
    long contacts = 0;
    auto run_step = [&] {
        for (size_t i = 1; i < objects.size(); ++i) {
            engine::Vec3 p = crowd.At(i - 1, step);
            objects[i]->getWorldTransform().setOrigin({p.x, p.y, p.z});
        }
        engine::Vec3 b = Crowd::Blade(step);
        objects[0]->getWorldTransform().setOrigin({b.x, b.y, b.z});
        ++step;
        world.performDiscreteCollisionDetection();
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m)
            if (dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0) ++contacts;
    };
    for (int i = 0; i < 200; ++i) run_step();
    contacts = 0;
    long before = bench::g_allocations.load();
    long steps = 0;
    for (auto _ : state) {
        run_step();
        ++steps;
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["blade_pairs"] = steps ? static_cast<double>(contacts) / static_cast<double>(steps) : 0.0;
    for (auto& o : objects) world.removeCollisionObject(o.get());
}

void BM_TriggerCapsulesLibraryOnly(benchmark::State& state) { LibraryOnly(state, false); }
void BM_TriggerCapsulesLibraryOnlyDeferred(benchmark::State& state) { LibraryOnly(state, true); }
BENCHMARK(BM_TriggerCapsulesLibraryOnly)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriggerCapsulesLibraryOnlyDeferred)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

/// A pile of 200 dynamic boxes settling on a floor: the cost of the simulated bodies.
void BM_FallingBodies(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    engine.CreateActiveScene("bench");
    auto& floor = engine.ActiveScene().CreateObject("floor");
    floor.AddComponent<engine::BoxCollider>().size = {40, 1, 40};
    std::vector<engine::Rigidbody*> bodies;
    for (int i = 0; i < 200; ++i) {
        auto& o = engine.ActiveScene().CreateObject("piece");
        const float x = static_cast<float>(i % 10) - 5, y = 1.0f + static_cast<float>(i / 10);
        o.GetTransform().SetPosition({x, y, 0.1f * static_cast<float>(i % 7)});
        o.AddComponent<engine::BoxCollider>().size = {0.6f, 0.3f, 0.6f};
        bodies.push_back(&o.AddComponent<engine::Rigidbody>());
    }
    for (int i = 0; i < 20; ++i) engine.Tick(0.02f);
    long before = bench::g_allocations.load();
    long steps = 0;
    for (auto _ : state) {
        engine.Tick(0.02f);
        ++steps;
        if (steps % 200 == 0)  // throw them up again so they never all sleep
            for (auto* b : bodies) b->AddForce({0, 8, 0}, engine::ForceMode::VelocityChange);
    }
    long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_step"] = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
}
BENCHMARK(BM_FallingBodies)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
