// The saw's abilities, stepped headless: the ring's bearings and radius (Size), the drone's
// launch interval per upgrade level, its first star two game seconds after it appears and the
// star's timing and bearings, the thrown saw's flight and energy, the bouncing saw's tour, the
// explosion freeing the ring and stopping the drone, and the saw controller's dispatch
// (upgrades, activations on the bus, the L / K keys).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "ArenaTestSupport.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/ui/RectTransform.h"
#include "gameplay/Abilities.h"
#include "gameplay/CDrone.h"
#include "gameplay/CSawBounceable.h"
#include "gameplay/CSawThrowable.h"
#include "util/CEngineUtil.h"

using namespace arena_test;

namespace {

/// Degrees clockwise seen from above, from the world right vector (+x towards -z): 0 .. 360.
float BearingOf(engine::Vec3 offset) {
    // Negating z makes a turn from +x towards -z count upwards: an offset of (0, 0, -1) gives 90,
    // and (0, 0, 1) gives -90, which the next line turns into 270.
    float deg = std::atan2(-offset.z, offset.x) * engine::kRadToDeg;
    // The small margin keeps a bearing that rounding pushed just under zero close to 0. Without
    // it, -0.001 would become 359.999 and fail a comparison with 0.
    if (deg < -0.01f) deg += 360.0f;
    return deg;
}

// Height is left out, so ring radii and tour stops can be checked apart from a blade's or saw's y.
float FlatDistance(engine::Vec3 a, engine::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The fixture's builders put together the parts an ability needs, and the tests then drive them
// through the controller, the bus or the ability itself. Where a builder starts from an inactive
// object, it fills in the fields first and activates the object last, so that the component is
// enabled with its setup complete.
class AbilitiesTest : public ArenaFixture {
protected:
    struct Ring {
        CRotatingSawAbility* ability;
        std::vector<CSaw*> blades;
    };
    /// The saw's ring of `count` blades, the first `radius` metres out on +x (the others
    /// wherever: only the first sets the radius).
    Ring MakeRing(CSawController& saw, int count, float radius) {
        // The ring stays inactive until its blades are parented and listed. Its SetActive(true)
        // comes after the loop, so it is not enabled with a half-filled list.
        engine::SceneObject& ring_obj = Inactive("RotatingSaw", &saw.GetSceneObject());
        ring_obj.GetTransform().SetLocalPosition({0, 0.6f, 0});
        auto& ring = ring_obj.AddComponent<CRotatingSawAbility>();
        Ring out{&ring, {}};
        for (int i = 0; i < count; ++i) {
            engine::SceneObject& b = Scene().CreateObject("RingSaw" + std::to_string(i));
            b.GetTransform().SetParent(&ring_obj, false);
            // Blades after the first start at 0.3 m steps, so blade 4 stands at 1.2 m. None of
            // these distances equals a radius the tests expect, so a blade found on the ring's
            // circle must have been moved there.
            b.GetTransform().SetLocalPosition({i == 0 ? radius : 0.3f * static_cast<float>(i), 0, 0});
            auto& trigger = b.AddComponent<engine::SphereCollider>();
            trigger.is_trigger = true;
            auto& solid = b.AddComponent<engine::BoxCollider>();
            solid.size = {1, 0.1f, 1};
            // The solid box starts off and the body starts kinematic without gravity. The
            // explosion test relies on this start, because it checks that all three are switched
            // for the shown blades.
            solid.SetEnabled(false);
            auto& body = b.AddComponent<engine::Rigidbody>();
            body.is_kinematic = true;
            body.use_gravity = false;
            // This name hides the controller parameter inside the loop. The assignment after the
            // loop means the controller again.
            auto& saw = b.AddComponent<CSaw>();
            saw.UseShake = false;
            ring.Saws.emplace_back(&saw);
            out.blades.push_back(&saw);
        }
        ring_obj.SetActive(true);
        // The controller reaches the ring through this field, so upgrades, activations and the K
        // key have a ring to act on.
        saw.RotatingSawAbility = &ring;
        return out;
    }

    // The template lives in the template scene, while WatchLaunches goes through the main scene
    // and looks for cloned names, so the template itself is not taken for a launch. Unlike the
    // drone's template, it is left active.
    engine::SceneObject& MakeThrowableTemplate() {
        engine::SceneObject& t = engine.TemplateScene().CreateObject("ThrowableSaw");
        t.AddComponent<engine::SphereCollider>().is_trigger = true;
        auto& saw = t.AddComponent<CSawThrowable>();
        saw.UseShake = false;
        return t;
    }

    engine::SceneObject& MakeDroneTemplate() {
        // Authored inactive, as pooled templates whose copies act on their first enable are:
        // the pool's copies then first wake when they are taken.
        engine::SceneObject& d = engine.TemplateScene().CreateObject("Drone");
        d.SetActive(false);
        auto& drone = d.AddComponent<CDrone>();
        engine::SceneObject& launch = engine.TemplateScene().CreateObject("LaunchLocation");
        launch.GetTransform().SetParent(&d, false);
        // The launch point is 0.2 m above the spawn point set below. That gap is the whole path of
        // the hop checked in the visual helpers' test.
        launch.GetTransform().SetLocalPosition({0, 2.7f, 0});
        engine::SceneObject& spawn = engine.TemplateScene().CreateObject("SawSpawnLocation");
        spawn.GetTransform().SetParent(&d, false);
        spawn.GetTransform().SetLocalPosition({0, 2.5f, 0});
        drone.LaunchLocation = &launch;
        drone.SawSpawnLocation = &spawn;
        // This pause comes on top of the usual interval after a star's last saw. At 0.6 s between
        // saws, the next star begins 2.6 s after the tenth saw.
        drone.WaitDurationAfterAllSawsLaunched = 2.0f;
        return d;
    }

    /// The data container and the pool with the ability templates given (others none).
    void MakeAbilityPool(engine::SceneObject* drone, engine::SceneObject* throwable, engine::SceneObject* bouncable,
                         int32_t count = 20, engine::SceneObject* range = nullptr,
                         engine::SceneObject* marker = nullptr) {
        engine::SceneObject& table_obj = Inactive("DataContainer");
        auto& table = table_obj.AddComponent<CProductSpecificDataContainerManager>();
        table.Drone = drone;
        table.ThrowableSaw = throwable;
        table.BouncableSaw = bouncable;
        table.DroneRangeVisual = range;
        table.DroneTargetLocationsVisual = marker;
        table_obj.SetActive(true);
        engine::SceneObject& pool_obj = Inactive("Pool");
        auto& p = pool_obj.AddComponent<CObjectPoolingSystem>();
        // The loop makes a pool entry for each template that was given, and all of them get the
        // same count. A count of 1 makes the next clone reuse the same object, which the
        // thrown-saw tests depend on.
        for (engine::SceneObject* t : {drone, throwable, bouncable, range, marker}) {
            if (!t) continue;
            CSourceObjectInfo info;
            info.Name = t->GetName();
            info.SourceObject = t;
            info.PoolCount = count;
            p.SourceObjectInfo.push_back(info);
        }
        pool_obj.SetActive(true);
        pool = &p;
    }

    /// An upgradable of `kind` at `level` of `max_level`, worth `value`.
    CUpgradableObjectBase& Upgradable(EUpgradeItemType kind, int32_t level, int32_t max_level, float value = 0) {
        // One upgradable serves the whole test, and a later call overwrites its fields. A
        // reference kept from an earlier call therefore shows the newest kind and level, so use
        // the result before calling again.
        if (!upgradable_) {
            engine::SceneObject& holder = Inactive("Upgradables");
            upgradable_ = &holder.AddComponent<CProductSpecificUpgradableObject>();
            upgradable_->IsPersistent = false;
            holder.SetActive(true);
        }
        upgradable_->UpgradeItemType = kind;
        // This call comes after the kind is written, so that it works from the new kind and not
        // from the one left by the previous call.
        upgradable_->SetItemType();
        upgradable_->MaxLevel = max_level;
        upgradable_->CurrentLevel = level;
        // Both ends of the range get the same number, so the value does not depend on where the
        // level lies between 0 and the maximum.
        upgradable_->ResourceProcessingRates.MinVal = value;
        upgradable_->ResourceProcessingRates.MaxVal = value;
        return *upgradable_;
    }

    /// The saw with a drone ability and a DroneLocation 3 m up and 1.5 m behind it.
    CDroneAbility& AddDroneAbility(CSawController& saw) {
        engine::SceneObject& loc = Scene().CreateObject("DroneLocation");
        // Passing false keeps the local position as an offset from the saw. With the saw at z = 7,
        // the location ends up at z = 5.5.
        loc.GetTransform().SetParent(&saw.GetSceneObject(), false);
        loc.GetTransform().SetLocalPosition({0, 3, -1.5f});
        saw.DroneLocation = &loc;
        auto& ability = Scene().CreateObject("DroneAbility").AddComponent<CDroneAbility>();
        ability.GetTransform().SetParent(&saw.GetSceneObject(), false);
        saw.DroneAbility = &ability;
        return ability;
    }

    /// Copies of `name` that became active since the last call: (object, game time).
    struct Launch {
        engine::SceneObject* obj;
        double at;
        engine::Vec3 from;
    };
    // A launch is a change from inactive to active between two calls. A copy seen for the first
    // time counts as previously inactive, so one that is already active is reported. Call this
    // once a frame when timing matters: a copy that goes back to the pool and is taken again
    // between two calls looks as if it had stayed active.
    void WatchLaunches(const std::string& name, std::vector<Launch>& out) {
        for (const auto& o : Scene().Objects()) {
            if (o->GetName() != "cloned " + name) continue;
            const bool active = o->GetActiveSelf();
            bool& was = was_active_[o.get()];
            if (active && !was) out.push_back({o.get(), ctx.time.GetTime(), o->GetTransform().GetPosition()});
            was = active;
        }
    }

    CProductSpecificUpgradableObject* upgradable_ = nullptr;
    // This memory lasts across calls even when a test clears its launch list, so a saw already in
    // flight is not reported twice.
    std::map<engine::SceneObject*, bool> was_active_;
};

TEST_F(AbilitiesTest, RingBladesStandAtWholeDegreeBearingsWhereverTheRingHasTurned) {
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 8, 1.7f);
    for (CSaw* b : ring.blades) EXPECT_FALSE(b->GetSceneObject().GetActiveSelf()) << "hidden until shown";
    struct Case {
        int32_t level;
        std::vector<float> bearings;
    };
    // The step is cut to whole degrees. For 7 blades, 360 / 7 is 51.43, so the step is 51 and the
    // last blade stands at 6 x 51 = 306, which leaves a gap of 54 degrees before the first.
    for (const Case& c : {Case{3, {0, 120, 240}}, Case{7, {0, 51, 102, 153, 204, 255, 306}}}) {
        Seconds(0.37f);  // the ring has turned some way: placement is in world bearings
        saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::RotatingSaw, c.level, 8));
        const engine::Vec3 centre = ring.ability->GetTransform().GetPosition();
        EXPECT_EQ(ring.ability->CurrentActiveSawCount, c.level);
        for (size_t i = 0; i < ring.blades.size(); ++i) {
            engine::SceneObject& b = ring.blades[i]->GetSceneObject();
            // Blades past the level must be hidden, and their positions are not checked.
            if (i >= c.bearings.size()) {
                EXPECT_FALSE(b.GetActiveSelf()) << "level " << c.level << " blade " << i;
                continue;
            }
            ASSERT_TRUE(b.GetActiveSelf()) << "level " << c.level << " blade " << i;
            const engine::Vec3 p = b.GetTransform().GetPosition();
            EXPECT_NEAR(BearingOf(p - centre), c.bearings[i], 0.01f) << "level " << c.level << " blade " << i;
            EXPECT_NEAR(FlatDistance(p, centre), 1.7f, 1e-4f);
            EXPECT_NEAR(p.y, centre.y, 1e-5f) << "the blade keeps its height";
        }
    }
    // The ring orbits the main blade: half a second at 100 degrees per second.
    const engine::Vec3 centre = ring.ability->GetTransform().GetPosition();
    // No time has passed since the last placement put blade 0 at bearing 0, so its bearing after
    // this wait is the ring's own turn, 100 x 0.5 = 50 degrees.
    Seconds(0.5f);
    const engine::Vec3 p = ring.blades[0]->GetTransform().GetPosition();
    EXPECT_NEAR(BearingOf(p - centre), 50.0f, 0.1f);
    EXPECT_NEAR(FlatDistance(p, centre), 1.7f, 1e-3f);
}

TEST_F(AbilitiesTest, SizeUpgradeScalesTheRingRadiusWithTheBlade) {
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 4, 1.7f);
    ring.ability->ActivateSaw(3);
    // A single Size upgrade has two effects checked here: the main blade's scale becomes 1.2, and
    // the shown ring blades move out to 1.7 x 1.2 = 2.04 m.
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::Size, 2, 6, 1.2f));
    EXPECT_FLOAT_EQ(saw.blade->GetTransform().GetLocalScale().x, 1.2f);
    const engine::Vec3 centre = ring.ability->GetTransform().GetPosition();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(FlatDistance(ring.blades[static_cast<size_t>(i)]->GetTransform().GetPosition(), centre), 2.04f,
                    1e-4f)
            << "blade " << i;
    EXPECT_FALSE(ring.blades[3]->GetSceneObject().GetActiveSelf()) << "re-spacing shows no extra blade";
    // A later level keeps the grown radius.
    ring.ability->ActivateSaw(4);
    // Blade 3 was hidden during the Size upgrade, so this checks that the ring remembers its grown
    // radius for blades shown later.
    EXPECT_NEAR(FlatDistance(ring.blades[3]->GetTransform().GetPosition(), centre), 2.04f, 1e-4f);
    // The next Size level scales the first radius, not the grown one (1.7 x 1.4, not 2.04 x 1.4).
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::Size, 3, 6, 1.4f));
    // 1.7 x 1.4 gives 2.38 m. Scaling the grown radius again would give 2.04 x 1.4 = 2.856 m and
    // fail here.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(FlatDistance(ring.blades[static_cast<size_t>(i)]->GetTransform().GetPosition(), centre), 2.38f,
                    1e-4f)
            << "blade " << i << " after the second Size level";
}

TEST_F(AbilitiesTest, ARingWhoseFirstBladeSitsAtTheCentreUsesTheDefaultRadius) {
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 2, 0.0f);
    // The first blade was placed at distance 0, which would put the whole ring on one spot, so the
    // radius falls back to 1.7 m. This is checked before any blade is shown.
    EXPECT_FLOAT_EQ(ring.ability->CurrentDistanceToCenter, 1.7f);
    ring.ability->ActivateSaw(2);
    const engine::Vec3 centre = ring.ability->GetTransform().GetPosition();
    // Blade 1 was set up 0.3 m from the centre, so standing at 1.7 m shows that the default radius
    // is used for placing blades too.
    EXPECT_NEAR(FlatDistance(ring.blades[1]->GetTransform().GetPosition(), centre), 1.7f, 1e-4f);
}

TEST_F(AbilitiesTest, MoreRotatingSawsThanTheRingHoldsShowsThemAllAndNamesTheRing) {
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 2, 1.7f);
    // The level is the number of blades asked for. Four are asked of a ring of two, so the count
    // is held at 2 and an error is logged, with both blades still shown.
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::RotatingSaw, 4, 5));
    EXPECT_EQ(ring.ability->CurrentActiveSawCount, 2);
    for (CSaw* b : ring.blades) EXPECT_TRUE(b->GetSceneObject().GetActiveSelf());
    EXPECT_TRUE(log.ContainsError("CRotatingSawAbility 'RotatingSaw': 4 rotating saws asked for, the ring holds 2"));
}

TEST_F(AbilitiesTest, TheFirstDroneUpgradeSendsTheDroneLaterOnesShortenItsLaunchInterval) {
    MakeAbilityPool(&MakeDroneTemplate(), &MakeThrowableTemplate(), nullptr);
    SawParts saw = MakeSaw(0, 0);
    saw.controller->GetTransform().SetPosition({4, 0, 7});
    CDroneAbility& ability = AddDroneAbility(*saw.controller);
    EXPECT_FALSE(ability.GetIfDroneIsReady());
    struct Case {
        int32_t level;
        float interval;
    };
    // The expected intervals fall by 0.1 s a level: 0.6 s at level 1, 0.4 s at level 3 and 0.2 s
    // at level 5. The levels skipped between the cases show that the interval follows the level
    // and not the number of upgrades received.
    for (Case c : {Case{1, 0.6f}, Case{3, 0.4f}, Case{5, 0.2f}}) {
        saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::Drone, c.level, 5));
        // This has to hold before the next line goes through the Drone reference.
        ASSERT_TRUE(ability.GetIfDroneIsReady());
        EXPECT_NEAR(ability.Drone->WaitDurationBetweenSawLaunches, c.interval, 1e-6f) << "level " << c.level;
    }
    EXPECT_EQ(ActiveCopiesOf("Drone"), 1u) << "upgrades do not send more drones";
    const engine::Vec3 at = ability.Drone->GetTransform().GetPosition();
    EXPECT_NEAR(at.x, 4.0f, 1e-5f);
    EXPECT_NEAR(at.z, 5.5f, 1e-5f) << "placed at the DroneLocation";
    EXPECT_EQ(ability.Drone->FollowTarget.Get(), saw.controller->DroneLocation.Get());
}

TEST_F(AbilitiesTest, TheDroneFiresItsFirstStarTwoGameSecondsAfterItAppearsThenOneStarPerCycle) {
    MakeAbilityPool(&MakeDroneTemplate(), &MakeThrowableTemplate(), nullptr);
    SawParts saw = MakeSaw(0, 0);
    CDroneAbility& ability = AddDroneAbility(*saw.controller);
    // A few frames pass first, so the launch times are measured from the drone's own start and not
    // from time zero.
    Frames(3);
    const double created = ctx.time.GetTime();
    ability.SetAbility(saw.controller);
    ASSERT_TRUE(ability.GetIfDroneIsReady());
    const engine::Vec3 spawn = ability.Drone->SawSpawnLocation->GetTransform().GetPosition();
    std::vector<Launch> launches;
    std::map<engine::SceneObject*, engine::Vec3> second_frame;
    // The window of 10.5 s holds the first star and the opening saw of the second at 10.0 s. It
    // closes before the next saw, due at 10.6 s, which is why 11 launches are expected.
    for (int f = 0; f < static_cast<int>(10.5f / kDt); ++f) {
        Frames(1);
        // Positions are taken before new launches are looked for, so a saw is measured in a frame
        // after the one in which it was first seen. Its launch position alone gives no direction;
        // the step between the two frames does.
        for (const Launch& l : launches)
            if (!second_frame.count(l.obj) && ctx.time.GetTime() > l.at)
                second_frame[l.obj] = l.obj->GetTransform().GetPosition();
        WatchLaunches("ThrowableSaw", launches);
    }
    // One star of ten, 0.6 s apart, from 2 s; the pause after it (0.6 + 2 s) brings the next.
    ASSERT_EQ(launches.size(), 11u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(launches[i].at - created, 2.0 + 0.6 * static_cast<double>(i), 1e-3) << "saw " << i;
        EXPECT_NEAR(engine::Distance(launches[i].from, spawn), 0.0f, 1e-4f) << "starts at SawSpawnLocation";
        const engine::Vec3 step = second_frame[launches[i].obj] - launches[i].from;
        // Ten saws share the full circle, so neighbours are 36 degrees apart: saw 3 leaves at 108.
        EXPECT_NEAR(BearingOf(step), 36.0f * static_cast<float>(i), 0.01f) << "saw " << i;
    }
    EXPECT_NEAR(launches[10].at - created, 10.0, 1e-3);
}

TEST_F(AbilitiesTest, AThrownSawThatMeetsNothingIsBackInThePoolExactlyWhenItsFlightEnds) {
    engine::SceneObject& tpl = MakeThrowableTemplate();
    // With a single copy in the pool, each case can get its saw only if the flight before it gave
    // the saw back.
    MakeAbilityPool(nullptr, &tpl, nullptr, 1);
    struct Case {
        engine::Vec3 direction;
        engine::Vec3 travel;
    };
    // The direction is normalised, so a length of 2 still covers 12 m in the second, and the 4 m
    // drop is added to it. A zero direction must not break the flight: the saw just falls, from y
    // = 2.5 to -1.5.
    for (Case c : {Case{{1, 0, 0}, {12, -4, 0}}, Case{{0, 0, 2}, {0, -4, 12}}, Case{{0, 0, 0}, {0, -4, 0}}}) {
        engine::SceneObject* obj = CEngineUtil::Clone(&tpl, {3, 2.5f, -1}, engine::Quat::Identity(), *pool, true);
        ASSERT_NE(obj, nullptr);
        auto* saw = obj->GetComponent<CSawThrowable>();
        saw->StartMove(c.direction);
        saw->SetEnergy(100);
        const engine::Vec3 start{3, 2.5f, -1};
        Frames(49);
        ASSERT_TRUE(obj->GetActiveSelf()) << "still flying at 0.98 s";
        // After 49 frames of 0.02 s the saw has covered 98 percent of its path, which is 11.76 m
        // sideways and 3.92 m down in the first case.
        EXPECT_NEAR(engine::Distance(obj->GetTransform().GetPosition(), start + c.travel * 0.98f), 0.0f, 1e-3f);
        Frames(1);
        EXPECT_FALSE(obj->GetActiveSelf()) << "back at 1 s";
        EXPECT_TRUE(pool->Contains(&tpl)) << "idle in its pool again";
        EXPECT_NEAR(engine::Distance(obj->GetTransform().GetPosition(), start + c.travel), 0.0f, 1e-4f);
    }
}

TEST_F(AbilitiesTest, AThrownSawIsSpentByItsEnergyAndItsFlightDiesWithIt) {
    engine::SceneObject& tpl = MakeThrowableTemplate();
    MakeAbilityPool(nullptr, &tpl, nullptr, 1);
    // The zombie stands far outside the 12 m flight, so the contact added by hand below is the one
    // that spends the saw's energy.
    engine::SceneObject& zombie = MakeZombie(Scene(), 1e9f, {60, 0, 60});
    zombie.SetActive(true);
    engine::SceneObject* obj = CEngineUtil::Clone(&tpl, {0, 2, 0}, engine::Quat::Identity(), *pool, true);
    auto* saw = obj->GetComponent<CSawThrowable>();
    saw->StartMove({1, 0, 0});
    saw->SetEnergy(100);
    saw->CurrentInteractedZombies.emplace_back(zombie.GetComponent<CZombieController>());
    // 300 per second in 0.02 s frames: 6 a frame, more than 100 after the 17th.
    Frames(16);
    // After 16 frames the saw has given 16 x 6 = 96, still under its energy of 100. The 17th frame
    // brings it to 102.
    ASSERT_TRUE(obj->GetActiveSelf());
    Frames(1);
    EXPECT_FALSE(obj->GetActiveSelf()) << "spent after " << saw->TotalGivenDamage;
    EXPECT_EQ(saw->TotalGivenDamage, 0.0f) << "reset for its next flight";
    EXPECT_TRUE(saw->CurrentInteractedZombies.empty());

    // Taken again and left alone, it stays where it is put: the old flight is gone.
    ASSERT_EQ(CEngineUtil::Clone(&tpl, {-5, 1, -5}, engine::Quat::Identity(), *pool, true), obj);
    Seconds(1.5f);
    EXPECT_TRUE(obj->GetActiveSelf());
    EXPECT_NEAR(engine::Distance(obj->GetTransform().GetPosition(), {-5, 1, -5}), 0.0f, 1e-5f);
}

TEST_F(AbilitiesTest, ABouncingSawToursTheScreenLocationsComesBackToTheSawAndGoesBackToThePool) {
    ctx.screen.width = 720;
    ctx.screen.height = 1280;
    engine::SceneObject& cam_obj = Scene().CreateObject("Main Camera");
    cam_obj.SetTag("MainCamera");
    cam_obj.GetTransform().SetPosition({0, 20, 0});
    // The camera looks straight down from 20 m, so screen points land on the ground plane around
    // the saw.
    cam_obj.GetTransform().SetEulerAngles({90, 0, 0});
    auto& cam = cam_obj.AddComponent<engine::Camera>();
    std::vector<engine::Ref<engine::SceneObject>> stops;
    for (engine::Vec2 anchor : {engine::Vec2{0.9f, 0.9f}, engine::Vec2{0.1f, 0.2f}}) {
        engine::SceneObject& s = Scene().CreateObject("SawTourStop");
        // Equal minimum and maximum anchors make the stop a single point on the screen.
        s.AddComponent<engine::RectTransform>().SetAnchors(anchor, anchor);
        stops.emplace_back(&s);
    }
    engine::SceneObject& tpl = engine.TemplateScene().CreateObject("BouncableSaw");
    tpl.SetActive(false);
    tpl.AddComponent<engine::SphereCollider>().is_trigger = true;
    tpl.AddComponent<CSawBounceable>().UseShake = false;
    MakeAbilityPool(nullptr, nullptr, &tpl, 1);
    SawParts saw = MakeSaw(0, 0);
    engine::Transform& base = saw.controller->GetTransform();
    base.SetPosition({1, 0.5f, 1});
    Frames(1);

    engine::RoutineHandle spawner = engine::StartRoutine(*saw.controller, saw.controller->BouncingSawRoutine());
    // The routine has already sent its first saw by the time StartRoutine returns, as the count
    // below shows without a frame in between. Stopping it here keeps a second saw from leaving
    // during the 5 s tour.
    spawner.Stop();  // one is enough here
    ASSERT_EQ(ActiveCopiesOf("BouncableSaw"), 1u);
    CSawBounceable* b = nullptr;
    for (const auto& o : Scene().Objects())
        if (o->GetName() == "cloned BouncableSaw") b = o->GetComponent<CSawBounceable>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SawBounceableState, ESawBounceableStates::Init);
    EXPECT_EQ(b->MyBaseLocation.Get(), &saw.controller->GetSceneObject());
    // The stops are handed over while the saw is still in Init, because the next frame starts the
    // tour.
    b->MoveableScreenLocations = stops;
    // The point is worked out when called, from where the saw stands then. The depth is the
    // straight line from camera to saw, about 19.55 m here against a height difference of 19.5 m,
    // so the result is compared flat and the height is checked on its own.
    auto world_of = [&](const engine::Ref<engine::SceneObject>& s) {
        const engine::Vec2 sp = s->GetComponent<engine::RectTransform>()->GetScreenPosition();
        return cam.ScreenToWorldPoint(
            {sp.x, sp.y, engine::Distance(cam_obj.GetTransform().GetPosition(), base.GetPosition())});
    };

    std::vector<ESawBounceableStates> seen{b->SawBounceableState};
    auto run = [&](float seconds) {
        // Adding a half rounds to the nearest frame count. Without it, a quotient just under 100
        // would lose a frame and miss the stop.
        for (int f = 0; f < static_cast<int>(seconds / kDt + 0.5f); ++f) {
            Frames(1);
            // States are sampled once a frame and recorded when they change, so the list holds the
            // order of the states and not how long each lasted.
            if (seen.back() != b->SawBounceableState) seen.push_back(b->SawBounceableState);
            EXPECT_NEAR(b->GetTransform().GetPosition().y, 0.5f, 1e-5f) << "the tour keeps its height";
        }
    };
    run(kDt);  // the frame that finds Init starts the tour
    EXPECT_EQ(b->SawBounceableState, ESawBounceableStates::Moving);
    run(2.0f);
    EXPECT_NEAR(FlatDistance(b->GetTransform().GetPosition(), world_of(stops[0])), 0.0f, 1e-3f) << "first stop at 2 s";
    run(2.0f);
    EXPECT_NEAR(FlatDistance(b->GetTransform().GetPosition(), world_of(stops[1])), 0.0f, 1e-3f) << "second stop at 4 s";
    // The base moves after the second stop has been checked, because world_of reads its position.
    // The last leg starts at 4 s and must end at the new place, not where the saw stood at launch.
    base.SetPosition({-2, 0.5f, 3});  // the way back follows the saw
    run(1.0f);
    EXPECT_NEAR(FlatDistance(b->GetTransform().GetPosition(), base.GetPosition()), 0.0f, 1e-3f) << "home at 5 s";
    EXPECT_TRUE(b->GetSceneObject().GetActiveSelf());
    // Arriving and going back to the pool are separate steps, so the saw is still active at 5 s
    // and gets two more frames to finish.
    run(0.04f);
    EXPECT_FALSE(b->GetSceneObject().GetActiveSelf());
    EXPECT_TRUE(pool->Contains(&tpl));
    EXPECT_EQ(seen, (std::vector<ESawBounceableStates>{ESawBounceableStates::Init, ESawBounceableStates::Moving,
                                                       ESawBounceableStates::End, ESawBounceableStates::Waiting}));
}

TEST_F(AbilitiesTest, TheBouncingSawCardSendsOneBouncingSawEveryThreeSecondsUntilTheExplosion) {
    engine::SceneObject& tpl = engine.TemplateScene().CreateObject("BouncableSaw");
    tpl.SetActive(false);
    tpl.AddComponent<engine::SphereCollider>().is_trigger = true;
    tpl.AddComponent<CSawBounceable>().UseShake = false;
    MakeAbilityPool(nullptr, nullptr, &tpl, 8);
    SawParts saw = MakeSaw(0, 0);
    Frames(1);
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 0u);
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::BounceableSaw, 1, 2));
    EXPECT_TRUE(saw.controller->GetIsBouncingSawsRunning());
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 1u) << "the first leaves at once";
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::BounceableSaw, 2, 2));
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 1u) << "a later level starts no second stream";
    // The first saw leaves at 0 s and is home at 1 s, so none is out at 1.5 s. The second leaves
    // at 3 s and is still out at about 3.1 s, when the next count is taken.
    Seconds(1.5f);
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 0u) << "without screen stops the tour is the 1 s leg home";
    Seconds(1.6f);
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 1u) << "the next one leaves 3 game seconds after the first";

    // The test sets the heat progress to 1.5 directly, and the next frame finds the saw dead, so
    // no real overheating has to be played through.
    saw.heat->CurrentLerpProgress = 1.5f;
    Frames(1);
    ASSERT_TRUE(saw.controller->GetIsDied());
    EXPECT_FALSE(saw.controller->GetIsBouncingSawsRunning());
    // Eight seconds cover more than two launch intervals and the end of the tour under way, so a
    // stream that was still running would have sent more saws.
    Seconds(8.0f);
    EXPECT_EQ(ActiveCopiesOf("BouncableSaw"), 0u) << "the tours end and no new saw leaves a dead saw";
    // An upgrade that arrives after death must not start the stream again.
    saw.controller->OnUpgradableUpgraded(&Upgradable(EUpgradeItemType::BounceableSaw, 2, 2));
    EXPECT_FALSE(saw.controller->GetIsBouncingSawsRunning());
}

TEST_F(AbilitiesTest, TheExplosionFreesTheShownRingBladesAndStopsTheDrone) {
    MakeAbilityPool(&MakeDroneTemplate(), &MakeThrowableTemplate(), nullptr);
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 4, 1.7f);
    ring.ability->ActivateSaw(3);
    CDroneAbility& drone = AddDroneAbility(*saw.controller);
    drone.SetAbility(saw.controller);
    // The first saw leaves at 2.0 s and the second at 2.6 s, so at 2.5 s exactly one is out.
    Seconds(2.5f);
    std::vector<Launch> launches;
    WatchLaunches("ThrowableSaw", launches);
    ASSERT_EQ(launches.size(), 1u) << "the first star has begun";
    // Clearing the list leaves the fixture's record of active copies alone, so the saw still in
    // flight is not counted as launched after the explosion.
    launches.clear();
    // The centre is kept from before the explosion, as the fixed point from which the freed
    // blades' distance and fall are measured.
    const engine::Vec3 centre = ring.ability->GetTransform().GetPosition();

    saw.heat->CurrentLerpProgress = 1.5f;
    Frames(1);
    ASSERT_TRUE(saw.controller->GetIsDied());
    for (int i = 0; i < 3; ++i) {
        engine::SceneObject& b = ring.blades[static_cast<size_t>(i)]->GetSceneObject();
        EXPECT_EQ(b.GetTransform().GetParent(), nullptr) << "blade " << i << " leaves the ring";
        auto* body = b.GetComponent<engine::Rigidbody>();
        EXPECT_FALSE(body->is_kinematic);
        EXPECT_TRUE(body->use_gravity);
        EXPECT_TRUE(b.GetComponent<engine::BoxCollider>()->GetEnabled()) << "it lands on its solid shape";
    }
    engine::SceneObject& hidden = ring.blades[3]->GetSceneObject();
    EXPECT_EQ(hidden.GetTransform().GetParent(), &ring.ability->GetSceneObject()) << "a hidden blade stays put";
    EXPECT_TRUE(hidden.GetComponent<engine::Rigidbody>()->is_kinematic);

    // A full cycle takes 8 s, from one star's first saw to the next one's. Twelve seconds
    // therefore rule out a drone that has merely paused between stars.
    for (int f = 0; f < static_cast<int>(12.0f / kDt); ++f) {
        Frames(1);
        WatchLaunches("ThrowableSaw", launches);
    }
    EXPECT_TRUE(launches.empty()) << "the drone stopped launching";
    EXPECT_TRUE(drone.Drone->GetSceneObject().GetActiveSelf()) << "but stays";
    for (int i = 0; i < 3; ++i) {
        const engine::Vec3 p = ring.blades[static_cast<size_t>(i)]->GetTransform().GetPosition();
        // The shown blades started 1.7 m out, so more than 1.8 m means they moved outwards and did
        // not simply drop.
        EXPECT_GT(FlatDistance(p, centre), 1.8f) << "blade " << i << " thrown outwards";
        EXPECT_LT(p.y, centre.y - 1.0f) << "blade " << i << " falls";
    }
}

TEST_F(AbilitiesTest, TheDronesVisualHelpersPlaceTheirMarkersAndHopASawToTheLaunchPoint) {
    engine::SceneObject& range = engine.TemplateScene().CreateObject("DroneRangeVisual");
    range.SetActive(false);
    range.AddComponent<CDroneRangeVisual>();
    engine::SceneObject& marker = engine.TemplateScene().CreateObject("DroneTargetLocationsVisual");
    marker.SetActive(false);
    engine::SceneObject& tpl = MakeThrowableTemplate();
    // Twelve copies of each template are enough for the ten target markers made below.
    MakeAbilityPool(&MakeDroneTemplate(), &tpl, nullptr, 12, &range, &marker);
    SawParts saw = MakeSaw(0, 0);
    saw.controller->GetTransform().SetPosition({5, 0, 5});
    CDroneAbility& ability = AddDroneAbility(*saw.controller);
    ability.SetAbility(saw.controller);
    CDrone& drone = *ability.Drone;
    // The template sets no ArrowLocation, so the test gives it one before the range visual takes
    // it as its target.
    drone.ArrowLocation = drone.LaunchLocation;

    drone.CreateTargetVisuals(drone.GetDirectionList());
    ASSERT_EQ(drone.TargetVisuals.size(), 10u);
    const engine::Vec3 at = drone.GetTransform().GetPosition();
    for (size_t i = 0; i < drone.TargetVisuals.size(); ++i) {
        const engine::Vec3 p = drone.TargetVisuals[i]->GetTransform().GetPosition();
        EXPECT_NEAR(engine::Distance(p, at), 3.0f, 1e-4f) << "marker " << i;
        EXPECT_NEAR(BearingOf(p - at), 36.0f * static_cast<float>(i), 0.01f) << "marker " << i;
    }

    drone.CreateRangeVisual();
    ASSERT_NE(drone.RangeVisual.Get(), nullptr);
    CDroneRangeVisual& visual = *drone.RangeVisual;
    EXPECT_FALSE(visual.GetSceneObject().GetActiveSelf()) << "made hidden";
    EXPECT_EQ(visual.Target.Get(), drone.ArrowLocation.Get());
    // The visual is made hidden, so it is switched on here and given a frame to move to its
    // target.
    visual.GetSceneObject().SetActive(true);
    visual.SetRotation({1, 0, 0});
    Frames(1);
    EXPECT_NEAR(
        engine::Distance(visual.GetTransform().GetPosition(), drone.ArrowLocation->GetTransform().GetPosition()), 0.0f,
        1e-4f);
    EXPECT_NEAR(engine::Distance(visual.GetTransform().Forward(), {1, 0, 0}), 0.0f, 1e-4f);

    // The hop: 0.2 s from SawSpawnLocation up to LaunchLocation.
    engine::SceneObject* thrown = CEngineUtil::Clone(&tpl, *pool, true);
    const engine::Vec3 from = drone.SawSpawnLocation->GetTransform().GetPosition();
    const engine::Vec3 to = drone.LaunchLocation->GetTransform().GetPosition();
    drone.FirstMovementOfSaw(*thrown);
    // Five frames are 0.1 s, half of the hop, so the saw must be at the midpoint. The whole test
    // ends well before the drone's own first launch at 2 s.
    Frames(5);
    EXPECT_NEAR(engine::Distance(thrown->GetTransform().GetPosition(), engine::LerpVec(from, to, 0.5f)), 0.0f, 1e-4f);
    Frames(5);
    EXPECT_NEAR(engine::Distance(thrown->GetTransform().GetPosition(), to), 0.0f, 1e-4f);
}

class BrokenAbilityTemplates : public AbilitiesTest {
protected:
    /// A drone template, or a thrown-saw template, without the component it needs: the error
    /// names it when the scene starts, and no thrown saw ever flies.
    void Check(bool drone_has_component, bool saw_has_component, const char* error) {
        // A template without its component is a bare object with the usual name, so the pool still
        // has an entry for it and the missing component is the one thing wrong.
        engine::SceneObject& drone =
            drone_has_component ? MakeDroneTemplate() : engine.TemplateScene().CreateObject("Drone");
        drone.SetActive(false);
        engine::SceneObject& saw_tpl =
            saw_has_component ? MakeThrowableTemplate() : engine.TemplateScene().CreateObject("ThrowableSaw");
        MakeAbilityPool(&drone, &saw_tpl, nullptr, 2);
        SawParts saw = MakeSaw(0, 0);
        CDroneAbility& ability = AddDroneAbility(*saw.controller);
        // The error must be logged before SetAbility is called, when the scene starts and not when
        // the drone is first wanted.
        Frames(2);
        EXPECT_TRUE(log.ContainsError(error)) << error;
        ability.SetAbility(saw.controller);
        // Three seconds go past the 2 s at which a working drone throws its first saw.
        Seconds(3.0f);
        EXPECT_EQ(ActiveCopiesOf("ThrowableSaw"), 0u);
        // The two faults differ here: without CDrone no drone becomes ready, while a broken saw
        // template still leaves a ready drone that has nothing to throw.
        EXPECT_EQ(ability.GetIfDroneIsReady(), drone_has_component);
    }
};

TEST_F(BrokenAbilityTemplates, ADroneTemplateWithoutACDrone) {
    Check(false, true,
          "CDroneAbility 'DroneAbility': data container 'DataContainer': Drone template 'Drone' has no CDrone");
}

TEST_F(BrokenAbilityTemplates, AThrownSawTemplateWithoutACSawThrowable) {
    Check(true, false,
          "CDroneAbility 'DroneAbility': data container 'DataContainer': ThrowableSaw template 'ThrowableSaw' has no "
          "CSawThrowable");
}

/// Publishes what an ability switch of the upgrade choice publishes.
void Activate(CUpgradableObjectBase& upgradable) {
    // The arguments live on this function's stack and are passed by address, so a subscriber must
    // not keep the pointer after Publish returns.
    CAbilityActivatedObsArgs args;
    args.Upgradable = &upgradable;
    CSOA::Publish(CProductSpecificGameSubjects::OnAbilityActivated, &args);
}

TEST_F(AbilitiesTest, AbilityActivationsShowOneBladeOrSendADroneAndEveryOneResumesTheGame) {
    MakeAbilityPool(&MakeDroneTemplate(), &MakeThrowableTemplate(), nullptr);
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 4, 1.7f);
    CDroneAbility& drone = AddDroneAbility(*saw.controller);
    Frames(1);
    // The counter is made after setup, so it counts the four activations below and nothing from
    // before them.
    KeyCounter upgraded(CProductSpecificGameSubjects::OnUpgraded, ctx);

    // An activation arrives at level 0 and still shows one blade, whereas OnUpgradableUpgraded
    // takes the number of blades from the level.
    Activate(Upgradable(EUpgradeItemType::RotatingSaw, 0, 5));
    EXPECT_EQ(ring.ability->CurrentActiveSawCount, 1);
    EXPECT_TRUE(ring.blades[0]->GetSceneObject().GetActiveSelf());
    EXPECT_FALSE(ring.blades[1]->GetSceneObject().GetActiveSelf());

    Activate(Upgradable(EUpgradeItemType::Drone, 0, 5));
    // The first drone is remembered because the second activation replaces the ability's
    // reference, though both drones stay active.
    CDrone* first = drone.Drone.Get();
    ASSERT_NE(first, nullptr);
    Activate(Upgradable(EUpgradeItemType::Drone, 0, 5));
    EXPECT_EQ(ActiveCopiesOf("Drone"), 2u) << "a second activation sends a second drone";
    EXPECT_NE(drone.Drone.Get(), first) << "and the saw knows only the new one";

    // The value 999 differs clearly from the blade's 300, so an activation that wrongly applied it
    // would be noticed.
    Activate(Upgradable(EUpgradeItemType::Damage, 0, 5, 999.0f));
    EXPECT_EQ(saw.blade->DamageAmountPerSec, 300.0f) << "other kinds change nothing";
    EXPECT_EQ(upgraded.Count(), 4u) << "each activation resumes the game";
}

TEST_F(AbilitiesTest, ShiftKShowsThreeRingBladesAndShiftLSendsADrone) {
    MakeAbilityPool(&MakeDroneTemplate(), &MakeThrowableTemplate(), nullptr);
    SawParts saw = MakeSaw(0, 0);
    Ring ring = MakeRing(*saw.controller, 4, 1.7f);
    CDroneAbility& drone = AddDroneAbility(*saw.controller);
    Frames(5);  // the controller's job is running
    // Shift and the key go down in one frame and come up in the next, so the following press is a
    // new one. The pump is removed at the end, or the release would be sent again in later frames.
    auto press = [&](engine::Key k) {
        engine.SetEventPump([k](engine::Input& in) {
            in.PressKey(engine::Key::LeftShift);
            in.PressKey(k);
        });
        Frames(1);
        engine.SetEventPump([k](engine::Input& in) {
            in.ReleaseKey(engine::Key::LeftShift);
            in.ReleaseKey(k);
        });
        Frames(1);
        engine.SetEventPump(nullptr);
    };
    press(engine::Key::K);
    // The ring holds four blades, so a count of 3 shows that the key asks for three and not for
    // all of them.
    EXPECT_EQ(ring.ability->CurrentActiveSawCount, 3);
    EXPECT_FALSE(drone.GetIfDroneIsReady());
    press(engine::Key::L);
    EXPECT_TRUE(drone.GetIfDroneIsReady());
    EXPECT_EQ(ActiveCopiesOf("Drone"), 1u);
}

}  // namespace
