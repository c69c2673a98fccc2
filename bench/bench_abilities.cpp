// The arena's simulation frame with the saw's abilities at work: a ring of four blades and a drone
// firing stars of thrown saws at its fastest (0.2 s apart) while N tough zombies chase the saw.
// Milliseconds and heap allocations per frame, with and without the abilities, so the cost of the
// ring, the drone, its flights and the pool traffic shows against the same frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/CountingAllocator.h"

#include "engine/nav/NavComponents.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CEntityContainer.h"
#include "framework/CJobRunner.h"
#include "framework/CProductSpecificEntity.h"
#include "framework/CSubjectCreator.h"
#include "gameplay/Abilities.h"
#include "gameplay/CDrone.h"
#include "gameplay/CProductSpecificDataContainerManager.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CSawThrowable.h"
#include "gameplay/CZombieController.h"
#include "util/CObjectPoolingSystem.h"

namespace {

using engine::Vec3;
// Serves both as the simulation step and as the time base of the saw's path, so the 600 warm-up
// frames below are 12 s of game time.
constexpr float kDt = 0.02f;

// The constructor builds the whole arena and Frame() advances it. Members are destroyed in reverse
// order, so the engine goes before the scope and the context it was built on.
struct AbilityArena {
    engine::EngineContext ctx;
    std::unique_ptr<engine::ScopedContext> scope;
    std::unique_ptr<engine::StandardEngine> engine;
    engine::SceneObject* saw_object = nullptr;
    // Counts on through warm-up and measurement, so the saw's path has no jump where timing
    // begins.
    int frame = 0;

    // Both variants build the same objects, pools, ring and drone ability; `abilities` decides
    // only whether the two are started. The difference between a pair of runs is then the
    // abilities' work, not a different scene.
    AbilityArena(int zombies, bool abilities) {
        scope = std::make_unique<engine::ScopedContext>(ctx);
        ctx.log.SetEnabled(false);
        CSubjectCreator::ResetForTests();
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("Arena");
        scene.CreateObject("creator").AddComponent<CSubjectCreator>();
        scene.CreateObject("runner").AddComponent<CJobRunner>();
        scene.CreateObject("entities").AddComponent<CEntityContainer>();
        // Layer 9 holds the zombies. Without this their trigger capsules could pair with each
        // other, up to 1,999,000 pairs for 2,000 zombies.
        engine->Get<engine::PhysicsWorld>().SetLayerCollision(9, 9, false);
        engine::SceneObject& floor = scene.CreateObject("Floor");
        // The slab is 1 m thick, so lowering its centre by half puts the walkable top at y = 0,
        // where the zombies are placed.
        floor.GetTransform().SetPosition({0, -0.5f, 0});
        floor.AddComponent<engine::NavSurface>().size = {60, 1, 60};

        // The drone and its thrown saw, pooled as the arenas pool them.
        engine::Scene& templates = engine->TemplateScene();
        engine::SceneObject& thrown = templates.CreateObject("ThrowableSaw");
        thrown.SetActive(false);
        thrown.AddComponent<engine::SphereCollider>().is_trigger = true;
        thrown.AddComponent<CSawThrowable>().UseShake = false;
        engine::SceneObject& drone = templates.CreateObject("Drone");
        drone.SetActive(false);
        auto& agent = drone.AddComponent<engine::NavMeshAgent>();
        agent.SetAreaMask(1);
        agent.SetSpeed(9.0f);
        auto& d = drone.AddComponent<CDrone>();
        d.MaxDurationBetweenSawLaunches = 0.2f;
        d.WaitDurationAfterAllSawsLaunched = 0.5f;
        d.SawEnergy = 150.0f;
        engine::SceneObject& table_obj = scene.CreateObject("DataContainer");
        // Kept inactive until both template pointers are filled in, so nothing that runs on
        // activation sees them null. The pool, the saw and the zombies below follow the same
        // order.
        table_obj.SetActive(false);
        auto& table = table_obj.AddComponent<CProductSpecificDataContainerManager>();
        table.Drone = &drone;
        table.ThrowableSaw = &thrown;
        table_obj.SetActive(true);
        engine::SceneObject& pool_obj = scene.CreateObject("Pool");
        pool_obj.SetActive(false);
        auto& pool = pool_obj.AddComponent<CObjectPoolingSystem>();
        for (engine::SceneObject* t : {&thrown, &drone}) {
            CSourceObjectInfo info;
            info.Name = t->GetName();
            info.SourceObject = t;
            // One drone is enough for the single ability; the thrown saws get 30 copies because
            // several can be in flight at once.
            info.PoolCount = t == &drone ? 1 : 30;
            pool.SourceObjectInfo.push_back(info);
        }
        pool_obj.SetActive(true);

        engine::SceneObject& saw = scene.CreateObject("Saw");
        saw_object = &saw;
        saw.SetActive(false);
        saw.AddComponent<engine::NavMeshAgent>().SetSpeed(6.0f);
        auto& controller = saw.AddComponent<CSawController>();
        engine::SceneObject& blade_obj = scene.CreateObject("Blade");
        blade_obj.GetTransform().SetParent(&saw, false);
        auto& trigger = blade_obj.AddComponent<engine::SphereCollider>();
        trigger.is_trigger = true;
        trigger.radius = 1.3f;
        blade_obj.AddComponent<CSawReddening>().IncreaseSpeedPerSec = 0.0f;  // it never explodes
        auto& blade = blade_obj.AddComponent<CSaw>();
        blade.UseShake = false;
        controller.MainSaw = &blade;
        engine::SceneObject& loc = scene.CreateObject("DroneLocation");
        loc.GetTransform().SetParent(&saw, false);
        loc.GetTransform().SetLocalPosition({0, 3, -1.5f});
        controller.DroneLocation = &loc;
        engine::SceneObject& ring_obj = scene.CreateObject("RotatingSaw");
        ring_obj.SetActive(false);
        ring_obj.GetTransform().SetParent(&saw, false);
        auto& ring = ring_obj.AddComponent<CRotatingSawAbility>();
        for (int i = 0; i < 4; ++i) {
            engine::SceneObject& b = scene.CreateObject("RingSaw" + std::to_string(i));
            b.GetTransform().SetParent(&ring_obj, false);
            // All four blades get the same offset, 2.2 m along the ring's local x; this loop gives
            // none of them an angle of its own.
            b.GetTransform().SetLocalPosition({2.2f, 0, 0});
            b.AddComponent<engine::SphereCollider>().is_trigger = true;
            auto& body = b.AddComponent<engine::Rigidbody>();
            body.is_kinematic = true;
            body.use_gravity = false;
            auto& s = b.AddComponent<CSaw>();
            s.UseShake = false;
            ring.Saws.emplace_back(&s);
        }
        // The list of blades is complete by now. The parent saw is still inactive and is switched
        // on only after the controller has all its references.
        ring_obj.SetActive(true);
        controller.RotatingSawAbility = &ring;
        auto& ability = scene.CreateObject("DroneAbility").AddComponent<CDroneAbility>();
        controller.DroneAbility = &ability;
        saw.SetActive(true);
        if (abilities) {
            ring.ActivateSaw(4);
            ability.SetAbility(&controller);
        }

        // Seeding after the abilities have started keeps any random draws they made from shifting
        // the horde: runs with and without them get the same zombie speeds and positions.
        ctx.random.Seed(5);
        for (int i = 0; i < zombies; ++i) {
            engine::SceneObject& z = scene.CreateObject("Zombie");
            z.SetActive(false);
            z.SetTag("Zombie");
            z.SetLayer(9);
            auto& capsule = z.AddComponent<engine::CapsuleCollider>();
            capsule.is_trigger = true;
            capsule.radius = 0.4f;
            z.AddComponent<engine::NavMeshAgent>().SetSpeed(ctx.random.Range(2.5f, 3.5f));
            // The floor reaches 30 m from its centre, so a 29 m limit keeps every zombie at least
            // 1 m from the edge. Braces evaluate left to right, so x is drawn before z on any
            // compiler.
            z.GetTransform().SetPosition({ctx.random.Range(-29.0f, 29.0f), 0, ctx.random.Range(-29.0f, 29.0f)});
            z.AddComponent<CProductSpecificEntity>().EntityType = EEntityType::Zombie;
            auto& c = z.AddComponent<CZombieController>();
            // Floats near 1e30 lie about 7.6e22 apart, so subtracting ordinary damage from such a
            // value rounds back to the same value and the horde keeps its size.
            c.MaxHealth = 1e30f;
            c.SelfRemovalAgeSec = 1e9f;
            z.SetActive(true);
            c.SetTargetObject(&saw);
            c.SetState(EZombieStates::StartMoving);
        }
    }
    /// The saw drives a wide circle, as the arena benchmark's does.
    void Frame() {
        // The heading turns at 0.25 rad/s, so at 5 m/s an unhindered circle has a radius of 5 /
        // 0.25 = 20 m and takes about 25.1 s, or 1,257 frames. The post-increment makes the first
        // frame t = 0.
        const float t = static_cast<float>(frame++) * kDt;
        if (auto* a = saw_object->GetComponent<engine::NavMeshAgent>())
            a->SetVelocity(Vec3{std::cos(t / 4.0f), 0, std::sin(t / 4.0f)} * 5.0f);
        // The velocity is set before the tick so that this frame already moves with it.
        engine->Tick(kDt);
    }
};

void BM_AbilitiesFrame(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // each call builds and warms a fresh arena outside the timed loop.
    AbilityArena arena(static_cast<int>(state.range(0)), state.range(1) != 0);
    // Several stars (pool warm, every thrown copy woken once), and the horde at the saw.
    for (int i = 0; i < 600; ++i) arena.Frame();
    // Read after the warm-up, so the counter's difference leaves out scene building and first-use
    // growth.
    const long before = bench::g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        arena.Frame();
        ++frames;
    }
    const long allocations = bench::g_allocations.load() - before;
    // The casts keep fractions: 3 allocations over 4 frames give 0.75, not 0. With no frames run
    // the result is 0 instead of a division by zero.
    state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
// Each horde size runs with the abilities off, then on, so neighbouring rows are the ones to
// compare. The rows with 0 zombies show the cost with nothing to cut.
BENCHMARK(BM_AbilitiesFrame)
    ->ArgNames({"zombies", "abilities"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
