// The abilities on the shipped arena, headless: the autopilot steers, a free level-up (Left Shift
// + U) opens the choice, and pressing the dealt Rotating Saw and Drone cards by name puts ring
// blades round the saw (one per level) and a drone behind it; both then cut zombies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "economy/CUpgradableObjectBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "framework/EUpgradeItemType.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/Abilities.h"
#include "gameplay/CDrone.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CSawThrowable.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CUpgradeUI.h"

#include "support/ContentBoot.h"

namespace {

// Boots the real content and plays it in fixed steps, with the autopilot steering and the test
// choosing the upgrades. The two meet in the event pump: it feeds the pilot each frame and, when
// level_up_key_ is set, presses the level-up keys for one frame. LevelUpAndPick sets that flag,
// waits for the panel, presses a card and waits for the panel to close. The test repeats this
// until the ring has two blades and the drone is ready, then samples damage and distance during
// play. Time moves only through TickUntil.
constexpr float kDt = 0.02f;

class ArenaAbilities : public ::testing::Test {
protected:
    void SetUp() override {
        // Subjects are shared across the process, so observers left by an earlier test are cleared
        // before anything subscribes.
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        // A fixed seed keeps the dealt cards and the zombies repeatable from run to run.
        ctx.random.Seed(11);
        // The process id keeps test processes running side by side from writing into each other's
        // saved data.
        ctx.paths = engine::Paths::From(::testing::TempDir() + "abilities_data_" + std::to_string(::getpid()), content);
        // Has to come before the boot, which reads the arena to resume.
        testsupport::ResumeAtArena(ctx, 1);
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
        game::AutopilotSettings settings;
        // Otherwise the autopilot would take a card itself, and LevelUpAndPick could find the
        // panel already closed.
        settings.pick_upgrades = false;
        pilot = std::make_unique<game::Autopilot>(engine, settings);
        engine.SetEventPump([this](engine::Input& in) {
            pilot->Feed(ctx);
            // The flag lasts one frame: the keys go down once and are released on the next, so one
            // request gives one level-up. Later requests need that release to count as a new
            // press.
            if (level_up_key_) {
                in.PressKey(engine::Key::LeftShift);
                in.PressKey(engine::Key::U);
                level_up_key_ = false;
            } else {
                in.ReleaseKey(engine::Key::LeftShift);
                in.ReleaseKey(engine::Key::U);
            }
        });
    }
    void TearDown() override { engine.Quit(); }

    // Tests the condition before each tick and once more after the last, so a condition that
    // already holds costs no frame. 3 seconds at 0.02 means at most 150 ticks.
    template <class Pred>
    bool TickUntil(float seconds, Pred done) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    // A missing panel and a hidden one both count as not shown, so it can be polled before the
    // arena has loaded.
    bool PanelShown() {
        engine::SceneObject* o = engine.Find("UpgradeUI");
        return o && o->GetActiveInHierarchy();
    }
    // Needs the panel object to exist; callers wait for PanelShown first.
    CUpgradeUI* Panel() { return engine.Find("UpgradeUI")->GetComponent<CUpgradeUI>(); }

    /// A free level-up; then the dealt card of `kind` is pressed if there is one, else the
    /// first card. The kind pressed.
    EUpgradeItemType LevelUpAndPick(EUpgradeItemType kind) {
        level_up_key_ = true;
        EXPECT_TRUE(TickUntil(3.0f, [&] { return PanelShown(); })) << "no choice after Left Shift + U";
        CUpgradeButton* pick = nullptr;
        for (const auto& r : Panel()->DealtButtons) {
            CUpgradeButton* card = r.Get();
            if (!card) continue;
            // Remembers the first usable card as a fallback. If a Drone is wanted and is dealt
            // third, the first card is held until the third replaces it.
            if (!pick) pick = card;
            if (card->ItemType == static_cast<int32_t>(kind)) {
                pick = card;
                break;
            }
        }
        EXPECT_NE(pick, nullptr);
        // The EXPECT above does not leave the function, so this return keeps the null card from
        // being used.
        if (!pick) return EUpgradeItemType::Invalid;
        // the cards ignore taps for a moment after they appear: wait it out as a player would
        engine::Button* buy = pick->BuyButton->GetComponent<engine::Button>();
        TickUntil(1.0f, [&] { return !buy || buy->ClickGuardLeft() <= 0; });
        // An empty message means the press went through; a refusal shows its reason in the failure
        // text.
        EXPECT_EQ(engine::PressButtonByName(engine, pick->BuyButton->GetName()).Message(), "");
        EXPECT_TRUE(TickUntil(1.0f, [&] { return !PanelShown(); })) << "the pick resumes the game";
        // Reports the card actually pressed, which may differ from the one asked for; the caller
        // counts levels by this result.
        return static_cast<EUpgradeItemType>(pick->ItemType);
    }

    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    // Members are built in this order and destroyed in reverse: the context comes before the scope
    // and engine that use it, and the autopilot goes before the engine it refers to.
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
    std::unique_ptr<game::Autopilot> pilot;
    bool level_up_key_ = false;
};

TEST_F(ArenaAbilities, PickedRotatingSawAndDroneCardsPutBladesAndADroneToWork) {
    ASSERT_TRUE(TickUntil(60.0f, [&] {
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp && lp->GameState == EGameStates::Running && lp->GetCurrentPlayedDurationInSeconds() >= 2.0f;
    }));
    CSawController* saw = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance->SawController.Get();
    ASSERT_NE(saw, nullptr);
    CRotatingSawAbility* ring = saw->RotatingSawAbility.Get();
    CDroneAbility* drone = saw->DroneAbility.Get();
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(drone, nullptr);
    EXPECT_EQ(ring->CurrentActiveSawCount, 0) << "no ring before the card";
    // Counts the blades that are active in the scene, independently of the ring's own counter, so
    // the two can be checked against each other. Empty slots count as zero.
    auto shown = [&] {
        int n = 0;
        for (const auto& s : ring->Saws) n += s && s->GetSceneObject().GetActiveSelf() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shown(), 0);

    int ring_level = 0;
    // The wanted card may not be dealt, so a round can go to another upgrade; twenty rounds bound
    // the search. Ring cards are asked for until level 2, then the drone, unless a fallback pick
    // has already brought it.
    for (int round = 0; round < 20 && (ring_level < 2 || !drone->GetIfDroneIsReady()); ++round) {
        const EUpgradeItemType want = ring_level < 2 ? EUpgradeItemType::RotatingSaw : EUpgradeItemType::Drone;
        const EUpgradeItemType got = LevelUpAndPick(want);
        if (got == EUpgradeItemType::RotatingSaw) {
            ++ring_level;
            EXPECT_EQ(ring->CurrentActiveSawCount, ring_level);
            EXPECT_EQ(shown(), ring_level) << "one blade per level";
        }
        // Failures inside LevelUpAndPick do not end the test, so it stops here instead of
        // repeating the same timeouts for the remaining rounds.
        if (::testing::Test::HasFailure()) return;
    }
    ASSERT_EQ(ring_level, 2) << "the Rotating Saw card was never dealt";
    ASSERT_TRUE(drone->GetIfDroneIsReady()) << "the Drone card was never dealt";
    CDrone* d = drone->Drone.Get();
    ASSERT_NE(d, nullptr);

    // A while of play: the ring cuts, the drone keeps up and its thrown saws cut.
    float thrown_damage = 0.0f;
    float drone_gap = 0.0f;
    int frames = 0;
    // Used as a per-frame sampler: returning false keeps it ticking for the full 25 s, about 1250
    // frames, and the saw's death ends it early.
    TickUntil(25.0f, [&] {
        if (saw->GetIsDied()) return true;
        // Thrown saws are pooled, so their damage is read while they are active and the peak of
        // any single saw is kept, not a sum.
        for (const auto& o : engine.ActiveScene().Objects())
            if (o->GetName() == "cloned ThrowableSaw" && o->GetActiveSelf())
                thrown_damage = std::max(thrown_damage, o->GetComponent<CSawThrowable>()->TotalGivenDamage);
        const engine::Vec3 a = d->GetTransform().GetPosition();
        const engine::Vec3 b = saw->GetDroneLocation()->GetTransform().GetPosition();
        // Height is left out: 3 across and 4 along gives 5 however high the drone hovers. The
        // largest gap is kept, so one moment of falling behind is enough to fail.
        drone_gap = std::max(drone_gap, std::hypot(a.x - b.x, a.z - b.z));
        ++frames;
        return false;
    });
    // Summed over all ring slots once play is over; one blade that cut something is enough.
    float ring_damage = 0.0f;
    for (const auto& s : ring->Saws)
        if (s) ring_damage += s->TotalGivenDamage;
    EXPECT_GT(ring_damage, 0.0f) << "the ring blades cut zombies";
    EXPECT_GT(thrown_damage, 0.0f) << "the drone's saws cut zombies";
    EXPECT_LT(drone_gap, 6.0f) << "the drone follows the saw";
    // More than 100 frames is over 2 s of play, so a saw that died at once cannot pass for a
    // proper sample.
    EXPECT_GT(frames, 100);
}

}  // namespace
