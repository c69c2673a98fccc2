// The shipped content walked end to end, headless, in both launch modes: start-up scene, main
// menu, a level lost and won, the result screen, the next level and a restart, then quitting and
// resuming over the same preference store, driven by scripted input as a player would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CProductSpecificApp.h"
#include "app/CSceneManagerBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"
#include "game/Summary.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "services/CAdsManager.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CProductSpecificGamePlayUI.h"

#include "support/ContentBoot.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 0.02f;

/// The shipped content, copied so a test can switch the launch mode of every gameplay scene.
std::string ContentWithLaunchMode(const std::string& mode) {
    const fs::path src = fs::path(SA_SOURCE_DIR) / "content";
    // One folder per test process: CTest runs the tests of this file side by side.
    const fs::path dst = fs::path(::testing::TempDir()) / ("content_" + mode + "_" + std::to_string(::getpid()));
    fs::remove_all(dst);
    fs::copy(src, dst, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(dst / "scenes")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        text = std::regex_replace(text, std::regex("\"LateGameplayLoad\""), "\"" + mode + "\"");
        std::ofstream(entry.path()) << text;
    }
    return dst.string();
}

/// One run of the game: an engine over the content and a preference store that outlives it.
class GameRun {
public:
    GameRun(const std::string& content_dir, std::unique_ptr<engine::PrefStore>& store) : store_(store) {
        CSubjectCreator::ResetForTests();
        ctx.paths = engine::Paths::From(::testing::TempDir() + "flow_data_" + std::to_string(::getpid()), content_dir);
        ctx.prefs = std::move(store_);
        EXPECT_EQ(testsupport::BootContent(engine, content_dir), "");
        engine.SetEventPump([this](engine::Input& in) {
            if (pump_) pump_(in);
            pump_ = nullptr;
        });
    }
    ~GameRun() {
        engine.Quit();
        store_ = std::move(ctx.prefs);  // the next run opens the same store
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
    /// Steps until `done` holds, at most `limit` seconds; false when it never did.
    bool Until(const std::function<bool()>& done, float limit = 20.0f) {
        for (int i = 0; i < static_cast<int>(limit / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    void Press(const std::string& name) {
        engine::Status r = engine::PressButtonByName(engine, name);
        EXPECT_TRUE(r) << r.Message();
    }
    /// A tap in the middle of the screen: down one frame, up the next.
    void Tap() {
        pump_ = [](engine::Input& in) { in.PointerDown({540, 900}); };
        Frames(1);
        pump_ = [](engine::Input& in) { in.PointerUp(); };
        Frames(1);
    }
    /// Keys held together for one frame.
    void Keys(std::initializer_list<engine::Key> keys) {
        std::vector<engine::Key> k(keys);
        pump_ = [k](engine::Input& in) {
            for (engine::Key key : k) in.PressKey(key);
        };
        Frames(1);
        pump_ = [k](engine::Input& in) {
            for (engine::Key key : k) in.ReleaseKey(key);
        };
        Frames(1);
    }
    void ForceFail() { Keys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::Escape}); }
    void ForceWin() { Keys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::W}); }

    EAppState App() const { return CAppBase::Instance ? CAppBase::Instance->AppState : EAppState::Init; }
    std::string Scene() const { return engine.ActiveScene().GetName(); }
    bool InState(EAppState s) const { return CAppBase::Instance && CAppBase::Instance->AppState == s; }
    bool Active(const std::string& name) const {
        engine::SceneObject* o = engine.Find(name);
        return o && o->GetActiveInHierarchy();
    }
    int Level() const { return CSceneManagerBase::Instance ? CSceneManagerBase::Instance->GetLevelIndex() : -1; }
    int Pref(const std::string& key) const { return ctx.prefs->GetInt(key, -1); }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};

private:
    std::unique_ptr<engine::PrefStore>& store_;
    std::function<void(engine::Input&)> pump_;
};

class GameFlow : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        content_ = ContentWithLaunchMode(GetParam());
    }
    void TearDown() override { fs::remove_all(content_); }
    bool Instant() const { return std::string(GetParam()) == "InstantGameplayLoad"; }
    /// From the main menu into a running level, as the launch mode has it.
    void StartFromMenu(GameRun& run) {
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::MainMenuEntered); })) << "no main menu";
        ASSERT_TRUE(run.Active("TabToPlayButton")) << "the play button is the start widget";
        if (Instant()) {
            // The level already runs behind the menu in its waiting mode; the play widget starts it.
            EXPECT_TRUE(CGameManagerBase::Instance != nullptr);
        }
        run.Press("TabToPlayButton");
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); })) << "level did not start";
        EXPECT_TRUE(run.Active("GamePlayPanel"));
        EXPECT_FALSE(run.Active("MainMenuPanel"));
        run.Tap();
        ASSERT_TRUE(run.Until([&] {
            return CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run;
        })) << "the first touch did not start play";
    }
    std::string content_;
    std::unique_ptr<engine::PrefStore> store_ = engine::MakeMemoryPrefStore();
};

TEST_P(GameFlow, MenuLevelFailResultNextLevelRestart) {
    GameRun run(content_, store_);
    run.Frames(1);
    EXPECT_EQ(run.Scene(), "Arena1") << "the start-up scene loads the first gameplay scene in its first frame";
    ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
    EXPECT_EQ(run.Level(), 1);

    run.ForceFail();
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); })) << "no result screen";
    EXPECT_TRUE(run.Active("PanalGameEndWithFail"));
    EXPECT_TRUE(run.Active("RestartButton"));
    EXPECT_EQ(run.Pref("LevelFailCount"), 1);

    // Next level from the fail screen: the skip.
    run.Press("SkipButton");
    ASSERT_TRUE(run.Until([&] { return run.Scene() == "Arena2" && run.InState(EAppState::MainMenuEntered); }));
    EXPECT_EQ(run.Level(), 2);
    EXPECT_EQ(run.Pref("LevelFailCount"), 0) << "a skip resets the fail count";
    EXPECT_EQ(run.Pref("CurrentSceneInd"), 2);

    // Restart in the middle of the new level.
    ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
    run.Keys({engine::Key::LeftShift, engine::Key::R});
    ASSERT_TRUE(
        run.Until([&] { return run.InState(EAppState::MainMenuEntered) || run.InState(EAppState::WaitLevelFinish); }));
    EXPECT_EQ(run.Scene(), "Arena2") << "a restart replays the same scene";
    EXPECT_EQ(run.Level(), 2);

    // Win it and go on.
    if (run.InState(EAppState::MainMenuEntered)) ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
    else run.Tap();
    run.ForceWin();
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }));
    EXPECT_TRUE(run.Active("PanalGameEndWithSuccess"));
    run.Press("NextLevelButton");
    ASSERT_TRUE(run.Until([&] { return run.Scene() == "Arena3" && run.InState(EAppState::MainMenuEntered); }));
    EXPECT_EQ(run.Level(), 3);
}

TEST_P(GameFlow, RestartFromTheFailScreenReplaysAFreshArenaWithoutAnError) {
    engine::CaptureLogSink sink;  // outlives the run's log
    GameRun run(content_, store_);
    run.ctx.log.AddSink(&sink);
    ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
    run.ForceFail();
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }));
    const size_t loads = run.engine.LoadHistory().size();
    run.Press("RestartButton");
    // The arena replays from a fresh scene (the exploded saw, the pooled zombies and the
    // abilities of the last run stay behind). The late mode starts it without the menu; the
    // instant mode shows its menu over the waiting arena again, as after any scene load.
    if (Instant()) {
        ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
    } else {
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); }, 2.0f))
            << "the replay starts without another press of play";
        EXPECT_FALSE(run.Active("MainMenuPanel"));
    }
    EXPECT_EQ(run.engine.LoadHistory().size(), loads + 1) << "the arena is loaded afresh";
    EXPECT_EQ(run.Scene(), "Arena1");
    EXPECT_FALSE(sink.ContainsError("")) << "the shipped arenas are set up for a restart";
    run.Tap();
    ASSERT_TRUE(run.Until([&] {
        return CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run &&
               CGameManagerBase::Instance->GetEndGameState() == EEndGameState::YetUndetermined;
    }));
    run.ctx.log.RemoveSink(&sink);
}

TEST_P(GameFlow, QuitMidLevelResumesTheSameScene) {
    {
        GameRun run(content_, store_);
        ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
        run.ForceWin();
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }));
        run.Press("NextLevelButton");
        ASSERT_TRUE(run.Until([&] { return run.Scene() == "Arena2" && run.InState(EAppState::MainMenuEntered); }));
        ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
        run.Seconds(1);  // quit while playing Arena2
    }
    GameRun again(content_, store_);
    ASSERT_TRUE(again.Until([&] { return again.InState(EAppState::MainMenuEntered); }));
    EXPECT_EQ(again.Scene(), "Arena2");
    EXPECT_EQ(again.Level(), 2);
}

TEST_P(GameFlow, QuitOnTheResultScreenResumesWithTheNextScene) {
    {
        GameRun run(content_, store_);
        ASSERT_NO_FATAL_FAILURE(StartFromMenu(run));
        run.ForceWin();
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }));
        EXPECT_EQ(run.Scene(), "Arena1");
    }
    GameRun again(content_, store_);
    ASSERT_TRUE(again.Until([&] { return again.InState(EAppState::MainMenuEntered); }));
    EXPECT_EQ(again.Scene(), "Arena2") << "the level had ended: the next run starts at the next scene";
    EXPECT_EQ(again.Level(), 2);
}

INSTANTIATE_TEST_SUITE_P(LaunchModes, GameFlow, ::testing::Values("LateGameplayLoad", "InstantGameplayLoad"));

// Every ads mode, including a provider that fills nothing, fails, answers slowly or is absent:
// the level-end interstitial and the multiplied-coins video never leave the player stuck.
class AdsModes : public ::testing::TestWithParam<ESimulatedAdsMode> {
protected:
    void SetUp() override { SimulatedAdsProvider::Mode = GetParam(); }
    void TearDown() override { SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill; }
    std::unique_ptr<engine::PrefStore> store_ = engine::MakeMemoryPrefStore();
    std::string content_ = std::string(SA_SOURCE_DIR) + "/content";
};

TEST_P(AdsModes, LevelEndAdAndRewardedVideoAlwaysLeadOn) {
    GameRun run(content_, store_);
    for (int level = 1; level <= 2; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::MainMenuEntered); }));
        run.Press("TabToPlayButton");
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); }));
        run.Tap();
        run.Seconds(0.5f);
        // a won level offers "next"; a lost run, the arena's only ending, offers to multiply
        // the coins it earned
        if (level == 1) {
            run.ForceWin();
        } else {
            CGameManagerBase::Instance->CollectReward({0, 0, 0}, 40, {}, false, 7.0f);
            run.Seconds(1.0f);  // landed and credited
            run.ForceFail();
        }
        ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }, 30.0f)) << "stuck before the result screen";
        const int coins_before = run.Pref("currency_0intval");
        if (level == 1) {
            run.Press("NextLevelButton");
        } else {
            run.Press("NextLevelButtonWithAd");
            EXPECT_FALSE(run.Active("NextLevelButtonWithAd")) << "pressed once, the button goes: no second video";
        }
        const std::string next = "Arena" + std::to_string(level + 1);
        ASSERT_TRUE(run.Until([&] { return run.Scene() == next; }, 30.0f)) << "stuck after the result screen";
        if (level == 2 && GetParam() != ESimulatedAdsMode::Fill && GetParam() != ESimulatedAdsMode::Slow) {
            EXPECT_EQ(run.Pref("currency_0intval"), coins_before) << "no video, no extra reward";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AdsModes,
                         ::testing::Values(ESimulatedAdsMode::Fill, ESimulatedAdsMode::NoFill, ESimulatedAdsMode::Fail,
                                           ESimulatedAdsMode::Slow, ESimulatedAdsMode::Off, ESimulatedAdsMode::Hang),
                         [](const auto& info) { return std::string(engine::EnumToName(info.param)); });

// A slow provider whose ads are loaded but open 6 s after each request, longer than the flow
// waits for them: the interstitial and the multiplied-coins video it gave up on never open.
TEST(SlowAds, AnAdTheFlowGaveUpOnNeverOpensOverTheNextScreen) {
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Slow;
    engine::CaptureLogSink sink;  // outlives the run's log
    std::unique_ptr<engine::PrefStore> store = engine::MakeMemoryPrefStore();
    GameRun run(std::string(SA_SOURCE_DIR) + "/content", store);
    run.ctx.log.AddSink(&sink);
    // Steps `seconds`; true when an ad was on screen in any of those frames.
    auto ad_opened_within = [&](float seconds) {
        bool opened = false;
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            run.Frames(1);
            opened = opened || (SimulatedAdsProvider::Instance && SimulatedAdsProvider::Instance->GetAdScreen());
        }
        return opened;
    };
    ASSERT_TRUE(run.Until(
        [&] {
            return CAdsManager::Instance && CAdsManager::Instance->GetHasIntersitialAd() &&
                   CAdsManager::Instance->GetHasRewardedVideoReady();
        },
        20.0f))
        << "slow loads take 12 s";
    ASSERT_TRUE(run.InState(EAppState::MainMenuEntered));
    run.Press("TabToPlayButton");
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); }));
    run.Tap();
    CGameManagerBase::Instance->CollectReward({0, 0, 0}, 40, {}, false, 7.0f);  // coins to multiply
    run.Seconds(1.0f);
    run.ForceFail();
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }, 10.0f)) << "the interstitial's wait ends";
    EXPECT_FALSE(ad_opened_within(8.0f)) << "the interstitial opened over the result screen";

    const int coins_before = run.Pref("currency_0intval");
    run.Press("NextLevelButtonWithAd");
    ASSERT_TRUE(run.Until([&] { return run.Scene() == "Arena2"; }, 10.0f)) << "the video's wait ends";
    EXPECT_FALSE(ad_opened_within(10.0f)) << "the video opened over the next scene";
    EXPECT_EQ(run.Pref("currency_0intval"), coins_before);
    EXPECT_FALSE(sink.Contains("OnIntersitialAdDisplayed"));
    EXPECT_FALSE(sink.Contains("OnRewardedVideoDisplayed"));
    run.ctx.log.RemoveSink(&sink);
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
}

}  // namespace

namespace {

// The result screen of a lost run on the shipped content: the wheel swings, the multiplied-reward
// button stops it and asks for the video, and once the simulated provider has delivered it the
// bonus under the needle, the amount the button showed, is paid once before the next level.
TEST(ResultScreen, LostRunThroughTheWheelAndTheVideoPaysTheMultipliedCoinsOnce) {
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
    CProductSpecificApp::LastWheelOutcome.reset();
    std::unique_ptr<engine::PrefStore> store = engine::MakeMemoryPrefStore();
    GameRun run(std::string(SA_SOURCE_DIR) + "/content", store);
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::MainMenuEntered); }));
    ASSERT_TRUE(run.Until([&] { return CAdsManager::Instance && CAdsManager::Instance->GetHasRewardedVideoReady(); }))
        << "the simulated provider loads a video";
    run.Press("TabToPlayButton");
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); }));
    run.Tap();
    const int start_total = run.Pref("currency_0intval");
    ASSERT_NE(CGameManagerBase::Instance, nullptr);
    CGameManagerBase::Instance->CollectReward({0, 0, 0}, 40, {}, false, 7.0f);
    run.Seconds(1.0f);
    EXPECT_EQ(run.Pref("currency_0intval"), start_total + 40) << "the level's coins landed";

    run.ForceFail();
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }, 30.0f));
    EXPECT_TRUE(run.Active("Tachometer")) << "the wheel turns on the result screen";
    run.Seconds(0.7f);
    auto* screen = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance;
    ASSERT_NE(screen, nullptr);
    const std::string caption = run.engine.Find("EndGameBonusMoneyButtonText")->GetComponent<engine::Text>()->text;
    const int before_press = run.Pref("currency_0intval");
    run.Press("NextLevelButtonWithAd");
    const int bonus = static_cast<CProductSpecificApp*>(CAppBase::Instance)->LastBonusMoneyAmount;
    EXPECT_GE(bonus, 40) << "every section multiplies by two or more";
    EXPECT_EQ(caption, "$" + std::to_string(bonus)) << "the button showed the amount it paid";
    EXPECT_FALSE(run.Active("Tachometer"));

    ASSERT_TRUE(run.Until([&] { return run.Scene() == "Arena2"; }, 40.0f)) << "the video plays, then the next level";
    run.Seconds(4.0f);  // the bonus flies to the counter; anything still in the air is paid at the unload
    EXPECT_EQ(run.Pref("currency_0intval"), before_press + bonus)
        << "the video pays the amount its button showed, once, and nothing on top";
    const game::RunState state = game::CaptureRunState();
    ASSERT_TRUE(state.wheel) << "the summary reports the wheel";
    EXPECT_EQ(state.wheel->coins_paid, bonus);
    EXPECT_EQ(static_cast<int>(state.wheel->multiplier * 40.0f), bonus);
    EXPECT_GE(state.wheel->section, 1);
}

}  // namespace

namespace {

// An idle saw on the shipped content dies of its heat; from the death announcement the next
// screen (the level-end interstitial, or the result when no ad opens) follows within about a
// second: the explosion's own second comes before the announcement, the interstitial after it.
TEST(DeathToNextScreen, TheLevelEndAdOpensWithinASecondOfTheDeathAndTheResultFollowsIt) {
    SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
    std::unique_ptr<engine::PrefStore> store = engine::MakeMemoryPrefStore();
    GameRun run(std::string(SA_SOURCE_DIR) + "/content", store);
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::MainMenuEntered); }));
    run.Press("TabToPlayButton");
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::WaitLevelFinish); }));
    run.Seconds(0.5f);
    run.Tap();
    ASSERT_TRUE(run.Until([&] {
        return CGameManagerBase::Instance && CGameManagerBase::Instance->GameManagerState == EGameManagerState::Run;
    }));
    run.Seconds(0.5f);
    run.Tap();  // the arena's waves start at the first touch of the running level
    auto dead = [&] {
        // A level-up pauses the arena until a dealt card is taken.
        if (run.ctx.time.GetTimeScale() == 0.0f)
            for (const char* kind : {"Durability", "Damage", "Speed", "Size", "BounceableSaw", "RotatingSaw", "Drone"})
                if (run.Active(std::string("Upgrade") + kind + "Buy") &&
                    engine::PressButtonByName(run.engine, std::string("Upgrade") + kind + "Buy"))
                    break;
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp && lp->PlayerIsDead;
    };
    ASSERT_TRUE(run.Until(dead, 240.0f)) << "an idle saw dies of its heat; state " << engine::EnumToName(run.App())
                                         << " at " << run.ctx.time.GetTime();
    const float died_game = run.ctx.time.GetTime(), died_real = run.ctx.time.GetUnscaledTime();
    auto ad_up = [] { return SimulatedAdsProvider::Instance && SimulatedAdsProvider::Instance->GetAdScreen(); };
    ASSERT_TRUE(run.Until(ad_up, 10.0f)) << "the level-end interstitial opens";
    EXPECT_LE(run.ctx.time.GetTime() - died_game, 1.0f);
    EXPECT_LE(run.ctx.time.GetUnscaledTime() - died_real, 1.0f);
    EXPECT_TRUE(run.InState(EAppState::WaitLevelFinishAdClose));
    // The interstitial plays its time, then the result screen comes in the frame it closes.
    ASSERT_TRUE(run.Until([&] { return !ad_up(); }, 10.0f));
    ASSERT_TRUE(run.Until([&] { return run.InState(EAppState::Wait); }, 0.1f));
    EXPECT_TRUE(run.Active("PanalGameEndWithFail"));
}

}  // namespace
