// The level-up loop and the HUD on the shipped arena, headless: the autopilot cuts zombies, their
// pickups fly to the saw's collector, the saw reaches level 2, the game pauses with three cards
// dealt, pressing one by name resumes the game with the saw changed; and the HUD's clock, kill
// counter and result numbers follow the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/CAppBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "framework/EUpgradeItemType.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/ArenaHUD.h"
#include "ui/CUpgradeUI.h"

#include "support/ContentBoot.h"

namespace {

// Both waits and the pause check count in this fixed step, so 2 s of waiting is 100 ticks.
constexpr float kDt = 0.02f;

/// Arena 1 loaded through the real flow from the main menu, with the autopilot steering.
class ArenaLevelUp : public ::testing::Test {
protected:
    // The context is filled in before the content boots: the seed, the data paths and the arena to
    // resume are all in place when the engine first reads them. A failed boot is a fatal failure,
    // so the test body is skipped, while TearDown still runs.
    void SetUp() override {
        // The subject registry and the ads mode are static and outlive the fixture, so each test
        // sets them afresh instead of inheriting them from the one before.
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(5);
        // The process id in the directory name keeps test processes running side by side from
        // sharing saved data.
        ctx.paths = engine::Paths::From(::testing::TempDir() + "levelup_data_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, 1);
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
    }
    void TearDown() override { engine.Quit(); }

    /// Ticks until `done` holds or `seconds` of unscaled time pass; whether it held.
    template <class Pred>
    bool TickUntil(float seconds, Pred done) {
        // The condition is checked before each tick and once more after the last, so one that
        // already holds costs no tick, and one that comes true on the final tick still counts. For
        // 2 s that is 100 ticks and up to 101 checks.
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }

    // Looked up anew on each call, because the panel may not exist until the arena's scene has
    // loaded; null means there is no such object or it lacks the component.
    CUpgradeUI* Panel() {
        engine::SceneObject* o = engine.Find("UpgradeUI");
        return o ? o->GetComponent<CUpgradeUI>() : nullptr;
    }
    // A missing panel and a hidden one both count as not shown. Activity is read through the
    // hierarchy, so a panel under an inactive parent is hidden too.
    bool PanelShown() {
        CUpgradeUI* p = Panel();
        return p && p->GetSceneObject().GetActiveInHierarchy();
    }
    // A missing widget yields a marker that no expected value equals, so the comparison fails with
    // a readable message instead of dereferencing null.
    std::string TextOf(engine::Text* t) { return t ? t->text : "<no text>"; }

    // Declaration order matters: the scope, the engine and the UI are built on the context or the
    // engine declared above them, and are destroyed in reverse.
    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
};

/// The saw's value a card of `kind` changes; nullopt for the abilities, which live elsewhere.
std::optional<float> SawValueOf(EUpgradeItemType kind, CSawController& saw) {
    CSaw* blade = saw.MainSaw.Get();
    switch (kind) {
        case EUpgradeItemType::Durability:
            if (!blade || !blade->SawReddening) return std::nullopt;
            return blade->SawReddening->DecreaseSpeedPerSec;
        case EUpgradeItemType::Damage: return blade ? std::optional<float>(blade->DamageAmountPerSec) : std::nullopt;
        case EUpgradeItemType::Size:
            return blade ? std::optional<float>(blade->GetTransform().GetLocalScale().x) : std::nullopt;
        // Speed belongs to the driver that moves the saw, not to the blade, so this case works
        // without a blade.
        case EUpgradeItemType::Speed:
            return saw.NavMeshDriver ? std::optional<float>(saw.NavMeshDriver->MaxSpeed) : std::nullopt;
        default: return std::nullopt;
    }
}

TEST_F(ArenaLevelUp, KillsFillTheBarTheChoicePausesAndAPressedCardResumesWithTheSawChanged) {
    game::AutopilotSettings no_choice;
    // With picking switched off the pilot leaves the cards on screen, so the test itself can press
    // one.
    no_choice.pick_upgrades = false;
    game::Autopilot pilot(engine, no_choice);
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });

    ASSERT_TRUE(TickUntil(200.0f, [&] { return PanelShown(); })) << "no level-up choice within 200 s";
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    ASSERT_NE(lp, nullptr);
    CSawController* saw = lp->SawController.Get();
    ASSERT_NE(saw, nullptr);
    EXPECT_EQ(saw->GetCurrentLevel(), 2) << "only the collected pickups fill the bar";
    EXPECT_GT(lp->CurrentEnemyKilledCount, 0);
    EXPECT_EQ(ctx.time.GetTimeScale(), 0.0f);
    engine::SceneObject* settings = engine.Find("SettingsButton");
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->GetActiveSelf()) << "the settings button hides during the choice";

    // The pause holds: game time stands still while the cards wait.
    const double game_time = ctx.time.GetTime();
    // The condition here is the failure: the wait must run out its full 2 s with the panel still
    // up. The ticks count unscaled time, so they end even though the game clock is frozen.
    ASSERT_FALSE(TickUntil(2.0f, [&] { return !PanelShown(); }));
    EXPECT_EQ(ctx.time.GetTime(), game_time);

    CUpgradeUI* panel = Panel();
    ASSERT_EQ(panel->DealtButtons.size(), 3u);
    CUpgradeButton* chosen = nullptr;
    for (const auto& r : panel->DealtButtons) {
        CUpgradeButton* card = r.Get();
        ASSERT_NE(card, nullptr);
        ASSERT_NE(card->BuyButton.Get(), nullptr);
        const std::string kind(engine::EnumToName(static_cast<EUpgradeItemType>(card->ItemType)));
        EXPECT_EQ(card->BuyButton->GetName(), "Upgrade" + kind + "Buy");
        // Keeps the first card whose effect can be read off the saw. An ability gives nullopt and
        // is passed over, whereas a value of zero would still count.
        if (!chosen && SawValueOf(static_cast<EUpgradeItemType>(card->ItemType), *saw)) chosen = card;
    }
    ASSERT_NE(chosen, nullptr) << "this seed deals at least one card the saw applies itself";
    const auto kind = static_cast<EUpgradeItemType>(chosen->ItemType);
    // Read before the press, as the later check compares against it. The dereference holds because
    // the card was chosen by this same lookup returning a value.
    const float before = *SawValueOf(kind, *saw);

    ASSERT_EQ(engine::PressButtonByName(engine, chosen->BuyButton->GetName()).Message(), "");
    // One tick after the press is all that the checks below allow for the panel to close, the
    // clock to restart and the saw to change.
    engine.Tick(kDt);
    EXPECT_FALSE(PanelShown());
    EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
    EXPECT_TRUE(settings->GetActiveSelf());
    EXPECT_NE(*SawValueOf(kind, *saw), before) << engine::EnumToName(kind);
    // Half a second of game time takes about 25 ticks at normal speed and 50 are allowed; a clock
    // still frozen would never pass the mark.
    EXPECT_TRUE(TickUntil(1.0f, [&] { return ctx.time.GetTime() > game_time + 0.5; })) << "the game runs again";
}

TEST_F(ArenaLevelUp, TheHudShowsTheClockTheKillsAndTheResultOfTheRun) {
    game::AutopilotSettings reckless;
    reckless.breakaway_heat = 2.0f;
    reckless.surround_count = 1000;
    game::Autopilot pilot(engine, reckless);
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });

    engine::SceneObject* bar_obj = nullptr;
    // Waiting for 3 s of play makes the clock comparison meaningful, since a text that had stayed
    // at zero would then differ.
    ASSERT_TRUE(TickUntil(60.0f, [&] {
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp && lp->GameState == EGameStates::Running && lp->GetCurrentPlayedDurationInSeconds() >= 3.0f;
    }));
    bar_obj = engine.Find("ExperienceProgressBar");
    ASSERT_NE(bar_obj, nullptr);
    auto* bar = bar_obj->GetComponent<CExperienceProgressBar>();
    ASSERT_NE(bar, nullptr);
    // Held to the end of the test, so it is also read after the run has finished, for the result
    // figures.
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    // The cast drops the fraction: 3.02 s played is expected to read as 3 s.
    EXPECT_EQ(TextOf(bar->DurationText.Get()),
              FormatDuration(static_cast<int32_t>(lp->GetCurrentPlayedDurationInSeconds())));

    engine::SceneObject* kills_obj = engine.Find("KillCountUI");
    CKillCountUI* kills = kills_obj ? kills_obj->GetComponent<CKillCountUI>() : nullptr;
    ASSERT_NE(kills, nullptr);
    ASSERT_TRUE(TickUntil(120.0f, [&] { return lp->CurrentEnemyKilledCount >= 3; }));
    // Compared with the live count rather than with 3, because one tick may kill several zombies
    // and step past it.
    EXPECT_EQ(TextOf(kills->CountText.Get()), std::to_string(lp->CurrentEnemyKilledCount));

    ASSERT_TRUE(TickUntil(600.0f, [&] { return pilot.Finished(); })) << "the saw never died";
    engine::SceneObject* result_obj = engine.Find("GameResultUI");
    ASSERT_NE(result_obj, nullptr);
    auto* result = result_obj->GetComponent<CGameResultUI>();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(TextOf(result->AlivedDurationText.Get()), FormatDuration(lp->LastResultDurationSec));
    EXPECT_EQ(TextOf(result->RecordDurationText.Get()), FormatDuration(lp->LastResultRecordSec));
    EXPECT_EQ(TextOf(result->KillCountText.Get()), std::to_string(lp->CurrentEnemyKilledCount));
    EXPECT_GT(lp->CurrentEnemyKilledCount, 0);
    EXPECT_EQ(TextOf(kills->CountText.Get()), std::to_string(lp->CurrentEnemyKilledCount));
}

// The choice waits half a second after a level-up; a saw that explodes meanwhile ends the run,
// and the waiting call must then neither stop the clock nor deal the cards over the result.
TEST_F(ArenaLevelUp, ALevelUpJustBeforeTheDeathNeitherPausesNorOpensTheChoice) {
    game::Autopilot pilot(engine);
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    // The instance is fetched again on each check, as it may still be null when the test begins
    // and appears once the level exists.
    ASSERT_TRUE(TickUntil(30.0f, [&] {
        lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp && lp->SawController.Get() && ctx.time.GetTime() > 3.0;
    })) << "the run did not start";
    CSawController* saw = lp->SawController.Get();
    const int level = saw->GetCurrentLevel();
    // A single huge grant forces the level-up at a known moment instead of waiting for pickups.
    ASSERT_TRUE(saw->AddExperience(1000000)) << "a level-up";
    ASSERT_FALSE(PanelShown()) << "the choice waits for its delay";
    CObserverArgs died;
    // Death is published directly, with no tick since the level-up, so it is certain to fall
    // inside the delay before the choice.
    CSOA::Publish(CProductSpecificGameSubjects::OnPlayerDied, &died);
    const double start = ctx.time.GetUnscaledTime();
    ASSERT_FALSE(TickUntil(lp->LevelUpPauseDelaySec + 1.0f, [&] { return PanelShown(); })) << "cards dealt after death";
    // Confirms that the wait outlasted the delay; otherwise the absence of cards would prove
    // nothing. With a delay of 0.5 s the wait above is 1.5 s.
    EXPECT_GT(ctx.time.GetUnscaledTime() - start, lp->LevelUpPauseDelaySec);
    // Any running speed is accepted, not just 1, since only a stopped clock would show that the
    // pending choice had paused the game.
    EXPECT_NE(ctx.time.GetTimeScale(), 0.0f) << "the clock runs on into the level's end";
    EXPECT_GT(saw->GetCurrentLevel(), level);
}

}  // namespace
