// What a player hears, read from the engine's audio play log of headless runs on the shipped
// content (fixed step, seeded random, scripted input): the play button, the blade cutting, a
// kill, its coins banked, a pickup banked, the level-up, the card pressed, the heat warning, the
// explosion, the wheel stopping and the bonus coins landing, in that order, the crowd moments
// held to a few voices; and the sound setting muting at once, with nothing asked for while muted
// heard later.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CGameSounds.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CUpgradeUI.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

class GameSounds : public ::testing::Test {
protected:
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(5);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "sounds_data_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, 1);
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
        engine.SetEventPump([this](engine::Input&) {
            if (pilot) pilot->Feed(ctx);
        });
    }
    void TearDown() override { engine.Quit(); }

    template <class Pred>
    bool TickUntil(float seconds, Pred done) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    bool PanelShown() {
        engine::SceneObject* o = engine.Find("UpgradeUI");
        return o && o->GetActiveInHierarchy();
    }
    CUpgradeUI* Panel() {
        engine::SceneObject* o = engine.Find("UpgradeUI");
        return o ? o->GetComponent<CUpgradeUI>() : nullptr;
    }
    bool Played(std::string_view sound) const { return ctx.audio.PlayCount(sound) > 0; }
    /// a pilot that cuts without ever breaking away: the saw overheats under the crowd
    static game::AutopilotSettings Reckless() {
        game::AutopilotSettings s;
        s.breakaway_heat = 2.0f;
        s.surround_count = 1000;
        return s;
    }

    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
    std::unique_ptr<game::Autopilot> pilot;
};

/// Where each of `wanted` first occurs in `log` after the previous one; -1 from the first missing.
std::vector<long> InOrder(const std::vector<std::string>& log, const std::vector<std::string_view>& wanted) {
    std::vector<long> at;
    size_t from = 0;
    for (std::string_view w : wanted) {
        size_t i = from;
        while (i < log.size() && log[i] != w) ++i;
        if (i == log.size()) {
            at.push_back(-1);
            from = log.size();
            continue;
        }
        at.push_back(static_cast<long>(i));
        from = i + 1;
    }
    return at;
}

std::string Joined(const std::vector<std::string>& log, size_t max = 400) {
    std::string out;
    for (size_t i = 0; i < log.size() && i < max; ++i) out += log[i] + " ";
    return out;
}

TEST_F(GameSounds, AScriptedRunIsHeardInOrderFromThePlayButtonToTheBonusCoins) {
    game::AutopilotSettings careful;
    careful.pick_upgrades = false;
    pilot = std::make_unique<game::Autopilot>(engine, careful);
    ASSERT_TRUE(TickUntil(200.0f, [&] { return PanelShown(); })) << "no level-up within 200 s";
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    ASSERT_NE(lp, nullptr);
    const double cutting_seconds = ctx.time.GetUnscaledTime();
    const int cuts_before_card = ctx.audio.PlayCount(CGameSounds::Cut);
    EXPECT_GT(cuts_before_card, 0);
    EXPECT_LE(cuts_before_card, static_cast<int>(cutting_seconds / CGameSounds::CutIntervalSec) + 1)
        << "at most one cut per interval, however many zombies the blade touches";
    EXPECT_LE(ctx.audio.PlayCount(CGameSounds::Kill), lp->CurrentEnemyKilledCount);
    EXPECT_GT(ctx.audio.PlayCount(CGameSounds::Kill), 0);

    // The game stands still while the cards wait: no blade, no kill is heard.
    const int64_t plays_at_panel = ctx.audio.TotalPlays();
    ASSERT_FALSE(TickUntil(1.0f, [&] { return !PanelShown(); }));
    EXPECT_EQ(ctx.audio.TotalPlays(), plays_at_panel);

    CUpgradeUI* panel = Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->DealtButtons.empty());
    CUpgradeButton* card = panel->DealtButtons[0].Get();
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->BuyButton.Get(), nullptr);
    ASSERT_EQ(engine::PressButtonByName(engine, card->BuyButton->GetName()).Message(), "");
    EXPECT_EQ(ctx.audio.PlayLog().back(), CGameSounds::Button) << "the card's own button clicks after the card";
    engine.Tick(kDt);
    ASSERT_FALSE(PanelShown());

    // A run that earned coins (silently, as the level's own reward), so the wheel's bonus pays.
    ASSERT_NE(CGameManagerBase::Instance, nullptr);
    CGameManagerBase::Instance->CollectReward({0, 0, 0}, 40, {}, false, 7.0f);
    pilot = std::make_unique<game::Autopilot>(engine, Reckless());
    ASSERT_TRUE(TickUntil(600.0f, [&] { return pilot->Finished(); })) << "the saw never overheated";
    EXPECT_EQ(ctx.audio.PlayCount(CGameSounds::Explosion), 1);
    // The coins the saw banked in the run are heard, one reward sound a banked cluster (the
    // collector banks what arrives within its BankEverySec as one reward), not one a coin.
    const auto* collector = lp->SawController->GetSceneObject().GetComponentInChildren<CSawCoinCollector>();
    ASSERT_NE(collector, nullptr);
    const int heard_in_run = ctx.audio.PlayCount(CGameSounds::Reward);
    EXPECT_GT(heard_in_run, 0) << "the run's banked coins were not heard";
    EXPECT_LE(heard_in_run, static_cast<int>(ctx.time.GetTime() / collector->BankEverySec) + 2)
        << "more than one reward sound a banked cluster (and one for the survival bonus)";

    // The result screen's bonus: the wheel stops at the press and the coins it pays land.
    pilot.reset();
    ASSERT_TRUE(
        TickUntil(30.0f, [&] { return CAppBase::Instance && CAppBase::Instance->AppState == EAppState::Wait; }));
    TickUntil(0.7f, [] { return false; });  // the wheel swings a while
    ASSERT_EQ(engine::PressButtonByName(engine, "NextLevelButtonWithAd").Message(), "");
    EXPECT_EQ(ctx.audio.PlayCount(CGameSounds::Wheel), 1);
    EXPECT_EQ(ctx.audio.PlayCount(CGameSounds::Reward), heard_in_run) << "the run's coins were all settled";
    ASSERT_TRUE(TickUntil(40.0f, [&] { return ctx.audio.PlayCount(CGameSounds::Reward) > heard_in_run; }))
        << "no coin of the bonus was heard landing; log: " << Joined(ctx.audio.PlayLog());
    TickUntil(2.0f, [] { return false; });  // the rest of the burst
    // the video pays the wheel's bonus and nothing besides: it lands as one burst heard coin by coin
    EXPECT_EQ(ctx.audio.PlayCount(CGameSounds::Reward), heard_in_run + CGameSounds::RewardBurstMaxCoins);

    const std::vector<std::string> log = ctx.audio.PlayLog();
    ASSERT_LT(ctx.audio.TotalPlays(), static_cast<int64_t>(engine::Audio::kPlayLogCapacity))
        << "the whole run is in the log";
    const std::vector<std::string_view> story = {CGameSounds::Button,    CGameSounds::Cut,    CGameSounds::Kill,
                                                 CGameSounds::Reward,    CGameSounds::Pickup, CGameSounds::LevelUp,
                                                 CGameSounds::Card,      CGameSounds::Button, CGameSounds::Warning,
                                                 CGameSounds::Explosion, CGameSounds::Wheel,  CGameSounds::Reward};
    const std::vector<long> at = InOrder(log, story);
    for (size_t i = 0; i < story.size(); ++i)
        EXPECT_GE(at[i], 0) << "no " << story[i] << " after the one before it; log: " << Joined(log);
    EXPECT_EQ(log.front(), CGameSounds::Button) << "the play button is the first sound";
    EXPECT_EQ(ctx.audio.DroppedCount(), 0);
}

TEST_F(GameSounds, TheSoundSettingMutesAtOnceAndNothingAskedForWhileMutedIsHeardLater) {
    pilot = std::make_unique<game::Autopilot>(engine, Reckless());
    ASSERT_TRUE(TickUntil(120.0f, [&] { return Played(CGameSounds::Cut); })) << "the blade never cut";

    // Sound off through the in-game settings, as a player does it.
    ASSERT_EQ(engine::PressButtonByName(engine, "GameplaySettings").Message(), "");
    const int64_t heard = ctx.audio.TotalPlays();
    ASSERT_EQ(engine::PressButtonByName(engine, "SoundOnButton").Message(), "");
    EXPECT_TRUE(ctx.audio.IsListenerPaused());
    EXPECT_EQ(ctx.prefs->GetInt("SoundFx", -1), 0);
    EXPECT_EQ(ctx.audio.TotalPlays(), heard) << "the press that mutes is not heard";
    EXPECT_EQ(ctx.audio.DroppedCount(), 1);
    ASSERT_EQ(engine::PressButtonByName(engine, "SettingsCloseButton").Message(), "");
    const int64_t dropped = ctx.audio.DroppedCount();
    EXPECT_EQ(dropped, 2) << "the close button's click was asked for and dropped";
    ASSERT_TRUE(TickUntil(60.0f, [&] { return ctx.audio.DroppedCount() > dropped + 5; }))
        << "the run went on asking for sounds while muted";
    EXPECT_EQ(ctx.audio.TotalPlays(), heard) << "nothing was played while muted";

    // Sound on again: the next sound is the press that turned it on, not a backlog.
    ASSERT_EQ(engine::PressButtonByName(engine, "GameplaySettings").Message(), "");
    ASSERT_EQ(engine::PressButtonByName(engine, "SoundOffButton").Message(), "");
    EXPECT_FALSE(ctx.audio.IsListenerPaused());
    EXPECT_EQ(ctx.audio.TotalPlays(), heard + 1);
    EXPECT_EQ(ctx.audio.PlayLog().back(), CGameSounds::Button);
}

}  // namespace
