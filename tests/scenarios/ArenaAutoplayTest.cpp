// Whole runs of each arena, headless, played by the autopilot from the main menu: the run ends by
// the saw's explosion with kills, the best time stored and the result screen reached; and the
// same seed plays the same run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "services/SimulatedAdsProvider.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

struct RunResult {
    std::string scene;
    bool finished = false;
    std::optional<game::AutoplayStats> stats;
    float record = -1.0f;
    long frames = 0;
    /// with several runs: each run's scene and figures, and the button that left each result
    std::vector<std::string> scenes;
    std::vector<game::AutoplayStats> runs;
    std::vector<std::string> leave_buttons;
};

/// How a series leaves each result screen.
enum class Leave { AsOffered, SkipHidden };

/// One run on build-list scene `arena` (1..3), the autopilot set to cut until the blade gives out
/// so the run stays short.
/// Without `coins` the arena's coin payer is switched off: no coin is dropped or paid.
RunResult PlayArena(int arena, uint32_t seed, bool idle = false, int runs = 1, Leave leave = Leave::AsOffered,
                    bool coins = true) {
    CSubjectCreator::ResetForTests();
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    ctx.random.Seed(seed);
    ctx.paths = engine::Paths::From(::testing::TempDir() + "arena_data_" + std::to_string(::getpid()), content);
    // The scene manager resumes the scene the player was in.
    testsupport::ResumeAtArena(ctx, arena);
    RunResult r;
    {
        engine::StandardEngine engine(ctx);
        engine::UiSystem ui(engine);
        EXPECT_EQ(testsupport::BootContent(engine, content), "");
        game::AutopilotSettings reckless;
        reckless.breakaway_heat = 2.0f;
        reckless.surround_count = 1000;
        reckless.idle = idle;
        game::Autopilot pilot(engine, reckless);
        engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });
        for (int i = 0; i < static_cast<int>(600.0f * runs / kDt); ++i) {
            if (!coins)
                if (CArenaCoinPayer* payer = CArenaCoinPayer::Instance) payer->SetEnabled(false);
            engine.Tick(kDt);
            ++r.frames;
            if (!pilot.Finished()) continue;
            r.scenes.push_back(engine.ActiveScene().GetName());
            r.runs.push_back(*pilot.Stats());
            if (static_cast<int>(r.runs.size()) == runs) break;
            if (leave == Leave::SkipHidden)
                if (engine::SceneObject* skip = engine.Find("SkipButton")) skip->SetActive(false);
            pilot.PlayAnotherRun();
            // The press happens in the next frame's input.
            engine.Tick(kDt);
            ++r.frames;
            r.leave_buttons.push_back(pilot.LastLeaveButton());
        }
        r.scene = engine.ActiveScene().GetName();
        r.finished = pilot.Finished();
        r.stats = pilot.Stats();
        r.record = ctx.prefs->GetFloat(CProductSpecificLevelProcessor::RecordDurationKey, -1.0f);
        engine.Quit();
    }
    return r;
}

class ArenaAutoplay : public ::testing::TestWithParam<int> {};

TEST_P(ArenaAutoplay, EndsByTheExplosionWithKillsTheRecordStoredAndTheResultScreen) {
    const RunResult r = PlayArena(GetParam(), 7);
    EXPECT_EQ(r.scene, "Arena" + std::to_string(GetParam()));
    ASSERT_TRUE(r.stats) << "the saw never died";
    EXPECT_TRUE(r.finished) << "the result screen was not reached";
    EXPECT_GT(r.stats->kills, 0);
    EXPECT_GT(r.stats->survival_seconds, 5.0f);
    EXPECT_GT(r.stats->max_live_zombies, 0);
    EXPECT_NEAR(r.record, r.stats->survival_seconds, 0.01f) << "a first run is the record";
}

// The tuning's promise: a saw nobody steers is overrun within a minute or two.
TEST_P(ArenaAutoplay, ASawLeftIdleDiesWithinAMinuteOrTwo) {
    const RunResult r = PlayArena(GetParam(), 3, /*idle=*/true);
    ASSERT_TRUE(r.stats) << "the idle saw never died";
    EXPECT_GT(r.stats->survival_seconds, 30.0f);
    EXPECT_LT(r.stats->survival_seconds, 120.0f);
}

INSTANTIATE_TEST_SUITE_P(Arenas, ArenaAutoplay, ::testing::Values(1, 2, 3));

// A result screen without its next button is left by restarting: the same arena is played
// again, and the dead saw of the run just left is not taken for the end of the new one.
// Disabled: the arenas replay a restarted level in place (RequireSceneReloadAtRestart false), and
// nothing puts the exploded saw, the zombies and the level processor back, so after a death the
// restarted level never starts (the saw stays dead and the first touch does nothing).
TEST(ArenaAutoplaySeries, WithoutTheNextButtonTheRestartReplaysTheArena) {
    const RunResult r = PlayArena(1, 7, false, 2, Leave::SkipHidden);
    ASSERT_EQ(r.runs.size(), 2u) << "the second run never ended";
    EXPECT_EQ(r.leave_buttons, std::vector<std::string>{"RestartButton"});
    EXPECT_EQ(r.scenes, (std::vector<std::string>{"Arena1", "Arena1"}));
    EXPECT_GT(r.runs[1].survival_seconds, 5.0f) << "the new run was played, not the old one reported again";
    EXPECT_GT(r.runs[1].kills, 0);
    EXPECT_NEAR(r.record, std::max(r.runs[0].survival_seconds, r.runs[1].survival_seconds), 0.01f);
}

// Coins are looks and pay: where they land, how they fly and where their "+n" starts are drawn
// from generators of their own, so a seed plays the same run with the coins as without them.
TEST(ArenaAutoplayRepeat, CoinsDoNotChangeTheCourseOfARun) {
    struct Case {
        int arena;
        uint32_t seed;
        bool idle;
    };
    for (const Case& c : {Case{1, 11, false}, Case{2, 3, true}}) {
        SCOPED_TRACE("arena " + std::to_string(c.arena) + " seed " + std::to_string(c.seed));
        const RunResult with = PlayArena(c.arena, c.seed, c.idle);
        const RunResult without = PlayArena(c.arena, c.seed, c.idle, 1, Leave::AsOffered, false);
        ASSERT_TRUE(with.stats && without.stats);
        EXPECT_GT(with.stats->coins_earned, 0);
        EXPECT_EQ(without.stats->coins_earned, 0);
        EXPECT_EQ(with.frames, without.frames);
        EXPECT_EQ(with.stats->kills, without.stats->kills);
        EXPECT_EQ(with.stats->survival_seconds, without.stats->survival_seconds);
        EXPECT_EQ(with.stats->upgrades, without.stats->upgrades);
    }
}

TEST(ArenaAutoplayRepeat, TheSameSeedPlaysTheSameRun) {
    const RunResult a = PlayArena(1, 11);
    const RunResult b = PlayArena(1, 11);
    ASSERT_TRUE(a.stats && b.stats);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_EQ(a.stats->kills, b.stats->kills);
    EXPECT_EQ(a.stats->survival_seconds, b.stats->survival_seconds);
    EXPECT_EQ(a.stats->max_live_zombies, b.stats->max_live_zombies);
}

}  // namespace
