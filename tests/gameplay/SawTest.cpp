// The saw: heat from cutting against cooling, the warning at three quarters, the explosion into
// pieces at full heat with OnPlayerDied one real second later, and the upgrades it applies.
#include <gtest/gtest.h>

#include "ArenaTestSupport.h"
#include "economy/CProductSpecificUpgradableObject.h"

using namespace arena_test;

namespace {

class SawTest : public ArenaFixture {
protected:
    /// A zombie that cannot die, held against the blade.
    CZombieController& HoldAgainst(CSaw& blade) {
        // The zombie is put into the blade's contact list by hand, so the heat tests do not rely
        // on the physics step to report a touch. Its huge health keeps it from dying and ending
        // the contact midway.
        engine::SceneObject& z = MakeZombie(Scene(), 1e9f, {50, 0, 50});
        z.SetActive(true);
        auto* c = z.GetComponent<CZombieController>();
        blade.CurrentInteractedZombies.emplace_back(c);
        return *c;
    }
};

// At 0.15 per second the warning level of 0.75 is reached at 5.0 s and full heat at about 6.67 s.
// The checks stand on either side: 4.9 s gives 0.735, 5.1 s gives 0.765 and 6.55 s gives about
// 0.98.
TEST_F(SawTest, OneZombieNetsHeatWarnsAtThreeQuartersAndExplodesNearSixPointSevenSeconds) {
    // 0.2 in, 0.05 out, a flat zero cool-down curve: +0.15 per second.
    SawParts saw = MakeSaw(0.2f, 0.05f);
    HoldAgainst(*saw.blade);
    KeyCounter died(CProductSpecificGameSubjects::OnPlayerDied, ctx);
    Seconds(4.9f);
    EXPECT_FALSE(saw.controller->ReddeningWarnShown) << "heat " << saw.controller->GetHeat();
    EXPECT_NEAR(saw.controller->GetHeat(), 0.15f * 4.9f, 0.01f);
    Seconds(0.2f);
    EXPECT_TRUE(saw.controller->ReddeningWarnShown) << "heat " << saw.controller->GetHeat();
    Seconds(1.45f);  // 6.55 s
    EXPECT_FALSE(saw.controller->GetIsDied());
    // Steps one frame at a time and stops on the frame of the explosion, so that the time read
    // below is the explosion's own to within a frame. The limit of 20 keeps a saw that never
    // explodes from hanging the test.
    for (int i = 0; i < 20 && !saw.controller->GetIsDied(); ++i) Frames(1);
    ASSERT_TRUE(saw.controller->GetIsDied());
    EXPECT_LT(ctx.time.GetTime(), 6.85);
    EXPECT_FALSE(saw.controller->ReddeningWarnShown);
    EXPECT_FALSE(saw.blade->GetSceneObject().GetActiveSelf()) << "the blade is gone";
    // Taken from the unscaled clock because the delay before the announcement is measured in real
    // seconds.
    const double exploded = ctx.time.GetUnscaledTime();
    EXPECT_EQ(died.Count(), 0u);
    Seconds(0.9f);
    EXPECT_EQ(died.Count(), 0u) << "announced a second after the explosion, not before";
    Seconds(0.2f);
    ASSERT_EQ(died.Count(), 1u);
    EXPECT_NEAR(died.real_times[0] - exploded, 1.0, 0.05);
    Seconds(2.0f);
    EXPECT_EQ(died.Count(), 1u) << "published once";
}

// Five zombies at 0.1 each give 0.5 after one second, with cooling at 0 so that only the heating
// is measured. Cooling at 0.2 then brings it to 0.3, and five more seconds would take it far below
// zero without the clamp.
TEST_F(SawTest, HeatCoolsWhenNothingTouchesAndFiveZombiesHeatFiveTimesAsFast) {
    SawParts saw = MakeSaw(0.1f, 0.0f);
    for (int i = 0; i < 5; ++i) HoldAgainst(*saw.blade);
    Seconds(1.0f);
    EXPECT_NEAR(saw.controller->GetHeat(), 0.5f, 0.03f);
    // The contacts were added by hand, so they are also ended by hand.
    saw.blade->CurrentInteractedZombies.clear();
    saw.heat->DecreaseSpeedPerSec = 0.2f;
    Seconds(1.0f);
    EXPECT_NEAR(saw.controller->GetHeat(), 0.3f, 0.03f);
    Seconds(5.0f);
    EXPECT_EQ(saw.controller->GetHeat(), 0.0f) << "clamped at cold";
}

TEST_F(SawTest, PausedGameNeitherHeatsNorCools) {
    SawParts saw = MakeSaw(0.2f, 0.05f);
    HoldAgainst(*saw.blade);
    Seconds(1.0f);
    const float before = saw.controller->GetHeat();
    ctx.time.SetTimeScale(0.0f);
    Seconds(10.0f);
    // Compared exactly, since not even a small step may be applied. Ten running seconds would have
    // added 1.5 and exploded the saw.
    EXPECT_EQ(saw.controller->GetHeat(), before);
    EXPECT_FALSE(saw.controller->GetIsDied());
}

TEST_F(SawTest, ColoursFollowTheHeatBetweenTheirEnds) {
    // Both rates are zero, so the progress set below is not moved by heating or cooling before the
    // colour is computed.
    SawParts saw = MakeSaw(0.0f, 0.0f);
    saw.heat->BaseMinColor = {0, 0, 0, 1};
    saw.heat->BaseMaxColor = {1, 0.5f, 0, 1};
    saw.heat->CurrentLerpProgress = 0.5f;
    Frames(1);
    EXPECT_NEAR(saw.heat->CurrentBaseColor.r, 0.5f, 1e-4f);
    EXPECT_NEAR(saw.heat->CurrentBaseColor.g, 0.25f, 1e-4f);
}

TEST_F(SawTest, ExplosionThrowsThePiecesAsFreeBodies) {
    // Kept inactive until the blade, the pieces and the references are in place, so the controller
    // starts with a complete saw.
    engine::SceneObject& saw = Inactive("Saw");
    auto& controller = saw.AddComponent<CSawController>();
    engine::SceneObject& blade_obj = Scene().CreateObject("Blade");
    blade_obj.GetTransform().SetParent(&saw, false);
    blade_obj.AddComponent<CSawReddening>();
    auto& blade = blade_obj.AddComponent<CSaw>();
    engine::SceneObject& pieces = Scene().CreateObject("Pieces");
    pieces.GetTransform().SetParent(&saw, false);
    engine::SceneObject& piece = Scene().CreateObject("Piece");
    piece.GetTransform().SetParent(&pieces, false);
    // Off centre along x, so that a push away from the centre has a definite direction. The last
    // check asks for more than 0.6 from this start of 0.5.
    piece.GetTransform().SetLocalPosition({0.5f, 0.5f, 0.0f});
    auto& body = piece.AddComponent<engine::Rigidbody>();
    piece.AddComponent<engine::BoxCollider>().size = {0.5f, 0.1f, 0.5f};
    controller.MainSaw = &blade;
    controller.SawPiecesContainer = &pieces;
    saw.SetActive(true);
    Frames(5);
    EXPECT_FALSE(pieces.GetActiveSelf()) << "hidden until the explosion";
    blade_obj.GetComponent<CSawReddening>()->CurrentLerpProgress = 1.5f;
    blade.CurrentInteractedZombies.clear();
    // Heat at 1 or above when the controller looks explodes; the cooling step may have run
    // first, which clamps it to exactly 1.
    Frames(1);
    ASSERT_TRUE(controller.GetIsDied());
    EXPECT_TRUE(pieces.GetActiveSelf());
    EXPECT_EQ(piece.GetTransform().GetParent(), nullptr) << "detached";
    EXPECT_FALSE(body.is_kinematic);
    Seconds(0.5f);
    EXPECT_GT(piece.GetTransform().GetPosition().x, 0.6f) << "pushed away from the centre";
}

TEST_F(SawTest, UpgradesOfTheSawsKindsChangeTheBladeAndAnnounceOnUpgraded) {
    SawParts saw = MakeSaw(0.2f, 0.05f);
    KeyCounter upgraded(CProductSpecificGameSubjects::OnUpgraded, ctx);
    struct Case {
        EUpgradeItemType kind;
        float value;
    };
    engine::SceneObject& holder = Inactive("Upgradables");
    auto& u = holder.AddComponent<CProductSpecificUpgradableObject>();
    holder.SetActive(true);
    for (Case c : {Case{EUpgradeItemType::Durability, 0.3f}, Case{EUpgradeItemType::Damage, 450.0f},
                   Case{EUpgradeItemType::Size, 1.5f}, Case{EUpgradeItemType::Speed, 7.0f},
                   Case{EUpgradeItemType::BounceableSaw, 9.0f}}) {
        u.UpgradeItemType = c.kind;
        u.SetItemType();
        // Both ends of the range get the same value, so the result does not depend on the upgrade
        // level.
        u.ResourceProcessingRates.MinVal = c.value;
        u.ResourceProcessingRates.MaxVal = c.value;
        saw.controller->OnUpgradableUpgraded(&u);
    }
    // Checked after the whole loop, so a later upgrade that overwrote an earlier field would show.
    // The 9 of the last kind must turn up in none of them.
    EXPECT_FLOAT_EQ(saw.heat->DecreaseSpeedPerSec, 0.3f);
    EXPECT_FLOAT_EQ(saw.blade->DamageAmountPerSec, 450.0f);
    EXPECT_FLOAT_EQ(saw.blade->GetTransform().GetLocalScale().x, 1.5f);
    EXPECT_FLOAT_EQ(saw.controller->MaxSpeed, 7.0f);
    EXPECT_EQ(upgraded.Count(), 5u) << "every upgrade announces, also the kinds the saw ignores";
}

TEST_F(SawTest, AMagnetEnlargesTheCollectorForHalfARealSecond) {
    engine::SceneObject& saw = Inactive("Saw");
    auto& controller = saw.AddComponent<CSawController>();
    saw.AddComponent<engine::SphereCollider>().is_trigger = true;
    engine::SceneObject& collector = Scene().CreateObject("XPCollector");
    collector.GetTransform().SetParent(&saw, false);
    // The scale to be restored at the end; it differs from 1 so that a reset to the default size
    // would fail.
    collector.GetTransform().SetLocalScale({2, 2, 2});
    controller.XPCollector = &collector;
    saw.SetActive(true);
    Frames(2);
    engine::SceneObject& magnet = Scene().CreateObject("Magnet");
    // The tag is set before the collider is added, so it is already there when the trigger first
    // reports the magnet.
    magnet.SetTag("Magnet");
    magnet.AddComponent<engine::SphereCollider>().is_trigger = true;
    Frames(2);
    EXPECT_FLOAT_EQ(collector.GetTransform().GetLocalScale().x, 100.0f);
    // With game time stopped, a timer on scaled time would not run out, so the restored size
    // proves the half second is counted in real time.
    ctx.time.SetTimeScale(0.0f);
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(collector.GetTransform().GetLocalScale().x, 2.0f) << "restored in real time";
}

}  // namespace
