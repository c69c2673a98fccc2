// Object pool: cost of one take and one return on a warm pool, the pair every spawn and every
// despawn of a zombie, pickup or effect pays; and the same with the activation the game adds.
#include <benchmark/benchmark.h>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

using namespace engine;

namespace {

// A template shaped like a pickup: a few components, one of which resets on return.
class Pickup : public Component, public IObjectPoolable {
    SA_COMPONENT(Pickup)
public:
    void OnRepooled(SceneObject&) override { value = 0; }
    int value = 0;
};
class Spin : public Component {
    SA_COMPONENT(Spin)
public:
    void Update() override { angle += 1.0f; }
    float angle = 0;
};
class Glow : public Component {
    SA_COMPONENT(Glow)
};

struct World {
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    SceneObject* src = nullptr;
    CObjectPoolingSystem* pool = nullptr;

    World() {
        engine.CreateActiveScene("bench");
        src = &engine.TemplateScene().CreateObject("XP");
        src->AddComponent<Glow>();
        src->AddComponent<Spin>();
        src->AddComponent<Pickup>();
        pool = &engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
        pool->CreatePool(*src, 64);
    }
};

void BM_PoolTakeReturn(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        SceneObject* obj = w.pool->GetObjectFromPool(w.src);
        benchmark::DoNotOptimize(obj);
        w.pool->ReturnObject(obj, true);
    }
}
BENCHMARK(BM_PoolTakeReturn);

// Through CEngineUtil, activating on take: adds the engine's OnEnable / OnDisable bookkeeping.
void BM_PoolSpawnDespawnActive(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        SceneObject* obj = CEngineUtil::Clone(w.src, *w.pool, true);
        benchmark::DoNotOptimize(obj);
        CEngineUtil::Destroy(obj, *w.pool, true);
    }
}
BENCHMARK(BM_PoolSpawnDespawnActive);

}  // namespace

BENCHMARK_MAIN();
