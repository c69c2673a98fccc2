// The application controller on a headless engine, started the way the game starts: a start-up
// scene with the run-wide managers loads gameplay scenes that each bring a controller object
// (controller, game manager, level manager, screens controller, user data) and level objects
// driven to a win or a fail. Both launch modes from the main menu through the level end, the
// level-end ad and the result to the next level or a restart; start modes, restarts, fail
// counting and the skip button, the reward multiplier and its failures, the loading screen,
// keyboard commands, the state log and the game's own subclass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppEnums.h"
#include "app/CAppBase.h"
#include "app/CLevelManagerBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "app/CProductSpecificApp.h"
#include "app/CProductSpecificGameManager.h"
#include "app/CProductSpecificLevelManager.h"
#include "app/CProductSpecificLevelObject.h"
#include "app/CProductSpecificSceneManager.h"
#include "app/CTabToPlayReceiver.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/UiSystem.h"
#include "framework/Bus.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSubjectCreator.h"
#include "framework/CUserPersistentData.h"
#include "services/CAdsManager.h"
#include "services/CAdsObserverArgs.h"
#include "services/CAnalyticsManager.h"
#include "services/CAppReview.h"
#include "services/CNativeAppReviewImplementor.h"
#include "services/CPerformanceAnalyzerBase.h"
#include "services/CVibrationManager.h"
#include "ui/CGameplayUIBase.h"

namespace {

using S = EAppState;
using States = std::vector<EAppState>;
// Fixed frame length, 50 frames to the game second. The timing checks below are counted in these
// frames, so changing it shifts what their tolerances and frame limits mean.
constexpr float kDt = 0.02f;

// Turns a list of states into one text, so that a failed comparison prints state names in order
// and not bare enum values.
std::string Names(const States& states) {
    std::string out;
    for (EAppState s : states) out += std::string(engine::EnumToName(s)) + " ";
    return out;
}

// ---- the level, the game manager and the services the controller talks to ------------------

/// A level processor that does nothing by itself: tests decide the result through the game
/// manager, as a real processor would.
class TestLevelProcessor : public CLevelProcessorBase {
    SA_COMPONENT(TestLevelProcessor)
};

class TestGameManager : public CProductSpecificGameManager {
    SA_COMPONENT(TestGameManager)
public:
    // Read by the flow while it waits to request the level-end ad. False makes it sit out the
    // display wait; true lets the request go out at once.
    bool ready_for_interstitial = false;
    bool GetGameIsReadyToShowInterstitialAd() override { return ready_for_interstitial; }
};

/// Records the loading-screen hooks, which are empty in the screens controller.
class RecordingUI : public CGameplayUIBase {
    SA_COMPONENT(RecordingUI)
public:
    std::vector<std::string> calls;
    void ShowLoadingMenu() override { calls.push_back("ShowLoadingMenu"); }
    void HideLoadingMenu() override { calls.push_back("HideLoadingMenu"); }
    void SetLoadingProgressPercent(float percent) override {
        // Rounded to a whole number, so that tests can look for an exact text such as "Progress
        // 50" whatever the fraction was.
        calls.push_back("Progress " + std::to_string(static_cast<int>(std::lround(percent))));
    }
};

/// The analytics front-end with the operations the controller calls recorded by name.
class RecordingAnalytics : public CAnalyticsManager {
    SA_COMPONENT(RecordingAnalytics)
public:
    std::vector<std::string> events;
    void OnLevelStarted() override { events.push_back("LevelStarted"); }
    void OnLevelRestarted() override { events.push_back("LevelRestarted"); }
    void OnLevelSkipped() override { events.push_back("LevelSkipped"); }
    void OnLevelFailed() override { events.push_back("LevelFailed"); }
    void OnLevelCompleted() override { events.push_back("LevelCompleted"); }
    // Only the outcome is kept. The measured time depends on frame counts and would make the exact
    // event lists below brittle.
    void LogPlayTime(bool is_win, float) override { events.push_back(is_win ? "PlayTime win" : "PlayTime fail"); }
    void LogButtonClick(std::string_view name) override { events.push_back("Button " + std::string(name)); }
    void LogSystemStatus(int32_t app_state) override { events.push_back("Status " + std::to_string(app_state)); }
    void LogLevelLoaded() override { events.push_back("LevelLoaded"); }
    void LogAppReviewDisplay() override { events.push_back("AppReviewDisplay"); }
    // Swallowed and not recorded, so the event lists that tests compare in full hold no currency
    // entries.
    void LogIngameCurrency(int32_t) override {}
    // Counts exact matches only: "Button" alone would not count "Button skipongamelay".
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

/// An ad provider the test answers for: it counts show requests and hands the listeners out.
class FakeAdsProvider : public engine::Component, public IAdsProvider {
    SA_COMPONENT(FakeAdsProvider)
public:
    // Only the rewarded video is ready by default. Tests change these after Boot, because Boot
    // creates the provider.
    bool banner_ready = false, rewarded_ready = true, intersitial_ready = false;
    int rewarded_shows = 0, intersitial_shows = 0;
    /// CancelShow calls, as "RewardedVideo" / "Intersitial", in order
    std::vector<std::string> cancels;
    // Null until somebody registers. Tests play the ad network by calling these listeners
    // directly, so the announcement in Start must have been answered before that.
    IRewardedVideoAdListener* rewarded = nullptr;
    IIntersitialAdListener* intersitial = nullptr;

    // The provider belongs to the start-up scene but has to outlive it: tests keep using the
    // pointer and its counters after gameplay scenes have been loaded.
    void Awake() override { GetEngine().DontDestroyOnLoad(GetSceneObject()); }
    void Start() override {
        CAdsProviderObserverArgs args;
        args.AdsProvider = this;
        CSOA::Publish(CGameSubjects::AdsProviderInit, &args);
    }
    bool GetIsBannerReady() const override { return banner_ready; }
    bool GetIsRewardedVideoReady() const override { return rewarded_ready; }
    bool GetIsIntersitialVideoReady() const override { return intersitial_ready; }
    // Only counts the request and reports nothing back. A test that calls no listener afterwards
    // therefore stands for an ad that never opens.
    void ShowRewardedVideo(const CRewardedAdsShowParamsBase&) override { ++rewarded_shows; }
    void RegisterRewaredVideoListener(IRewardedVideoAdListener* l) override { rewarded = l; }
    void ShowIntersitialAd(const CIntersitialAdsShowParamsBase&) override { ++intersitial_shows; }
    void RegisterIntersitialListener(IIntersitialAdListener* l) override { intersitial = l; }
    void ShowBannerAd(const CBannerAdsShowParamsBase&) override {}
    void RegisterBannerListener(IBannerAdListener*) override {}
    void CancelShow(EAdType type) override { cancels.emplace_back(engine::EnumToName(type)); }
};

/// The game HUD's side of the multiplier result screen.
class FakeMultiplierScreen : public IMultiplierResultScreen {
public:
    // Differs from the level's 10 coins and from the 100 in the video's reward, so the total shows
    // which of the three amounts was paid.
    int32_t bonus = 50;
    std::vector<std::string> calls;
    void StopMultiplierWheel() override { calls.push_back("Stop"); }
    int32_t GetBonusMoneyAmount() override { return bonus; }
    void HideMultiplierWheel() override { calls.push_back("HideWheel"); }
    void HideNextLevelButtonWithAd() override { calls.push_back("HideButton"); }
    void HideLoseItObject() override { calls.push_back("HideLoseIt"); }
    // The getters are not recorded; calls holds only the operations that change the screen.
    int32_t GetWheelSection() const override { return 3; }
    float GetWheelMultiplier() const override { return 5.0f; }
};

/// A controller that notes every state it is in before and after each step, across scenes.
template <class Base>
class Traced : public Base {
    SA_COMPONENT(Traced)
public:
    // Each instantiation has its own static pointer, so both the base and the product variant must
    // be set. Being static, it carries one trace on through the controllers of successive scenes.
    static inline States* trace = nullptr;
    void AppStateMachine() override {
        // Noting before the step catches a state set from outside since the last one, such as by a
        // button. Noting after it catches what the step itself chose.
        Note();
        Base::AppStateMachine();
        Note();
    }

private:
    void Note() {
        // Repeats are dropped, so a state held for a hundred frames is one entry and the expected
        // lists do not depend on timing.
        if (trace && (trace->empty() || trace->back() != this->AppState)) trace->push_back(this->AppState);
    }
};

CSceneConfigEntry Entry(std::string name, ESceneType type = ESceneType::Regular) {
    CSceneConfigEntry e;
    e.SceneName = std::move(name);
    e.SceneType = type;
    return e;
}

// ---- the fixture -------------------------------------------------------------------------------

class AppFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Attached before a test boots, so messages from the start-up scene are captured as well.
        ctx.log.AddSink(&log);
        Traced<CAppBase>::trace = &trace;
        Traced<CProductSpecificApp>::trace = &trace;
    }
    void TearDown() override {
        // The engine goes first, while the trace, the result screen pointer and the log sink are
        // still attached for whatever its teardown touches.
        run.reset();
        Traced<CAppBase>::trace = nullptr;
        Traced<CProductSpecificApp>::trace = nullptr;
        // Tests point this static at a local object of their own. It is cleared so that a later
        // test does not find the pointer.
        CProductSpecificApp::MultiplierResultScreen = nullptr;
        ctx.log.RemoveSink(&log);
    }

    /// Starts a run: the start-up scene and its first frame, at whose end the first gameplay
    /// scene is loaded. The controller's first frame is the next one.
    void Boot() {
        // The old engine is destroyed before the new one is made. The preferences live in ctx and
        // stay, so a second Boot in a test acts as quitting and starting the game again over the
        // same store.
        run.reset();
        // BuildStartup fills these again. With with_ads off, ads and provider stay null, which is
        // why some tests check provider first.
        analytics = nullptr;
        ads = nullptr;
        provider = nullptr;
        CSubjectCreator::ResetForTests();
        run = std::make_unique<engine::StandardEngine>(ctx);
        std::vector<engine::SceneEntry> build;
        for (const auto& e : entries) build.push_back({e.SceneName, ""});
        run->SetBuildList(build);
        run->SetEventPump([this](engine::Input& in) {
            // The queue is emptied before its actions run, so an action that queues another one
            // places it in the following frame and not in this loop.
            auto actions = std::move(next_frame);
            next_frame.clear();
            for (auto& a : actions) a(in);
        });
        // The loader runs for every scene load of the run and picks the contents by name: each
        // name other than "Startup" gets the same gameplay set-up.
        run->SetSceneLoader([this](engine::Engine&, engine::Scene& scene, const engine::SceneEntry& entry) {
            if (entry.name == "Startup") BuildStartup(scene);
            else BuildGameplay(scene);
            return engine::Status::Ok();
        });
        // Comparing the message and not just success prints the reason when the load fails. An
        // ASSERT inside a helper leaves only the helper; the test body goes on.
        ASSERT_EQ(run->LoadSceneNow(0).Message(), "");
        Frame();
        ASSERT_NE(CAppBase::Instance, nullptr);
    }

    void BuildStartup(engine::Scene& scene) {
        scene.CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
        // Tests fill in master before Boot, since the start-up scene is built from it there.
        if (with_master)
            scene.CreateObject("Master").AddComponent<CMasterAppConfigurationManager>().MasterAppConfiguration = master;
        scene.CreateObject("Errors").AddComponent<CErrorManagerBase>();
        analytics = &scene.CreateObject("Analytics").AddComponent<RecordingAnalytics>();
        scene.CreateObject("Performance").AddComponent<CPerformanceAnalyzerBase>();
        // Two switches are at work: with_ads decides whether an ads manager exists at all,
        // ads_enabled whether the existing one is switched on.
        if (with_ads) {
            ads = &scene.CreateObject("Ads").AddComponent<CAdsManager>();
            ads->AdsEnabled = ads_enabled;
            provider = &scene.CreateObject("AdsProvider").AddComponent<FakeAdsProvider>();
        }
        auto& sm = scene.CreateObject("SceneManager").AddComponent<CProductSpecificSceneManager>();
        sm.LogEnabled = true;
        // The same list feeds the engine's build list in Boot, so scene names and their order
        // agree between the engine and the scene manager.
        sm.SceneConfigEntries = entries;
    }

    // Runs again for every gameplay scene, reloads included. Each load thus brings a new
    // controller, game manager and screens object, built from the fixture's settings as they are
    // at that moment.
    void BuildGameplay(engine::Scene& scene) {
        engine::SceneObject& wallet = scene.CreateObject("Wallet");
        wallet.AddComponent<CCurrencyBase>().CurrencyId = CCurrencyIdsBase::Coin;
        wallet.AddComponent<CCurrencyManagerBase>();
        scene.CreateObject("Vibration").AddComponent<CVibrationManager>();
        engine::SceneObject& review = scene.CreateObject("AppReview");
        review.AddComponent<CAppReview>().AppReviewComponent = &review.AddComponent<CNativeAppReviewImplementor>();

        for (int i = 1; i <= level_objects; ++i) {
            // Level objects are numbered from 1 and share their names with the scenes.
            // IsActive("Level2") asks about an object, Active() about the scene; with two level
            // objects, the object Level2 can be active inside the scene Level1.
            engine::SceneObject& level = scene.CreateObject("Level" + std::to_string(i));
            level.SetTag("Level");
            // Decides whether a restart replays the level in place or loads the scene again.
            level.AddComponent<CProductSpecificLevelObject>().RequireSceneReloadAtRestart = reload_at_restart;
            level.AddComponent<TestLevelProcessor>();
        }

        engine::SceneObject& canvas = scene.CreateObject("Canvas");
        canvas.AddComponent<engine::RectTransform>();
        canvas.AddComponent<engine::Canvas>();
        // Creates a UI object below its parent. The parent matters to the tests, since IsActive
        // looks at the whole hierarchy and a button counts as inactive while its panel is hidden.
        auto element = [&](const char* name, engine::SceneObject& parent) -> engine::SceneObject& {
            engine::SceneObject& o = scene.CreateObject(name, &parent);
            o.AddComponent<engine::RectTransform>();
            return o;
        };
        engine::SceneObject& main_menu = element("MainMenuPanel", canvas);
        engine::SceneObject& play = element("TabToPlayButton", main_menu);
        play.AddComponent<engine::Button>();
        engine::SceneObject& total_coins = element("MainMenuTotalCoins", main_menu);
        engine::SceneObject& gameplay = element("GamePlayPanel", canvas);
        engine::SceneObject& level_text = element("LevelText", gameplay);
        engine::SceneObject& stick = element("Joystick", gameplay);
        engine::SceneObject& restart = element("RestartPanel", canvas);
        engine::SceneObject& success = element("SuccessPanel", canvas);
        element("NextLevelButton", success).AddComponent<engine::Button>();
        engine::SceneObject& fail = element("FailPanel", canvas);
        element("RestartButton", fail).AddComponent<engine::Button>();
        element("SkipButton", fail).AddComponent<engine::Button>();
        // Only the main menu starts visible. The controller has to show every other panel, so a
        // test that finds one active has seen the flow do it.
        for (engine::SceneObject* panel : {&gameplay, &restart, &success, &fail}) panel->SetActive(false);

        engine::SceneObject& app = scene.CreateObject("App");
        engine::SceneObject& cam = scene.CreateObject("Camera", &app);
        cam.SetTag("MainCamera");
        cam.AddComponent<engine::Camera>();
        app.AddComponent<CUserPersistentData>();
        auto& gm = app.AddComponent<TestGameManager>();
        gm.Joystick = &stick.AddComponent<engine::Joystick>();
        app.AddComponent<CProductSpecificLevelManager>();
        auto& ui = app.AddComponent<RecordingUI>();
        ui.MainMenuPanel = &main_menu;
        ui.GamePlayPanel = &gameplay;
        ui.RestartPanel = &restart;
        ui.PanalGameEndWithSuccess = &success;
        ui.PanalGameEndWithFail = &fail;
        ui.TabToPlayButton = &play;
        // Looked up by name after the panels were hidden, so this relies on Find also reaching
        // objects under an inactive parent.
        ui.NextLevelButton = scene.Find("NextLevelButton");
        ui.RestartButton = scene.Find("RestartButton");
        ui.SkipButton = scene.Find("SkipButton");
        ui.LevelText = &level_text.AddComponent<engine::Text>();
        ui.MainMenuTotalCoins = &total_coins.AddComponent<engine::Text>();
        ui.ShowGoodLuckAnim = false;

        // The cast gives both branches of the conditional a common type. The controller is added
        // last, when the managers and the screens it works with are already on the object.
        CAppBase& controller = product_app ? static_cast<CAppBase&>(app.AddComponent<Traced<CProductSpecificApp>>())
                                           : app.AddComponent<Traced<CAppBase>>();
        controller.AppLaunchMode = launch_mode;
        controller.StartMode = start_mode;
        // Runs after the fixture's own settings and can override them. It is called for every
        // gameplay scene that loads, not once per test.
        if (configure_app) configure_app(controller);
    }

    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) run->Tick(kDt);
    }
    // Rounded and not truncated: 0.2f / 0.02f may come out just under 10, and truncating would
    // then lose a frame.
    void RunFor(float seconds) { Frame(static_cast<int>(std::lround(seconds / kDt))); }
    /// Steps until the controller is in `state`; false when it is not within `max_frames`.
    bool RunUntil(EAppState state, int max_frames = 500) {
        // Checks before it steps, so a state already reached costs no frame. It sees states only
        // between frames; one that is passed through inside a frame has to be looked up with
        // WasIn.
        for (int i = 0; i < max_frames; ++i) {
            // Instance is read anew each time, because a scene load during the loop replaces the
            // controller.
            if (CAppBase::Instance && App().AppState == state) return true;
            Frame();
        }
        return CAppBase::Instance && App().AppState == state;
    }
    /// Steps until the engine has loaded `count` scenes in all; false when not within `max_frames`.
    bool RunUntilLoads(size_t count, int max_frames = 100) {
        for (int i = 0; i < max_frames && run->LoadHistory().size() < count; ++i) Frame();
        // Equality also catches one load too many. The count covers the whole run: Startup and
        // Level1 make 2 right after Boot, so a single reload makes 3.
        return run->LoadHistory().size() == count;
    }
    bool WasIn(EAppState state) const { return std::find(trace.begin(), trace.end(), state) != trace.end(); }
    /// Keys held together for one frame, pressed in it, released in the next.
    void PressKeys(std::vector<engine::Key> keys) {
        // The keys are captured by value, since the action runs later, when the engine pumps its
        // events.
        next_frame.push_back([keys](engine::Input& in) {
            for (engine::Key k : keys) in.PressKey(k);
        });
        Frame();
        // Only queued: the release goes out with the caller's next frame. A test that stops
        // stepping here leaves the keys down.
        next_frame.push_back([keys](engine::Input& in) {
            for (engine::Key k : keys) in.ReleaseKey(k);
        });
    }

    CAppBase& App() { return *CAppBase::Instance; }
    // The cast holds because BuildGameplay adds no other kind of game manager. Fetch the reference
    // again after a scene load, since the new scene has its own object.
    TestGameManager& GM() { return *static_cast<TestGameManager*>(CGameManagerBase::Instance); }
    RecordingUI& UI() { return *static_cast<RecordingUI*>(CGameplayUIBase::Instance); }
    CSceneManagerBase& SM() { return *CSceneManagerBase::Instance; }
    std::string Active() const { return run->ActiveScene().GetName(); }
    bool IsActive(const char* name) const { return run->Find(name) && run->Find(name)->GetActiveInHierarchy(); }
    int32_t TotalCoins() { return CUserPersistentData::Instance->GetTotalCoins(); }
    // The default of -99 is a value that no test expects, so a missing key cannot pass for a
    // stored 0.
    int Stored(std::string_view key) const { return ctx.prefs->GetInt(key, -99); }
    void Press(const char* name) {
        // Goes through the button in the scene and not straight to the controller, so the wiring
        // between the two is tested too.
        const engine::Status r = engine::PressButtonByName(*run, name);
        ASSERT_TRUE(r) << r.Message();
    }

    /// Play runs: started (through the play button in the late mode, the first tap in the
    /// instant one) and the game manager in Run.
    void Play() {
        // An immediate start passes through the menu within its first frame.
        for (int i = 0; i < 50 && App().AppState != S::MainMenuEntered && App().AppState != S::StartLevel; ++i) Frame();
        // In StartLevel nothing is left to press. If a start slips past both states within one
        // frame, the loop above runs out after 50 frames and the wait below still succeeds.
        if (App().AppState == S::MainMenuEntered) {
            // All three inputs are sent, so the helper works for whichever start mode the test has
            // chosen.
            if (App().GetIsInstantGameplayLoad()) {
                App().OnScreenTab();  // only the start mode's own input counts
                App().OnScreenTouch();
                App().On8WidgetTouch();
            } else {
                App().StartPlay();
            }
        }
        ASSERT_TRUE(RunUntil(S::WaitLevelFinish));
        // The game manager follows some frames behind the controller, by way of its Prerun state.
        Frame(3);
        ASSERT_EQ(GM().GameManagerState, EGameManagerState::Run);
    }
    /// The level ends with `result`, having earned `coins` (credited as they land), and the
    /// result screen is up.
    void EndLevel(EEndGameState result, int32_t coins = 0) {
        // The coins are collected before the result is set, while the level is still running.
        if (coins > 0) GM().CollectReward(engine::Vec3{}, coins, engine::Vec2{}, false, 7.0f);
        GM().SetEndGameState(result);
        // With ads enabled this also sits through the level-end ad's waits, about 1.2 s when no ad
        // is loaded. The default limit of 500 frames is 10 s.
        ASSERT_TRUE(RunUntil(S::Wait));
    }

    // Declared before ctx and the engine, so it is destroyed after them and a late message still
    // finds its sink.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    std::unique_ptr<engine::StandardEngine> run;
    // Input actions for the coming frame, run by the event pump that Boot installs.
    std::vector<std::function<void(engine::Input&)>> next_frame;
    // Grows over the whole test, across scenes and Boots, until a test clears it.
    States trace;

    // what Boot builds
    std::vector<CSceneConfigEntry> entries{Entry("Startup"), Entry("Level1"), Entry("Level2"), Entry("Level3")};
    EAppLaunchMode launch_mode = EAppLaunchMode::LateGameplayLoad;
    EStartMode start_mode = EStartMode::TabAndReleaseToStart;
    std::function<void(CAppBase&)> configure_app;
    bool product_app = false;
    bool with_ads = true;
    // Off by default: the manager and the provider exist, but the flow skips the level-end ad, so
    // tests that are not about ads have no waits at the result.
    bool ads_enabled = false;
    bool with_master = false;
    CMasterAppConfigurationAsset master;
    int level_objects = 1;
    bool reload_at_restart = false;

    // the run-wide services of the current run
    RecordingAnalytics* analytics = nullptr;
    CAdsManager* ads = nullptr;
    FakeAdsProvider* provider = nullptr;
};

// ---- the two launch modes, end to end -----------------------------------------------------------

TEST_F(AppFlow, LateModeWalksMenuPlayFailResultNextLevelAndRestart) {
    configure_app = [](CAppBase& a) { a.StartWidgetType = EStartWidgetType::PlayButton; };  // as the game ships
    Boot();
    ASSERT_TRUE(RunUntil(S::MainMenuEntered));
    EXPECT_TRUE(IsActive("MainMenuPanel"));
    EXPECT_FALSE(IsActive("Level1")) << "the late mode loads the level when play is pressed";

    Press("TabToPlayButton");
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish));
    Frame(3);
    EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
    EXPECT_TRUE(IsActive("Level1"));
    EXPECT_TRUE(IsActive("GamePlayPanel"));
    EXPECT_FALSE(IsActive("MainMenuPanel"));
    EXPECT_EQ(UI().LevelText->text, "LV. 1");

    EndLevel(EEndGameState::Fail);
    EXPECT_TRUE(IsActive("FailPanel"));
    EXPECT_EQ(Stored("LevelFailCount"), 1);
    // True even after a fail: reaching the result marks the level as done, and only a replay takes
    // that back.
    EXPECT_TRUE(SM().GetIsPreviousLevelCompleted());

    Press("SkipButton");  // the fail screen's way to the next level
    // The first frame ends with the scene load, and the second is the new controller's first.
    Frame(2);
    ASSERT_EQ(Active(), "Level2");
    EXPECT_EQ(Stored("LevelFailCount"), 0) << "leaving the result resets the fail counter";

    Play();
    App().OnRestartClicked();
    EXPECT_TRUE(IsActive("RestartPanel"));
    // Still in the restart screen after 10 frames and playing at most 10 frames later, which
    // places the delay between about 0.2 and 0.4 s.
    RunFor(0.2f);
    EXPECT_EQ(App().AppState, S::RestartEnter) << "the restart screen shows for DelayBetweenRestartClickAndReload";
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 10));
    EXPECT_EQ(Active(), "Level2") << "this level is replayed without a reload";
    // Startup, Level1 and Level2; the replay adds no entry.
    EXPECT_EQ(run->LoadHistory().size(), 3u);

    // Leaving the result passes through the old scene's main menu before Level2 begins again at
    // Init. The restart in place goes from RestartExit straight to StartLevel, with no Init and no
    // menu.
    EXPECT_EQ(Names(trace), Names({S::Init,
                                   S::MainMenu,
                                   S::MainMenuEntered,
                                   S::StartLevel,
                                   S::WaitLevelFinish,
                                   S::SendGameEndAnalytics,
                                   S::WaitGameEndAnalyticsToBeSend,
                                   S::StartPostGameEndProcesses,
                                   S::ResultDisplay,
                                   S::Wait,
                                   S::MainMenu,
                                   S::MainMenuEntered,  // then Level2
                                   S::Init,
                                   S::MainMenu,
                                   S::MainMenuEntered,
                                   S::StartLevel,
                                   S::WaitLevelFinish,
                                   S::RestartEnter,
                                   S::RestartExit,
                                   S::StartLevel,
                                   S::WaitLevelFinish}));
    // A start reports either LevelStarted or LevelRestarted, not both, so the replay at the end
    // adds no second start. The button names are compared letter by letter, spelling included.
    EXPECT_EQ(analytics->events,
              (std::vector<std::string>{"LevelLoaded", "LevelStarted", "LevelFailed", "PlayTime fail",
                                        "Button skipaftergamelay", "LevelSkipped", "LevelLoaded", "LevelStarted",
                                        "Button restartongamelay", "LevelRestarted"}));
    EXPECT_FALSE(SM().GetIsRestart()) << "the restarted start clears the scene manager's flag";
}

TEST_F(AppFlow, InstantModeWalksMenuPlayFailResultNextLevelAndRestartWithReload) {
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    reload_at_restart = true;
    Boot();
    ASSERT_TRUE(RunUntil(S::MainMenuEntered));
    Frame(2);
    EXPECT_TRUE(IsActive("Level1")) << "the level is loaded behind the menu";
    EXPECT_TRUE(IsActive("MainMenuPanel"));
    EXPECT_TRUE(IsActive("GamePlayPanel"));
    EXPECT_EQ(GM().GameManagerState, EGameManagerState::WaitTabToStartInInstantMode);
    EXPECT_EQ(App().AppState, S::MainMenuEntered) << "waits for the first tap";

    // The tap counts because the fixture's default start mode is TabAndReleaseToStart.
    App().OnScreenTab();
    Frame(3);
    EXPECT_EQ(App().AppState, S::WaitLevelFinish);
    EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
    EXPECT_FALSE(IsActive("MainMenuPanel"));

    EndLevel(EEndGameState::Fail);
    Press("SkipButton");
    // Already set when the press returns. Unlike the late mode, the instant mode does not go back
    // through the main menu while it waits for the next scene.
    EXPECT_EQ(App().AppState, S::WaitLevelSwitch);
    Frame();
    ASSERT_EQ(Active(), "Level2");

    Play();
    App().OnRestartClicked();
    ASSERT_TRUE(RunUntilLoads(4, 20));
    EXPECT_EQ(run->LoadHistory(), (std::vector<std::string>{"Startup", "Level1", "Level2", "Level2"}));
    // The first play does not count as an attempt here; the one reload of Level2 makes it 1.
    EXPECT_EQ(SM().GetLevelAttemptCount(), 1);
    EXPECT_FALSE(log.ContainsError("CAppBase")) << "reloading is the instant mode's own way";
    // In the instant mode a reloaded scene waits behind its menu for a new tap, where the late
    // mode would go on by itself through AutoRestart.
    Play();

    EXPECT_EQ(Names(trace), Names({S::Init,
                                   S::MainMenu,
                                   S::MainMenuEntered,
                                   S::StartLevel,
                                   S::WaitLevelFinish,
                                   S::SendGameEndAnalytics,
                                   S::WaitGameEndAnalyticsToBeSend,
                                   S::StartPostGameEndProcesses,
                                   S::ResultDisplay,
                                   S::Wait,
                                   S::WaitLevelSwitch,  // then Level2
                                   S::Init,
                                   S::MainMenu,
                                   S::MainMenuEntered,
                                   S::StartLevel,
                                   S::WaitLevelFinish,
                                   S::RestartEnter,
                                   S::RestartExit,
                                   S::WaitRestartSceneLoad,  // then Level2 again
                                   S::Init,
                                   S::MainMenu,
                                   S::MainMenuEntered,
                                   S::StartLevel,
                                   S::WaitLevelFinish}));
    EXPECT_EQ(analytics->events.back(), "LevelRestarted") << "the reloaded scene's start counts as a restart";
}

TEST_F(AppFlow, RunResumesTheSceneQuitMidLevelAndTheNextOneQuitOnTheResult) {
    Boot();
    Play();
    // The level was left without a result, so its scene is not marked as completed and is the one
    // to resume.
    Boot();  // quit during play, start again over the same store
    EXPECT_EQ(Active(), "Level1");
    Play();
    EndLevel(EEndGameState::Win);
    // The win was already stored when the result screen came up, so no button has to be pressed
    // for the next start to move on.
    Boot();  // quit on the result screen
    EXPECT_EQ(Active(), "Level2");
}

// ---- start modes ---------------------------------------------------------------------------------

TEST_F(AppFlow, OnlyTheStartModesOwnInputLetsTheInstantLevelRun) {
    // The values double as indices into the inputs array below, so the order Tab, Touch, Widget
    // must match it. None lies past its end.
    enum Input { Tab, Touch, Widget, None };
    struct Case {
        EStartMode mode;
        Input counts;
        // Null for ImmediateStart, whose case leaves the loop body before this is read.
        const char* log_line;
    };
    const Case cases[] = {
        {EStartMode::FirstTouchToStart, Touch, "Screen Touch "},
        {EStartMode::TabAndReleaseToStart, Tab, "Screen Tab "},
        {EStartMode::PlayWidgetClick, Widget, "Screen Touch "},
        {EStartMode::ImmediateStart, None, nullptr},
    };
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::EnumToName(c.mode));
        start_mode = c.mode;
        // Each case starts from an empty store; otherwise it would resume the scene where the case
        // before it stopped.
        ctx.prefs->DeleteAll();
        log.Clear();
        Boot();
        Frame();  // Init, MainMenu and MainMenuEntered in the first frame
        if (c.counts == None) {
            EXPECT_EQ(App().AppState, S::StartLevel) << "no tap to wait for";
            EXPECT_EQ(GM().GameManagerState, EGameManagerState::Init) << "the level was started behind the menu";
            Frame();
            EXPECT_EQ(App().AppState, S::WaitLevelFinish) << "starts in the frame after the menu, untouched";
            EXPECT_EQ(GM().GameManagerState, EGameManagerState::Prerun);
            continue;
        }
        ASSERT_EQ(App().AppState, S::MainMenuEntered);
        const std::function<void()> inputs[] = {[&] { App().OnScreenTab(); }, [&] { App().OnScreenTouch(); },
                                                [&] { App().On8WidgetTouch(); }};
        for (int i = 0; i < 3; ++i)
            if (i != c.counts) inputs[i]();
        Frame(3);
        EXPECT_EQ(App().AppState, S::MainMenuEntered) << "other inputs do not start the level";
        // The line is written only for an input that counts. Touch and widget share its text, so a
        // widget touch wrongly taken in the touch mode would show up here.
        EXPECT_FALSE(log.Contains(c.log_line));
        inputs[c.counts]();
        EXPECT_TRUE(log.Contains(c.log_line));
        // One frame is enough to go through StartLevel to WaitLevelFinish.
        Frame();
        EXPECT_EQ(App().AppState, S::WaitLevelFinish);
    }
}

TEST_F(AppFlow, TouchAreaHandsOnEveryTapButOnlyTheFirstTouch) {
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    start_mode = EStartMode::FirstTouchToStart;
    Boot();
    auto& receiver = run->ActiveScene().CreateObject("TouchArea").AddComponent<CTabToPlayReceiver>();
    receiver.OnPointerEnter({});
    // A second touch, which the controller must not hear of: the count below stays at 1.
    receiver.OnPointerEnter({});
    EXPECT_EQ(log.Count("Screen Touch "), 1);
    EXPECT_TRUE(App().IsFirstTabReceived);

    // The mode is switched on the live controller, so the same receiver shows that taps still get
    // through after the first touch was taken.
    App().StartMode = EStartMode::TabAndReleaseToStart;
    receiver.OnPointerClick({});
    receiver.OnPointerClick({});
    EXPECT_EQ(log.Count("Screen Tab "), 2);
}

// ---- restarts ------------------------------------------------------------------------------------

TEST_F(AppFlow, LateModeRestartOfALevelThatNeedsAReloadReloadsAndPlaysAtOnce) {
    reload_at_restart = true;
    Boot();
    Play();
    // Cleared so that the WasIn checks below see only the states from the restart onwards, not the
    // menu of the first start.
    trace.clear();
    App().OnRestartClicked();
    ASSERT_TRUE(RunUntilLoads(3, 20));
    EXPECT_TRUE(WasIn(S::WaitRestartSceneLoad));
    EXPECT_FALSE(log.ContainsError("")) << "a reload at restart is a supported set-up in the late mode";
    EXPECT_EQ(run->LoadHistory(), (std::vector<std::string>{"Startup", "Level1", "Level1"}));
    EXPECT_EQ(SM().GetLevelAttemptCount(), 1);
    // the player pressed play once already: the fresh scene skips its menu
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish));
    // The state that stands in for the menu: it leads to StartLevel without an input.
    EXPECT_TRUE(WasIn(S::AutoRestart));
    EXPECT_FALSE(WasIn(S::MainMenuEntered));
    EXPECT_EQ(analytics->events.back(), "LevelRestarted");
}

TEST_F(AppFlow, ReplayedLevelIsNotCountedAsCompleted) {
    struct Case {
        EAppLaunchMode mode;
        bool reload;
    };
    const Case cases[] = {{EAppLaunchMode::LateGameplayLoad, false},
                          {EAppLaunchMode::InstantGameplayLoad, false},
                          {EAppLaunchMode::InstantGameplayLoad, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::EnumToName(c.mode)) + (c.reload ? " with reload" : " in place"));
        ctx.prefs->DeleteAll();
        launch_mode = c.mode;
        reload_at_restart = c.reload;
        Boot();
        Play();
        EndLevel(EEndGameState::Fail);
        ASSERT_EQ(Stored("IsPreviousLevelCompleted"), 1) << "quitting on the result goes on to the next scene";
        // Taken before the restart, so the check below can tell a replay in place from one that
        // loads the scene again.
        const size_t loads = run->LoadHistory().size();
        App().OnRestartClicked();
        Play();  // the replay runs
        EXPECT_EQ(run->LoadHistory().size(), loads + (c.reload ? 1 : 0));
        // Starting the replay takes back the mark that the result had set. Left at 1, it would
        // make the next start skip the level.
        EXPECT_EQ(Stored("IsPreviousLevelCompleted"), 0);
        EXPECT_FALSE(SM().GetIsPreviousLevelCompleted());

        Boot();  // quit during the replay, start again over the same store
        EXPECT_EQ(Active(), "Level1") << "the replayed level is resumed, not skipped";
        EXPECT_EQ(SM().GetTotalUniqueLevelPlayed(), 0);
        // The index counts the list's entries from 0 with Startup first, so 1 is Level1.
        EXPECT_EQ(SM().GetLevelIndex(), 1);
    }
}

TEST_F(AppFlow, InstantRestartWithoutReloadReplaysTheLevelFromItsStart) {
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    Boot();
    Play();
    EndLevel(EEndGameState::Fail);
    App().OnRestartClicked();
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 20));
    Frame(3);
    EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
    // The old Fail must be gone. If it stayed, the controller would find the replay already
    // decided and end it at once.
    EXPECT_EQ(GM().EndGameState, EEndGameState::YetUndetermined);
    // Ending a level takes about 0.08 s, so half a second is ample for a leftover result to show
    // itself.
    RunFor(0.5f);
    EXPECT_EQ(App().AppState, S::WaitLevelFinish) << "the replayed level runs instead of ending again";
    EXPECT_EQ(run->LoadHistory().size(), 2u);
}

TEST_F(AppFlow, ReloadAskingForAnImmediateStartPlaysWithoutTheMenu) {
    for (EAppLaunchMode mode : {EAppLaunchMode::LateGameplayLoad, EAppLaunchMode::InstantGameplayLoad}) {
        SCOPED_TRACE(engine::EnumToName(mode));
        launch_mode = mode;
        ctx.prefs->DeleteAll();
        Boot();
        SM().ReloadCurrentScene(true);
        Frame();  // the reload lands at the end of this frame
        // Cleared after the load has landed, so that the trace begins with the new controller's
        // Init.
        trace.clear();
        Frame();
        EXPECT_EQ(App().AppState, S::AutoRestart);
        EXPECT_TRUE(IsActive("RestartPanel"));
        // 22 frames on top of the one above and still waiting; the limit of 10 further frames then
        // bounds the delay from above.
        RunFor(0.44f);
        EXPECT_EQ(App().AppState, S::AutoRestart) << "waits AutoRestartDelay game seconds";
        ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 10));
        Frame(3);
        EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
        EXPECT_TRUE(IsActive("Level1"));
        // The same short path in both launch modes, with neither a menu state nor a tap.
        EXPECT_EQ(Names(trace), Names({S::Init, S::AutoRestart, S::StartLevel, S::WaitLevelFinish}));
        EXPECT_EQ(analytics->events.back(), "LevelRestarted");
    }
}

// ---- fails, the skip button, results ---------------------------------------------------------------

TEST_F(AppFlow, SkipButtonShowsFromTheLimitOfFailsInARowAndAWinResetsTheCount) {
    configure_app = [](CAppBase& a) {
        a.SkipButtonDisplayPolicy = ESkipButtonDisplayPolicy::ShowAfterSuccessiveFail;
        a.SuccessiveFailCountLimitValueToShowSkipButtonDisplay = 3;
    };
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    reload_at_restart = true;  // each restart brings a fresh fail screen, so a hidden button can show again
    Boot();
    for (int fail = 1; fail <= 3; ++fail) {
        SCOPED_TRACE(fail);
        Play();
        GM().SetEndGameStateFailWithReason(EEndGameState::Fail, 7);
        // The reason is stored in the error manager as soon as the level is failed. It is gone
        // again by the time the result is up.
        ASSERT_EQ(CErrorManagerBase::Instance->FailReasons.size(), 1u);
        ASSERT_TRUE(RunUntil(S::Wait));
        Frame();  // the late step applies the skip button's switch
        EXPECT_EQ(Stored("LevelFailCount"), fail);
        EXPECT_EQ(App().SuccessiveLevelFailCount, fail);
        // With a limit of 3 the button stays hidden for fails 1 and 2 and shows on the third.
        EXPECT_EQ(UI().SkipButtonHideEnabled, fail < 3);
        EXPECT_EQ(IsActive("SkipButton"), fail >= 3);
        EXPECT_TRUE(CErrorManagerBase::Instance->FailReasons.empty()) << "fail reasons are sent and dropped";
        const size_t loads = run->LoadHistory().size();
        // A restart keeps the fail counter, so the fails add up over the reloads. Moving on to the
        // next level would set it back to 0.
        App().OnRestartClicked();
        ASSERT_TRUE(RunUntilLoads(loads + 1));
    }
    Play();
    EndLevel(EEndGameState::Win);
    EXPECT_EQ(Stored("LevelFailCount"), 0);
    EXPECT_EQ(App().SuccessiveLevelFailCount, 0);
    EXPECT_TRUE(IsActive("SuccessPanel"));
}

TEST_F(AppFlow, AlwaysShowLeavesTheSkipButtonAlone) {
    // No policy is set, so this runs with the controller's default: the button is there after a
    // single fail.
    Boot();
    Play();
    EndLevel(EEndGameState::Fail);
    Frame();
    EXPECT_FALSE(UI().SkipButtonHideEnabled);
    EXPECT_TRUE(IsActive("SkipButton"));
}

TEST_F(AppFlow, SceneTypeDecidesTheLevelTextAndWhetherAFailCounts) {
    struct Case {
        ESceneType type;
        const char* text;
        bool fail_counts;
    };
    for (const Case& c : {Case{ESceneType::Regular, "LV. 1", true}, Case{ESceneType::Bonus, "Treasure", false}}) {
        SCOPED_TRACE(c.text);
        ctx.prefs->DeleteAll();
        // Entry 0 is Startup, so this changes the first gameplay scene. It must happen before
        // Boot, which hands the list to the engine and the scene manager.
        entries[1] = Entry("Level1", c.type);
        entries[1].HumanReadableName = "Treasure";
        Boot();
        Play();
        // Both scene types carry the readable name, but only the bonus scene shows it; a regular
        // one shows its number.
        EXPECT_EQ(UI().LevelText->text, c.text);
        EndLevel(EEndGameState::Fail);
        // The bonus case expects a stored 0, not a missing key, which Stored would report as -99.
        EXPECT_EQ(Stored("LevelFailCount"), c.fail_counts ? 1 : 0);
        EXPECT_EQ(IsActive("FailPanel"), c.fail_counts) << "an unfailable scene shows the win screen";
    }
}

TEST_F(AppFlow, ResetOfAllDataClearsTheFailCounter) {
    Boot();
    Play();
    EndLevel(EEndGameState::Fail);
    ASSERT_EQ(Stored("LevelFailCount"), 1);
    CObserverArgs args;
    CSOA::Publish(CGameSubjects::ResetAllNonvolatileData, &args);
    // No frame is run in between: the event is handled while it is being published. Both the
    // stored counter and the controller's copy have to follow.
    EXPECT_EQ(Stored("LevelFailCount"), 0);
    EXPECT_EQ(App().SuccessiveLevelFailCount, 0);
}

// ---- the level-end interstitial --------------------------------------------------------------------

TEST_F(AppFlow, LevelEndInterstitialWaitsForItsShowAndClose) {
    ads_enabled = true;
    Boot();
    provider->intersitial_ready = true;
    Play();
    GM().SetEndGameState(EEndGameState::Win);
    ASSERT_TRUE(RunUntil(S::WaitLevelFinishAd));
    // Nothing is requested after 1.0 s and one show after 1.2 s, which brackets the display wait.
    RunFor(1.0f);
    EXPECT_EQ(provider->intersitial_shows, 0) << "requested after WaitDurationForLevelEndAdDisplayTimeSec";
    RunFor(0.2f);
    EXPECT_EQ(provider->intersitial_shows, 1);
    EXPECT_EQ(App().AppState, S::WaitLevelFinishAdClose);

    provider->intersitial->OnIntersitialAdDisplayed("ad");
    // Longer than the roughly 2 s that an ad gets to open, so this shows that the display report
    // has ended that shorter time-out.
    RunFor(3.0f);
    EXPECT_EQ(App().AppState, S::WaitLevelFinishAdClose) << "a shown ad is waited for until it closes";
    provider->intersitial->OnIntersitialAdHidden("ad");
    Frame();
    EXPECT_EQ(App().AppState, S::Wait);
    EXPECT_TRUE(IsActive("SuccessPanel"));
    EXPECT_TRUE(provider->cancels.empty()) << "an ad that answered is not given up";
    float stored = -1;
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("LastIntersitialTime", stored, -1.0f));
    // The stamp is in game seconds. The tolerance covers the few frames since the ad was closed.
    EXPECT_NEAR(stored, ctx.time.GetTime(), 0.05f);

    RunFor(1.0f);
    Press("NextLevelButton");
    CPrefKeyManager::GetKeyVal("LastIntersitialTime", stored, -1.0f);
    // The tight tolerance works because no frame runs between the press and this read. The stamp
    // made a second earlier would fail it.
    EXPECT_NEAR(stored, ctx.time.GetTime(), 0.001f) << "leaving the result after an ad request stamps it again";
    Frame();
    EXPECT_EQ(Active(), "Level2");
}

TEST_F(AppFlow, ReplayedLevelsInterstitialWaitsForItsOwnAnswers) {
    ads_enabled = true;
    Boot();
    provider->intersitial_ready = true;
    Play();
    GM().SetEndGameState(EEndGameState::Win);
    ASSERT_TRUE(RunUntil(S::WaitLevelFinishAdClose));
    provider->intersitial->OnIntersitialAdDisplayed("ad");
    // These reports must be forgotten before the replay ends, or its own ad would count as already
    // shown and closed.
    provider->intersitial->OnIntersitialAdHidden("ad");
    ASSERT_TRUE(RunUntil(S::Wait));

    App().OnRestartClicked();  // replayed in this scene, without passing the main menu
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish));
    Frame(3);
    GM().SetEndGameState(EEndGameState::Win);
    ASSERT_TRUE(RunUntil(S::WaitLevelFinishAdClose));
    EXPECT_EQ(provider->intersitial_shows, 2);
    // Shorter than the time an ad gets to open, so a correct wait is still going on here.
    RunFor(1.0f);
    EXPECT_EQ(App().AppState, S::WaitLevelFinishAdClose) << "the first ad's answers do not end this wait";
}

TEST_F(AppFlow, LevelEndInterstitialThatCannotShowDoesNotHoldTheResult) {
    struct Case {
        const char* what;
        bool ready;
        bool game_ready_at_once;
        // 1.18 is the 0.08 s of the level's end plus about 1.1 s of display wait. 3.2 adds about 2
        // s in which the requested ad could have opened.
        float result_after_sec;  // game seconds from the result being decided to the result screen
        bool interval_refuses = false;
    };
    // 0.08 s to end the level (the analytics get 0.025 s), then the ad's waits. Every one of
    // these requests is given up at the provider when the flow stops waiting for it (at once
    // when it does not wait), so no ad can open over the result screen.
    const Case cases[] = {
        {"no interstitial loaded: requested anyway after the display wait, then the result", false, false, 1.18f},
        {"loaded but never shows: given MaxLevelEndAdShowupWaitDurationSec", true, false, 3.2f},
        {"game ready early: no display wait", false, true, 0.08f},
        {"loaded, but too soon after the last one", true, false, 1.18f, true},
    };
    ads_enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.prefs->DeleteAll();
        Boot();
        provider->intersitial_ready = c.ready;
        // Far longer than the test runs, so the interval refuses the ad although the provider has
        // one. It is set after Boot, which creates the manager.
        if (c.interval_refuses) ads->MinLevelEndIntersitialIntervalSec = 1000.0f;
        Play();
        // Set after Play, because this flag belongs to the game manager of the scene being played.
        GM().ready_for_interstitial = c.game_ready_at_once;
        GM().SetEndGameState(EEndGameState::Win);
        const float decided = ctx.time.GetTime();
        ASSERT_TRUE(RunUntil(S::Wait));
        EXPECT_NEAR(ctx.time.GetTime() - decided, c.result_after_sec, 0.03f);
        EXPECT_TRUE(WasIn(S::WaitLevelFinishAd));
        // The request is made in every case, even when nothing is loaded; what differs is how long
        // the flow waits for it.
        EXPECT_EQ(provider->intersitial_shows, 1);
        EXPECT_TRUE(App().LevelEndAdShowRequested);
        EXPECT_EQ(provider->cancels, std::vector<std::string>{"Intersitial"});
    }
}

TEST_F(AppFlow, WithoutAnAdsManagerTheResultFollowsTheLevelEnd) {
    with_ads = false;
    Boot();
    Play();
    EndLevel(EEndGameState::Win);
    // Without a manager the flow must not even enter the ad states, let alone wait in them.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), S::WaitLevelFinishAd), 0);
    App().OnNextLevelWithWithMultipliedCoinClicked();  // pays nothing extra, straight on
    Frame();
    EXPECT_EQ(Active(), "Level2");
}

// ---- the reward multiplier -------------------------------------------------------------------------

TEST_F(AppFlow, WatchedMultiplierVideoPaysTwiceTheLevelsCoinsOnTop) {
    ads_enabled = true;
    Boot();
    Play();
    EndLevel(EEndGameState::Win, 10);
    // Read on the result screen, so the checks below measure only what the video adds.
    const int32_t before = TotalCoins();
    App().OnNextLevelWithWithMultipliedCoinClicked();
    App().OnNextLevelWithWithMultipliedCoinClicked();
    EXPECT_EQ(provider->rewarded_shows, 1) << "the button works once";
    EXPECT_EQ(App().AppState, S::WaitForRewardedAdShowUp);

    // From here the test answers for the provider, in the order of a watched video: displayed,
    // reward, hidden.
    provider->rewarded->OnRewardedVideoDisplayed("rv");
    EXPECT_EQ(App().AppState, S::WaitRewardedVideoClose);
    RunFor(5.0f);
    EXPECT_EQ(App().AppState, S::WaitRewardedVideoClose) << "a running video gets its full length";
    // The 100 in this reward is not what gets paid; the payment is worked out from the level's own
    // 10 coins.
    provider->rewarded->OnReceivedRewardFromRewardedAd("rv", CRewardBase{"Coin", 100, true});
    provider->rewarded->OnRewardedVideoHidden("rv");
    Frame();
    EXPECT_EQ(App().AppState, S::RewardedAdDeliverRewardedCoins);
    // A multiplier of 3 pays (3 - 1) x 10 = 20, because the level's coins were credited once
    // already.
    EXPECT_EQ(TotalCoins(), before + 20) << "the multiplier 3 counts the level's 10 coins twice more";
    RunFor(2.9f);
    EXPECT_EQ(Active(), "Level1") << "the coins get 3 seconds";
    RunFor(0.2f);
    EXPECT_EQ(Active(), "Level2");
    // Checked again in the next scene, so a second payment during the change of scene would be
    // noticed.
    EXPECT_EQ(TotalCoins(), before + 20);
}

TEST_F(AppFlow, MultiplierVideoThatFailsLeavesForTheNextLevelWithoutExtraCoins) {
    struct Case {
        const char* what;
        bool ads_on;
        std::function<void(FakeAdsProvider&)> answer;
        // Init serves as the mark for a case without such a state: with the ads switched off no
        // video state is entered and the check is skipped.
        EAppState dead_end;     // the state the specified flow would stay in
        bool given_up = false;  // the request is cancelled at the provider
    };
    const Case cases[] = {
        {"never shows up", true, [](FakeAdsProvider&) {}, S::RewardedAdShowUpTimeout, true},
        {"fails to display", true, [](FakeAdsProvider& p) { p.rewarded->OnRewardedVideoFailedToDisplay("rv", 3); },
         S::RewardedAdFailed},
        {"closed before the reward", true,
         [](FakeAdsProvider& p) {
             p.rewarded->OnRewardedVideoDisplayed("rv");
             p.rewarded->OnRewardedVideoHidden("rv");
         },
         S::RewardedAdFailed},
        {"ads switched off", false, [](FakeAdsProvider&) {}, S::Init},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.prefs->DeleteAll();
        ads_enabled = c.ads_on;
        Boot();
        Play();
        EndLevel(EEndGameState::Win, 10);
        const int32_t before = TotalCoins();
        // Cleared so that the check below looks only at the states after the button.
        trace.clear();
        App().OnNextLevelWithWithMultipliedCoinClicked();
        c.answer(*provider);
        // Long enough for the slowest case, where the show-up time-out has to pass before the flow
        // moves on.
        RunFor(7.0f);
        EXPECT_EQ(Active(), "Level2");
        EXPECT_EQ(TotalCoins(), before);
        if (c.dead_end != S::Init) {
            EXPECT_TRUE(WasIn(c.dead_end)) << Names(trace);
        }
        if (provider) {
            const auto& cancels = provider->cancels;
            // Only the request that got no answer has to be cancelled. One that failed or was
            // closed has already ended at the provider.
            EXPECT_EQ(std::count(cancels.begin(), cancels.end(), "RewardedVideo"), c.given_up ? 1 : 0);
        }
    }
}

TEST_F(AppFlow, DisplayedAdThatNeverReportsItsEndIsLeftAfterItsSafetyTimeOut) {
    ads_enabled = true;
    configure_app = [](CAppBase& a) {
        // The two limits differ, so the number in each error message tells which of the two waits
        // ran out.
        a.MaxLevelEndAdDisplayDurationSec = 8.0f;
        a.MaxRewardedVideoDisplayDurationSec = 12.0f;
    };
    Boot();
    provider->intersitial_ready = true;
    Play();
    // EndLevel cannot be used here: it runs on until the result screen, while this test has to
    // stop at the open ad.
    GM().CollectReward(engine::Vec3{}, 10, engine::Vec2{}, false, 7.0f);
    GM().SetEndGameState(EEndGameState::Win);
    ASSERT_TRUE(RunUntil(S::WaitLevelFinishAdClose));
    provider->intersitial->OnIntersitialAdDisplayed("ad");  // and then nothing more
    // 7.9 s and then 0.2 s more bracket the limit of 8 s; the video's 12 s are bracketed the same
    // way below.
    RunFor(7.9f);
    EXPECT_EQ(App().AppState, S::WaitLevelFinishAdClose) << "a shown ad gets MaxLevelEndAdDisplayDurationSec";
    RunFor(0.2f);
    EXPECT_EQ(App().AppState, S::Wait) << "then the result screen comes without its close";
    EXPECT_TRUE(log.ContainsError("the level-end interstitial did not report its close within 8 s"));

    const int32_t before = TotalCoins();
    App().OnNextLevelWithWithMultipliedCoinClicked();
    provider->rewarded->OnRewardedVideoDisplayed("rv");  // no reward, no close
    RunFor(11.9f);
    EXPECT_EQ(App().AppState, S::WaitRewardedVideoClose);
    RunFor(0.2f);
    // One more frame lets the requested scene load land.
    Frame();
    EXPECT_EQ(Active(), "Level2") << "the video that never ended pays nothing and the flow goes on";
    EXPECT_EQ(TotalCoins(), before);
    EXPECT_TRUE(log.ContainsError("the rewarded video did not report its end within 12 s"));
}

TEST_F(AppFlow, MultipliedCoinsWithoutAVideoPlaysTheNextLevelOfTheScene) {
    struct Case {
        const char* what;
        bool with_ads;
        bool ads_on;
    };
    const Case cases[] = {{"no ads manager", false, false}, {"ads switched off", true, false}};
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    start_mode = EStartMode::ImmediateStart;
    // Two level objects put the next level into the same scene, so going on must work without a
    // scene load to reset the managers.
    level_objects = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.prefs->DeleteAll();
        with_ads = c.with_ads;
        ads_enabled = c.ads_on;
        Boot();
        Play();
        EndLevel(EEndGameState::Win, 10);
        App().OnNextLevelWithWithMultipliedCoinClicked();
        EXPECT_EQ(App().AppState, S::MainMenu) << "where the next-level button goes";
        // No input is sent: with ImmediateStart the level has to start from the menu by itself
        // within 5 frames.
        ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 5));
        Frame(3);
        EXPECT_EQ(Active(), "Level1");
        // Active() above names the scene, which stays Level1; this line asks about the first level
        // object inside it, which must be put away.
        EXPECT_FALSE(IsActive("Level1"));
        EXPECT_TRUE(IsActive("Level2")) << "the scene's next level object is loaded";
        EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
        EXPECT_EQ(GM().EndGameState, EEndGameState::YetUndetermined) << "not the old result again";
        EXPECT_EQ(UI().LevelText->text, "LV. 2");
        // A win left over from the first level would end the second one within this second.
        RunFor(1.0f);
        EXPECT_EQ(App().AppState, S::WaitLevelFinish);
    }
}

TEST_F(AppFlow, EveryLevelOfASceneOffersTheMultipliedCoinsOnce) {
    product_app = true;
    ads_enabled = true;
    level_objects = 2;
    FakeMultiplierScreen screen;
    CProductSpecificApp::MultiplierResultScreen = &screen;
    const std::vector<std::string> one_press{"Stop", "HideWheel", "HideButton", "HideLoseIt"};
    Boot();
    // Taken once before both levels, so the expected sum grows: 60 coins after the first level and
    // 120 after the second.
    const int32_t before = TotalCoins();
    for (int level = 1; level <= 2; ++level) {
        SCOPED_TRACE(level);
        // One screen object serves both levels, so its record is emptied for each of them.
        screen.calls.clear();
        Play();
        EndLevel(EEndGameState::Win, 10);
        App().OnNextLevelWithWithMultipliedCoinClicked();
        // This second press must change nothing. In the second level the first press must work
        // again, so the guard has to be reset from one level to the next.
        App().OnNextLevelWithWithMultipliedCoinClicked();
        EXPECT_EQ(screen.calls, one_press) << "a second press leaves the screen alone";
        // The provider lives for the whole run, so its count is the sum over the levels.
        EXPECT_EQ(provider->rewarded_shows, level) << "one video per level";
        provider->rewarded->OnRewardedVideoDisplayed("rv");
        provider->rewarded->OnReceivedRewardFromRewardedAd("rv", CRewardBase{"Coin", 100, true});
        provider->rewarded->OnRewardedVideoHidden("rv");
        RunFor(3.5f);  // the next level after 2 s; the scattered bonus lands after its 3 s flight
        EXPECT_EQ(TotalCoins(), before + level * (10 + 50))
            << "the level's coins and the wheel's bonus, which is all the video pays";
    }
    EXPECT_EQ(Active(), "Level2") << "past the scene's second level, the next scene";
}

TEST_F(AppFlow, ProductControllerPaysTheWheelBonusAndMovesOnAfterTwoSeconds) {
    product_app = true;
    ads_enabled = true;
    FakeMultiplierScreen screen;
    CProductSpecificApp::MultiplierResultScreen = &screen;
    Boot();
    Play();
    EndLevel(EEndGameState::Win, 10);
    const int32_t before = TotalCoins();
    App().OnNextLevelWithWithMultipliedCoinClicked();
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"Stop", "HideWheel", "HideButton", "HideLoseIt"}));
    App().OnNextLevelWithWithMultipliedCoinClicked();
    EXPECT_EQ(provider->rewarded_shows, 1);
    EXPECT_EQ(static_cast<CProductSpecificApp&>(App()).LastBonusMoneyAmount, 50);

    provider->rewarded->OnRewardedVideoDisplayed("rv");
    provider->rewarded->OnReceivedRewardFromRewardedAd("rv", CRewardBase{"Coin", 100, true});
    // The reward is reported twice on purpose; the total below allows for one payment only.
    provider->rewarded->OnReceivedRewardFromRewardedAd("rv", CRewardBase{"Coin", 100, true});
    // The video is not reported as hidden in this test: the reward alone starts the two seconds to
    // the next scene.
    Frame();
    EXPECT_LT(TotalCoins(), before + 50) << "the coins fly before they are credited";
    RunFor(1.9f);
    EXPECT_EQ(Active(), "Level1");
    RunFor(0.2f);
    EXPECT_EQ(Active(), "Level2") << "two seconds, before the base's three";
    // The coins are still flying when the scene is unloaded at about 2 s, so the full 50 here
    // means that the rest was credited on the way out.
    EXPECT_EQ(TotalCoins(), before + 50)
        << "the scattered bonus once, the whole of the video's pay, also what was still in flight at the unload";
}

// ---- loading screen ------------------------------------------------------------------------------

TEST_F(AppFlow, LoadingScreenAtSessionStartWaitsForAdsUntilItsTimeOut) {
    struct Case {
        const char* what;
        bool with_ads;
        bool loaded;
        States path;
    };
    const Case cases[] = {
        {"ads loaded",
         true,
         true,
         {S::LoadingMenuEnter, S::LoadingMenuWait, S::LoadingMenuComplete, S::Init, S::MainMenu}},
        {"ads never load",
         true,
         false,
         {S::LoadingMenuEnter, S::LoadingMenuWait, S::LoadingMenuTimeout, S::Init, S::MainMenu}},
        {"no ads manager", false, false, {S::LoadingMenuEnter, S::LoadingMenuWait, S::Init, S::MainMenu}},
    };
    configure_app = [](CAppBase& a) { a.LoadingScreenEnabled = true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        with_ads = c.with_ads;
        trace.clear();
        Boot();
        // Boot stops just before the controller's first frame, so the loading screen sees these
        // values from its first look on.
        if (provider) provider->banner_ready = provider->intersitial_ready = provider->rewarded_ready = c.loaded;
        // 400 frames are 8 s, enough for the 5 s time-out to pass.
        ASSERT_TRUE(RunUntil(S::MainMenuEntered, 400));
        // Only the beginning is compared; the states after the expected path are cut off.
        trace.resize(c.path.size());
        EXPECT_EQ(Names(trace), Names(c.path));
        auto& calls = UI().calls;
        EXPECT_EQ(calls.front(), "ShowLoadingMenu");
        EXPECT_EQ(calls.back(), "HideLoadingMenu");
        if (c.with_ads && !c.loaded) {
            EXPECT_GT(ctx.time.GetUnscaledTime(), 5.0f) << "MaxLoadingDurationSec";
            // Progress follows the elapsed time while no ad is loaded, so the half-way value must
            // have been reported before the time-out.
            EXPECT_NE(std::find(calls.begin(), calls.end(), "Progress 50"), calls.end()) << "progress as time passes";
        }
        if (c.loaded) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), "Progress 100"), calls.end());
        }
    }
}

TEST_F(AppFlow, LoadingScreenOnlyAtSessionStart) {
    configure_app = [](CAppBase& a) { a.LoadingScreenEnabled = true; };
    with_ads = false;
    Boot();
    ASSERT_TRUE(RunUntil(S::MainMenuEntered));
    App().PassLevel();
    Frame();  // the next scene lands at the end of this frame
    trace.clear();
    Frame();
    ASSERT_EQ(Active(), "Level2");
    EXPECT_EQ(trace.front(), S::Init) << "the next scene of the session starts without the loading screen";
    // UI() now returns the new scene's own screens object, so an empty record means that none of
    // the loading hooks was called in this scene.
    EXPECT_TRUE(UI().calls.empty());
}

// ---- keyboard, log, heartbeat ------------------------------------------------------------------------

TEST_F(AppFlow, KeyboardCommandsSkipRestartAndGoBack) {
    using engine::Key;
    struct Case {
        std::vector<Key> keys;
        std::string scene;
        EAppState state;
        std::string analytics;
    };
    // Going back from Level1 wraps round to Level3, the last entry, and not to Startup. The S key
    // without Shift must do nothing.
    const Case cases[] = {
        {{Key::LeftShift, Key::S}, "Level2", S::MainMenuEntered, "Button skipongamelay"},
        {{Key::LeftShift, Key::R}, "Level1", S::RestartEnter, "Button restartongamelay"},
        {{Key::LeftShift, Key::B}, "Level3", S::MainMenuEntered, ""},
        {{Key::S}, "Level1", S::WaitLevelFinish, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene + " " + std::string(engine::EnumToName(c.state)));
        ctx.prefs->DeleteAll();
        Boot();
        Play();
        PressKeys(c.keys);
        // Together with the frame inside PressKeys this is three frames: enough for a scene change
        // to settle, but well inside the restart screen's delay.
        Frame(2);
        EXPECT_EQ(Active(), c.scene);
        EXPECT_EQ(App().AppState, c.state);
        // An empty text means that the case makes no claim about analytics.
        if (!c.analytics.empty()) {
            EXPECT_EQ(analytics->Count(c.analytics), 1);
        }
    }
}

TEST_F(AppFlow, StateLogStartsInTheSecondFrameAndNamesEachNewState) {
    Boot();
    Frame();
    EXPECT_EQ(log.Count("*AppState: "), 0) << "the first frame records nothing";
    Frame();
    EXPECT_EQ(log.Count("*AppState: "), 1);
    EXPECT_TRUE(log.Contains("*AppState: MainMenuEntered"));
    Frame(3);
    EXPECT_EQ(log.Count("*AppState: "), 1) << "one line per change";
    // This passes through StartLevel and reaches WaitLevelFinish within one frame, which is why
    // StartLevel gets no line of its own.
    App().StartPlay();
    Frame();
    EXPECT_TRUE(log.Contains("*AppState: WaitLevelFinish")) << "the state at the end of the frame";
    EXPECT_FALSE(log.Contains("*AppState: StartLevel"));
}

TEST_F(AppFlow, HeartbeatReportsTheStateEveryInterval) {
    configure_app = [](CAppBase& a) {
        a.LogSystemStatusEnabled = true;
        a.SystemStatusLogIntervalSec = 1.0f;
    };
    Boot();
    // 123 frames, so with an interval of 1 s the reports fall at about 1 and 2 s and a third is
    // not due yet. Nobody presses play, so the state stays MainMenuEntered.
    RunFor(2.46f);
    EXPECT_EQ(analytics->Count("Status " + std::to_string(static_cast<int>(S::MainMenuEntered))), 2);
}

// ---- settings, stored choices and small services -------------------------------------------------------

TEST_F(AppFlow, EnabledMasterConfigurationOverridesTheScenesSettings) {
    master.StartMode = EStartMode::ImmediateStart;
    master.StartWidgetType = EStartWidgetType::PlayButton;
    master.SkipButtonDisplayPolicy = ESkipButtonDisplayPolicy::ShowAfterSuccessiveFail;
    master.SuccessiveFailCountToShowSkipButton = 4;
    master.MoneyCollectPolicy = EMoneyCollectPolicy::None;
    with_master = true;
    // The same values are used in both rounds and only the master switch differs, so the first
    // round proves that a disabled configuration is ignored.
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        master.MasterAppConfigurationEnabled = enabled;
        Boot();
        const CAppBase& a = App();
        // Comparing with enabled checks both directions. It works only because the master's values
        // differ from those the scene would have without it.
        EXPECT_EQ(a.StartMode == EStartMode::ImmediateStart, enabled);
        EXPECT_EQ(a.IsFirstTabReceived, enabled) << "an immediate start needs no tap";
        EXPECT_EQ(a.StartWidgetType == EStartWidgetType::PlayButton, enabled);
        EXPECT_EQ(a.SkipButtonDisplayPolicy == ESkipButtonDisplayPolicy::ShowAfterSuccessiveFail, enabled);
        EXPECT_EQ(a.SuccessiveFailCountLimitValueToShowSkipButtonDisplay, enabled ? 4 : 0);
        EXPECT_EQ(a.MoneyCollectPolicy == EMoneyCollectPolicy::None, enabled);
    }
}

TEST_F(AppFlow, StoredSoundAndVibrationChoicesWinOverTheInitialOnes) {
    struct Case {
        int stored;  // -1: absent
        bool initial_on;
        bool off;  // audio paused / vibration off
        int stored_after;
    };
    // Each row gives the stored value, the initial choice, the expected off state and the value
    // stored afterwards. A stored value wins; without one the initial choice is applied and also
    // written.
    const Case sound[] = {{-1, true, false, 1}, {-1, false, true, 0}, {0, true, true, 0}, {1, false, false, 1}};
    // This key stores "off", so its numbers run opposite to the sound's: an initial choice of on
    // is stored as 0 here and as 1 there.
    const Case vibration[] = {{-1, true, false, 0}, {-1, false, true, 1}, {1, true, true, 1}, {0, false, false, 0}};
    Boot();
    for (const Case& c : sound) {
        SCOPED_TRACE("sound " + std::to_string(c.stored) + " " + std::to_string(c.initial_on));
        // The handlers are called directly and repeatedly within one run, so each row has to
        // remove what the row before it stored.
        ctx.prefs->DeleteKey("SoundFx");
        if (c.stored >= 0) ctx.prefs->SetInt("SoundFx", c.stored);
        App().InitialSoundFxOnStatus = c.initial_on;
        App().HandleSoundFx();
        EXPECT_EQ(engine::Ctx().audio.IsListenerPaused(), c.off);
        EXPECT_EQ(Stored("SoundFx"), c.stored_after);
    }
    for (const Case& c : vibration) {
        SCOPED_TRACE("vibration " + std::to_string(c.stored) + " " + std::to_string(c.initial_on));
        ctx.prefs->DeleteKey("VibrationOff");
        if (c.stored >= 0) ctx.prefs->SetInt("VibrationOff", c.stored);
        App().InitialVibrationOnStatus = c.initial_on;
        App().HandleVibration();
        EXPECT_EQ(CVibrationManager::Instance->VibrationOff, c.off);
        EXPECT_EQ(Stored("VibrationOff"), c.stored_after);
    }
}

TEST_F(AppFlow, StoreReviewIsAskedFromTheSecondUniqueLevelOn) {
    struct Case {
        bool enabled;
        int32_t unique_levels;
        bool asks;
    };
    for (const Case& c : {Case{true, 1, false}, Case{true, 2, true}, Case{false, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.unique_levels));
        ctx.prefs->DeleteAll();
        log.Clear();
        // The lambda refers to this round's c, so it is valid only for a Boot inside the same
        // round.
        configure_app = [&](CAppBase& a) { a.EnableAppReview = c.enabled; };
        Boot();
        // Written directly instead of playing that many levels; only the threshold is under test.
        SM().TotalUniqueLevelPlayed = c.unique_levels;
        App().OnGameEndWithSuccessAnimationFinished();
        EXPECT_EQ(log.Contains("AppReview: AskForReviewNow"), c.asks);
        EXPECT_EQ(analytics->Count("AppReviewDisplay"), c.asks ? 1 : 0);
    }
}

TEST_F(AppFlow, ControllerAnswersTheOtherComponentsSeamsWhileItLives) {
    Boot();
    struct Case {
        int placement;
        const char* name;
    };
    for (const Case& c : {Case{40, "CoinMultiplierRewardedVideo"}, Case{60, "ItemUpgradeRewardedVideo"},
                          Case{80, "SpecialSceneRewardedVideo"}, Case{100, "100"}, Case{63, "63"}}) {
        // Known placements give a name, and the others their number as text. The static function
        // below must agree, because it asks the controller through a hook.
        EXPECT_EQ(App().GetRewardVideoAnalyticsPlacementId(c.placement), c.name);
        EXPECT_EQ(CAdsManager::RewardVideoAnalyticsPlacementId(c.placement), c.name);
    }
    CCurrencyManagerBase::Instance->SetValue(CCurrencyIdsBase::Coin, 321);
    EXPECT_EQ(CAnalyticsManager::ScoreProvider(), 321);
    EXPECT_DOUBLE_EQ(CAnalyticsManager::LoadRefTimeSecProvider(), App().LoadRefTimeSec);
    // The fixture's default is the late launch mode, so the answer is false; the hook itself is
    // set, as the call shows.
    EXPECT_FALSE(CGameManagerBase::IsInstantGameplayLoad());

    // Destroying the engine destroys the controller, while these static hooks remain. They must be
    // empty afterwards, or a later call would reach an object that is gone.
    run.reset();
    EXPECT_FALSE(CAnalyticsManager::ScoreProvider);
    EXPECT_FALSE(CAdsManager::RewardVideoAnalyticsPlacementIdSource);
    EXPECT_FALSE(CGameManagerBase::IsInstantGameplayLoad);
}

TEST_F(AppFlow, PerformanceMeasureRunsFromTheMenuToTheLevelEndWhenEnabled) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        configure_app = [&](CAppBase& a) { a.EnablePerformanceAnalyzier = enabled; };
        Boot();
        Play();
        // Checked in the middle of the play and again after the level end, which must stop the
        // measurement.
        EXPECT_EQ(CPerformanceAnalyzerBase::Instance->StartPerformanceMeasure, enabled);
        EndLevel(EEndGameState::Win);
        EXPECT_FALSE(CPerformanceAnalyzerBase::Instance->StartPerformanceMeasure);
    }
}

TEST_F(AppFlow, InstantSceneWithAFurtherLevelObjectLoadsItBehindTheMenu) {
    launch_mode = EAppLaunchMode::InstantGameplayLoad;
    start_mode = EStartMode::ImmediateStart;
    level_objects = 2;
    Boot();
    Play();
    EndLevel(EEndGameState::Win);
    Press("NextLevelButton");
    // The further level object is in the scene already, so the flow goes to MainMenu here.
    // WaitLevelSwitch would wait for a load that does not come.
    EXPECT_EQ(App().AppState, S::MainMenu) << "no scene comes to end a level switch";
    ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 5));
    Frame(3);
    EXPECT_EQ(Active(), "Level1");
    EXPECT_FALSE(IsActive("Level1"));
    EXPECT_TRUE(IsActive("Level2"));
    EXPECT_EQ(UI().LevelText->text, "LV. 2");
    EXPECT_EQ(GM().GameManagerState, EGameManagerState::Run);
}

}  // namespace

// ---- leaving the result or the play -------------------------------------------------------------

TEST_F(AppFlow, LeavingTheResultBeforeTheVideoOpensGivesTheVideoUp) {
    using engine::Key;
    struct Case {
        const char* what;
        // The actions run later, after each case's own Boot, and reach the current scene through
        // the fixture.
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"restart button", [this] { Press("RestartButton"); }},
        {"skip button", [this] { Press("SkipButton"); }},
        {"previous scene key",
         [this] {
             PressKeys({Key::LeftShift, Key::B});
         }},
        {"restart key",
         [this] {
             PressKeys({Key::LeftShift, Key::R});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.prefs->DeleteAll();
        ads_enabled = true;
        Boot();
        Play();
        EndLevel(EEndGameState::Fail, 10);
        App().OnNextLevelWithWithMultipliedCoinClicked();
        // The request is out and the provider has not answered: the only stage at which leaving
        // must cancel the video.
        ASSERT_EQ(App().AppState, S::WaitForRewardedAdShowUp);
        c.leave();
        RunFor(1.0f);
        // The level-end ad was requested with nothing loaded and given up, so it also stands in
        // the list. It is removed to leave only the video's cancel.
        std::erase(provider->cancels, "Intersitial");  // the level-end ad's, given up before the result
        EXPECT_EQ(provider->cancels, (std::vector<std::string>{"RewardedVideo"}))
            << "a video that opened now would play over the next screen and pay nothing";
    }
    // A video already on screen, or one that answered, is not the result screen's to give up.
    ctx.prefs->DeleteAll();
    Boot();
    Play();
    EndLevel(EEndGameState::Fail, 10);
    App().OnNextLevelWithWithMultipliedCoinClicked();
    // An answer has arrived, so there is nothing left to cancel. The flow then goes on to Level2
    // by itself.
    provider->rewarded->OnRewardedVideoFailedToDisplay("rv", 3);
    RunFor(1.0f);
    EXPECT_EQ(Active(), "Level2") << Names(trace);
    std::erase(provider->cancels, "Intersitial");
    EXPECT_TRUE(provider->cancels.empty());
}

TEST_F(AppFlow, EveryWayOutOfAPausedPlayLetsTimeRunAgain) {
    using engine::Key;
    struct Case {
        const char* what;
        std::vector<Key> keys;
        bool reload;
    };
    const Case cases[] = {
        {"restart with a reload", {Key::LeftShift, Key::R}, true},
        {"restart in place", {Key::LeftShift, Key::R}, false},
        {"skip", {Key::LeftShift, Key::S}, false},
        {"previous scene", {Key::LeftShift, Key::B}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.prefs->DeleteAll();
        reload_at_restart = c.reload;
        Boot();
        Play();
        ctx.time.SetTimeScale(0.0f);  // the settings panel or the upgrade choice is open
        // Frames still run at scale 0 and keys are still read; only game time stands still.
        PressKeys(c.keys);
        // Back to 1 within the frame of the key press. The restart delays count game seconds and
        // would not pass while the scale is 0.
        EXPECT_EQ(ctx.time.GetTimeScale(), 1.0f);
        if (c.keys.back() == Key::R) {
            ASSERT_TRUE(RunUntil(S::WaitLevelFinish, 100)) << "the replay starts instead of waiting at scale 0";
        }
    }
    ctx.time.SetTimeScale(1.0f);
}

TEST_F(AppFlow, OnlyTheReplayedLevelIsReportedAsARestart) {
    for (EAppLaunchMode mode : {EAppLaunchMode::LateGameplayLoad, EAppLaunchMode::InstantGameplayLoad}) {
        SCOPED_TRACE(engine::EnumToName(mode));
        ctx.prefs->DeleteAll();
        launch_mode = mode;
        // With a reload the restart must be remembered across a scene load, and then be forgotten
        // again before Level2 starts.
        reload_at_restart = true;
        Boot();
        Play();
        EndLevel(EEndGameState::Fail);
        App().OnRestartClicked();
        // Startup, Level1 and Level1 again; the change to Level2 below makes it four.
        ASSERT_TRUE(RunUntilLoads(3, 40));
        Play();
        EXPECT_EQ(analytics->Count("LevelRestarted"), 1);
        EndLevel(EEndGameState::Fail);
        App().OnNextLevelClicked();
        ASSERT_TRUE(RunUntilLoads(4, 40));
        EXPECT_EQ(Active(), "Level2");
        Play();
        // The count stays at 1, so the mark from the replay of Level1 did not carry over into the
        // next scene.
        EXPECT_EQ(analytics->Count("LevelRestarted"), 1) << "level 2 was never replayed";
        EXPECT_EQ(analytics->events.back(), "LevelStarted");
    }
}
