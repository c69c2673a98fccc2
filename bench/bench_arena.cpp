// The arena's simulation frame (no rendering): N zombies chasing the saw on the nav-mesh while
// the saw drives a circle under the joystick and cuts the ones that reach it (physics triggers,
// the crowd, every gameplay component, the bus and the job runner). Milliseconds and heap
// allocations per frame; the zombies are too tough to die, so the frame stays steady. Beside it:
// a wave taken from the pool, the nav-mesh build of each shipped arena, and the frames of a
// shipped arena played by the autopilot (kills, pickups, waves, level-ups: the real mix).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "support/CountingAllocator.h"
#include "support/ShippedScene.h"

#include "app/CAppBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/nav/NavComponents.h"
#include "engine/nav/NavWorld.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/UiSystem.h"
#include "framework/CEntityContainer.h"
#include "framework/CJobRunner.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieController.h"
#include "util/CObjectPoolingSystem.h"

namespace {

using engine::Vec3;
constexpr float kDt = 0.02f;

struct Arena {
    engine::EngineContext ctx;
    std::unique_ptr<engine::ScopedContext> scope;
    std::unique_ptr<engine::StandardEngine> engine;
    CSaw* blade = nullptr;
    engine::NavMeshAgent* saw_agent = nullptr;
    engine::SceneObject* saw_object = nullptr;
    std::vector<engine::NavMeshAgent*> agents;
    bool gameplay = true;
    int frame = 0;

    /// With `with_gameplay` false the same bodies, triggers and agents without any gameplay
    /// component: the frame then drives the agents itself, as the libraries alone would be used.
    /// `floor` is the side of the square floor in metres; the zombies start spread over it.
    explicit Arena(int n, bool with_gameplay = true, float floor = 60.0f) : gameplay(with_gameplay) {
        scope = std::make_unique<engine::ScopedContext>(ctx);
        ctx.log.SetEnabled(false);
        CSubjectCreator::ResetForTests();
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("Arena");
        scene.CreateObject("creator").AddComponent<CSubjectCreator>();
        scene.CreateObject("runner").AddComponent<CJobRunner>();
        scene.CreateObject("entities").AddComponent<CEntityContainer>();
        engine->Get<engine::PhysicsWorld>().SetLayerCollision(9, 9, false);
        engine::SceneObject& floor_object = scene.CreateObject("Floor");
        floor_object.GetTransform().SetPosition({0, -0.5f, 0});
        floor_object.AddComponent<engine::NavSurface>().size = {floor, 1, floor};
        const Vec3 spots[6] = {{10, 1, 10}, {-10, 1, 10}, {10, 1, -10}, {-10, 1, -10}, {0, 1, 22}, {0, 1, -22}};
        for (const Vec3& p : spots) {
            engine::SceneObject& o = scene.CreateObject("Obstacle");
            o.GetTransform().SetPosition(p);
            o.AddComponent<engine::NavObstacle>().size = {3, 2, 3};
        }

        auto& joystick = scene.CreateObject("Joystick").AddComponent<engine::Joystick>();
        engine::SceneObject& saw = scene.CreateObject("Saw");
        saw_object = &saw;
        saw.SetActive(false);
        saw_agent = &saw.AddComponent<engine::NavMeshAgent>();
        saw_agent->SetSpeed(6.0f);
        engine::SceneObject& blade_obj = scene.CreateObject("Blade");
        blade_obj.GetTransform().SetParent(&saw, false);
        auto& trigger = blade_obj.AddComponent<engine::SphereCollider>();
        trigger.is_trigger = true;
        trigger.radius = 1.3f;
        if (gameplay) {
            saw.AddComponent<CNavmeshBasedMotionController>();
            auto& driver = saw.AddComponent<CNavMeshDriver>();
            auto& controller = saw.AddComponent<CSawController>();
            blade_obj.AddComponent<CSawReddening>();
            blade = &blade_obj.AddComponent<CSaw>();
            blade->UseShake = false;  // the shake is a tween per contact start: cosmetic
            controller.MainSaw = blade;
            driver.mJoystick = &joystick;
        }
        saw.SetActive(true);

        ctx.random.Seed(5);
        const float spread = 0.5f * floor - 1.0f;
        for (int i = 0; i < n; ++i) {
            engine::SceneObject& z = scene.CreateObject("Zombie");
            z.SetActive(false);
            z.SetTag("Zombie");
            z.SetLayer(9);
            auto& capsule = z.AddComponent<engine::CapsuleCollider>();
            capsule.is_trigger = true;
            capsule.radius = 0.4f;
            auto& agent = z.AddComponent<engine::NavMeshAgent>();
            agent.SetSpeed(ctx.random.Range(2.5f, 3.5f));
            agents.push_back(&agent);
            z.GetTransform().SetPosition({ctx.random.Range(-spread, spread), 0, ctx.random.Range(-spread, spread)});
            if (!gameplay) {
                z.SetActive(true);
                continue;
            }
            z.AddComponent<CProductSpecificEntity>().EntityType = EEntityType::Zombie;
            auto& c = z.AddComponent<CZombieController>();
            c.MaxHealth = 1e30f;
            c.SelfRemovalAgeSec = 1e9f;
            z.SetActive(true);
            c.SetTargetObject(&saw);
            c.SetState(EZombieStates::StartMoving);
        }
        ctx.input.PointerDown({10, 10});
    }
    /// The stick turns slowly, so the saw drives a wide circle through the horde.
    void Frame() {
        const float t = static_cast<float>(frame++) * kDt;
        const engine::Vec2 stick{std::cos(t / 4.0f), std::sin(t / 4.0f)};
        if (gameplay) {
            ctx.input.SetJoystickOverride(stick);
        } else {
            saw_agent->SetVelocity(Vec3{stick.x, 0, stick.y} * 5.0f);
            const Vec3 target = saw_object->GetTransform().GetPosition();
            for (engine::NavMeshAgent* a : agents) a->SetDestination(target);
        }
        engine->Tick(kDt);
    }
};

/// A hash of every zombie's and the saw's position bits (or, with `headings`, of their
/// rotations): a change that keeps the simulation identical keeps it.
double Fingerprint(const Arena& arena, bool headings = false) {
    uint32_t h = 2166136261u;
    auto mix = [&h](float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xffu)) * 16777619u;
    };
    auto mix_object = [&](const engine::Transform& t) {
        const Vec3 p = t.GetPosition();
        const engine::Quat q = t.GetRotation();
        if (headings)
            for (float f : {q.x, q.y, q.z, q.w}) mix(f);
        else
            for (float f : {p.x, p.y, p.z}) mix(f);
    };
    mix_object(arena.saw_object->GetTransform());
    for (const engine::NavMeshAgent* a : arena.agents) mix_object(a->GetTransform());
    return static_cast<double>(h);
}

/// Arguments: zombies, workers (the engine's job threads beside the main one; 0 = all on the
/// main thread), the floor's side in metres. The fingerprints are the same with any worker count.
void RunArenaFrame(benchmark::State& state, float floor) {
    Arena arena(static_cast<int>(state.range(0)), true, floor);
    arena.ctx.jobs.SetWorkers(static_cast<int>(state.range(1)));
    for (int i = 0; i < 300; ++i) arena.Frame();  // the horde reaches the saw, buffers reach their size
    state.counters["fingerprint"] = Fingerprint(arena);
    state.counters["heading_fingerprint"] = Fingerprint(arena, true);
    const long before = bench::g_allocations.load();
    const uint64_t parallel_before = arena.ctx.jobs.Stats().parallel_runs;
    long frames = 0;
    long contacts = 0;
    for (auto _ : state) {
        arena.Frame();
        ++frames;
        contacts += arena.blade ? arena.blade->GetCurrentInteractedZombiesCount() : 0;
    }
    const long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    state.counters["cutting"] = frames ? static_cast<double>(contacts) / static_cast<double>(frames) : 0.0;
    // loops a frame spread over the workers (0 below the thresholds, or without workers)
    state.counters["parallel_loops"] =
        frames
            ? static_cast<double>(arena.ctx.jobs.Stats().parallel_runs - parallel_before) / static_cast<double>(frames)
            : 0.0;
}
/// The 60 m floor: 1,000 zombies stand at a play-like density, 10,000 and 20,000 are packed
/// several deep everywhere (the separation then sees 80-160 candidates per agent).
void BM_ArenaFrame(benchmark::State& state) { RunArenaFrame(state, 60.0f); }
BENCHMARK(BM_ArenaFrame)
    ->ArgNames({"zombies", "workers"})
    ->ArgsProduct({{100, 500, 1000, 2000, 5000, 10000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

/// The floor grown with the horde, the density of 1,000 on 60 m (0.28 per m^2; the horde
/// arena holds 10,000 on 240 m, 0.17): 10,000 on 190 m, 20,000 on 268 m. The flow field's march
/// is over the whole floor, so its share grows with the floor.
void BM_ArenaFrameConstantDensity(benchmark::State& state) { RunArenaFrame(state, static_cast<float>(state.range(2))); }
BENCHMARK(BM_ArenaFrameConstantDensity)
    ->ArgNames({"zombies", "workers", "floor"})
    ->Args({1000, 0, 60})
    ->Args({10000, 0, 190})
    ->Args({10000, 1, 190})
    ->Args({20000, 0, 268})
    ->Args({20000, 1, 268})
    ->Unit(benchmark::kMillisecond);

/// The same frame spent in the physics and nav libraries alone (their components, no game code).
void BM_ArenaFrameLibrariesOnly(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)), false);
    for (int i = 0; i < 300; ++i) arena.Frame();
    state.counters["fingerprint"] = Fingerprint(arena);
    state.counters["heading_fingerprint"] = Fingerprint(arena, true);
    const long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        arena.Frame();
        ++frames;
    }
    const long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_ArenaFrameLibrariesOnly)
    ->ArgName("zombies")
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

/// Bytes per object of what the engine keeps for a zombie's trigger capsule and crowd agent:
/// objects with `range(0)` = 0 nothing, 1 a trigger capsule, 2 a nav agent, 3 both, made active
/// on the 60 m floor and stepped once; the heap slope between 2,000 and 4,000 of them. The
/// component's share is the difference from the bare objects' figure.
void BM_ZombieComponentMemory(benchmark::State& state) {
    const int parts = static_cast<int>(state.range(0));
    double per_object = 0;
    for (auto _ : state) {
        double heap[2] = {0, 0};
        int i = 0;
        for (int n : {2000, 4000}) {
            Arena arena(0, false);
            arena.engine->Tick(kDt);
            const double before = static_cast<double>(mallinfo2().uordblks);
            engine::Scene& scene = arena.engine->ActiveScene();
            for (int k = 0; k < n; ++k) {
                engine::SceneObject& z = scene.CreateObject("Zombie");
                z.SetActive(false);
                z.SetLayer(9);
                if (parts & 1) {
                    auto& capsule = z.AddComponent<engine::CapsuleCollider>();
                    capsule.is_trigger = true;
                    capsule.radius = 0.4f;
                }
                if (parts & 2) z.AddComponent<engine::NavMeshAgent>().SetFollowTarget(arena.saw_object);
                const float a = static_cast<float>(k) * 0.01f;
                z.GetTransform().SetPosition({25.0f * std::cos(a), 0, 25.0f * std::sin(a)});
                z.SetActive(true);
            }
            arena.engine->Tick(kDt);
            heap[i++] = static_cast<double>(mallinfo2().uordblks) - before;
        }
        per_object = (heap[1] - heap[0]) / 2000.0;
    }
    state.counters["bytes_per_object"] = per_object;
}
BENCHMARK(BM_ZombieComponentMemory)->ArgName("parts")->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

/// A wave of 100 zombies taken from a warm pool, placed on the ring and set walking, then given
/// back: time and heap allocations per wave, alone and beside a horde already in the arena
/// (registration with the job runner and the bus must not grow with it).
void BM_WaveSpawnFromPool(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    engine::SceneObject& tmpl = arena.engine->TemplateScene().CreateObject("Zombie");
    tmpl.SetTag("Zombie");
    tmpl.SetLayer(9);
    tmpl.AddComponent<CProductSpecificEntity>().EntityType = EEntityType::Zombie;
    tmpl.AddComponent<engine::CapsuleCollider>().is_trigger = true;
    tmpl.AddComponent<engine::NavMeshAgent>();
    tmpl.AddComponent<CZombieController>();
    engine::SceneObject& pool_obj = arena.engine->ActiveScene().CreateObject("Pool");
    pool_obj.SetActive(false);
    auto& pool = pool_obj.AddComponent<CObjectPoolingSystem>();
    CSourceObjectInfo info;
    info.Name = "Zombie";
    info.SourceObject = &tmpl;
    info.PoolCount = 120;
    pool.SourceObjectInfo.push_back(info);
    pool_obj.SetActive(true);
    std::vector<engine::SceneObject*> wave;
    wave.reserve(100);
    auto one_wave = [&] {
        for (int i = 0; i < 100; ++i) {
            engine::SceneObject* z = pool.GetObjectFromPool(&tmpl);
            const float a = static_cast<float>(i) * 3.6f * engine::kDegToRad;
            z->GetTransform().SetPosition({28.0f * std::cos(a), 0, -28.0f * std::sin(a)});
            z->SetActive(true);
            auto* c = z->GetComponent<CZombieController>();
            c->SetState(EZombieStates::StartMoving);
            c->SetTargetObject(arena.saw_object);
            wave.push_back(z);
        }
        for (engine::SceneObject* z : wave) pool.ReturnObject(z, true);
        wave.clear();
    };
    for (int i = 0; i < 5; ++i) one_wave();  // warm: every copy has woken once
    const long before = bench::g_allocations.load();
    long waves = 0;
    for (auto _ : state) {
        one_wave();
        ++waves;
    }
    state.counters["allocs_per_wave"] =
        waves ? static_cast<double>(bench::g_allocations.load() - before) / static_cast<double>(waves) : 0.0;
}
BENCHMARK(BM_WaveSpawnFromPool)->ArgName("beside")->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

/// A shipped arena (build-list scene 1..3) as the program loads it.
using ShippedArena = bench::ShippedScene;

/// The nav-mesh of each shipped arena, built from its floor and obstacles as a scene load does.
void BM_ArenaNavMeshBuild(benchmark::State& state) {
    ShippedArena arena(static_cast<int>(state.range(0)));
    if (!arena.ok) {
        state.SkipWithError("the arena did not load");
        return;
    }
    int polygons = 0;
    engine::NavWorld& nav = arena.engine->Get<engine::NavWorld>();
    const engine::NavBuildSettings shipped = nav.BuildSettings();
    int build = 0;
    for (auto _ : state) {
        // The load built the mesh already and a rebuild of the same settings is a cache hit: a
        // climb a few micrometres off (nothing on these flat floors depends on it) makes a build.
        engine::NavBuildSettings settings = shipped;
        settings.max_climb += 1e-6f * static_cast<float>(++build % 1000 + 1);
        nav.SetBuildSettings(settings);
        const engine::Status built = nav.Build();
        if (!built) state.SkipWithError(built.Message().c_str());
        polygons = arena.engine->Get<engine::NavWorld>().Stats().polygons;
    }
    state.counters["polygons"] = polygons;
    state.counters["builds"] = static_cast<double>(nav.Stats().builds);
}
BENCHMARK(BM_ArenaNavMeshBuild)->ArgName("arena")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

/// A shipped arena played by the autopilot: after a minute of game time (waves under way, the
/// pools warm), each iteration is one frame of play with its kills, pickups and level-ups. A run
/// that ends during the measurement starts again on a fresh arena, outside the timing.
void BM_ArenaPlayFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    std::unique_ptr<ShippedArena> arena;
    std::unique_ptr<game::Autopilot> pilot;
    uint32_t seed = 1;
    auto start = [&] {
        pilot.reset();
        // The old arena goes first: its teardown clears the framework's statics (the ads
        // manager's instance among them), which the new arena has just set.
        arena.reset();
        arena = std::make_unique<ShippedArena>(which, seed++);
        pilot = std::make_unique<game::Autopilot>(*arena->engine);
        arena->engine->SetEventPump([&](engine::Input&) { pilot->Feed(arena->ctx); });
        for (int i = 0; i < static_cast<int>(60.0f / kDt); ++i) arena->engine->Tick(kDt);
    };
    start();
    if (!arena->ok) {
        state.SkipWithError("the arena did not load");
        return;
    }
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        if (pilot->Stats()) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
        const long before = bench::g_allocations.load();
        arena->engine->Tick(kDt);
        allocations += bench::g_allocations.load() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_ArenaPlayFrame)->ArgName("arena")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
