// The scene sequence driven headless: play-list building, level numbering, looping and random
// order, resuming across runs over one preference store, special scenes, restarts and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CProductSpecificSceneManager.h"
#include "app/CSceneManagerBase.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CPlayTimeStatistics.h"
#include "framework/CSubjectCreator.h"
#include "services/CAdsManager.h"
#include "services/CAnalyticsManager.h"
#include "services/CPerformanceAnalyzerBase.h"
#include "services/CRemoteConfigManagerBase.h"

namespace {

using Names = std::vector<std::string>;

// Builds a list entry. Without a third argument the show-up limit is INT32_MAX, which the sequence
// treats as no limit.
CSceneConfigEntry Entry(std::string name, ESceneType type = ESceneType::Regular, int32_t max_showups = INT32_MAX) {
    CSceneConfigEntry e;
    e.SceneName = std::move(name);
    e.SceneType = type;
    e.MaxShowupCount = max_showups;
    return e;
}

/// Stands in for the level manager: reports its level objects when its scene starts and
/// answers LevelInScene.
class FakeLevelManager : public engine::Component {
    SA_COMPONENT(FakeLevelManager)
public:
    int32_t LevelCount = 1;
    int32_t LevelInScene = 0;
    // Uses CSceneManagerBase::Instance without a check, so a scene manager must already exist;
    // Boot ensures that by loading the start-up scene first.
    void Awake() override {
        CSceneManagerBase::Instance->SetCurrentSceneLevelCount(LevelCount);
        CSceneManagerBase::LevelInSceneSource = [this] { return LevelInScene; };
    }
    // The source is a static function that captured this component, so it is cleared before the
    // component is gone.
    void OnDestroy() override { CSceneManagerBase::LevelInSceneSource = nullptr; }
};

class CountingObserver : public IObserver {
public:
    // The arguments are ignored; only the number of deliveries counts.
    void UpdateObserver(CObserverArgs*) override { ++deliveries; }
    int deliveries = 0;
};

/// Runs are engines made one after another over the same context, so the preference store
/// carries progress from one run to the next as it does between application starts.
class SceneFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        CSubjectCreator::ResetForTests();
    }
    void TearDown() override {
        // The engine goes first, while everything its components use still exists. The level
        // source is cleared as well because a test may have installed one that captures its own
        // locals.
        run.reset();
        CSceneManagerBase::LevelInSceneSource = nullptr;
    }

    /// Starts a run: the start-up scene, then its first frame, at whose end the scene manager's
    /// first load lands.
    void Boot() {
        // The old engine is destroyed before the new one is made. With the assignment below alone,
        // the new engine would be constructed while the old one still lived on the same context.
        run.reset();
        run = std::make_unique<engine::StandardEngine>(ctx);
        run->SetBuildList(build);
        // Builds each scene in code by name. The loader captures the fixture, so changes to
        // entries, configure or levels_in_scene made before a load take effect at that load.
        run->SetSceneLoader([this](engine::Engine&, engine::Scene& scene, const engine::SceneEntry& entry) {
            if (entry.name == "Startup") {
                scene.CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
                auto& manager = scene.CreateObject("SceneManager").AddComponent<CProductSpecificSceneManager>();
                manager.LogEnabled = true;
                manager.SceneConfigEntries = entries;
                // Runs after the fixture's own settings, so a test can override them, LogEnabled
                // for example.
                if (configure) configure(manager);
            } else if (auto it = levels_in_scene.find(entry.name); it != levels_in_scene.end()) {
                // Only scenes named in levels_in_scene get a level manager. Its count has to be in
                // place by the time Awake reports it, so it is assigned here inside the loader.
                scene.CreateObject("LevelManager").AddComponent<FakeLevelManager>().LevelCount = it->second;
            }
            return engine::Status::Ok();
        });
        // Build position 0 is the start-up scene. An empty message means success, and comparing
        // the text shows the reason if the load fails.
        ASSERT_EQ(run->LoadSceneNow(0).Message(), "");
        ASSERT_NE(CSceneManagerBase::Instance, nullptr);
        Frame();
    }
    void FreshInstall() {
        // The engine is shut down before the store is emptied, so nothing in the old run can write
        // progress back after the clear.
        run.reset();
        ctx.prefs->DeleteAll();
    }
    // Advances one frame of 0.02 seconds. Scene loads are queued, so a test looks at the active
    // scene only after this call.
    void Frame() { run->Tick(0.02f); }
    // Valid only between Boot and run.reset(); the instance belongs to the run.
    CSceneManagerBase& Mgr() { return *CSceneManagerBase::Instance; }
    std::string Active() const { return run->ActiveScene().GetName(); }
    /// The level ends (the controller marks it), then the level manager asks for the next one.
    void FinishLevel() {
        Mgr().SetIsPreviousLevelCompleted(true);
        Mgr().LoadNextScene();
        Frame();
    }
    // The fallback of -99 is a value that no test expects, so a missing key cannot pass for a
    // stored number.
    int Stored(std::string_view key) const { return ctx.prefs->GetInt(key, -99); }
    // Lists the names in play order, which can differ from the order of SceneConfigEntries.
    Names PlayList() {
        Names out;
        for (int32_t p = 0; p < Mgr().GetSortedSceneCount(); ++p) out.push_back(Mgr().GetSortedEntry(p)->SceneName);
        return out;
    }

    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    // The build has seven scenes and the default list only four. The tests of stored positions use
    // this gap: position 5 exists in the build but lies past the play list.
    std::vector<engine::SceneEntry> build{{"Startup", ""}, {"Level1", ""}, {"Level2", ""},  {"Level3", ""},
                                          {"Level4", ""},  {"Bonus1", ""}, {"Special1", ""}};
    std::vector<CSceneConfigEntry> entries{Entry("Startup"), Entry("Level1"), Entry("Level2"), Entry("Level3")};
    std::function<void(CSceneManagerBase&)> configure;
    std::map<std::string, int32_t> levels_in_scene;
    // Declared last and so destroyed first: the scene loader inside the engine refers to the
    // members above.
    std::unique_ptr<engine::StandardEngine> run;
};

// ---- start-up ---------------------------------------------------------------------------------

TEST_F(SceneFlow, FreshInstallPlaysInOrderThenWrapsIntoTheNextPass) {
    Boot();
    EXPECT_EQ(Active(), "Level1");
    EXPECT_EQ(Mgr().GetLevelIndex(), 1);
    EXPECT_EQ(Mgr().GetLastSceneInd(), 1);
    EXPECT_TRUE(Mgr().GetIsSessionStart());
    EXPECT_EQ(Stored("CurrentSceneInd"), 1) << "an absent position is stored at once";

    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(Mgr().GetLevelIndex(), 2);
    FinishLevel();
    EXPECT_EQ(Active(), "Level3");
    EXPECT_EQ(Mgr().GetLevelIndex(), 3);
    // The wrap goes from position 3 to 1, skipping the start-up scene at 0. The level number runs
    // on: three levels in the finished pass plus this one give 4.
    FinishLevel();
    EXPECT_EQ(Active(), "Level1") << "the start-up scene is never entered again";
    EXPECT_EQ(Mgr().LoopCount, 1);
    EXPECT_EQ(Mgr().GetLevelIndex(), 4);
    EXPECT_EQ(Mgr().GetTotalUniqueLevelPlayed(), 3);
    EXPECT_EQ(Mgr().GetTotalLevelPlayedInSession(), 3);
    EXPECT_EQ(Stored("LoopCount"), 1);
    // Level1 was shown once at the start and once after the wrap.
    EXPECT_EQ(Stored("scene_name_Level1_CurrentShowupCount"), 2);
}

// The services a layer down (ads, analytics) read the level through seams the scene manager
// installs while it lives, and that go with it.
TEST_F(SceneFlow, TheServicesReadTheLevelThroughTheSeamsWhileTheManagerLives) {
    Boot();
    // Moves on to the second level, so the numbers read below differ from those of a fresh start.
    FinishLevel();
    // Both seams are checked before they are called, since the lines below invoke them directly.
    ASSERT_TRUE(CAdsManager::LevelNumberProvider && CAnalyticsManager::LevelContextProvider);
    EXPECT_EQ(CAdsManager::LevelNumberProvider(), 2);
    const CAnalyticsManager::SLevelContext c = CAnalyticsManager::LevelContextProvider();
    EXPECT_EQ(c.Level, Mgr().GetLevelIndex());
    EXPECT_EQ(c.RealLevel, Mgr().GetLastSceneInd());
    EXPECT_EQ(c.AttemptCount, Mgr().GetLevelAttemptCount());
    EXPECT_EQ(c.SpecialLevelName, "");
    run.reset();
    EXPECT_FALSE(CAdsManager::LevelNumberProvider);
    EXPECT_FALSE(CAnalyticsManager::LevelContextProvider);
}

TEST_F(SceneFlow, StartRecordsScreenTimeAndAddsPlayTimeStatistics) {
    // Set before Boot, because the manager records these values when the game starts; the values
    // set here must be the ones it reports later.
    ctx.time.SetTimeScale(0.5f);
    ctx.time.SetFixedDeltaTime(0.01f);
    configure = [](CSceneManagerBase& m) {
        m.ResolutionScaleIsActive = true;
        m.ResolutionScale = 33.3f;
    };
    Boot();
    EXPECT_EQ(Mgr().ScreenInitialWidth, 1080);
    EXPECT_EQ(Mgr().ScreenInitialHeight, 1920);
    // 1080 x 0.333 is 359.64 and 1920 x 0.333 is 639.36; both lose their fraction.
    EXPECT_EQ(ctx.screen.width, 359) << "1080 x 33.3 % truncated";
    EXPECT_EQ(ctx.screen.height, 639);
    EXPECT_FLOAT_EQ(Mgr().GetTimeScaleAtGameStartSec(), 0.5f);
    EXPECT_FLOAT_EQ(Mgr().GetFixedDeltaTimeAtGameStartSec(), 0.01f);
    ASSERT_TRUE(Mgr().PlayTimeStatistics);
    EXPECT_EQ(&Mgr().PlayTimeStatistics->GetSceneObject(), &Mgr().GetSceneObject());
    // There is one count per scene of the build, seven here, and not one per list entry, of which
    // there are four.
    EXPECT_EQ(Mgr().SceneLevelCounts.size(), build.size());

    // Taken from the current width, 100 percent would leave 359. Getting 1080 shows that the
    // recorded initial size is the base.
    Mgr().SetScreenResolutionPercent(100.0f);
    EXPECT_EQ(ctx.screen.width, 1080) << "always relative to the resolution at creation";
}

TEST_F(SceneFlow, LogSwitchFollowsLogEnabled) {
    configure = [](CSceneManagerBase& m) { m.LogEnabled = false; };
    Boot();
    EXPECT_FALSE(ctx.log.Enabled());
}

TEST_F(SceneFlow, PlayListPutsSpecialScenesLastAndDropsUsedUpOnes) {
    struct Case {
        const char* what;
        std::vector<CSceneConfigEntry> entries;
        Names play_list;
        // Counts the part of the play list before the special scenes. The start-up scene and bonus
        // scenes are included, so Startup, Level1 and Level2 give 3.
        int32_t regular_count;
    };
    // A limit of 2 with 2 show-ups already made: the entry is used up before the run starts.
    CSceneConfigEntry used_up = Entry("Level3", ESceneType::Regular, 2);
    used_up.CurrentShowupCount = 2;
    const Case cases[] = {
        {"special in the middle",
         {Entry("Startup"), Entry("Level1"), Entry("Special1", ESceneType::Special), Entry("Level2")},
         {"Startup", "Level1", "Level2", "Special1"},
         3},
        {"used-up regular scenes dropped",
         {Entry("Startup"), Entry("Level1", ESceneType::Regular, 0), Entry("Level2"), used_up},
         {"Startup", "Level2"},
         2},
        {"special kept even with no show-ups left",
         {Entry("Startup"), Entry("Special1", ESceneType::Special, 0), Entry("Level1")},
         {"Startup", "Level1", "Special1"},
         2},
        {"bonus scenes are in the sequence",
         {Entry("Startup"), Entry("Bonus1", ESceneType::Bonus), Entry("Level1")},
         {"Startup", "Bonus1", "Level1"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the progress stored by the case before would carry over into the next one.
        FreshInstall();
        entries = c.entries;
        Boot();
        EXPECT_EQ(PlayList(), c.play_list);
        EXPECT_EQ(Mgr().RegularSceneCount, c.regular_count);
        for (int32_t p = 0; p < Mgr().GetSortedSceneCount(); ++p) {
            const CSceneConfigEntry* e = Mgr().GetSortedEntry(p);
            // Each play-list entry remembers its position in the configured list, and
            // ToSortedIndex leads back. In the first case Special1 is configured at 2 and played
            // at 3, while Level2 is configured at 3 and played at 2.
            EXPECT_EQ(Mgr().SceneConfigEntries[static_cast<size_t>(e->GetSceneInd())].SceneName, e->SceneName);
            EXPECT_EQ(Mgr().ToSortedIndex(e->GetSceneInd()), p);
        }
    }
}

TEST_F(SceneFlow, SceneManagerInAGameplaySceneStaysIdle) {
    // A gameplay scene may carry its own manager so it can be played directly; once the run's
    // manager exists that copy must neither restart the sequence nor take over.
    Boot();
    CSceneManagerBase* first = &Mgr();
    // Replaces the loader after the start-up scene is through, so the next gameplay scene brings a
    // second manager with it.
    run->SetSceneLoader([](engine::Engine&, engine::Scene& scene, const engine::SceneEntry&) {
        scene.CreateObject("SceneManager").AddComponent<CSceneManagerBase>().LogEnabled = true;
        return engine::Status::Ok();
    });
    FinishLevel();
    // Gives the copy several frames in which it could start a load of its own; the history check
    // below would show it.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(CSceneManagerBase::Instance, first);
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(run->LoadHistory().back(), "Level2") << "no further load was queued";
    std::vector<CSceneManagerBase*> managers;
    run->FindObjectsOfType(managers);
    // The loader ran for one scene, so there is the first manager and one copy. Both are expected
    // in the persistent scene, which means the copy is left in place and not destroyed.
    ASSERT_EQ(managers.size(), 2u);
    for (CSceneManagerBase* m : managers) EXPECT_EQ(&m->GetSceneObject().GetScene(), &run->PersistentScene());
}

// ---- level numbering --------------------------------------------------------------------------

TEST_F(SceneFlow, LevelIndexCountsRegularLevelsBeforeAndWholePasses) {
    struct Case {
        const char* what;
        std::vector<ESceneType> types;  // play-list positions 0 .. 3
        std::vector<int32_t> level_counts;
        int32_t loop_count;
        int32_t current;
        int32_t level_in_scene;  // -1: no level manager
        int32_t expected;
    };
    using T = ESceneType;
    const std::vector<T> regular{T::Regular, T::Regular, T::Regular, T::Regular};
    // The number is the sum of the regular levels before the current position, plus the place
    // inside the scene, plus 1, plus the finished passes times the levels in one pass. Position 0
    // is not counted, and a count of 0 counts as 1. Two passes done: 3 + 0 + 1 + 2 x (3 + 2 + 1) =
    // 16. In the last case the bonus scene's 5 is left out: 2 + 1 + 1 x (2 + 1) = 6.
    const Case cases[] = {
        {"first scene, counts unknown", regular, {0, 0, 0, 0}, 0, 1, -1, 1},
        {"unknown counts count as one", regular, {0, 0, 0, 0}, 0, 3, -1, 3},
        {"three levels before", regular, {0, 3, 0, 0}, 0, 2, -1, 4},
        {"place inside the scene", regular, {0, 3, 0, 0}, 0, 1, 2, 3},
        {"two passes done", regular, {0, 3, 2, 0}, 2, 2, -1, 3 + 1 + 2 * 6},
        {"bonus scenes add nothing", {T::Regular, T::Regular, T::Bonus, T::Regular}, {0, 2, 5, 0}, 1, 3, -1, 2 + 1 + 3},
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state is written straight into the live manager, so one run serves all the cases.
        // Each case must therefore set every value the number depends on.
        for (size_t p = 0; p < c.types.size(); ++p)
            Mgr().GetSortedEntry(static_cast<int32_t>(p))->SceneType = c.types[p];
        std::copy(c.level_counts.begin(), c.level_counts.end(), Mgr().SceneLevelCounts.begin());
        Mgr().LoopCount = c.loop_count;
        Mgr().CurrentSceneInd = c.current;
        // Capturing the case by reference is enough, because the next iteration replaces or
        // removes the source before it is used again.
        if (c.level_in_scene >= 0) CSceneManagerBase::LevelInSceneSource = [&c] { return c.level_in_scene; };
        else CSceneManagerBase::LevelInSceneSource = nullptr;
        EXPECT_EQ(Mgr().GetLevelIndex(), c.expected);
    }
}

TEST_F(SceneFlow, ReportedLevelCountNumbersLaterScenesAndIsRemembered) {
    // Only Level1 gets a level manager, which reports three levels inside that one scene.
    levels_in_scene = {{"Level1", 3}};
    Boot();
    ASSERT_EQ(Active(), "Level1");
    EXPECT_EQ(Mgr().SceneLevelCounts[1], 3);
    FinishLevel();
    EXPECT_EQ(Mgr().GetLevelIndex(), 4) << "Level2 follows Level1's three levels";
    EXPECT_EQ(Stored("SceneLevelCounts1"), 3);
    run.reset();

    // In the second run no scene reports a count, so the 3 can only come from the preference
    // store.
    levels_in_scene.clear();
    Boot();
    ASSERT_EQ(Active(), "Level2");
    EXPECT_EQ(Mgr().GetLevelIndex(), 4) << "the count is known before Level1 is seen again";
}

TEST_F(SceneFlow, LargeStoredCountsDoNotOverflowTheLevelNumber) {
    Boot();
    // One pass is now INT32_MAX + 2 levels, and INT32_MAX passes make about 4.6e18, far beyond 32
    // bits. The result must stop at the maximum and not turn negative.
    Mgr().SceneLevelCounts[1] = INT32_MAX;
    Mgr().LoopCount = INT32_MAX;
    Mgr().CurrentSceneInd = 3;
    EXPECT_EQ(Mgr().GetLevelIndex(), INT32_MAX);
}

// ---- random order -----------------------------------------------------------------------------

TEST_F(SceneFlow, RandomOrderAfterTheFirstPassNeverRepeatsWhenAnotherIsLeft) {
    // A fixed seed keeps the picks the same from one test run to the next.
    ctx.random.Seed(7);
    entries.push_back(Entry("Level4"));
    configure = [](CSceneManagerBase& m) { m.IsRandomSceneLoadAfterLevelLoop = true; };
    Boot();
    // The switch must not affect the first pass, so its order is recorded and compared with the
    // list before any random pick is checked.
    Names first_pass{Active()};
    for (int i = 0; i < 3; ++i) {
        FinishLevel();
        first_pass.push_back(Active());
    }
    EXPECT_EQ(first_pass, (Names{"Level1", "Level2", "Level3", "Level4"}));

    std::map<std::string, int> picks;
    std::string previous = Active();
    // Sixty picks from four scenes are plenty for each scene to come up. Each pick is compared
    // with the one before it.
    for (int i = 0; i < 60; ++i) {
        FinishLevel();
        EXPECT_NE(Active(), previous) << "pick " << i;
        EXPECT_EQ(Mgr().GetCurrentLevelName(), Active());
        previous = Active();
        ++picks[Active()];
    }
    EXPECT_EQ(picks.size(), 4u) << "every loadable scene comes up";
    EXPECT_EQ(picks.count("Startup"), 0u);
    // Four levels in the first pass plus sixty picks.
    EXPECT_EQ(Mgr().GetLevelIndex(), 64) << "numbering runs on by one per level in any order";
}

TEST_F(SceneFlow, RandomOrderRunResumesTheScenePlayedNotTheSequencesPlace) {
    ctx.random.Seed(3);
    entries.push_back(Entry("Level4"));
    configure = [](CSceneManagerBase& m) { m.IsRandomSceneLoadAfterLevelLoop = true; };
    Boot();
    for (int i = 0; i < 4; ++i) FinishLevel();  // through the first pass, into the random picks
    int elsewhere_than_the_place = 0;
    for (int quit = 0; quit < 8; ++quit) {
        SCOPED_TRACE(quit);
        FinishLevel();
        const std::string playing = Active();
        // In random order CurrentSceneInd keeps counting through the sequence while another scene
        // may be on screen. Counting the rounds where the two differ ensures that the resume check
        // is meaningful.
        if (Mgr().GetSortedEntry(Mgr().CurrentSceneInd)->SceneName != playing) ++elsewhere_than_the_place;
        // The level is not marked as completed here, so the next run has to return to the same
        // scene.
        run.reset();  // quit during the level
        Boot();
        EXPECT_EQ(Active(), playing);
        EXPECT_EQ(Mgr().GetCurrentLevelName(), playing);
    }
    EXPECT_GT(elsewhere_than_the_place, 0) << "no pick differed from the sequence's place: nothing was tested";
}

TEST_F(SceneFlow, RandomOrderRepeatsTheOnlySceneLeft) {
    // Level1 may be shown once and is used up after the first pass. With Level2 alone left, the
    // rule against repeats has to give way.
    entries = {Entry("Startup"), Entry("Level1", ESceneType::Regular, 1), Entry("Level2")};
    configure = [](CSceneManagerBase& m) { m.IsRandomSceneLoadAfterLevelLoop = true; };
    Boot();
    FinishLevel();
    ASSERT_EQ(Active(), "Level2");
    for (int i = 0; i < 5; ++i) {
        FinishLevel();
        EXPECT_EQ(Active(), "Level2");
    }
}

// ---- used-up scenes ---------------------------------------------------------------------------

TEST_F(SceneFlow, UsedUpSceneIsSkippedInLaterPasses) {
    entries = {Entry("Startup"), Entry("Level1", ESceneType::Regular, 1), Entry("Level2"), Entry("Level3")};
    Boot();
    FinishLevel();
    FinishLevel();
    // The third finish wraps. Level1 has had its single show-up, so the search goes on to position
    // 2 and the new pass begins with Level2.
    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(Mgr().LoopCount, 1);
    EXPECT_EQ(Stored("scene_name_Level1_CurrentShowupCount"), 1);
}

TEST_F(SceneFlow, NoLoadableSceneLeftLogsAndPlaysTheCurrentPosition) {
    entries = {Entry("Startup"), Entry("Level1", ESceneType::Regular, 1), Entry("Level2", ESceneType::Regular, 1)};
    Boot();
    FinishLevel();
    ASSERT_EQ(Active(), "Level2");
    // Cleared here so that the error found below must come from the next finish.
    sink.Clear();
    FinishLevel();
    EXPECT_TRUE(sink.ContainsError("No more level to to load, just picked next one"));
    // With nothing loadable the wrapped position is played anyway, even though Level1 has used its
    // single show-up; the game goes on.
    EXPECT_EQ(Active(), "Level1");
    EXPECT_EQ(Mgr().GetLastSceneInd(), 1);
}

TEST_F(SceneFlow, ShowUpCountAtTheMaximumNeverUsesUpAnUnlimitedScene) {
    // The count equals the limit, so a plain comparison of the two would call these scenes used
    // up. INT32_MAX as the limit has to be treated separately.
    for (const char* name : {"Level1", "Level2", "Level3"})
        ctx.prefs->SetInt(std::string("scene_name_") + name + "_CurrentShowupCount", INT32_MAX);
    // All three stored positions agree on 2, so the run resumes cleanly at Level2 and only the
    // show-up counts are unusual.
    for (const char* key : {"CurrentSceneInd", "LastSceneInd", "LastFoundSceneInd"}) ctx.prefs->SetInt(key, 2);
    Boot();
    EXPECT_EQ(Active(), "Level2") << "the maximum show-up count means no limit";
    FinishLevel();
    EXPECT_EQ(Active(), "Level3");
    EXPECT_FALSE(sink.ContainsError("No more level"));
    // Adding one more would overflow a signed 32-bit number.
    EXPECT_EQ(Stored("scene_name_Level3_CurrentShowupCount"), INT32_MAX) << "the count saturates";
}

TEST_F(SceneFlow, NoLoadableSceneAtStartFallsBackToTheFirstRegularScene) {
    entries = {Entry("Startup"), Entry("Bonus1", ESceneType::Bonus, 1), Entry("Level1", ESceneType::Regular, 1),
               Entry("Level2", ESceneType::Regular, 1)};
    // Every scene after the start-up scene has reached its limit of 1, so the search finds
    // nothing.
    for (const char* name : {"Bonus1", "Level1", "Level2"})
        ctx.prefs->SetInt(std::string("scene_name_") + name + "_CurrentShowupCount", 1);
    // Position 2 is Level1, because the bonus scene occupies position 1. The fallback passes over
    // the bonus scene and picks the first regular one after the start-up scene.
    ctx.prefs->SetInt("CurrentSceneInd", 2);
    Boot();
    EXPECT_EQ(Active(), "Level1") << "the start-up scene has no menu to leave it by";
    EXPECT_TRUE(sink.ContainsError("No loadable scene left; starting the first regular scene Level1"));
    EXPECT_EQ(Mgr().GetLastSceneInd(), 2);
    EXPECT_EQ(Mgr().CurrentSceneInd, 2);
    EXPECT_EQ(Mgr().GetCurrentLevelName(), "Level1");
}

// ---- resuming ---------------------------------------------------------------------------------

TEST_F(SceneFlow, ResumeIntoTheNextLoadableSceneRecordsItAsTheOnePlayed) {
    entries = {Entry("Startup"), Entry("Level1"), Entry("Level2", ESceneType::Regular, 1), Entry("Level3")};
    Boot();
    FinishLevel();
    ASSERT_EQ(Active(), "Level2");
    run.reset();  // quit during Level2, whose only show-up is used

    Boot();
    ASSERT_EQ(Active(), "Level3");
    // Level2 is used up by its stored count but keeps its place in the play list, so Level3 is
    // still at position 3. It is skipped when the scene is chosen.
    EXPECT_EQ(Mgr().GetLastSceneInd(), 3);
    EXPECT_EQ(Mgr().GetCurrentLevelName(), "Level3");
    EXPECT_EQ(Stored("LastSceneInd"), 3);
    EXPECT_EQ(Stored("scene_name_Level3_CurrentShowupCount"), 1);
    Mgr().ReloadCurrentScene(false);  // a restart replays what is played
    Frame();
    EXPECT_EQ(run->LoadHistory().back(), "Level3");
    EXPECT_EQ(Mgr().GetLevelAttemptCount(), 1);
}

TEST_F(SceneFlow, NextRunResumesTheSceneOrTheOneAfterAFinishedLevel) {
    struct Case {
        const char* what;
        bool level_ended;
        const char* resumed;
        bool session_start;
    };
    const Case cases[] = {
        {"quit during the level", false, "Level2", true},
        {"quit on the result screen", true, "Level3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        Boot();
        FinishLevel();
        ASSERT_EQ(Active(), "Level2");
        // Sets the flag without asking for the next scene, which is the state when the player
        // quits on the result screen. The next run has to make that step itself.
        if (c.level_ended) Mgr().SetIsPreviousLevelCompleted(true);
        run.reset();

        Boot();
        EXPECT_EQ(Active(), c.resumed);
        EXPECT_EQ(Mgr().GetCurrentLevelName(), c.resumed);
        // A run that first steps past a finished level no longer counts as a session start; one
        // that returns to the unfinished level does.
        EXPECT_EQ(Mgr().GetIsSessionStart(), c.session_start);
        EXPECT_EQ(Mgr().GetLevelIndex(), c.level_ended ? 3 : 2);
        // The flag is used up at start-up. If it stayed set, another restart would skip a level
        // that was never played.
        EXPECT_EQ(Stored("IsPreviousLevelCompleted"), 0);
        EXPECT_FALSE(Mgr().GetIsPreviousLevelCompleted());
    }
}

TEST_F(SceneFlow, StoredPositionOutsideTheBuildIsRepaired) {
    struct Case {
        int stored;
        const char* expected_scene;
        bool corrupt;
    };
    // With seven build scenes the positions 1 to 6 are accepted. Zero, negative numbers and
    // anything from 7 up are reported as corrupt and lead to Level1.
    const Case cases[] = {
        {7, "Level1", true},                        // == number of build scenes
        {99, "Level1", true}, {0, "Level1", true},  // the start-up scene
        {-2, "Level1", true}, {3, "Level3", false},
        {5, "Level2", false},  // inside the build, past the play list: the next loadable one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FreshInstall();
        // Planted after FreshInstall, which empties the store, and before Boot, which reads it.
        ctx.prefs->SetInt("CurrentSceneInd", c.stored);
        sink.Clear();
        Boot();
        EXPECT_EQ(Active(), c.expected_scene);
        EXPECT_EQ(sink.ContainsError("Current Scene Ind maybe corrupted"), c.corrupt);
    }
}

TEST_F(SceneFlow, CorruptStoredPositionsCannotBreakTheSequence) {
    ctx.prefs->SetInt("CurrentSceneInd", 5);  // inside the build, past the play list
    // Each of the three stored positions is wrong in its own way, past the list, far too large and
    // negative, so none of them can rescue the others.
    ctx.prefs->SetInt("LastSceneInd", 1000);
    ctx.prefs->SetInt("LastFoundSceneInd", -50);
    Boot();
    EXPECT_EQ(Active(), "Level1") << "a corrupt last choice restarts the search at position 1";
    EXPECT_EQ(Mgr().GetLastSceneInd(), 1) << "the scene found is recorded as the one played";
    EXPECT_EQ(Mgr().GetCurrentLevelName(), "Level1");
    EXPECT_EQ(Mgr().GetLevelAttemptCount(), 0);
    EXPECT_TRUE(Mgr().GetIsLevelFailableOrWinable());
    // A restart uses the position of the scene being played. It works here only because the start
    // replaced the stored 1000 with the position it found.
    Mgr().ReloadCurrentScene(false);
    Frame();
    EXPECT_FALSE(sink.ContainsError("No scene at play-list position"));
    EXPECT_EQ(Active(), "Level1");
    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
}

// ---- restarts ---------------------------------------------------------------------------------

TEST_F(SceneFlow, RestartCountsAttemptsAndMovingOnResetsThem) {
    Boot();
    // The argument says whether play should begin at once after the restart. The second restart
    // passes false, and the last call decides what the check below sees.
    Mgr().ReloadCurrentScene(true);
    Frame();
    Mgr().ReloadCurrentScene(false);
    Frame();
    EXPECT_EQ(Active(), "Level1");
    EXPECT_EQ(run->LoadHistory(), (Names{"Startup", "Level1", "Level1", "Level1"}));
    // Each of the two restarts adds one attempt and one level played in the session, while the
    // scene stays the same.
    EXPECT_EQ(Mgr().GetLevelAttemptCount(), 2);
    EXPECT_EQ(Stored("scene_name_Level1_AttemptCount"), 2);
    EXPECT_FALSE(Mgr().GetShouldStartGamePlayImmediate());
    EXPECT_EQ(Mgr().GetTotalLevelPlayedInSession(), 2);
    EXPECT_FALSE(Mgr().GetIsSessionStart());

    Mgr().ReloadCurrentScene(true);
    EXPECT_TRUE(Mgr().GetShouldStartGamePlayImmediate());
    Frame();
    // Moving on clears the immediate-start flag and sets Level1's attempts back to 0, both in the
    // list and in the store.
    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
    EXPECT_FALSE(Mgr().GetShouldStartGamePlayImmediate());
    EXPECT_EQ(Mgr().SceneConfigEntries[1].AttemptCount, 0);
    EXPECT_EQ(Stored("scene_name_Level1_AttemptCount"), 0);
    EXPECT_EQ(Mgr().GetLevelAttemptCount(), 0);
}

TEST_F(SceneFlow, ReloadSceneCountsTheLoadButNoAttempt) {
    Boot();
    // The 5 does not select a scene: Level1 is active again afterwards.
    Mgr().ReloadScene(5);
    Frame();
    EXPECT_EQ(Active(), "Level1");
    EXPECT_EQ(Mgr().GetLevelAttemptCount(), 0);
    EXPECT_EQ(Mgr().GetTotalLevelPlayedInSession(), 1);
}

// ---- debug loads ------------------------------------------------------------------------------

TEST_F(SceneFlow, PreviousSceneWrapsToTheEndOfThePlayList) {
    Boot();
    // Going back from position 1 leads to 3, the end of the list, and not to the start-up scene at
    // 0. The second step then goes to 2.
    Mgr().LoadPreviousScene();
    Frame();
    EXPECT_EQ(Active(), "Level3");
    EXPECT_EQ(Mgr().CurrentSceneInd, 3);
    Mgr().LoadPreviousScene();
    Frame();
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(Mgr().GetLastSceneInd(), 2);

    Mgr().LoadSpecificScene(1);
    Frame();
    EXPECT_EQ(Active(), "Level1");
    EXPECT_EQ(Mgr().CurrentSceneInd, 1);
    EXPECT_EQ(Mgr().GetLastSceneInd(), 1);
}

// ---- services around a scene change ----------------------------------------------------------

TEST_F(SceneFlow, SceneChangesCloseTheRemoteConfigGateAndOnlyTheNextSceneStopsMeasuring) {
    Boot();
    auto& services = run->ActiveScene().CreateObject("Services");
    auto& remote = services.AddComponent<CRemoteConfigManagerBase>();
    auto& analyzer = services.AddComponent<CPerformanceAnalyzerBase>();
    // The four cases change scenes, and the references to both services are used after each
    // change, so their object must outlive the active scene.
    run->DontDestroyOnLoad(services);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool stops_measuring;
    };
    const Case cases[] = {
        {"next scene", [this] { Mgr().LoadNextScene(); }, true},
        {"restart", [this] { Mgr().ReloadCurrentScene(false); }, false},
        {"previous scene", [this] { Mgr().LoadPreviousScene(); }, false},
        {"specific scene", [this] { Mgr().LoadSpecificScene(2); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both flags are raised again for each case, because the case before may have lowered
        // them.
        remote.CanPublishRemoteConfigData = true;
        analyzer.StartPerformanceMeasure = true;
        c.change();
        Frame();
        EXPECT_FALSE(remote.CanPublishRemoteConfigData);
        // Moving to the next scene is the only change that ends the measurement; the other three
        // leave it running.
        EXPECT_EQ(analyzer.StartPerformanceMeasure, !c.stops_measuring);
    }
}

// ---- special scenes ---------------------------------------------------------------------------

TEST_F(SceneFlow, SpecialSceneIsPlayedOnRequestWithoutMovingTheSequence) {
    CSceneConfigEntry special = Entry("Special1", ESceneType::Special);
    special.HumanReadableName = "Boss Fight";
    // Two numberings meet in this test. In the configured list Special1 is at 2; in the play list,
    // where special scenes go last, it is at 4. The request uses the first number and
    // GetLastSceneInd the second.
    entries = {Entry("Startup"), Entry("Level1"), special, Entry("Level2"), Entry("Level3")};
    Boot();
    ASSERT_EQ(Active(), "Level1");
    EXPECT_FALSE(Mgr().GetIsCurrentSceneSpecialLevel());
    EXPECT_TRUE(Mgr().GetIsLevelFailableOrWinable());

    Mgr().SetSpecialSceneLoadRequestParams(true, 2);  // configured position of Special1
    FinishLevel();
    EXPECT_EQ(Active(), "Special1");
    EXPECT_TRUE(Mgr().GetIsCurrentSceneSpecialLevel());
    EXPECT_FALSE(Mgr().GetIsLevelFailableOrWinable());
    EXPECT_EQ(Mgr().GetCurrentSceneHumanReadableName(), "Boss Fight");
    EXPECT_EQ(Mgr().GetLastSceneInd(), 4) << "special scenes sit after the regular ones";
    // The interlude leaves the sequence's position at 1, which is why the level number is still 1
    // as well.
    EXPECT_EQ(Mgr().CurrentSceneInd, 1);
    EXPECT_EQ(Mgr().GetLevelIndex(), 1);
    EXPECT_EQ(Stored("IsPreviousSceneSpecialScene"), 1);
    EXPECT_EQ(Stored("scene_name_Special1_CurrentShowupCount"), 1);
    // The start values are the opposite of the expected ones, so the checks pass only if the call
    // writes both. A request that has been carried out is cleared, with -1 as the index.
    bool pending = true;
    int32_t index = 0;
    Mgr().GetSpecialLevelLoadRequestParams(pending, index);
    EXPECT_FALSE(pending);
    EXPECT_EQ(index, -1);

    // Back from the interlude the sequence goes on after the scene before it, which was played.
    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
    EXPECT_EQ(Mgr().CurrentSceneInd, 2);
    EXPECT_EQ(Mgr().GetLevelIndex(), 2);
    EXPECT_FALSE(Mgr().IsPreviousSceneSpecialScene);
    FinishLevel();
    EXPECT_EQ(Active(), "Level3");
}

TEST_F(SceneFlow, RunQuitInASpecialSceneResumesItOrGoesOnAfterTheSceneBeforeIt) {
    struct Case {
        const char* what;
        bool level_ended;
        const char* resumed;
    };
    const Case cases[] = {
        {"quit during the special scene", false, "Special1"},
        {"quit on its result screen", true, "Level2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        entries = {Entry("Startup"), Entry("Level1"), Entry("Special1", ESceneType::Special), Entry("Level2")};
        Boot();
        Mgr().SetSpecialSceneLoadRequestParams(true, 2);
        FinishLevel();
        ASSERT_EQ(Active(), "Special1");
        // As on the result screen of a regular level, only the flag is stored before the run ends.
        if (c.level_ended) Mgr().SetIsPreviousLevelCompleted(true);
        run.reset();

        Boot();
        EXPECT_EQ(Active(), c.resumed);
        EXPECT_EQ(Mgr().GetCurrentLevelName(), c.resumed);
        FinishLevel();
        // After the result screen the run resumed at Level2, the last scene, so the next finish
        // wraps to Level1. After quitting during the special scene, Special1 was replayed and
        // Level2 follows it.
        EXPECT_EQ(Active(), c.level_ended ? "Level1" : "Level2") << "and the sequence goes on from there";
    }
}

TEST_F(SceneFlow, SpecialRequestNamingNoEntryFallsBackToTheSequence) {
    Boot();
    // The list has four entries, so 42 names none of them. The finish must log this and carry on
    // with the normal next scene.
    Mgr().SetSpecialSceneLoadRequestParams(true, 42);
    FinishLevel();
    EXPECT_TRUE(sink.ContainsError("Special scene index not in the scene list: 42"));
    EXPECT_EQ(Active(), "Level2");
    bool pending = true;
    int32_t index = 0;
    Mgr().GetSpecialLevelLoadRequestParams(pending, index);
    // The request is dropped as well, so the same error does not come back at the next scene
    // change.
    EXPECT_FALSE(pending);
}

TEST_F(SceneFlow, BonusSceneIsPlayedButNotCounted) {
    CSceneConfigEntry bonus = Entry("Bonus1", ESceneType::Bonus);
    bonus.HumanReadableName = "Bonus Round";
    entries = {Entry("Startup"), Entry("Level1"), bonus, Entry("Level2")};
    Boot();
    FinishLevel();
    EXPECT_EQ(Active(), "Bonus1");
    EXPECT_TRUE(Mgr().GetIsCurrentSceneBonusLevel());
    EXPECT_FALSE(Mgr().GetIsLevelFailableOrWinable());
    EXPECT_EQ(Mgr().GetCurrentSceneHumanReadableName(), "Bonus Round");
    FinishLevel();
    EXPECT_EQ(Active(), "Level2");
    // Level2 is the third scene shown but the second level, because the bonus scene in between
    // adds nothing.
    EXPECT_EQ(Mgr().GetLevelIndex(), 2);
}

// The pass ends at the last regular scene whatever stands after it in the list: a bonus entry
// last is still played, a special one is only played on request; either way the next pass
// starts at the first level, never at the start-up scene or the special one.
TEST_F(SceneFlow, WrappingPastALastBonusOrSpecialEntryPlaysTheFirstLevelNext) {
    struct Case {
        const char* what;
        std::vector<CSceneConfigEntry> entries;
        Names played;  // the scenes after Level1, one per finished level
    };
    const Case cases[] = {
        {"bonus last",
         {Entry("Startup"), Entry("Level1"), Entry("Level2"), Entry("Bonus1", ESceneType::Bonus)},
         {"Level2", "Bonus1", "Level1", "Level2"}},
        {"special last",
         {Entry("Startup"), Entry("Level1"), Entry("Level2"), Entry("Special1", ESceneType::Special)},
         {"Level2", "Level1", "Level2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshInstall();
        entries = c.entries;
        Boot();
        ASSERT_EQ(Active(), "Level1");
        Names got;
        // Plays one level for each expected name. With the bonus entry last, Bonus1 follows Level2
        // and the wrap comes after it; with the special entry last, the wrap comes directly after
        // Level2.
        for (size_t i = 0; i < c.played.size(); ++i) {
            FinishLevel();
            got.push_back(Active());
        }
        EXPECT_EQ(got, c.played);
        // Both sequences pass the end of the list exactly once.
        EXPECT_EQ(Mgr().LoopCount, 1);
    }
}

// ---- reset ------------------------------------------------------------------------------------

TEST_F(SceneFlow, ResetKeysRestartTheListAndTellEveryDataKeeper) {
    Boot();
    // Goes through Level2 and Level3, wraps to Level1 and ends on Level2 in the second pass, so
    // there is progress in every value that the reset has to clear.
    for (int i = 0; i < 4; ++i) FinishLevel();
    ASSERT_EQ(Mgr().LoopCount, 1);
    CountingObserver observer;
    ASSERT_TRUE(CSOA::Subscribe(CGameSubjects::ResetAllNonvolatileData, &observer, false));

    struct Press {
        std::vector<engine::Key> keys;
        int deliveries;
    };
    // Backspace alone must do nothing; with the left shift key it triggers the reset. The delivery
    // numbers are totals over both presses.
    const Press presses[] = {{{engine::Key::Backspace}, 0}, {{engine::Key::LeftShift, engine::Key::Backspace}, 1}};
    for (const Press& p : presses) {
        // The keys are pressed from the event pump, so the press happens inside the frame in which
        // the manager looks for it.
        run->SetEventPump([&](engine::Input& in) {
            for (engine::Key k : p.keys) in.PressKey(k);
        });
        Frame();
        // The pump is removed and the keys released before the next combination, so Backspace
        // counts as newly pressed the second time. The pump also refers to the loop variable and
        // must not outlive the iteration.
        run->SetEventPump(nullptr);
        for (engine::Key k : p.keys) ctx.input.ReleaseKey(k);
        EXPECT_EQ(observer.deliveries, p.deliveries);
    }
    EXPECT_EQ(Mgr().LoopCount, 0);
    EXPECT_EQ(Mgr().GetTotalUniqueLevelPlayed(), 0);
    EXPECT_EQ(Mgr().CurrentSceneInd, 1);
    EXPECT_EQ(Mgr().GetLastSceneInd(), 1);
    EXPECT_EQ(Mgr().LastFoundSceneInd, 1);
    // The reset reaches the preference store too; otherwise the old progress would return with the
    // next run.
    EXPECT_EQ(Stored("LoopCount"), 0);
    EXPECT_EQ(Stored("scene_name_Level2_CurrentShowupCount"), 0);
    EXPECT_EQ(Mgr().GetLevelIndex(), 1);

    // The reset put the position back to 1, so this finish moves on to position 2.
    FinishLevel();
    EXPECT_EQ(Active(), "Level2") << "the next level after a reset is the list's second";
}

// ---- app version ------------------------------------------------------------------------------

class VersionWatchingSceneManager : public CSceneManagerBase {
    SA_COMPONENT(VersionWatchingSceneManager)
public:
    std::vector<std::string> calls;
    void HandleDifferentAppVersion(const std::string& curr, const std::string& prev) override {
        calls.push_back(curr + "<-" + prev);
    }
};

TEST(SceneManagerAppVersion, StoresTheVersionAndReportsAChange) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    engine::StandardEngine e(ctx);
    e.CreateActiveScene("Startup", 0);
    auto& m = e.ActiveScene().CreateObject("SceneManager").AddComponent<VersionWatchingSceneManager>();
    m.AppVersion = "1.2.0";
    // Nothing is stored yet, so the version is written without a report: a first start is not a
    // change. The second call finds the same version and stays silent too.
    m.LoadAppVersion(1);
    EXPECT_EQ(ctx.prefs->GetString("AppVersionKey"), "1.2.0");
    m.LoadAppVersion(1);
    EXPECT_TRUE(m.calls.empty());
    // Puts an older version in the store, as if the app had been updated since the last start.
    ctx.prefs->SetString("AppVersionKey", "1.1.0");
    m.LoadAppVersion(1);
    EXPECT_EQ(m.calls, (std::vector<std::string>{"1.2.0<-1.1.0"}));
    // The new version replaces the old one after the report, so the same change is not reported at
    // each start.
    EXPECT_EQ(ctx.prefs->GetString("AppVersionKey"), "1.2.0");
}

// ---- an empty list ----------------------------------------------------------------------------

TEST_F(SceneFlow, EmptySceneListLoadsNothingAndAnswersDefaults) {
    // Emptied before Boot, because the loader copies the entries into the manager when the
    // start-up scene is built.
    entries.clear();
    Boot();
    EXPECT_EQ(Active(), "Startup");
    // Three ways to change the scene are tried before the frame that would carry out a queued
    // load. With no entries each of them has to return without one, and Startup stays active.
    Mgr().LoadNextScene();
    Mgr().ReloadCurrentScene(false);
    Mgr().LoadPreviousScene();
    Frame();
    EXPECT_EQ(Active(), "Startup");
    EXPECT_EQ(Mgr().GetCurrentLevelName(), "");
    // Even without a list the level number is 1, the lowest number the sequence gives.
    EXPECT_EQ(Mgr().GetLevelIndex(), 1);
    EXPECT_TRUE(sink.ContainsError("No scene at play-list position"));
}

}  // namespace
