// Experience and pickups, stepping the engine headless with a fixed step and a seeded random:
// the levelling table and its carry-over rule, the drop flight and its fan of bearings, the
// collector's trigger taking landed pickups only, the recoil-then-homing flight, banking on the
// bus and back to the pool, the dead saw's collector, the spin, and the one magnet per level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "economy/CProductSpecificUpgradableObject.h"
#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/context/Context.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
#include "framework/CSubjectCreator.h"
#include "framework/Time.h"
#include "game/Program.h"
#include "gameplay/CCollectableDropManager.h"
#include "gameplay/CExperience.h"
#include "gameplay/ExperiencePickups.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

using engine::SceneObject;
using engine::Vec3;

namespace {

// Fifty steps a second; spans such as 0.38 s or 0.44 s are whole numbers of steps (19 and 22), so
// the checks can sit closely on either side of an event.
constexpr float kDt = 0.02f;

// Filling the bar raises the level and carries the excess, cut to the length of the bar just
// filled. From 50, adding 400 gives 450; taking off the bar of 100 leaves 350, which is cut to
// 100, so a huge award never brings more than one level per call.
TEST(ExperienceLevels, CarryOverIsAtMostOneOldBar) {
    struct Case {
        int32_t start, add;
        int32_t level, experience, bar;
    };
    const Case cases[] = {
        {99, 1, 2, 0, 138},                            // exactly full
        {99, 50, 2, 49, 138},                          // the excess carries over
        {50, 400, 2, 100, 138},                        // at most one old bar of it
        {0, 99, 1, 99, 100},                           // short of the bar
        {0, 0, 1, 0, 100},      {10, -5, 1, 10, 100},  // a negative amount changes nothing
    };
    for (const Case& c : cases) {
        CExperience e;
        e.CurrentExperience = c.start;
        e.AddExperience(c.add);
        EXPECT_EQ(e.CurrentLevel, c.level) << c.start << " + " << c.add;
        EXPECT_EQ(e.CurrentExperience, c.experience) << c.start << " + " << c.add;
        EXPECT_EQ(e.CurrentMaxExperince, c.bar) << c.start << " + " << c.add;
    }
    // The same big award on a new object, this time for the return value: true only when the call
    // raised a level. It leaves 100 of 138, so one more point gives 101 and false.
    CExperience e;
    e.CurrentExperience = 50;
    EXPECT_TRUE(e.AddExperience(400));
    EXPECT_FALSE(e.AddExperience(1)) << "101 of 138: no level-up";
    EXPECT_EQ(e.CurrentExperience, 101);
}

TEST(ExperienceLevels, EachBarIsLongerThanTheLastAsTheTableSays) {
    // Pairs of level and bar length, in rising order of level and with gaps after 10. The loop
    // walks every level but compares a bar only when the next row names that level, so a row out
    // of order would stall the rows after it.
    const std::vector<std::pair<int32_t, int32_t>> table = {{1, 100},   {2, 138},   {3, 188},  {4, 254}, {5, 339},
                                                            {6, 447},   {7, 583},   {8, 751},  {9, 956}, {10, 1202},
                                                            {15, 3119}, {20, 5778}, {21, 6355}};
    CExperience e;
    size_t next = 0;
    for (int32_t level = 1; level <= 21; ++level) {
        ASSERT_EQ(e.CurrentLevel, level);
        if (next < table.size() && table[next].first == level) {
            EXPECT_EQ(e.CurrentMaxExperince, table[next].second) << "level " << level;
            ++next;
        }
        // Adding exactly the present bar raises one level and carries nothing over, which keeps
        // the loop counter and CurrentLevel in step.
        EXPECT_TRUE(e.AddExperience(e.CurrentMaxExperince));
        EXPECT_EQ(e.CurrentExperience, 0);
    }
    // Shows that every row was reached; a stalled row would otherwise go unnoticed.
    EXPECT_EQ(next, table.size());
}

// 69 of 138 is exactly 50. 137 of 138 is about 99.3 and reads 99, so a bar one point short does
// not show as 100.
TEST(ExperienceLevels, PercentIsTruncated) {
    CExperience e;
    e.CurrentMaxExperince = 138;
    e.CurrentExperience = 69;
    EXPECT_EQ(e.GetCurrentExperiencePercent(), 50);
    e.CurrentExperience = 137;
    EXPECT_EQ(e.GetCurrentExperiencePercent(), 99);
}

// The plain sum of experience and award here is nearly twice what an int32_t holds, and the next
// bar would be longer than the largest value. Both must be clamped: the bar stops at the maximum
// and the experience stays between 0 and the bar.
TEST(ExperienceLevels, AVeryLongRunSaturatesInsteadOfWrappingAround) {
    CExperience e;
    e.CurrentLevel = 200;
    e.CurrentMaxExperince = std::numeric_limits<int32_t>::max() - 10;
    e.CurrentExperience = e.CurrentMaxExperince - 1;
    EXPECT_FALSE(e.AddExperience(0));
    EXPECT_TRUE(e.AddExperience(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(e.CurrentMaxExperince, std::numeric_limits<int32_t>::max()) << "the bar stays at the largest value";
    EXPECT_GE(e.CurrentExperience, 0);
    EXPECT_LE(e.CurrentExperience, e.CurrentMaxExperince);
}

// Keeps the points of each collected event in order of arrival. Arguments of another type, or
// null, fail the cast and are ignored.
class XPRecorder : public IObserver {
public:
    std::vector<int32_t> points;
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* a = dynamic_cast<CExperincePointCollectedObsArgs*>(obj)) points.push_back(a->ExperiencePoint);
    }
};

// A headless arena with a saw, its collector, a pickup pool and a recorder on the bus. Nothing
// moves the saw from the origin, so a pickup's position is also its offset from the collector. The
// raw pointers refer to objects owned by the engine's scene and are good only while the engine
// lives.
class Pickups : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        // With a fixed seed the random landing distances repeat from run to run. The next two
        // calls clear state that is reached statically and so would leak from one test into the
        // next.
        ctx.random.Seed(7);
        CTime::GetInstance().Zeroize();
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("arena");
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        CSOA::Subscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, &recorder, false);
        engine.ActiveScene().CreateObject("HUD").AddComponent<CProductSpecificGamePlayUI>();
        pool = &engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();

        // The pickup template, as the content has it: tagged "XP", a small trigger sphere.
        tpl = &engine.ActiveScene().CreateObject("ExperiencePickup");
        // The template stays inactive so that it is not itself a pickup lying in the arena; only
        // its copies take part.
        tpl->SetActive(false);
        tpl->SetTag(CCollectableXP::Tag);
        tpl->AddComponent<engine::SphereCollider>().is_trigger = true;
        tpl->AddComponent<CCollectableXP>().XP = 10;
        // Eight copies is the limit the batch test works against: seven new drops plus one
        // survivor.
        pool->CreatePool(*tpl, 8);

        // The saw with its collector child.
        saw = &engine.ActiveScene().CreateObject("Saw");
        saw->SetTag("MainPlayer");
        experience = &saw->AddComponent<CExperience>();
        SceneObject& c = engine.ActiveScene().CreateObject("XPCollector");
        c.GetTransform().SetParent(saw, false);
        sphere = &c.AddComponent<engine::SphereCollider>();
        sphere->is_trigger = true;
        sphere->radius = 1.0f;
        collector = &c.AddComponent<CXPCollector>();
        // One frame runs before the test body, so each test starts from a scene that has already
        // been ticked.
        Step();
    }
    // The bus is static and holds a plain pointer to the recorder, which dies with the fixture, so
    // it must be unsubscribed here.
    void TearDown() override {
        CSOA::Unsubscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, &recorder);
        ctx.log.RemoveSink(&log);
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    // Rounds to the nearest step. Plain truncation could lose one when the float division lands
    // just under a whole number.
    void StepSeconds(float s) { Step(static_cast<int>(s / kDt + 0.5f)); }
    /// A pickup handed out by a dying zombie at `at`, on bearing `angle`.
    CCollectableXP& Drop(Vec3 at, float angle) {
        // The copy comes from the pool, so the returned reference can still be read after the
        // pickup is pooled again, but a later Drop may hand out the same copy.
        SceneObject* o = CEngineUtil::Clone(tpl, *pool, true);
        auto& xp = *o->GetComponent<CCollectableXP>();
        xp.MoveToTheDropPosition(at, angle);
        return xp;
    }
    bool ColliderOn(const CCollectableXP& xp) { return xp.mCollider->GetEnabled(); }

    // The order of declaration matters: the log must outlive the context, and the scope and engine
    // are both built on the context, so they come after it and are destroyed before it.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    XPRecorder recorder;
    CObjectPoolingSystem* pool = nullptr;
    SceneObject* tpl = nullptr;
    SceneObject* saw = nullptr;
    CExperience* experience = nullptr;
    engine::SphereCollider* sphere = nullptr;
    CXPCollector* collector = nullptr;
};

TEST_F(Pickups, AZombiesPickupsFanOutTwentyDegreesApartAndBecomeCollectableAfterLanding) {
    const Vec3 corpse{20, 0, 0};
    std::vector<CCollectableXP*> drops;
    for (int i = 0; i < 3; ++i) drops.push_back(&Drop(corpse, 30.0f + 20.0f * static_cast<float>(i)));
    for (CCollectableXP* d : drops) EXPECT_FALSE(ColliderOn(*d)) << "off while flying";
    // The flight ends between 0.38 s, where the colliders are still off, and 0.44 s, where they
    // are on.
    StepSeconds(0.38f);
    for (CCollectableXP* d : drops) EXPECT_FALSE(ColliderOn(*d));
    StepSeconds(0.06f);
    for (int i = 0; i < 3; ++i) {
        const Vec3 p = drops[static_cast<size_t>(i)]->GetSceneObject().GetTransform().GetPosition();
        const Vec3 off = p - corpse;
        EXPECT_NEAR(off.y, 0.5f, 1e-3f) << "landed 0.5 m up";
        const float r = std::sqrt(off.x * off.x + off.z * off.z);
        EXPECT_GE(r, 1.0f - 1e-4f);
        EXPECT_LE(r, 1.5f + 1e-4f);
        // Bearings turn from +x towards -z, hence the negated z: bearing 90 lies at (0, -r) in x
        // and z. At 30, 50 and 70 degrees atan2 needs no wrapping.
        const float bearing = std::atan2(-off.z, off.x) * 180.0f / 3.14159265f;
        EXPECT_NEAR(bearing, 30.0f + 20.0f * static_cast<float>(i), 0.01f);
        EXPECT_TRUE(ColliderOn(*drops[static_cast<size_t>(i)])) << "collectable the frame after it lands";
        EXPECT_TRUE(drops[static_cast<size_t>(i)]->GetIsTakeable());
    }
    EXPECT_TRUE(recorder.points.empty()) << "20 m away: nobody took them";
}

TEST_F(Pickups, ATakenPickupRecoilsThenHomesInAtTwentyMetresASecondAndIsBankedAndPooled) {
    CCollectableXP& xp = Drop({10, 0, 0}, 0.0f);
    StepSeconds(0.5f);
    // Undoes the random landing offset and the 0.5 m of height, so that the recoil runs along x
    // alone and ends at 12.
    xp.GetSceneObject().GetTransform().SetPosition({10, 0, 0});
    // Differs from the template's 10, so the event must carry this copy's own value.
    xp.XP = 35;
    xp.OnTakenByCollector(collector->GetSceneObject());
    EXPECT_FALSE(xp.GetIsTakeable());
    EXPECT_FALSE(ColliderOn(xp));
    StepSeconds(0.3f);
    const Vec3 recoiled = xp.GetSceneObject().GetTransform().GetPosition();
    EXPECT_NEAR(recoiled.x, 12.0f, 0.05f) << "2 m straight away from the collector";
    EXPECT_NEAR(recoiled.y, 0.0f, 1e-4f);
    // 12 m to go at 20 m/s, arriving within 0.5 m: about 0.6 s.
    StepSeconds(0.5f);
    EXPECT_TRUE(recorder.points.empty()) << "still homing";
    // Homing has now run about 0.64 s, or 12.8 m at 20 m/s, past the 11.5 m it needs; at 0.5 s it
    // had covered only about 10 m.
    StepSeconds(0.14f);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{35}));
    EXPECT_FALSE(xp.GetSceneObject().GetActiveSelf()) << "back in the pool";
    EXPECT_TRUE(xp.GetIsTakeable());
    EXPECT_TRUE(ColliderOn(xp)) << "re-pooled with its collider on";
}

TEST_F(Pickups, TheCollectorTakesOnlyLandedPickupsAndNothingOnceTheSawIsDead) {
    // Wide enough to hold any landing spot, at most 1.5 m out and 0.5 m up, so the disabled
    // collider is all that keeps the pickup from being taken in flight.
    sphere->radius = 3.0f;
    CCollectableXP& inside = Drop({0, 0, 0}, 90.0f);
    Step(5);
    EXPECT_TRUE(inside.GetIsTakeable()) << "its collider is off during the flight";
    StepSeconds(0.5f);
    EXPECT_FALSE(inside.GetIsTakeable()) << "taken once it landed inside the collector";
    StepSeconds(1.0f);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{10}));

    collector->Disable();
    // Lands within the same 3 m as the first one did, so only the disabled collector explains why
    // it stays.
    CCollectableXP& lying = Drop({0, 0, 0}, 180.0f);
    StepSeconds(1.5f);
    EXPECT_TRUE(lying.GetIsTakeable()) << "a dead saw collects nothing";
    EXPECT_TRUE(lying.GetSceneObject().GetActiveSelf());
    EXPECT_EQ(recorder.points.size(), 1u);
}

TEST_F(Pickups, APickupTakenJustBeforeTheSawDiesStillBanks) {
    CCollectableXP& xp = Drop({4, 0, 0}, 0.0f);
    StepSeconds(0.5f);
    xp.OnTakenByCollector(collector->GetSceneObject());
    // The collector is switched off after the take; the flight already under way needs nothing
    // more from it and must still deliver its 10 points.
    collector->IsActive = false;
    StepSeconds(1.5f);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{10}));
}

// Pickups nobody collects go back to the pool after their lifetime, so a long run keeps drawing
// from the same few copies; one taken just in time still banks, and a copy handed out again
// lives a whole lifetime of its own.
// Earned points never vanish: a pickup left past its lifetime folds into the nearest other
// lying pickup, which carries both values; the last one lies until it is collected.
TEST_F(Pickups, AnUncollectedPickupMergesIntoItsNearestNeighbourAfterItsLifetime) {
    const float life = tpl->GetComponent<CCollectableXP>()->LifetimeSec;
    ASSERT_GT(life, 6.0f);
    sphere->radius = 0.1f;  // nothing is collected until the test says so
    CCollectableXP& first = Drop({20, 0, 0}, 0.0f);
    CCollectableXP& taken = Drop({3, 0, 0}, 0.0f);
    CCollectableXP& far = Drop({-20, 0, 0}, 0.0f);
    StepSeconds(5.0f);
    CCollectableXP& near = Drop({24, 0, 0}, 0.0f);
    near.XP = 7;
    // Brings the clock to lifetime + 0.24 s since the first three drops. Lifetimes count from
    // landing, at about 0.44 s, so they have roughly 0.2 s left, while the late one has about five
    // seconds more.
    StepSeconds(0.44f + life - 5.0f - 0.2f);
    EXPECT_TRUE(first.GetSceneObject().GetActiveSelf()) << "still lying just before its lifetime ends";
    taken.OnTakenByCollector(collector->GetSceneObject());
    StepSeconds(0.4f);
    EXPECT_FALSE(first.GetSceneObject().GetActiveSelf()) << "merged away after its lifetime";
    EXPECT_TRUE(first.GetIsTakeable()) << "back in the pool, ready to be handed out";
    EXPECT_TRUE(ColliderOn(first)) << "re-pooled with its collider on";
    // The far one expired with it; the nearest lying pickup of each (a taken one is not lying)
    // was the late one, which now carries all three values.
    EXPECT_FALSE(far.GetSceneObject().GetActiveSelf());
    // Its own 7 plus 10 from each of the two expired pickups. The taken one's 10 is not in it, as
    // that goes to the bus.
    EXPECT_EQ(near.XP, 27);
    EXPECT_GT(near.GetSceneObject().GetTransform().GetLocalScale().x, tpl->GetTransform().GetLocalScale().x)
        << "a merged pickup looks bigger";
    EXPECT_TRUE(taken.GetSceneObject().GetActiveSelf()) << "taken in time: it finishes its flight";
    StepSeconds(1.0f);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{10}));
    // Runs well past the late pickup's own lifetime. With no other lying pickup to fold into, it
    // must stay.
    StepSeconds(life + 1.0f);
    ASSERT_TRUE(near.GetSceneObject().GetActiveSelf()) << "the last lying pickup waits to be collected";
    EXPECT_EQ(near.XP, 27);
    near.OnTakenByCollector(collector->GetSceneObject());
    StepSeconds(2.0f);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{10, 27}));
    // The growth from merging has to be undone on pooling, or the copy would start its next life
    // too big.
    EXPECT_EQ(near.GetSceneObject().GetTransform().GetLocalScale().x, tpl->GetTransform().GetLocalScale().x)
        << "pooled at its template's size";
}

// Many more drops than copies, one batch per lifetime: each comes from the pool, and what lies
// on the floor at the end is a single pickup carrying every point dropped.
TEST_F(Pickups, BatchesLeftLyingStayWithinThePoolAndKeepEveryPoint) {
    const float life = tpl->GetComponent<CCollectableXP>()->LifetimeSec;
    sphere->radius = 0.1f;
    int32_t dropped = 0;
    for (int batch = 0; batch < 6; ++batch) {
        std::vector<CCollectableXP*> drops;
        // Seven drops and the one survivor of the batch before use exactly the eight copies. A
        // survivor too many would force a copy from outside the pool.
        for (int i = 0; i < 7; ++i) {
            drops.push_back(&Drop({20, 0, static_cast<float>(batch)}, 20.0f * static_cast<float>(i)));
            dropped += drops.back()->XP;
        }
        for (CCollectableXP* d : drops)
            EXPECT_NE(d->GetSceneObject().GetComponent<CObjectPoolingSystem::CPooledObjectTag>(), nullptr)
                << "batch " << batch << ": a copy from outside the pool";
        // The extra second covers the flight before the lifetime starts to count.
        StepSeconds(life + 1.0f);
        int32_t lying = 0;
        int lying_count = 0;
        // The list holds references that may be empty or point to inactive copies, so both are
        // skipped before summing.
        for (const auto& r : CCollectableXP::LyingPickups())
            if (CCollectableXP* p = r.Get(); p && p->GetSceneObject().GetActiveSelf()) {
                lying += p->XP;
                ++lying_count;
            }
        EXPECT_EQ(lying_count, 1) << "batch " << batch;
        // At 10 points a drop the survivor carries 70, then 140, up to 420 after the sixth batch.
        EXPECT_EQ(lying, dropped) << "batch " << batch;
    }
    EXPECT_TRUE(recorder.points.empty());
}

// Past the bound on lying pickups, the one farthest from the saw folds into its neighbour.
TEST_F(Pickups, PastTheBoundTheFarthestPickupMergesIntoItsNeighbour) {
    sphere->radius = 0.1f;
    std::vector<CCollectableXP*> drops;
    for (float x : {4.0f, 6.0f, 30.0f, 8.0f}) {
        // Bearing 90 shifts the landing along z only, so the x values keep their order of distance
        // from the saw.
        drops.push_back(&Drop({x, 0, 0}, 90.0f));
        drops.back()->MaxLyingPickups = 3;
        // Each pickup lands before the next is dropped. The fourth makes four lying against a
        // bound of 3, so the one at x = 30 folds into the one at x = 8, giving 10 + 10 = 20.
        StepSeconds(0.5f);
    }
    EXPECT_FALSE(drops[2]->GetSceneObject().GetActiveSelf()) << "the farthest went";
    EXPECT_EQ(drops[3]->XP, 20) << "into its nearest neighbour, 22 m nearer the saw";
    EXPECT_EQ(CCollectableXP::LyingPickups().size(), 3u);
}

TEST_F(Pickups, TheMagnetUpgradeScalesTheCollector) {
    SceneObject& o = engine.ActiveScene().CreateObject("Magnet");
    auto& magnet = o.AddComponent<CProductSpecificUpgradableObject>();
    magnet.ResourceProcessingRates.MinVal = 2.5f;
    magnet.ResourceProcessingRates.MaxVal = 4.0f;
    collector->ProcessUpgradable(magnet);
    // A new upgradable yields the low end of its 2.5 to 4 range, and that becomes the scale of the
    // object carrying the trigger sphere.
    EXPECT_FLOAT_EQ(collector->GetSceneObject().GetTransform().GetLocalScale().x, 2.5f);
}

TEST_F(Pickups, OneMagnetDropsAtLevelFiveAndNeverAgainThatLevel) {
    SceneObject& magnet_tpl = engine.ActiveScene().CreateObject("CollectableMagnet");
    magnet_tpl.SetActive(false);
    // Two copies, so an empty pool is not what keeps the count at one.
    pool->CreatePool(magnet_tpl, 2);
    auto& drops = engine.ActiveScene().CreateObject("Drops").AddComponent<CCollectableDropManager>();
    drops.CollectableMagnet = &magnet_tpl;
    drops.WaitDurationAfterMagnetDropped = 1.0f;
    Step();
    EXPECT_EQ(drops.Experience.Get(), experience) << "found on the main player";
    experience->CurrentLevel = 4;
    // Twice the wait after a drop, so it is the level and not the timer that holds the magnet back
    // at 4.
    StepSeconds(2.0f);
    EXPECT_FALSE(drops.MagnetDropped);
    experience->CurrentLevel = 5;
    Step();
    ASSERT_TRUE(drops.MagnetDropped) << "at once at level 5";
    ASSERT_TRUE(drops.DroppedMagnet);
    EXPECT_TRUE(drops.DroppedMagnet->GetActiveSelf());
    // Remembers the first magnet, so that a second drop, which would replace DroppedMagnet, shows
    // up in the comparison below. Level 9 for five times the wait must not bring one.
    engine::Ref<SceneObject> first = drops.DroppedMagnet;
    experience->CurrentLevel = 9;
    StepSeconds(5.0f);
    EXPECT_EQ(drops.DroppedMagnet.Get(), first.Get()) << "one per level, however long it lasts";
}

TEST_F(Pickups, TheShippedPickupTemplatesLoadWithTheirTagsAndTriggers) {
    engine::TypeRegistry registry;
    // The component types must be registered before the loader meets them in the content.
    game::RegisterGameComponents(registry);
    engine::ContentLoader loader(SA_SOURCE_DIR "/content", registry);
    const engine::Status status = loader.LoadTemplateFile(engine, "templates/pickups.json");
    ASSERT_TRUE(status.IsOk()) << status.Message();
    // Looks in the template scene, not the active one, where the fixture has its own object of the
    // same name.
    SceneObject* pickup = engine.TemplateScene().Find("ExperiencePickup");
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->GetTag(), CCollectableXP::Tag);
    ASSERT_NE(pickup->GetComponent<CCollectableXP>(), nullptr);
    EXPECT_GE(pickup->GetComponent<CCollectableXP>()->FirstTakenMovementCurve.Evaluate(1.0f), 1.0f)
        << "a recoil that never reaches 1 would hold the pickup for ever";
    ASSERT_NE(pickup->GetComponent<engine::SphereCollider>(), nullptr);
    EXPECT_TRUE(pickup->GetComponent<engine::SphereCollider>()->is_trigger);
    SceneObject* magnet = engine.TemplateScene().Find("CollectableMagnet");
    ASSERT_NE(magnet, nullptr);
    EXPECT_EQ(magnet->GetTag(), "Magnet");
    SceneObject* coll = engine.TemplateScene().Find("XPCollector");
    ASSERT_NE(coll, nullptr);
    EXPECT_TRUE(coll->GetComponent<CXPCollector>()->Collider);
}

}  // namespace
