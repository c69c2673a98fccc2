// The analytics-service implementor: the SDK calls and design-event ids of every back-end
// operation (one table), initialisation, the remote-config dimensions, and the whole road from
// the manager through the real SDK to its JSON lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "services/CAnalyticsManager.h"
#include "services/CAnalyticsServiceImplementor.h"
#include "support/AnalyticsTestSupport.h"

namespace {

using analyticstest::RecordingSdk;
using Calls = std::vector<std::string>;

/// An engine with the bus and one implementor talking to a recording SDK.
class AnalyticsImplementorTest : public ::testing::Test {
protected:
    // The order matters: the override is set before the implementor exists, because adding a
    // component to an active object wakes it at once and its init call goes straight to the SDK.
    // No frame has been ticked when SetUp returns.
    void SetUp() override {
        ctx.log.AddSink(&log);
        // The bus keeps static state, so what an earlier test left behind is dropped before this
        // test's own creator object is added.
        CSubjectCreator::ResetForTests();
        CAnalyticsServiceImplementor::SdkOverride = &sdk;
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine->CreateActiveScene("startup");
        engine->ActiveScene().CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
        implementor = &engine->ActiveScene().CreateObject("Analytics").AddComponent<CAnalyticsServiceImplementor>();
        sdk.calls.clear();  // the init call; checked on its own
    }
    // The engine goes first, while the override still points at a living recorder, so a call made
    // during shutdown has somewhere to land. Clearing the override afterwards keeps the static
    // pointer from outliving the fixture's member.
    void TearDown() override {
        engine.reset();
        CAnalyticsServiceImplementor::SdkOverride = nullptr;
    }

    // Members are destroyed in reverse order, so the recorder, the log sink and the context are
    // declared before the engine that uses them. The sink also has to outlive the context, which
    // holds a pointer to it.
    RecordingSdk sdk;
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    std::unique_ptr<engine::StandardEngine> engine;
    // Not owned: the component belongs to the scene and is gone once the engine is reset.
    CAnalyticsServiceImplementor* implementor = nullptr;
};

// Adds a second implementor beside the fixture's and watches it before and after it wakes. It
// talks to its own recorder, so the init call cleared in SetUp cannot be mistaken for this one.
TEST_F(AnalyticsImplementorTest, CreationInitialisesTheSdkOnceAndReportsReady) {
    RecordingSdk fresh;
    CAnalyticsServiceImplementor::SdkOverride = &fresh;
    engine::SceneObject& o = engine->ActiveScene().CreateObject("Second");
    // On an inactive object the component is added without waking, which leaves a moment to see
    // that it is not ready yet. SetActive(true) then runs the initialisation within the call, with
    // no tick needed.
    o.SetActive(false);
    auto& second = o.AddComponent<CAnalyticsServiceImplementor>();
    EXPECT_FALSE(second.IsInit);
    EXPECT_FALSE(second.GetIsReady());
    o.SetActive(true);
    EXPECT_TRUE(second.IsInit);
    EXPECT_TRUE(second.GetIsReady());
    // The whole list is compared, so a second init or any other call made while waking would fail
    // here too.
    EXPECT_EQ(fresh.calls, Calls{"init"});
    EXPECT_EQ(second.ProgressionWorld, "world01");
    // `fresh` dies at the end of this body, before TearDown destroys the engine, so the override
    // must be put back here. The checks above are EXPECTs, which do not return early, so this line
    // is reached even when one fails.
    CAnalyticsServiceImplementor::SdkOverride = &sdk;
}

// One row of the table: the operation to run and the complete list of SDK calls it must cause, in
// order. An empty list means the operation must send nothing, as for LogGeneralEvent.
struct SdkCase {
    // Only a label for the failure message; it tells apart rows that call the same operation with
    // different arguments.
    const char* op;
    // Takes the interface, not the implementor, so each row goes through the same overloads that
    // the manager's back-ends offer.
    std::function<void(IAnalytics&)> call;
    Calls expected;
};

// Ids are compared letter for letter, so a changed spelling, separator or order of parts fails its
// row. Some arguments are expected to be left out: RequestAdDisplay sends no level numbers, and
// LogScreenVisit sends "settings" but not "main".
TEST_F(AnalyticsImplementorTest, EveryOperationSendsItsSdkCallsWithItsDesignEventId) {
    // Passed to the level operations to show that it does not alter their calls: "attemptcount"
    // appears in none of the expected strings.
    const CAnalyticsAdditionalData data{{"attemptcount", 3}};
    // A value without an enumerator. The SDK call must then say "Undefined", while the design id
    // falls back to the number, "adtype_7".
    const EAdType unknown_ad = static_cast<EAdType>(7);
    // Arguments mostly differ within a row so that swapped ones show: LevelStarted(7, 30, 2) must
    // give level7, reallevel2 and score 30. The three LogUpgrade rows fix the rounding of the
    // level in the id, where halves go to the even number: 2.5 gives 2, 3.5 gives 4 and 2.6 gives
    // 3. The event's value keeps the unrounded number.
    const std::vector<SdkCase> cases = {
        {"LevelStarted",
         [&](IAnalytics& a) { a.LevelStarted(7, 30, 2, data); },
         {"progression Start world01 level7 reallevel2 30"}},
        {"LevelComplete",
         [&](IAnalytics& a) { a.LevelComplete(7, 30, 2, data); },
         {"progression Complete world01 level7 reallevel2 30"}},
        {"LevelFailed",
         [&](IAnalytics& a) { a.LevelFailed(7, 30, 2, data); },
         {"progression Fail world01 level7 reallevel2 30"}},
        {"LevelRestarted",
         [&](IAnalytics& a) { a.LevelRestarted(7, 30, 2, data); },
         {"design levelrestarted:level_7:reallevel_2 30"}},
        {"LevelSkipped",
         [&](IAnalytics& a) { a.LevelSkipped(7, 30, 2, data); },
         {"design levelskipped:level_7:reallevel_2 30"}},
        {"HighScoreAchived",
         [](IAnalytics& a) { a.HighScoreAchived(7, 30, 2); },
         {"design highscoreachived:level_7:reallevel_2 30"}},
        {"OnStageComplete",
         [](IAnalytics& a) { a.OnStageComplete(7, 3, 30, 2); },
         {"design onstagecomplete:level_7:reallevel_2:stage_3 30"}},
        {"OnStageStart",
         [](IAnalytics& a) { a.OnStageStart(7, 3, 30, 2); },
         {"design onstagestart:level_7:reallevel_2:stage_3 30"}},
        {"OnStageFailed",
         [](IAnalytics& a) { a.OnStageFailed(7, 3, 4, 30, 2); },
         {"design stagefailed:level_7:reallevel_2:stage_3:successivefailcount_4 30"}},
        {"RoundStarted", [](IAnalytics& a) { a.RoundStarted(1, 2, 3); }, {"design roundstarted:round_1:wins_2:loses_3"}},
        {"RoundComplete",
         [](IAnalytics& a) { a.RoundComplete(1, 2, 3); },
         {"design roundcomplete:round_1:wins_2:loses_3"}},
        {"LogFailReason",
         [](IAnalytics& a) { a.LogFailReason(7, 5, 12.25f, -1, 2); },
         {"design failreason:level_7:reallevel_2:stage_-1:failreason_5 12.25"}},
        {"TutorialComplete",
         [](IAnalytics& a) { a.TutorialComplete("intro", 4); },
         {"design tutorialcomplete:tutorialid_intro:tutorialstep_4"}},
        {"UpdagradePurchased",
         [](IAnalytics& a) { a.UpdagradePurchased("Speed", 3, 250); },
         {"design updagradepurchased:upgradename_Speed:upgradelevel_3 250"}},
        {"ContentUnlocked",
         [](IAnalytics& a) { a.ContentUnlocked("Drone", 2); },
         {"design contentunlocked:contentname_Drone:unlocknumber_2"}},
        {"LogGeneralDesignEventLevelAware",
         [](IAnalytics& a) { a.LogGeneralDesignEventLevelAware("bossseen", 1.5f, 7, 2, 3, "boss", "saw king"); },
         {"design bossseen:level_7:reallevel_2:stage_3:boss_saw king 1.5"}},
        {"LogGeneralDesingEvent onboarding",
         [](IAnalytics& a) {
             // The strings after the value are four name and text pairs. A pair with an empty name
             // is dropped along with its text, so "" and "skip" vanish in the four-parameter row
             // below, while a name with empty text stays and ends in an underscore, as "d_" does.
             a.LogGeneralDesingEvent("onboardingcomplete", 0, "complete", "true", "", "", "", "", "", "");
         },
         {"design onboardingcomplete:complete_true 0"}},
        {"LogGeneralDesingEvent no parameters",
         [](IAnalytics& a) { a.LogGeneralDesingEvent("bare", 2, "", "x", "", "", "", "", "", ""); },
         {"design bare 2"}},
        {"LogGeneralDesingEvent four parameters, an empty name between",
         [](IAnalytics& a) { a.LogGeneralDesingEvent("e", 1, "a", "1", "", "skip", "c", "3", "d", ""); },
         {"design e:a_1:c_3:d_ 1"}},
        {"LogGeneralEvent",
         [](IAnalytics& a) { a.LogGeneralEvent("ev", "p", 1, "q", true, "r", std::string("s")); },
         {}},
        {"RequestAdDisplay",
         [](IAnalytics& a) { a.RequestAdDisplay(7, 2, EAdType::Intersitial, "LevelEndIntersitial", 3); },
         {"ad Request Interstitial applovin LevelEndIntersitial"}},
        {"LogAdDiplayed",
         [](IAnalytics& a) { a.LogAdDiplayed(7, 2, EAdType::Intersitial, "LevelEndIntersitial", 35.5f); },
         {"ad Show Interstitial applovin LevelEndIntersitial",
          "design adisplay:level_7:reallevel_2:adtype_Intersitial:adplacement_LevelEndIntersitial 35.5"}},
        {"LogAdClosed",
         [](IAnalytics& a) { a.LogAdClosed(7, 2, EAdType::RewardedVideo, "CoinMultiplierRewardedVideo", 4); },
         {"design adclosed:level_7:reallevel_2:adtype_RewardedVideo:adplacement_CoinMultiplierRewardedVideo 4"}},
        {"LogAdClicked",
         [](IAnalytics& a) { a.LogAdClicked(7, 2, EAdType::Banner, "20", 4); },
         {"ad Clicked Banner applovin 20", "design adclicked:level_7:reallevel_2:adtype_Banner:adplacement_20 4"}},
        {"LogAdFailed",
         [](IAnalytics& a) { a.LogAdFailed(7, 2, EAdType::RewardedVideo, "61", 4); },
         {"ad FailedShow RewardedVideo applovin 61",
          "design adfailed:level_7:reallevel_2:adtype_RewardedVideo:adplacement_61 4"}},
        {"LogAdFailed of an unknown ad type",
         [&](IAnalytics& a) { a.LogAdFailed(7, 2, unknown_ad, "p", 4); },
         {"ad FailedShow Undefined applovin p", "design adfailed:level_7:reallevel_2:adtype_7:adplacement_p 4"}},
        {"LogRewardFromRewardedAd",
         [](IAnalytics& a) { a.LogRewardFromRewardedAd(7, 2, 3, "CoinMultiplierRewardedVideo", 150, 20.5f); },
         {"ad RewardReceived RewardedVideo applovin CoinMultiplierRewardedVideo",
          "design adrewardreceived:level_7:reallevel_2:adplacement_CoinMultiplierRewardedVideo:reward_150 20.5"}},
        {"LogButtonClick",
         [](IAnalytics& a) { a.LogButtonClick(7, 2, 3, "restartongamelay", 9.75f); },
         {"design buttonclick:level_7:reallevel_2:stage_3:buttonname_restartongamelay 9.75"}},
        {"LogSystemStatus",
         [](IAnalytics& a) { a.LogSystemStatus(7, 2, 3, 1, 5); },
         {"design systemstat:level_7:reallevel_2:stage_3:appstate_1 5"}},
        {"LogException",
         [](IAnalytics& a) { a.LogException(7, 2, 3, "null ref", 5); },
         {"design exception:level_7:reallevel_2:stage_3:exceptionlog_null ref 5"}},
        {"LogCheckPoint",
         [](IAnalytics& a) { a.LogCheckPoint(7, 2, 3, "gate", 5); },
         {"design checkpoint:level_7:reallevel_2:stage_3:checkpoint_gate 5"}},
        {"LogCheckPoint of a single-level game",
         [](IAnalytics& a) { a.LogCheckPoint("gate", 5); },
         {"design checkpoint:checkpoint_gate 5"}},
        {"LogPlayTime",
         [](IAnalytics& a) { a.LogPlayTime(7, false, 61.5f, 2); },
         {"design levelplaytime:level_7:reallevel_2:iswin_False 61.5"}},
        {"LogAppLaunched", [](IAnalytics& a) { a.LogAppLaunched(1, 1); }, {"design applaunched:level_1:reallevel_1"}},
        {"LogLevelLoaded", [](IAnalytics& a) { a.LogLevelLoaded(1, 1); }, {"design levelloaded:level_1:reallevel_1"}},
        {"LogUpgrade 2.5",
         [](IAnalytics& a) { a.LogUpgrade(7, 2, "N", 2.5f); },
         {"design itemupgrade:level_7:reallevel_2:itemname_N:upgrdlevel_2 2.5"}},
        {"LogUpgrade 3.5",
         [](IAnalytics& a) { a.LogUpgrade(7, 2, "N", 3.5f); },
         {"design itemupgrade:level_7:reallevel_2:itemname_N:upgrdlevel_4 3.5"}},
        {"LogUpgrade 2.6",
         [](IAnalytics& a) { a.LogUpgrade(7, 2, "N", 2.6f); },
         {"design itemupgrade:level_7:reallevel_2:itemname_N:upgrdlevel_3 2.6"}},
        {"LogSpecialLevelPlay",
         [](IAnalytics& a) { a.LogSpecialLevelPlay(7, 4, "BossArena"); },
         {"design speciallevelplay:level_7:reallevel_4:levelname_BossArena"}},
        {"LogFPS",
         [](IAnalytics& a) {
             // The third class, FPS_GET100, is not in the expected id, which already has five
             // parts: the event name, level, real level, average class and minimum class. The real
             // SDK refuses an id with more than five.
             a.LogFPS(7, 2, 58.5f, EFPSClass::FPS_GET55LT60, EFPSClass::FPS_GET30LT35, EFPSClass::FPS_GET100);
         },
         {"design fps:level_7:reallevel_2:avefpslclass_FPS_GET55LT60:minfpslclass_FPS_GET30LT35 58.5"}},
        {"LogScreenVisit",
         [](IAnalytics& a) { a.LogScreenVisit(7, 2, "settings", "main"); },
         {"design screenvisit:level_7:reallevel_2:screenname_settings"}},
        {"LogIngameCurrency",
         [](IAnalytics& a) { a.LogIngameCurrency(7, 2, 1200); },
         {"design ingamecurrency:level_7:reallevel_2:currecy_1200 1200"}},
        {"LogGamePlayScreenTouchStart",
         [](IAnalytics& a) { a.LogGamePlayScreenTouchStart(7, 2, 24); },
         {"design gameplytouchstart:level_7:reallevel_2:zone_24"}},
        {"LogGamePlayScreenTouchEnd",
         [](IAnalytics& a) { a.LogGamePlayScreenTouchEnd(7, 2, 1); },
         {"design gameplytouchend:level_7:reallevel_2:zone_1"}},
        {"LogMainMenuScreenTouchStart",
         [](IAnalytics& a) { a.LogMainMenuScreenTouchStart(7, 2, 5); },
         {"design mainmenutouchstart:level_7:reallevel_2:zone_5"}},
        {"LogMainMenuScreenTouchEnd",
         [](IAnalytics& a) { a.LogMainMenuScreenTouchEnd(7, 2, 6); },
         {"design mainmenutouchend:level_7:reallevel_2:zone_6"}},
        {"LogAppReviewDisplay",
         [](IAnalytics& a) { a.LogAppReviewDisplay(7, 2); },
         {"design appreview:level_7:reallevel_2"}},
        {"LogItemPurchaseWithInGameCurrency",
         [](IAnalytics& a) { a.LogItemPurchaseWithInGameCurrency(7, 2, "Skin", 300); },
         {"design purchaseingamecurrecy:level_7:reallevel_2:itemname_Skin 300"}},
        {"LogItemPurchaseWithRewardedAd",
         [](IAnalytics& a) { a.LogItemPurchaseWithRewardedAd(7, 2, "Skin"); },
         {"design purchaserv:level_7:reallevel_2:itemname_Skin"}},
        {"LogSpecialLevelStart",
         [](IAnalytics& a) { a.LogSpecialLevelStart(7, 4, "BossArena"); },
         {"design speciallevelstart:level_7:reallevel_4:speciallevelname_BossArena"}},
        {"LogAppState",
         [](IAnalytics& a) { a.LogAppState(7, 2, "paused"); },
         {"design appstate:level_7:reallevel_2:app_state_paused"}},
    };
    // All rows share one implementor, so the recorder is emptied before each call and a row sees
    // its own calls alone. A failing row is named by its label and the rest still run.
    for (const SdkCase& c : cases) {
        sdk.calls.clear();
        c.call(*implementor);
        EXPECT_EQ(sdk.calls, c.expected) << c.op;
    }
}

TEST_F(AnalyticsImplementorTest, ProgressionWorldIsTheFirstProgressionString) {
    // Changed after the component woke, so the test also shows that the field is read at each call
    // and not kept from initialisation.
    implementor->ProgressionWorld = "world02";
    implementor->LevelStarted(1, 0, 1, {});
    EXPECT_EQ(sdk.calls, Calls{"progression Start world02 level1 reallevel1 0"});
}

TEST_F(AnalyticsImplementorTest, ExperimentNameBecomesTheThreeDimensionsForTheWholeRun) {
    CRemoteConfigObserverArgs args;
    args.ExperimentName = "saw_speed_b";
    CSOA::Publish(CGameSubjects::RemoteConfigDataLoaded, &args);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments. One name must fill all three dimensions, in this order.
    EXPECT_EQ(sdk.calls, (Calls{"dimension1 saw_speed_b", "dimension2 saw_speed_b", "dimension3 saw_speed_b"}));

    // The subscription outlives a scene change; a record of another type changes nothing.
    CSOA::OnSceneDestroyed();
    sdk.calls.clear();
    // A base record on the same subject, without an experiment name. The implementor has to check
    // the record's type before reading it.
    CObserverArgs plain;
    CSOA::Publish(CGameSubjects::RemoteConfigDataLoaded, &plain);
    EXPECT_TRUE(sdk.calls.empty());
    // An empty name is sent on, not skipped. This publication also proves that the subscription
    // survived the scene change, since the silence after the plain record would look the same if
    // it had been lost.
    args.ExperimentName = "";
    CSOA::Publish(CGameSubjects::RemoteConfigDataLoaded, &args);
    EXPECT_EQ(sdk.calls, (Calls{"dimension1 ", "dimension2 ", "dimension3 "}));
}

TEST_F(AnalyticsImplementorTest, EachFrameGivesTheSdkItsUploadStep) {
    // Derives from the recorder and replaces just the upload step, so every other call is still
    // accepted as usual.
    struct PumpCounter : RecordingSdk {
        int pumps = 0;
        void Pump() override { ++pumps; }
    } counting;
    // The implementor was created with the fixture's recorder, so counting here shows that it
    // looks up the override each frame instead of holding on to the first SDK.
    CAnalyticsServiceImplementor::SdkOverride = &counting;
    engine->Tick(0.02f);
    engine->Tick(0.02f);
    EXPECT_EQ(counting.pumps, 2);
    // Put back before `counting` goes out of scope, because the engine lives on until TearDown.
    CAnalyticsServiceImplementor::SdkOverride = &sdk;
}

// ---------------------------------------------------------------------------------------------
// Manager, implementor and the real SDK together
// ---------------------------------------------------------------------------------------------

TEST(AnalyticsEndToEnd, ManagerCallsReachTheJsonLinesAndBadIdsAreRefusedByName) {
    // Declared first so that it is destroyed last, after the SDK that has its files open.
    analyticstest::TempDir dir;
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    ctx.log.AddSink(&log);
    engine::ScopedContext scope{ctx};
    CSubjectCreator::ResetForTests();
    SAnalyticsSdkConfig config;
    config.QueuePath = dir.File("analytics.db");
    config.JsonLinesPath = dir.File("out.jsonl");
    // Owned by the test, while the override is a bare pointer, so the SDK has to outlive the
    // engine in the block below.
    auto sdk = std::make_unique<AnalyticsSdk>(config);
    CAnalyticsServiceImplementor::SdkOverride = sdk.get();
    // Static, so it is cleared again further down. Its 30 is the score expected in the progression
    // line.
    CAnalyticsManager::ScoreProvider = [] { return 30; };
    {
        // The inner block ends the engine's life while the SDK is still in place. Its shutdown
        // produces the last expected line, "app_state_quit", so resetting the SDK earlier would
        // lose it.
        engine::StandardEngine run(ctx);
        run.CreateActiveScene("startup");
        run.ActiveScene().CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
        engine::SceneObject& o = run.ActiveScene().CreateObject("Analytics");
        // Kept inactive until the manager has been given its back-end, so neither component wakes
        // before the two are linked.
        o.SetActive(false);
        auto& backend = o.AddComponent<CAnalyticsServiceImplementor>();
        auto& manager = o.AddComponent<CAnalyticsManager>();
        manager.AnalyticsProvider = &backend;
        o.SetActive(true);

        manager.OnLevelStarted();
        manager.LogAdDiplayed(EAdType::Intersitial, "LevelEndIntersitial");
        // The colon in the text adds a part: exception, level_0, reallevel_-1, stage_-1,
        // exceptionlog_bad and text make six, one over the limit. The event is refused and must be
        // missing from the lines below.
        manager.LogException("bad:text");
        manager.LogGeneralDesignEvent("onboardingcomplete", 0.0f, "complete", "true");
    }
    // Both statics are cleared after the engine is gone and before the SDK is destroyed, so
    // nothing is left pointing at it.
    CAnalyticsServiceImplementor::SdkOverride = nullptr;
    CAnalyticsManager::ScoreProvider = nullptr;
    sdk.reset();  // closes the queue for reading

    // No scene manager: level 0, real level -1; no game manager: stage -1; time since load 0.
    std::vector<std::string> lines = analyticstest::ReadLines(dir.File("out.jsonl"));
    for (std::string& line : lines) line = analyticstest::WithoutStamps(line);  // the SDK's tests check those
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"({"kind":"init"})",
            R"({"kind":"progression","status":"Start","p1":"world01","p2":"level0","p3":"reallevel-1","score":30})",
            R"({"kind":"ad","action":"Show","adType":"Interstitial","sdk":"applovin","placement":"LevelEndIntersitial"})",
            R"({"kind":"design","id":"adisplay:level_0:reallevel_-1:adtype_Intersitial:adplacement_LevelEndIntersitial","value":0})",
            R"({"kind":"design","id":"onboardingcomplete:complete_true","value":0})",
            R"({"kind":"design","id":"appstate:level_0:reallevel_-1:app_state_quit"})",  // the engine's quit
        }));
    // The refusal is logged with the full id, so the offending event can be found from the log
    // alone.
    EXPECT_TRUE(log.ContainsError(
        "AnalyticsSdk: design event id 'exception:level_0:reallevel_-1:stage_-1:exceptionlog_bad:text' refused: more than 5 parts"));
    // The queue holds the same six events as the JSON lines: init, progression, the ad event with
    // its design event, onboarding and quit. The refused one is not queued either.
    EXPECT_EQ(analyticstest::ReadQueue(dir.File("analytics.db")).size(), 6u);
}

}  // namespace
