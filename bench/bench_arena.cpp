// The arena's simulation frame (no rendering): N zombies chasing the saw on the nav-mesh while
// the saw drives a circle under the joystick and cuts the ones that reach it (physics triggers,
// the crowd, every gameplay component, the bus and the job runner). Milliseconds and heap
// allocations per frame; the zombies are too tough to die, so the frame stays steady.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/CountingAllocator.h"

#include "engine/nav/NavComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Joystick.h"
#include "framework/CEntityContainer.h"
#include "framework/CJobRunner.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSubjectCreator.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieController.h"

namespace {

using engine::Vec3;
constexpr float kDt = 0.02f;

struct Arena {
    engine::EngineContext ctx;
    std::unique_ptr<engine::ScopedContext> scope;
    std::unique_ptr<engine::Engine> engine;
    CSaw* blade = nullptr;
    int frame = 0;

    explicit Arena(int n) {
        scope = std::make_unique<engine::ScopedContext>(ctx);
        ctx.log.SetEnabled(false);
        CSubjectCreator::ResetForTests();
        engine = std::make_unique<engine::Engine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("Arena");
        scene.CreateObject("creator").AddComponent<CSubjectCreator>();
        scene.CreateObject("runner").AddComponent<CJobRunner>();
        scene.CreateObject("entities").AddComponent<CEntityContainer>();
        engine->Physics().SetLayerCollision(9, 9, false);
        engine::SceneObject& floor = scene.CreateObject("Floor");
        floor.GetTransform().SetPosition({0, -0.5f, 0});
        floor.AddComponent<engine::NavSurface>().size = {60, 1, 60};
        const Vec3 spots[6] = {{10, 1, 10}, {-10, 1, 10}, {10, 1, -10}, {-10, 1, -10}, {0, 1, 22}, {0, 1, -22}};
        for (const Vec3& p : spots) {
            engine::SceneObject& o = scene.CreateObject("Obstacle");
            o.GetTransform().SetPosition(p);
            o.AddComponent<engine::NavObstacle>().size = {3, 2, 3};
        }

        auto& joystick = scene.CreateObject("Joystick").AddComponent<engine::Joystick>();
        engine::SceneObject& saw = scene.CreateObject("Saw");
        saw.SetActive(false);
        saw.AddComponent<engine::NavMeshAgent>().SetSpeed(6.0f);
        saw.AddComponent<CNavmeshBasedMotionController>();
        auto& driver = saw.AddComponent<CNavMeshDriver>();
        auto& controller = saw.AddComponent<CSawController>();
        engine::SceneObject& blade_obj = scene.CreateObject("Blade");
        blade_obj.GetTransform().SetParent(&saw, false);
        blade_obj.AddComponent<CSawReddening>();
        blade = &blade_obj.AddComponent<CSaw>();
        blade->UseShake = false;  // the shake is a tween per contact start: cosmetic
        auto& trigger = blade_obj.AddComponent<engine::SphereCollider>();
        trigger.is_trigger = true;
        trigger.radius = 1.3f;
        controller.MainSaw = blade;
        saw.SetActive(true);
        driver.mJoystick = &joystick;

        ctx.random.Seed(5);
        for (int i = 0; i < n; ++i) {
            engine::SceneObject& z = scene.CreateObject("Zombie");
            z.SetActive(false);
            z.SetTag("Zombie");
            z.SetLayer(9);
            z.AddComponent<CProductSpecificEntity>().EntityType = EEntityType::Zombie;
            auto& capsule = z.AddComponent<engine::CapsuleCollider>();
            capsule.is_trigger = true;
            capsule.radius = 0.4f;
            z.AddComponent<engine::NavMeshAgent>().SetSpeed(ctx.random.Range(2.5f, 3.5f));
            auto& c = z.AddComponent<CZombieController>();
            c.MaxHealth = 1e30f;
            c.SelfRemovalAgeSec = 1e9f;
            z.GetTransform().SetPosition({ctx.random.Range(-29.0f, 29.0f), 0, ctx.random.Range(-29.0f, 29.0f)});
            z.SetActive(true);
            c.SetTargetObject(&saw);
            c.SetState(EZombieStates::StartMoving);
        }
        ctx.input.PointerDown({10, 10});
    }
    /// The stick turns slowly, so the saw drives a wide circle through the horde.
    void Frame() {
        const float t = static_cast<float>(frame++) * kDt;
        ctx.input.SetJoystickOverride(engine::Vec2{std::cos(t / 4.0f), std::sin(t / 4.0f)});
        engine->Tick(kDt);
    }
};

void BM_ArenaFrame(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    for (int i = 0; i < 300; ++i) arena.Frame();  // the horde reaches the saw, buffers reach their size
    const long before = bench::g_allocations.load();
    long frames = 0;
    long contacts = 0;
    for (auto _ : state) {
        arena.Frame();
        ++frames;
        contacts += arena.blade->GetCurrentInteractedZombiesCount();
    }
    const long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["cutting"] = frames ? static_cast<double>(contacts) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_ArenaFrame)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
