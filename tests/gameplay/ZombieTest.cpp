// Zombies: damage through the blade's real trigger, death once, halves thrown, OnZombieDied, the
// hit-effect throttle, the return to the pool four real seconds later and the reset it brings.
#include <gtest/gtest.h>

#include "ArenaTestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/render/Camera.h"
#include "services/CVibrationManager.h"

using namespace arena_test;

namespace {

// Builds a zombie template by hand, lets the pool copy it, and drives the copies through real
// engine ticks or direct GiveDamage calls. MakeTemplate sets up the body, halves, model and XP
// values. Each test finishes changing the template before MakePoolAndTable receives it, and Take
// then hands out a placed, active copy. Results are read from the controller's state, from
// counters on published subjects and from the number of active pooled copies. The fixtures further
// down derive from this one and add nothing to it, so they share the same helpers.
class ZombieTest : public ArenaFixture {
protected:
    /// A pooled zombie template with two halves, each one body.
    engine::SceneObject& MakeTemplate() {
        engine::SceneObject& z = MakeZombie(engine.TemplateScene(), 100.0f);
        for (const char* name : {"UpperBody", "LowerBody"}) {
            engine::SceneObject& half = engine.TemplateScene().CreateObject(name);
            half.GetTransform().SetParent(&z, false);
            // The first letter picks the height: "UpperBody" sits at 1.2 and "LowerBody" at 0.4.
            // The recycling test expects 1.2 again once the halves are back, so the two places
            // change together.
            half.GetTransform().SetLocalPosition({0, name[0] == 'U' ? 1.2f : 0.4f, 0});
            auto& body = half.AddComponent<engine::Rigidbody>();
            // Kinematic while the zombie lives, so physics does not pull the half off its parent;
            // death is expected to switch this off.
            body.is_kinematic = true;
            half.AddComponent<engine::BoxCollider>().size = {0.5f, 0.6f, 0.4f};
        }
        engine::SceneObject& model = engine.TemplateScene().CreateObject("Model");
        model.GetTransform().SetParent(&z, false);
        auto* c = z.GetComponent<CZombieController>();
        // Looked up by the names given in the loop above; renaming a half there without changing
        // these lookups leaves the reference without its object.
        c->UpperBody = z.GetTransform().Find("UpperBody");
        c->LowerBody = z.GetTransform().Find("LowerBody");
        c->MainModel = &model;
        // 25 points over two pickups do not divide evenly: the shared-pickup test expects 12 on
        // each, as integer division gives.
        c->XPPoint = 25;
        c->XPPointDropCount = 2;
        return z;
    }
    CZombieController& Take(engine::SceneObject& tmpl, engine::Vec3 at) {
        engine::SceneObject* z = pool->GetObjectFromPool(&tmpl);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_NE(z, nullptr);
        // Placed before it is activated, so a recycled zombie is never active at the spot where it
        // was last used.
        z->GetTransform().SetPosition(at);
        z->SetActive(true);
        return *z->GetComponent<CZombieController>();
    }
};

TEST_F(ZombieTest, ABladeKillsAHundredHealthZombieInAThirdOfASecondOnceAndItReturnsToThePool) {
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl);
    SawParts saw = MakeSaw(0.0f, 0.0f);
    KeyCounter died(CProductSpecificGameSubjects::OnZombieDied, ctx);
    Frames(2);
    CZombieController& z = Take(tmpl, {0.5f, 0, 0});
    const double start = ctx.time.GetTime();
    // The tick limit turns a blade that never kills into a failed assertion below instead of an
    // endless loop.
    for (int i = 0; i < 100 && !z.GetDied(); ++i) engine.Tick(kDt);
    ASSERT_TRUE(z.GetDied());
    // 100 health / 300 per second = 0.333 s; the tolerance accepts roughly 0.25 to 0.41 s, which
    // leaves room for whole frames and for the first contact.
    EXPECT_NEAR(ctx.time.GetTime() - start, 1.0 / 3.0, 0.08) << "300 damage per second against 100 health";
    EXPECT_EQ(z.GetState(), EZombieStates::Died);
    EXPECT_EQ(died.Count(), 1u);
    EXPECT_FALSE(z.mCollider->GetEnabled());
    EXPECT_FALSE(z.MainModel->GetActiveSelf());
    // The pointer is kept because the half leaves the zombie's hierarchy at death; the same object
    // is checked again after recycling.
    engine::SceneObject* upper = z.UpperBody.Get();
    EXPECT_TRUE(upper->GetActiveSelf());
    EXPECT_EQ(upper->GetTransform().GetParent(), nullptr) << "halves fall free";
    EXPECT_FALSE(upper->GetComponent<engine::Rigidbody>()->is_kinematic);
    EXPECT_EQ(ActiveCopiesOf("XP"), 2u) << "25 XP in two pickups";

    Seconds(1.0f);
    EXPECT_EQ(died.Count(), 1u) << "damage to a dead zombie is ignored";
    EXPECT_TRUE(saw.blade->CurrentInteractedZombies.empty()) << "the blade drops the dead";

    // Recycled four seconds of real time after death, paused or not.
    ctx.time.SetTimeScale(0.0f);
    // One second has already passed since death, so this reaches about 3.5 s, short of the four.
    // The next 0.7 s brings it to about 4.2 s. Game time stands still throughout, so a timer
    // running on scaled time would fail here.
    Seconds(2.5f);
    EXPECT_TRUE(z.GetSceneObject().GetActiveSelf());
    Seconds(0.7f);
    EXPECT_FALSE(z.GetSceneObject().GetActiveSelf());
    // Checked while the zombie is still inactive in the pool: the reset belongs to the return, not
    // to the next time it is handed out.
    EXPECT_FALSE(z.GetDied());
    EXPECT_EQ(z.GetState(), EZombieStates::Idle);
    EXPECT_EQ(z.CurrentHealth, 100.0f);
    EXPECT_TRUE(z.mCollider->GetEnabled());
    EXPECT_EQ(upper->GetTransform().GetParent(), &z.GetSceneObject()) << "halves back under the zombie";
    EXPECT_FALSE(upper->GetActiveSelf());
    EXPECT_TRUE(z.MainModel->GetActiveSelf());
    EXPECT_FLOAT_EQ(upper->GetTransform().GetLocalPosition().y, 1.2f) << "pose restored";

    // Handed out again, it dies again the same way.
    ctx.time.SetTimeScale(1.0f);
    CZombieController& again = Take(tmpl, {0.5f, 0, 0});
    // One second is three times the 0.33 s a kill takes, so a health or collider state left over
    // from the first life would show as a missing second death.
    Seconds(1.0f);
    EXPECT_TRUE(again.GetDied());
    EXPECT_EQ(died.Count(), 2u);
}

TEST_F(ZombieTest, HitEffectsAtMostTenPerSecond) {
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl);
    Frames(1);
    CZombieController& z = Take(tmpl, {20, 0, 20});
    // Far more health than the hits can use up, so no death effect or recycling mixes into the
    // count.
    z.MaxHealth = z.CurrentHealth = 1e9f;
    struct Case {
        float gap;
        size_t effects;
    };
    // With ten effects per second the window is 0.1 s: a second hit after 0.04 s falls inside it
    // and shows nothing new, one after 0.12 s falls outside and adds a second effect.
    for (Case c : {Case{0.04f, 1u}, Case{0.12f, 2u}}) {
        // Moves the last effect far into the past, so the first hit of each case shows one
        // whatever the case before left behind.
        z.RefDamageTakenParticlePlayedTime = -1e9f;
        // Effects still active from the previous case would be counted as well, so they are put
        // away first.
        for (const auto& o : Scene().Objects())
            if (o->GetName() == "cloned HitFx") o->SetActive(false);
        z.GiveDamage(1.0f, nullptr);
        Seconds(c.gap);
        z.GiveDamage(1.0f, nullptr);
        EXPECT_EQ(ActiveCopiesOf("HitFx"), c.effects) << "hits " << c.gap << " s apart";
    }
}

TEST_F(ZombieTest, FreezesWhenThePlayerDiesButStillDiesWhenCut) {
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl);
    Frames(1);
    CZombieController& z = Take(tmpl, {10, 0, 10});
    CObserverArgs args;
    CSOA::Publish(CProductSpecificGameSubjects::OnPlayerDied, &args);
    // 150 damage exceeds the 100 health, so one hit decides it. Only the death is asserted here;
    // standing still is measured in ZombieStopTest.
    z.GiveDamage(150.0f, nullptr);
    EXPECT_TRUE(z.GetDied());
}

}  // namespace

namespace {

class SelfRemovalTest : public ZombieTest {};

TEST_F(SelfRemovalTest, OldFarAndOutOfViewZombiesRemoveThemselvesWithoutCountingAsKills) {
    struct Case {
        const char* name;
        float distance;
        bool camera_on_it;
        float seconds;
        bool removed;
    };
    // Each case that stays breaks one condition: too young at 14 s, too near at 17 m, or seen by
    // the camera. Only the zombie that is old, 30 m away and out of view at once is removed, so
    // the age limit lies between 14 and 15.1 s and the distance limit between 17 and 30 m.
    for (Case c : {Case{"14 s old", 30, false, 14.0f, false}, Case{"15.1 s old", 30, false, 15.1f, true},
                   Case{"17 m away", 17, false, 25.0f, false}, Case{"in view", 30, true, 25.0f, false}}) {
        SCOPED_TRACE(c.name);
        // gtest prepares the fixture once per test, not per case, so the world is rebuilt by hand.
        // The calls stay balanced: the first pass tears down gtest's own setup, and gtest tears
        // down the last one.
        TearDown();
        SetUp();
        engine::SceneObject& tmpl = MakeTemplate();
        MakePoolAndTable(&tmpl);
        engine::SceneObject& target = Scene().CreateObject("Saw");
        const engine::Vec3 at{c.distance, 0, 0};
        if (c.camera_on_it) {
            engine::SceneObject& cam = Scene().CreateObject("Main Camera");
            cam.SetTag("MainCamera");
            cam.GetTransform().SetPosition(at + engine::Vec3{0, 0, -10});
            cam.AddComponent<engine::Camera>();
        }
        // Declared inside the loop, so each case counts from zero and the counters are gone before
        // the next pass tears the world down.
        KeyCounter removed(CProductSpecificGameSubjects::OnZombieDestroyedItSelf, ctx);
        KeyCounter died(CProductSpecificGameSubjects::OnZombieDied, ctx);
        CZombieController& z = Take(tmpl, at);
        z.SetTargetObject(&target);
        z.SetState(EZombieStates::StartMoving);
        Seconds(c.seconds);
        EXPECT_EQ(removed.Count(), c.removed ? 1u : 0u);
        EXPECT_EQ(z.GetSceneObject().GetActiveSelf(), !c.removed);
        EXPECT_EQ(died.Count(), 0u);
    }
}

}  // namespace

namespace {

class ZombieAnimationTest : public ZombieTest {};

// The controller sets parameters by EZombieAnimatorParams id; the binding maps them to the
// animator's names, so a walk and a death show in the animator's own parameters.
TEST_F(ZombieAnimationTest, WalkingAndDeathReachTheAnimatorThroughTheIdBinding) {
    engine::SceneObject& tmpl = MakeTemplate();
    // Added to the template before the pool is made, so that the copies carry the animator, the
    // binding and the controller.
    auto& anim = tmpl.AddComponent<engine::Animator>();
    for (auto [name, type] :
         {std::pair{"Idle", engine::AnimatorParamType::Bool}, std::pair{"Walking", engine::AnimatorParamType::Bool},
          std::pair{"Die", engine::AnimatorParamType::Bool},
          std::pair{"TakeDamage", engine::AnimatorParamType::Trigger}}) {
        engine::AnimatorParameter p;
        p.name = name;
        p.type = type;
        anim.parameters.push_back(p);
    }
    engine::AnimatorState idle;
    idle.name = "Idle";
    anim.states.push_back(idle);
    anim.default_state = "Idle";
    auto& binding = tmpl.AddComponent<CAnimatorParamContainer>();
    // This points at the template's animator, while the assertions read the copy's. They hold only
    // if the copy's controller ends up driving the copy's own animator.
    binding.mAnimator = &anim;
    const std::pair<const char*, EZombieAnimatorParams> ids[] = {{"Idle", EZombieAnimatorParams::Idle},
                                                                 {"Walking", EZombieAnimatorParams::Walking},
                                                                 {"Die", EZombieAnimatorParams::Die},
                                                                 {"TakeDamage", EZombieAnimatorParams::TakeDamage}};
    for (auto [name, id] : ids) {
        CAnimatorParamEntry e;
        e.Name = name;
        // Entries store the id as a plain integer, so the enum value is cast; an id without an
        // entry would have no animator name to reach.
        e.CallerId = static_cast<int32_t>(id);
        binding.Entries.push_back(e);
    }
    tmpl.AddComponent<CZombieAnimatorController>().mAnimator = &anim;
    MakePoolAndTable(&tmpl);
    Frames(1);
    CZombieController& z = Take(tmpl, {20, 0, 20});
    auto* a = z.GetSceneObject().GetComponent<engine::Animator>();
    z.SetState(EZombieStates::StartMoving);
    Frames(5);
    EXPECT_TRUE(a->GetBool(engine::Animator::StringToHash("Walking")));
    z.GiveDamage(1000.0f, nullptr);
    // No frame is ticked after the hit, so death has to set Die and clear Walking within the
    // GiveDamage call itself.
    EXPECT_TRUE(a->GetBool(engine::Animator::StringToHash("Die")));
    EXPECT_FALSE(a->GetBool(engine::Animator::StringToHash("Walking")));
}

}  // namespace

namespace {

/// Every haptic pattern the manager passes on, with the game time it came at.
class RecordingHaptics : public engine::Component, public IVibrationImplementor {
    SA_COMPONENT(RecordingHaptics)
public:
    // The pattern type is ignored, since the throttle test only looks at the spacing between
    // calls.
    void Haptic(EHapticTypes) override { times.push_back(engine::Ctx().time.GetTime()); }
    std::vector<double> times;
};

class CutRulesTest : public ZombieTest {};

TEST_F(CutRulesTest, DamageEqualToTheHealthKillsAndAHairLessDoesNot) {
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl);
    Frames(1);
    struct Case {
        float damage;
        bool dies;
    };
    // 99.99 leaves a hundredth of a point and the zombie lives; exactly 100 leaves zero and kills,
    // so the limit itself counts as death. Each case takes a zombie of its own from the pool.
    for (Case c : {Case{99.99f, false}, Case{100.0f, true}, Case{250.0f, true}}) {
        CZombieController& z = Take(tmpl, {20, 0, 20});
        z.GiveDamage(c.damage, nullptr);
        EXPECT_EQ(z.GetDied(), c.dies) << c.damage << " against 100 health";
    }
}

TEST_F(CutRulesTest, AZombieUnderTwoBladesInOneStepDiesOnceWithOneDropOfSharedPickups) {
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl, /*xp_pickups=*/true);
    SawParts saw = MakeSaw(0.0f, 0.0f);
    // A second blade over the same spot, as a ring saw crossing the main one.
    engine::SceneObject& second = Inactive("SecondBlade");
    auto& blade2 = second.AddComponent<CSaw>();
    blade2.UseShake = false;
    auto& trigger = second.AddComponent<engine::SphereCollider>();
    trigger.is_trigger = true;
    trigger.radius = 1.0f;
    second.SetActive(true);
    KeyCounter died(CProductSpecificGameSubjects::OnZombieDied, ctx);
    Frames(2);
    CZombieController& z = Take(tmpl, {0.5f, 0, 0});
    z.CurrentHealth = 1.0f;  // either blade's first step is enough
    Frames(1);
    ASSERT_EQ(saw.blade->CurrentInteractedZombies.size() + blade2.CurrentInteractedZombies.size(), 0u)
        << "both blades drop the dead one";
    // Extra steps give a second death, effect or drop the chance to appear before the counts are
    // checked.
    Frames(3);
    EXPECT_TRUE(z.GetDied());
    EXPECT_EQ(died.Count(), 1u);
    EXPECT_EQ(ActiveCopiesOf("DeathFx"), 1u);
    // 25 XP in two pickups: each carries its share, not the whole.
    std::vector<int32_t> carried;
    for (const auto& o : Scene().Objects())
        if (o->GetName() == "cloned XP" && o->GetActiveSelf()) carried.push_back(o->GetComponent<CCollectableXP>()->XP);
    EXPECT_EQ(carried, (std::vector<int32_t>{12, 12}));
}

TEST_F(CutRulesTest, ABladeCuttingForASecondVibratesNoMoreOftenThanItsThrottle) {
    engine::SceneObject& h = Scene().CreateObject("haptics");
    auto& haptics = h.AddComponent<RecordingHaptics>();
    engine::SceneObject& vm = Inactive("vibration");
    // The haptics target is set while the manager is inactive, so it is in place when the manager
    // starts.
    vm.AddComponent<CVibrationManager>().VibrationImplemtorComponent.Reset(&haptics);
    vm.SetActive(true);
    engine::SceneObject& tmpl = MakeTemplate();
    MakePoolAndTable(&tmpl);
    SawParts saw = MakeSaw(0.0f, 0.0f);
    saw.blade->GiveHaptic = true;
    saw.blade->CurrentVibrationWaitTime = 0.2f;
    CSaw::RefVibrationTime = -3.4028235e38f;  // shared by every blade: start from no pulse
    Frames(2);
    // Three zombies under the blade: one pulse per throttle window, not one per zombie per step.
    for (float x : {0.3f, 0.5f, -0.4f}) Take(tmpl, {x, 0, 0}).MaxHealth = 1e9f;
    // Raising MaxHealth does not by itself fill the current health, so that is raised separately;
    // otherwise the zombies could die within the second and cut the pulses short.
    for (const auto& z : Scene().Objects())
        if (auto* c = z->GetComponent<CZombieController>()) c->CurrentHealth = 1e9f;
    Frames(1);
    // Drops the pulses from the settling frame, so only the measured second counts: 1.0 / 0.2
    // allows five.
    haptics.times.clear();
    Seconds(1.0f);
    ASSERT_FALSE(haptics.times.empty());
    EXPECT_LE(haptics.times.size(), 5u) << "at most one pulse per 0.2 s";
    for (size_t i = 1; i < haptics.times.size(); ++i)
        EXPECT_GT(haptics.times[i] - haptics.times[i - 1], 0.2 - 1e-6) << "pulse " << i;
}

}  // namespace

namespace {

class ZombieStopTest : public ZombieTest {};

// The player's death freezes the horde where it stands: also a zombie that was being cut, whose
// recovery from the hit would otherwise set it walking again.
TEST_F(ZombieStopTest, ZombiesOnTheNavMeshStopWhenThePlayerDiesEvenThoseRecoveringFromAHit) {
    engine::SceneObject& floor = Scene().CreateObject("Floor");
    floor.GetTransform().SetPosition({0, -0.5f, 0});
    // The floor reaches 30 to each side, which covers both zombies at 20 and -20. Its centre at
    // -0.5 with a height of 1 puts the top at y = 0, where they stand.
    floor.AddComponent<engine::NavSurface>().size = {60, 1, 60};
    engine::SceneObject& tmpl = MakeTemplate();
    tmpl.AddComponent<engine::NavMeshAgent>();
    tmpl.GetComponent<CZombieController>()->MaxSpeedMeterPerSec = 3.0f;
    MakePoolAndTable(&tmpl);
    engine::SceneObject& target = Scene().CreateObject("Target");
    target.GetTransform().SetPosition({0, 0, 0});
    Frames(1);
    CZombieController& walker = Take(tmpl, {20, 0, 0});
    CZombieController& hit = Take(tmpl, {-20, 0, 0});
    for (CZombieController* z : {&walker, &hit}) {
        z->SetTargetObject(&target);
        z->ZombieState = EZombieStates::StartMoving;
    }
    Seconds(1.0f);
    // At 3 m/s a second covers at most 3 m, from 20 to 17; asking only for less than 19 leaves
    // room for speeding up.
    ASSERT_LT(walker.GetTransform().GetPosition().x, 19.0f) << "the walker is under way";
    // The hit and the player's death come with no tick between them, so the recovery is still
    // pending when the freeze arrives.
    hit.GiveDamage(1.0f, nullptr);
    CObserverArgs died;
    CSOA::Publish(CProductSpecificGameSubjects::OnPlayerDied, &died);
    Seconds(0.5f);  // the walker brakes to a stand
    const engine::Vec3 w = walker.GetTransform().GetPosition();
    const engine::Vec3 h = hit.GetTransform().GetPosition();
    // A zombie walking again would cover up to 6 m in this time, far beyond the 0.05 allowed
    // below.
    Seconds(2.0f);
    EXPECT_NEAR(engine::Distance(walker.GetTransform().GetPosition(), w), 0.0f, 0.05f);
    EXPECT_NEAR(engine::Distance(hit.GetTransform().GetPosition(), h), 0.0f, 0.05f) << "the hit one stays put too";
}

}  // namespace
