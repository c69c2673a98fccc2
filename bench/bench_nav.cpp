// Navigation costs: a crowd of N agents chasing a moving target in a 60 m arena with 10 obstacles
// (milliseconds and heap allocations per frame), the flow-field rebuild when the target changes
// cell, and the nav-mesh build of that arena.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/CountingAllocator.h"

#include "engine/nav/NavComponents.h"
#include "engine/nav/NavWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

namespace {

using engine::Vec3;

// Crowd::Frame uses this both as the engine's step and as the clock that moves the target, so the
// target's speed in m/s holds whatever the frame really takes.
constexpr float kDt = 0.02f;

/// The arena: a 60 x 60 m floor with ten boxes and cylinders spread over it.
void BuildArena(engine::Scene& scene) {
    engine::SceneObject& floor = scene.CreateObject("Floor");
    // Half the 1 m thickness down, so a box centred here has its top at y = 0, the height the
    // agents are placed at. The obstacles, 2 m high, are lifted 1 m for the same reason.
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::NavSurface>().size = {60, 1, 60};
    const Vec3 spots[10] = {{10, 0, 10}, {-10, 0, 10}, {10, 0, -10}, {-10, 0, -10}, {0, 0, 20},
                            {0, 0, -20}, {20, 0, 0},   {-20, 0, 0},  {5, 0, 0},     {-4, 0, -3}};
    for (int i = 0; i < 10; ++i) {
        engine::SceneObject& o = scene.CreateObject("Obstacle");
        o.GetTransform().SetPosition(spots[i] + Vec3{0, 1, 0});
        auto& obs = o.AddComponent<engine::NavObstacle>();
        // Obstacles 2, 5 and 8 become cylinders, the other seven boxes of varied footprint: i = 7
        // gives 3 + 3 = 6 m by 2 + 1 = 3 m.
        if (i % 3 == 2) {
            obs.shape = engine::NavObstacleShape::Cylinder;
            obs.radius = 1.5f;
        } else {
            obs.size = {3.0f + static_cast<float>(i % 4), 2, 2.0f + static_cast<float>(i % 3)};
        }
    }
}

// The arena with n agents, driven one frame at a time. Member order matters: the engine is
// destroyed before the scope and the context it was built on. `agents` holds plain pointers to
// components of the scene's objects, so they are good only while the engine lives.
struct Crowd {
    engine::EngineContext ctx;
    std::unique_ptr<engine::ScopedContext> scope;
    std::unique_ptr<engine::StandardEngine> engine;
    std::vector<engine::NavMeshAgent*> agents;
    int frame = 0;

    explicit Crowd(int n) {
        scope = std::make_unique<engine::ScopedContext>(ctx);
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("Arena");
        BuildArena(scene);
        // A fixed seed gives each run the same start positions and speeds, so timings can be
        // compared. Adding or reordering draws in the loop below changes the whole crowd.
        ctx.random.Seed(11);
        for (int i = 0; i < n; ++i) {
            engine::SceneObject& o = scene.CreateObject("Zombie");
            o.GetTransform().SetPosition({ctx.random.Range(-29.0f, 29.0f), 0, ctx.random.Range(-29.0f, 29.0f)});
            auto& a = o.AddComponent<engine::NavMeshAgent>();
            a.SetRadius(0.4f);
            // Slower than the target's 5 m/s.
            a.SetSpeed(ctx.random.Range(3.0f, 4.0f));
            agents.push_back(&a);
        }
    }
    /// The target runs a 15 m circle at 5 m/s; every agent re-targets it each frame.
    void Frame() {
        // The angle grows by 1/3 rad per second, and 15 m * 1/3 = 5 m/s, or 0.1 m per frame. A lap
        // takes about 942 frames.
        const float t = static_cast<float>(frame++) * kDt;
        const Vec3 target{15 * std::cos(t / 3.0f), 0, 15 * std::sin(t / 3.0f)};
        // Set before the tick, so this frame's update already works with the new target.
        for (engine::NavMeshAgent* a : agents) a->SetDestination(target);
        engine->Tick(kDt);
    }
};

void BM_Crowd(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    for (int i = 0; i < 100; ++i) crowd.Frame();  // the pack forms, buffers reach their size
    const long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        crowd.Frame();
        ++frames;
    }
    // Taken before the counters are filled, so that whatever they allocate stays out of the
    // figure.
    const long allocations = bench::g_allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    const engine::NavStats& stats = crowd.engine->Get<engine::NavWorld>().Stats();
    state.counters["field_agents"] = stats.field_agents;
    // Divided by crowd.frame, which includes the 100 warm-up frames, not by the timed `frames`.
    state.counters["field_rebuilds_per_frame"] =
        static_cast<double>(stats.field_rebuilds) / static_cast<double>(crowd.frame);
}
// At 5,000 agents of 0.4 m radius the discs alone cover about 2,500 of the floor's 3,600 m^2, so
// the largest run is a tightly packed one.
BENCHMARK(BM_Crowd)->ArgName("agents")->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(
    benchmark::kMillisecond);

void BM_FlowFieldRebuild(benchmark::State& state) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    BuildArena(engine.CreateActiveScene("Arena"));
    // No tick runs here, so the nav world is built by hand before its grid is used.
    if (!engine.Get<engine::NavWorld>().Build()) {
        state.SkipWithError("arena did not build");
        return;
    }
    const engine::WalkableGrid& grid = engine.Get<engine::NavWorld>().Grid();
    engine::FlowField field;
    // An untimed first build, made before the allocation count starts, so first-use buffer growth
    // is not charged to the rebuilds.
    field.Build(grid, {15, 0, 0}, 0xffffffffu);
    int i = 0;
    const long before = bench::g_allocations.load();
    for (auto _ : state) {
        // Each pass moves the goal 15 * 0.05 = 0.75 m along the circle, so successive builds start
        // from different points.
        const float a = static_cast<float>(i++) * 0.05f;
        field.Build(grid, {15 * std::cos(a), 0, 15 * std::sin(a)}, 0xffffffffu);
        benchmark::DoNotOptimize(field.Distance(0));
    }
    // `i` went up once per timed build, so it is the divisor; max keeps it from being zero.
    state.counters["allocs_per_build"] =
        static_cast<double>(bench::g_allocations.load() - before) / static_cast<double>(std::max(1, i));
    state.counters["cells"] = grid.CellCount();
}
BENCHMARK(BM_FlowFieldRebuild)->Unit(benchmark::kMillisecond);

void BM_NavMeshBuild(benchmark::State& state) {
    int polygons = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A fresh engine each time: its nav world has no cached mesh.
            engine::EngineContext ctx;
            engine::ScopedContext scope(ctx);
            engine::StandardEngine engine(ctx);
            BuildArena(engine.CreateActiveScene("Arena"));
            state.ResumeTiming();
            const engine::Status built = engine.Get<engine::NavWorld>().Build();
            // Stopped before the block ends, so tearing down the engine is not timed either.
            state.PauseTiming();
            if (!built) state.SkipWithError(built.Message().c_str());
            // Copied out because the stats go away with this pass's engine.
            polygons = engine.Get<engine::NavWorld>().Stats().polygons;
        }
        state.ResumeTiming();
    }
    state.counters["polygons"] = polygons;
}
BENCHMARK(BM_NavMeshBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
