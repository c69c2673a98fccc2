// ParticleSystem: emission by rate and bursts, capacity, lifetime, stop and alive, and that a
// paused game (time scale 0) holds the particles.
#include <gtest/gtest.h>

#include "engine/particles/ParticleSystem.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

// Checks particle counts and positions against sums of rate, lifetime and burst times. SetUp gives
// each test a fresh engine and a system that emits 100 per second with a 0.5 s lifetime and a 1 s
// duration, and the tests then change those fields as needed. Time reaches the system in two ways:
// Run calls Step directly with a fixed dt, while engine.Tick goes through the engine, which the
// time scale and wake-up tests need.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("test");
        ps = &engine.ActiveScene().CreateObject("fx").AddComponent<ParticleSystem>();
        ps->start_lifetime = 0.5f;
        ps->rate_over_time = 100.0f;
        ps->duration = 1.0f;
    }
    void Run(int frames, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i) ps->Step(dt);
    }

    // The order counts: scope and engine are built from ctx, so ctx comes first, and they are torn
    // down before it.
    EngineContext ctx;
    ScopedContext scope{ctx};
    StandardEngine engine{ctx};
    ParticleSystem* ps = nullptr;
};

TEST_F(ParticleSystemTest, RateEmitsSteadilyAndLifetimeCapsThePopulation) {
    EXPECT_FALSE(ps->IsAlive());
    ps->Play();
    Run(10);  // 0.2 s at 100 per second
    EXPECT_EQ(ps->ParticleCount(), 20);
    Run(50);
    // The count settles at rate times lifetime, 100 * 0.5 = 50; a step of 0.02 s adds 2, which is
    // the tolerance.
    EXPECT_NEAR(ps->ParticleCount(), 50, 2) << "0.5 s lifetime at 100 per second";
    ps->rate_over_time = 0.0f;
    // 0.6 s with no emission outlasts the 0.5 s lifetime, so the last particle has expired.
    Run(30);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(ps->IsAlive()) << "still playing, only emitting nothing";
}

TEST_F(ParticleSystemTest, BurstsFireOncePerCycleAndOneShotSystemsEnd) {
    ps->rate_over_time = 0.0f;
    ps->looping = false;
    ps->bursts = {{0.0f, 30}, {0.5f, 5}};
    // Longer than each of the runs below, so no particle expires and the count equals the number
    // emitted.
    ps->start_lifetime = 5.0f;
    ps->Play();
    // The burst at time 0 goes off inside Play, before any step.
    EXPECT_EQ(ps->ParticleCount(), 30);
    Run(30);  // 0.6 s
    EXPECT_EQ(ps->ParticleCount(), 35);
    Run(30);
    EXPECT_FALSE(ps->IsPlaying()) << "a one-shot ends after its duration";
    EXPECT_TRUE(ps->IsAlive()) << "its particles live on";
    EXPECT_EQ(ps->ParticleCount(), 35);

    ps->looping = true;
    // Drops the 35 particles of the one-shot run, so that the next count starts from zero.
    ps->Clear();
    ps->Play();
    // 110 steps are 2.2 s: the third cycle has fired its burst at 0 but not yet the one at 0.5 s.
    Run(110);  // into the third cycle
    EXPECT_EQ(ps->ParticleCount(), 30 + 5 + 30 + 5 + 30);
}

TEST_F(ParticleSystemTest, CapacityStopStepAndPause) {
    ps->max_particles = 8;
    ps->Emit(20);
    EXPECT_EQ(ps->ParticleCount(), 8) << "beyond the capacity emission is dropped";
    // With true the eight live particles go too; had they stayed, IsAlive would still hold.
    ps->Stop(true);
    EXPECT_FALSE(ps->IsAlive());

    ps->gravity = 10.0f;
    ps->start_speed = 0.0f;
    ps->Emit(1);
    ctx.time.SetTimeScale(0.0f);
    // At start speed 0 only gravity can move the particle, so an unchanged position means that no
    // time passed for it.
    engine.Tick(0.02f);
    EXPECT_EQ(ps->Particles()[0].position, (Vec3{0, 0, 0})) << "a paused game holds its particles";
    ctx.time.SetTimeScale(1.0f);
    engine.Tick(0.1f);
    EXPECT_LT(ps->Particles()[0].position.y, 0.0f) << "gravity pulls it down";
    EXPECT_FLOAT_EQ(ps->SizeOf(ps->Particles()[0]), ps->start_size);
}

// A pooled one-shot effect is woken, then placed, for each use: every wake-up plays it afresh, from
// where it was put.
TEST_F(ParticleSystemTest, APlayOnAwakeEffectStartsAfreshEachTimeItIsWokenFromWhereItWasPlaced) {
    SceneObject& o = engine.ActiveScene().CreateObject("hit");
    // Inactive while the component is added and set up, so that the first wake-up finds every
    // field in place.
    o.SetActive(false);
    auto& fx = o.AddComponent<ParticleSystem>();
    fx.play_on_awake = true;
    fx.looping = false;
    fx.duration = 0.3f;
    fx.start_lifetime = 0.3f;
    fx.start_speed = 0.0f;
    fx.rate_over_time = 0.0f;
    fx.bursts = {{0.0f, 6}};
    for (Vec3 at : {Vec3{5, 1, 0}, Vec3{-3, 1, 7}, Vec3{0, 2, -4}}) {
        o.SetActive(true);
        // Moved only after waking: the burst has to wait for the tick, or its particles would
        // appear at the previous place.
        o.GetTransform().SetPosition(at);
        EXPECT_TRUE(fx.IsAlive()) << "woken: about to play";
        engine.Tick(0.02f);
        ASSERT_EQ(fx.ParticleCount(), 6);
        for (const Particle& p : fx.Particles()) EXPECT_EQ(p.position, at);
        // With the tick above this makes 0.42 s, past both the 0.3 s duration and the 0.3 s
        // lifetime.
        for (int i = 0; i < 20; ++i) engine.Tick(0.02f);
        EXPECT_FALSE(fx.IsAlive()) << "a one-shot ends";
        o.SetActive(false);
    }
}

}  // namespace
