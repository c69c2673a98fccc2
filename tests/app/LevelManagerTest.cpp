// The level manager over several level objects in one scene: their order, one active at a time,
// each bringing its processor and camera rig to the game manager, the move to the next level or
// the next scene, and the level number the scene manager derives from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CGameManagerBase.h"
#include "app/CLevelObjectSpace.h"
#include "app/CProductSpecificLevelManager.h"
#include "app/CProductSpecificLevelObject.h"
#include "app/CSceneManagerBase.h"
#include "app/IVirtualCamera.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CSubjectCreator.h"
#include "framework/CUserPersistentData.h"
#include "services/CAnalyticsManager.h"

namespace {

constexpr float kDt = 0.02f;

/// Counts the requests for the next scene instead of loading one.
class CountingSceneManager : public CSceneManagerBase {
    SA_COMPONENT(CountingSceneManager)
public:
    int next_scene_requests = 0;
    // Left empty so that the base class's own start step does not run in these tests.
    void Start() override {}
    void LoadNextScene() override { ++next_scene_requests; }
};

// Keeps the amounts passed to the currency log, so a test can check both the values and how many
// times they were logged.
class CurrencyAnalytics : public CAnalyticsManager {
    SA_COMPONENT(CurrencyAnalytics)
public:
    std::vector<int32_t> currency;
    void LogIngameCurrency(int32_t val) override { currency.push_back(val); }
};

// Counts the clean-up calls and does not forward to the base class, so nothing is actually
// disposed.
class CountingLevelObject : public CProductSpecificLevelObject {
    SA_COMPONENT(CountingLevelObject)
public:
    int disposed = 0;
    void DisposeAllLevelSpecificGarbage() override { ++disposed; }
};

// Counts its runs, which shows that the game manager drives the processor of the level now active
// and not that of an earlier one.
class PlayingProcessor : public CLevelProcessorBase {
    SA_COMPONENT(PlayingProcessor)
public:
    int runs = 0;
    void RunLevel() override { ++runs; }
};

// The least that can stand in for a camera: it is a component, so it can be attached to an object,
// and it ignores what it is told and reports a zero offset.
class RigCamera : public engine::Component, public IVirtualCamera {
    SA_COMPONENT(RigCamera)
public:
    void SetFollowAndLookAt(engine::Transform*) override {}
    engine::Vec3 GetFollowOffset() const override { return {}; }
    void SetFollowOffset(engine::Vec3) override {}
    void SetClipPlanes(float, float) override {}
};

// Plain pointers to the parts of one level, owned by the scene. Copies are cheap, but they are
// valid only while those objects exist.
struct Level {
    engine::SceneObject* object;
    CountingLevelObject* level;
    PlayingProcessor* processor;
    engine::SceneObject* rig;
};

class LevelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        engine.SetBuildList({{"Startup", ""}, {"Arena", ""}, {"Arena2", ""}});
        CSubjectCreator::ResetForTests();
        // The index 1 matches the position of "Arena" in the build list and in the config entries
        // below, which is why the level count is later read from slot 1.
        engine.CreateActiveScene("Arena", 1);
        Scene().CreateObject("bus").AddComponent<CSubjectCreator>();
        engine::SceneObject& o = Scene().CreateObject("scenes");
        // Kept inactive until the three entries are filled in, so the manager does not wake up
        // with an empty configuration.
        o.SetActive(false);
        scenes = &o.AddComponent<CountingSceneManager>();
        scenes->SceneConfigEntries.resize(3);
        scenes->SceneConfigEntries[0].SceneName = "Startup";
        scenes->SceneConfigEntries[1].SceneName = "Arena";
        scenes->SceneConfigEntries[2].SceneName = "Arena2";
        o.SetActive(true);
        ctx.log.SetEnabled(true);  // the scene manager switches the log to its LogEnabled
    }
    // The context keeps using the sink until it is removed, so this is done while both still
    // exist.
    void TearDown() override { ctx.log.RemoveSink(&log); }

    engine::Scene& Scene() { return engine.ActiveScene(); }

    // Builds a level the way the managers look for it: the object is tagged "Level" and carries a
    // processor and a level component, and a child tagged "CMCamera" holds the camera one step
    // further down.
    Level MakeLevel(const std::string& name) {
        engine::SceneObject& o = Scene().CreateObject(name);
        o.SetTag("Level");
        auto& processor = o.AddComponent<PlayingProcessor>();
        auto& level = o.AddComponent<CountingLevelObject>();
        engine::SceneObject& rig = Scene().CreateObject(name + " rig", &o);
        rig.SetTag("CMCamera");
        Scene().CreateObject("vcam", &rig).AddComponent<RigCamera>();
        return {&o, &level, &processor, &rig};
    }
    /// The application controller's object, made after the levels as the scene orders it.
    void MakeApp() {
        app = &Scene().CreateObject("App");
        gm = &app->AddComponent<CGameManagerBase>();
        // Tests read the level list straight after this without running a frame, so the levels
        // must already exist when the component is added. The game manager comes first because the
        // level manager links to it.
        levels = &app->AddComponent<CProductSpecificLevelManager>();
    }
    std::vector<std::string> LevelNames() const {
        std::vector<std::string> out;
        for (const auto& l : levels->LevelObjects) out.push_back(l->GetSceneObject().GetName());
        return out;
    }
    // Reads each object's own switch and reports in the order of the given list, which is creation
    // order and not play order.
    std::vector<bool> Active(const std::vector<Level>& ls) const {
        std::vector<bool> out;
        for (const Level& l : ls) out.push_back(l.object->GetActiveSelf());
        return out;
    }

    // Declared before the context so that it is destroyed after it.
    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    CountingSceneManager* scenes = nullptr;
    engine::SceneObject* app = nullptr;
    CGameManagerBase* gm = nullptr;
    CLevelManagerBase* levels = nullptr;
};

// Names are compared character by character and not by numeric value: "Level10" comes before
// "Level2" because 1 sorts before 2.
TEST(LevelNameOrderTest, SortsAsTheCultureAwareComparison) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"Level1", "Level10", -1},
        {"Level10", "Level2", -1},
        {"Level2", "Level2", 0},
        {"level2", "Level2", -1},  // same letters: lower case first
        {"abc", "ABD", -1},        // case does not count before the letters differ
        {"B", "a", 1},
        {"Level", "Level1", -1},
        {"Level_9", "Level1", -1},  // punctuation before digits
        {"Level9", "LevelA", -1},   // digits before letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = CLevelManagerBase::CompareLevelNames(c.a, c.b);
        // Only the sign matters, so the result is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        // Swapping the arguments must flip the sign, otherwise a sort using this comparison would
        // have no consistent order.
        const int back = CLevelManagerBase::CompareLevelNames(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

TEST_F(LevelManagerTest, FindsSortsAndSwitchesOffTheLevelObjects) {
    const std::vector<Level> ls = {MakeLevel("Level2"), MakeLevel("Level10"), MakeLevel("Level1")};
    MakeApp();
    EXPECT_EQ(LevelNames(), (std::vector<std::string>{"Level1", "Level10", "Level2"}));
    EXPECT_EQ(levels->GetMaxLevelCount(), 3);
    // Finding the levels also switches them off; one becomes active only when LoadLevel is called.
    EXPECT_EQ(Active(ls), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(scenes->SceneLevelCounts[1], 3) << "the count reported for the current scene";
    EXPECT_EQ(CLevelManagerBase::Instance, levels);
    EXPECT_EQ(levels->GameManager.Get(), gm);
}

TEST_F(LevelManagerTest, TaggedObjectWithoutALevelComponentIsLeftOut) {
    MakeLevel("Level1");
    engine::SceneObject& stray = Scene().CreateObject("Level0");
    // The tag alone gets the object noticed. Without the level component it is reported as an
    // error by name and takes no place in the list, although "Level0" would sort first.
    stray.SetTag("Level");
    MakeApp();
    EXPECT_EQ(LevelNames(), std::vector<std::string>{"Level1"});
    EXPECT_EQ(levels->GetMaxLevelCount(), 1);
    EXPECT_TRUE(log.ContainsError("Level0"));
}

TEST_F(LevelManagerTest, LevelsOfOneScenePlayInTurnThenTheNextSceneIsAsked) {
    // Made in the order 2, 10, 1: played 1, 10, 2.
    const std::vector<Level> ls = {MakeLevel("Level2"), MakeLevel("Level10"), MakeLevel("Level1")};
    MakeApp();
    const int order[] = {2, 1, 0};  // indices into ls in play order

    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE("level in scene " + std::to_string(step));
        const Level& current = ls[static_cast<size_t>(order[step])];
        // Switches on only the level at the current position and hands its processor and rig to
        // the game manager, so it has to come before StartLevel.
        levels->LoadLevel();
        std::vector<bool> expected(3, false);
        expected[static_cast<size_t>(order[step])] = true;
        EXPECT_EQ(Active(ls), expected);
        EXPECT_EQ(gm->LevelProcessor.Get(), current.processor) << "each level brings its own processor";
        EXPECT_EQ(gm->VirtualCameraRig.Get(), current.rig);
        // The position counts from 0 while the level number counts from 1, so the first level
        // gives 1.
        EXPECT_EQ(scenes->GetLevelIndex(), step + 1);

        gm->StartLevel();
        for (int i = 0; i < 3; ++i) engine.Tick(kDt);
        EXPECT_GT(current.processor->runs, 0);
        gm->ImmadiateEndLevel();

        // Leaves the current level and moves the position on by one. After the third level the
        // position is 3, equal to the level count, and only then is the next scene requested.
        levels->NextLevel();
        EXPECT_FALSE(current.object->GetActiveSelf());
        EXPECT_EQ(levels->GetLevelInScene(), step + 1);
        EXPECT_EQ(current.level->disposed, 2) << "on activation and on leaving";
        EXPECT_EQ(scenes->next_scene_requests, step == 2 ? 1 : 0);
    }
}

TEST_F(LevelManagerTest, NextLevelLogsTheUsersTotalCoins) {
    auto& analytics = Scene().CreateObject("analytics").AddComponent<CurrencyAnalytics>();
    engine::SceneObject& wallet = Scene().CreateObject("wallet");
    // The currency and its manager are both attached before the object is switched on, so the
    // manager wakes with the currency already present.
    wallet.SetActive(false);
    wallet.AddComponent<CCurrencyBase>().CurrencyId = CCurrencyIdsBase::Coin;
    wallet.AddComponent<CCurrencyManagerBase>();
    wallet.SetActive(true);
    CCurrencyManagerBase::Instance->SetValue(CCurrencyIdsBase::Coin, 120);
    MakeLevel("Level1");
    MakeLevel("Level2");
    MakeApp();
    app->AddComponent<CUserPersistentData>();
    levels->LoadLevel();
    levels->NextLevel();
    // A single entry shows that loading the level logs nothing and that leaving it logs the whole
    // balance once.
    EXPECT_EQ(analytics.currency, std::vector<int32_t>{120});
}

TEST_F(LevelManagerTest, SceneWithoutLevelObjectsAsksForTheNextSceneAtOnce) {
    MakeApp();
    EXPECT_EQ(levels->GetMaxLevelCount(), 0);
    // With no level to activate, LoadLevel itself makes the request; NextLevel is not needed, and
    // the game manager is left without a processor.
    levels->LoadLevel();
    EXPECT_EQ(scenes->next_scene_requests, 1);
    EXPECT_EQ(gm->LevelProcessor.Get(), nullptr);
}

TEST_F(LevelManagerTest, RestartReloadFollowsTheCurrentLevelObject) {
    const Level first = MakeLevel("Level1");
    MakeLevel("Level2");
    // Only the first level opts out; the second keeps the default, which asks for a reload.
    // Setting the position directly then picks which level answers, and 5 lies beyond the two that
    // exist.
    first.level->RequireSceneReloadAtRestart = false;
    MakeApp();
    EXPECT_FALSE(levels->ShouldReleadSceneAtRestart());
    levels->LevelInScene = 1;
    EXPECT_TRUE(levels->ShouldReleadSceneAtRestart());
    levels->LevelInScene = 5;
    EXPECT_TRUE(levels->ShouldReleadSceneAtRestart()) << "past the last level: the default";
}

TEST_F(LevelManagerTest, ChangeLevelInSceneLogsTheLevel) {
    MakeLevel("Level1");
    MakeLevel("Level10");
    MakeApp();
    // The argument is a position in the sorted list, so 1 selects "Level10", and the logged number
    // is that same zero-based position.
    levels->ChangeLevelInScene(1);
    EXPECT_EQ(levels->GetLevelInScene(), 1);
    EXPECT_TRUE(log.Contains("Next Level: Level10 and Level Number: 1"));
}

TEST_F(LevelManagerTest, LevelObjectSpaceFindsAndSwitchesItsObject) {
    const Level l = MakeLevel("Level1");
    CLevelObjectSpace space{"Level1", l.object};
    EXPECT_EQ(space.LoadLevelObjects(nullptr), l.level);
    space.SetActive(false);
    EXPECT_FALSE(l.object->GetActiveSelf());
    // With its object gone, the space must return null from the lookup and accept a switch without
    // failing.
    space.LevelSceneObject = nullptr;
    EXPECT_EQ(space.LoadLevelObjects(nullptr), nullptr);
    space.SetActive(true);  // gone: nothing to switch
}

TEST_F(LevelManagerTest, LevelManagerFeedsTheLevelNumberOnlyWhileItExists) {
    MakeLevel("Level1");
    MakeLevel("Level2");
    MakeApp();
    levels->LevelInScene = 1;
    EXPECT_EQ(scenes->GetLevelIndex(), 2);
    engine.Destroy(app);
    // A frame runs before the checks, so removal need not be complete when Destroy returns.
    engine.Tick(kDt);
    EXPECT_EQ(CLevelManagerBase::Instance, nullptr);
    // The position of 1 no longer counts once the manager is gone, so the number drops from 2 back
    // to 1.
    EXPECT_EQ(scenes->GetLevelIndex(), 1);
}

}  // namespace
