// The game manager on a headless engine: its states from level start to Ended in both launch
// modes, results and the GameEnded record, pointer input and swipes, forced-result keys, fail
// reasons, the camera rig and shakes, rewards, hints and the game's own subclass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CGameManagerBase.h"
#include "app/CLevelProcessorBase.h"
#include "app/CProductSpecificGameManager.h"
#include "app/CSceneManagerBase.h"
#include "app/ICameraShaker.h"
#include "app/IGameManagerScreens.h"
#include "app/IVirtualCamera.h"
#include "engine/context/Context.h"
#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Joystick.h"
#include "framework/Bus.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CJobBase.h"
#include "framework/CJobRunner.h"
#include "framework/CSubjectCreator.h"
#include "services/CAnalyticsManager.h"

namespace {

using engine::Key;
using engine::Vec2;
using engine::Vec3;
using GS = EGameManagerState;

// Length of one simulated frame in seconds, so 50 frames make one second. Timing tolerances below
// are written as multiples of it, because whatever the manager does on a frame can come up to one
// frame after the exact moment.
constexpr float kDt = 0.02f;

// ---- fakes of the components the game manager drives ----------------------------------------

class RecordingProcessor : public CLevelProcessorBase {
    SA_COMPONENT(RecordingProcessor)
public:
    // Hook names in call order, one entry per call. A hook that runs every frame fills many
    // entries, which is why most tests read the list through Folded() or filter it.
    std::vector<std::string> hooks;
    /// game manager state seen by the last RunLevel, and what the job seam answered then
    bool jobs_ran_in_run = false;

    // The one hook that still calls the base class. The others replace the base behaviour with a
    // plain record, so what a test sees comes from the manager's calls alone.
    void StartLevel() override {
        hooks.push_back("StartLevel");
        CLevelProcessorBase::StartLevel();
    }
    void RunLevelAtTabToStartWait() override { hooks.push_back("RunLevelAtTabToStartWait"); }
    void PrerunOnce() override { hooks.push_back("PrerunOnce"); }
    void RunLevel() override {
        hooks.push_back("RunLevel");
        // IsGameRunning is a replaceable callback and may be empty, so it is tested before it is
        // called. The answer is taken inside the hook because the test wants to know what jobs
        // would be told at that very moment.
        jobs_ran_in_run = CJobBase::IsGameRunning && CJobBase::IsGameRunning();
    }
    void EndLevel() override { hooks.push_back("EndLevel"); }
    void LevelEndingStarted() override { hooks.push_back("LevelEndingStarted"); }
    void OnMouseDownStart() override { hooks.push_back("OnMouseDownStart"); }
    void OnMouseDown() override { hooks.push_back("OnMouseDown"); }
    void OnMouseUp() override { hooks.push_back("OnMouseUp"); }
    void ReturnedToMainMenu() override { hooks.push_back("ReturnedToMainMenu"); }
    void OnRestartEntered() override { hooks.push_back("OnRestartEntered"); }
    void OnLevelSkipped() override { hooks.push_back("OnLevelSkipped"); }

    /// the hooks with repeats of the same hook folded into one
    std::vector<std::string> Folded() const {
        // Only neighbouring repeats are folded: StartLevel, RunLevel, RunLevel, EndLevel gives
        // StartLevel, RunLevel, EndLevel, while A, B, A keeps all three. A hook that comes back
        // later therefore still shows up as an extra entry.
        std::vector<std::string> out;
        for (const auto& h : hooks)
            if (out.empty() || out.back() != h) out.push_back(h);
        return out;
    }
};

/// Records the swipe hooks, angles rounded to whole degrees.
class SwipeRecordingGameManager : public CGameManagerBase {
    SA_COMPONENT(SwipeRecordingGameManager)
public:
    std::vector<std::string> swipes;
    void OnSwipe(float a) override { swipes.push_back("Swipe " + Deg(a)); }
    void OnSwipeUp(float a) override { swipes.push_back("Up " + Deg(a)); }
    void OnSwipeDown(float a) override { swipes.push_back("Down " + Deg(a)); }
    // Rounds to the nearest degree, so an angle of 97.125 is recorded as "97" and 262.875 as
    // "263". Comparing text this way spares the swipe table a float tolerance.
    static std::string Deg(float a) { return std::to_string(static_cast<int>(std::lround(a))); }
};

// Both a component, so that it can sit on a scene object, and the camera interface that the
// manager talks to. It moves nothing and keeps what it was told.
class FakeVirtualCamera : public engine::Component, public IVirtualCamera {
    SA_COMPONENT(FakeVirtualCamera)
public:
    Vec3 offset{};
    // Each offset written, in order, while offset holds just the latest. The number of entries
    // tells how many steps a timed move took.
    std::vector<Vec3> offsets_set;
    engine::Transform* target = nullptr;
    // Negative until SetClipPlanes is called, so an untouched lens cannot be mistaken for one that
    // was given real distances.
    float near_clip = -1, far_clip = -1;
    void SetFollowAndLookAt(engine::Transform* t) override { target = t; }
    Vec3 GetFollowOffset() const override { return offset; }
    void SetFollowOffset(Vec3 o) override {
        offset = o;
        offsets_set.push_back(o);
    }
    void SetClipPlanes(float n, float f) override {
        near_clip = n;
        far_clip = f;
    }
};

// Stores the three shake values as they arrive. One entry per call lets a test detect both a
// missing shake and a doubled one.
class FakeShaker : public engine::Component, public ICameraShaker {
    SA_COMPONENT(FakeShaker)
public:
    struct Shake3 {
        float amplitude, frequency, duration;
    };
    std::vector<Shake3> shakes;
    void Shake(float a, float f, float d) override { shakes.push_back({a, f, d}); }
};

// Stands in for the gameplay screens and only keeps records: no animation runs and no callback is
// fired from here. The manager reaches it through a static pointer, so whoever installs it must
// clear that pointer before the object is destroyed.
class FakeScreens : public IGameManagerScreens {
public:
    struct Collect {
        Vec3 position;
        int32_t point;
        Vec2 offset;
        bool sound;
        float factor;
        // Engine time at the moment of the call, used to measure the gaps between the portions of
        // a sequential reward.
        float time;
    };
    std::vector<Collect> collects;
    std::vector<std::string> calls;  // everything else, by name

    void ShowGamePlayRunModeAddOnUIs(bool v) override { calls.push_back(v ? "AddOns on" : "AddOns off"); }
    void StartPointCollectAnim(Vec3 p, int32_t point, Vec2 o, bool s, float f) override {
        // Kept as a record with all its values and not added to calls, so a plain point collect
        // never appears in comparisons of that list. Reading the time needs a current engine
        // context.
        collects.push_back({p, point, o, s, f, static_cast<float>(engine::Ctx().time.GetTime())});
    }
    void StartPointCollectAnimVeryImportant(Vec3, int32_t point, Vec2) override {
        calls.push_back("VeryImportant " + std::to_string(point));
    }
    // The overload with the extra float gets a name of its own, so a test can tell which of the
    // two overloads the manager picked.
    void StartPointCollectAnimVeryImportant(Vec3, int32_t point, Vec2, float) override {
        calls.push_back("VeryImportantDelayed " + std::to_string(point));
    }
    void StartScatteredMoneyAnim(Vec3, int32_t point, int32_t count) override {
        calls.push_back("Scattered " + std::to_string(point) + " x" + std::to_string(count));
    }
    void StartSpendMoneyAnim(Vec3, int32_t point, float, float) override {
        calls.push_back("Spend " + std::to_string(point));
    }
    void ShowHorizontalDragIndicator() override { calls.push_back("ShowDrag"); }
    void HideHorizontalDragIndicator() override { calls.push_back("HideDrag"); }
    void ShowHorizontalSwipeIndicator() override { calls.push_back("ShowSwipe"); }
    void HideHorizontalSwipeIndicator() override { calls.push_back("HideSwipe"); }
    void ShowTapAndDragIndicator() override { calls.push_back("ShowTapAndDrag"); }
    void HideTapAndDragIndicator() override { calls.push_back("HideTapAndDrag"); }
    void PlayAchivementAnim(const std::string& text) override { calls.push_back("Caption " + text); }

    int Count(const std::string& call) const {
        int n = 0;
        // The comparison yields 0 or 1, which is added up. The whole text must match: "Spend 30"
        // is not counted when asked for "Spend".
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

/// Records the game manager's publications.
class BusProbe : public IObserver {
public:
    std::vector<int32_t> keys;
    // Copies of the level-end records only. Other publications leave a key but no entry here, so
    // this list can be shorter than keys and the two must not be matched by index.
    std::vector<CGameEndResultObserverArgs> ended;
    void UpdateObserver(CObserverArgs* obj) override {
        keys.push_back(obj->Key);
        // The cast gives null for arguments of another type, which are then skipped. The record is
        // copied so that a test can read the result after the publication is over.
        if (auto* e = dynamic_cast<CGameEndResultObserverArgs*>(obj)) ended.push_back(*e);
    }
    int Count(int32_t key) const {
        int n = 0;
        for (int32_t k : keys) n += k == key;
        return n;
    }
};

/// A memory store that counts its checkpoints.
class CountingPrefStore : public engine::PrefStore {
public:
    // Raised on each Sync() call, whatever the inner store answers, so it counts requested
    // checkpoints and not successful ones.
    int syncs = 0;
    bool HasKey(std::string_view k) const override { return inner->HasKey(k); }
    int GetInt(std::string_view k, int d) const override { return inner->GetInt(k, d); }
    float GetFloat(std::string_view k, float d) const override { return inner->GetFloat(k, d); }
    std::string GetString(std::string_view k, std::string_view d) const override { return inner->GetString(k, d); }
    const engine::PrefValue* Find(std::string_view k) const override { return inner->Find(k); }
    bool SetInt(std::string_view k, int v) override { return inner->SetInt(k, v); }
    bool SetFloat(std::string_view k, float v) override { return inner->SetFloat(k, v); }
    bool SetString(std::string_view k, std::string_view v) override { return inner->SetString(k, v); }
    bool DeleteKey(std::string_view k) override { return inner->DeleteKey(k); }
    bool DeleteAll() override { return inner->DeleteAll(); }
    bool Sync() override {
        ++syncs;
        return inner->Sync();
    }
    void ForEach(const std::function<void(const std::string&, const engine::PrefValue&)>& fn) const override {
        inner->ForEach(fn);
    }

private:
    // Does the real storing. Everything except the counting is forwarded to it, so the engine sees
    // a working store that leaves nothing behind for the next test.
    std::unique_ptr<engine::PrefStore> inner = engine::MakeMemoryPrefStore();
};

/// Records the touch events instead of sending them.
class RecordingAnalytics : public CAnalyticsManager {
    SA_COMPONENT(RecordingAnalytics)
public:
    std::vector<std::string> events;
    // The four overrides do not call the base class. The zone lookup, GetSceenTouchZone, is left
    // as inherited, so the zone numbers recorded here come from the real calculation.
    void LogGamePlayScreenTouchStart(int32_t zone) override {
        events.push_back("GamePlayStart " + std::to_string(zone));
    }
    void LogGamePlayScreenTouchEnd(int32_t zone) override { events.push_back("GamePlayEnd " + std::to_string(zone)); }
    void LogMainMenuScreenTouchStart(int32_t zone) override {
        events.push_back("MainMenuStart " + std::to_string(zone));
    }
    void LogMainMenuScreenTouchEnd(int32_t zone) override { events.push_back("MainMenuEnd " + std::to_string(zone)); }
};

/// A scene manager that only answers: it loads nothing.
class QuietSceneManager : public CSceneManagerBase {
    SA_COMPONENT(QuietSceneManager)
public:
    // Left empty so that the base class's Start does not run. A test fills in the scene entries
    // and the current index by hand.
    void Start() override {}
};

// ---- the fixture ----------------------------------------------------------------------------

class GameManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<CountingPrefStore>();
        // The raw pointer is taken before ownership moves to the context. Moving a unique_ptr does
        // not move the object, so prefs stays valid for as long as the context keeps this store.
        prefs = store.get();
        ctx.prefs = std::move(store);
        ctx.log.AddSink(&log);
        engine.SetEventPump([this](engine::Input& in) {
            // The queue is emptied before its actions run. An action that queues another one
            // therefore reaches the following frame, and the vector being walked is not changed
            // underneath the loop.
            auto actions = std::move(next_frame);
            next_frame.clear();
            for (auto& a : actions) a(in);
        });
        // The subjects are static and survive from one test to the next in the same process.
        // Without the reset, subscriptions of a finished test could still point at its destroyed
        // probe.
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("level");
        Scene().CreateObject("bus").AddComponent<CSubjectCreator>();
        // The probe hears these four keys only. Exact comparisons of bus.keys therefore say
        // nothing about other subjects the manager may publish on.
        for (int32_t key : {CGameSubjects::GameStarted, CGameSubjects::GamePreRunOnce, CGameSubjects::GameEnded,
                            CGameSubjects::OnSequentialCollectRewardEnd})
            CSOA::Subscribe(key, &bus, false);

        processor = &Scene().CreateObject("Level1").AddComponent<RecordingProcessor>();
        app = &Scene().CreateObject("App");
        engine::SceneObject& cam = Scene().CreateObject("Camera", app);
        // A position with three different values. The level-start test expects exactly this point
        // back as the position of the win particles.
        cam.GetTransform().SetPosition({1, 2, 3});
        cam.AddComponent<engine::Camera>();
        engine::SceneObject& stick = Scene().CreateObject("Joystick", app);
        joystick = &stick.AddComponent<engine::Joystick>();
        // Deliberately neither 0 nor 1, so this group can be told apart from the one that the
        // manager switches between those two values.
        stick.AddComponent<engine::CanvasGroup>().alpha = 0.7f;  // the joystick's own look
        gm = &app->AddComponent<SwipeRecordingGameManager>();
        // The manager's references are set by hand after the component was added and before the
        // first frame, so they are in place when the first Tick runs.
        gm->Joystick = joystick;
        gm->LevelProcessor = processor;
        // A static pointer to a member of this fixture, cleared again in TearDown.
        CGameManagerBase::GamePlayScreens = &screens;
    }
    void TearDown() override {
        // These statics outlive the fixture. The pointer would be left on a destroyed object, and
        // the callbacks may have captured locals of the test body, so all three are emptied before
        // the next test begins.
        CGameManagerBase::GamePlayScreens = nullptr;
        CGameManagerBase::IsInstantGameplayLoad = nullptr;
        CGameManagerBase::FitVirtualCameraToScreen = nullptr;
        // The context holds the sink by address, so it is taken out while both still exist.
        ctx.log.RemoveSink(&log);
    }

    engine::Scene& Scene() { return engine.ActiveScene(); }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine.Tick(kDt);
    }
    // Rounds to whole frames instead of truncating. A quotient such as 0.46 / 0.02 may come out
    // slightly below 23 in float, and truncation would then lose a frame: StepFor(0.46f) must be
    // 23 frames.
    void StepFor(float seconds) { Step(static_cast<int>(std::lround(seconds / kDt))); }
    // Queued actions run when the next Tick polls input, not here. Lambdas that capture locals by
    // reference must therefore be followed by a Step() while those locals are still alive.
    void OnNextFrame(std::function<void(engine::Input&)> action) { next_frame.push_back(std::move(action)); }
    /// Started and past Prerun: the level runs.
    void StartAndRun() {
        // Two frames are needed in late mode: StartLevel leaves the state at Init, the first frame
        // brings Prerun and the second Run. ASSERT_EQ returns from the enclosing function, so this
        // helper has to return void.
        gm->StartLevel();
        Step(2);
        ASSERT_EQ(gm->GameManagerState, GS::Run);
    }
    /// A camera rig as a level object holds it: the tagged group with the virtual camera below.
    engine::SceneObject& MakeRig(bool with_shaker) {
        // Builds the rig without handing it over; the caller does that with SetVirtualCameraRig.
        // As a side effect it points vcam_ at the new camera, and shaker_ at the new shaker if one
        // was asked for.
        engine::SceneObject& rig = Scene().CreateObject("CMRig");
        rig.SetTag("CMCamera");
        engine::SceneObject& vcam = Scene().CreateObject("VCam", &rig);
        vcam_ = &vcam.AddComponent<FakeVirtualCamera>();
        if (with_shaker) shaker_ = &vcam.AddComponent<FakeShaker>();
        return rig;
    }

    // The declaration order of these members matters, since they are destroyed in reverse. The
    // engine goes first, then the scope, then the context, and the sink, screens and probe go last
    // because objects in the engine may still refer to them.
    engine::CaptureLogSink log;
    FakeScreens screens;
    BusProbe bus;
    CountingPrefStore* prefs = nullptr;
    std::vector<std::function<void(engine::Input&)>> next_frame;
    engine::EngineContext ctx;
    // Makes ctx the current context. It stands between ctx and engine so that the context is
    // current while the engine is built and also while it is torn down.
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::SceneObject* app = nullptr;
    RecordingProcessor* processor = nullptr;
    engine::Joystick* joystick = nullptr;
    SwipeRecordingGameManager* gm = nullptr;
    FakeVirtualCamera* vcam_ = nullptr;
    FakeShaker* shaker_ = nullptr;
};

// ---- states and results -------------------------------------------------------------------

TEST_F(GameManagerTest, LateModeRunsFromStartToEndedInOrder) {
    std::vector<GS> seen;
    // Adds a state only when it differs from the last one seen. It is called after each step that
    // may change the state, so a state passed through inside one call would not be noticed.
    auto note = [&] {
        if (seen.empty() || seen.back() != gm->GameManagerState) seen.push_back(gm->GameManagerState);
    };
    gm->StartLevel();
    note();
    // Published within StartLevel itself, before any frame has run.
    EXPECT_EQ(bus.keys, std::vector<int32_t>{CGameSubjects::GameStarted});
    // Five frames leave room beyond the two that reach Run, so RunLevel is called at least once
    // before its effects are checked.
    for (int i = 0; i < 5; ++i) {
        Step();
        note();
    }
    EXPECT_TRUE(gm->GetIsGameRunning());
    EXPECT_TRUE(processor->jobs_ran_in_run);

    gm->SetEndGameState(EEndGameState::Win);  // the processor decides ...
    // The request only sets the state to EndRequest. The following frame turns it into Ending,
    // which is why note() is called on both sides of the Step().
    gm->EndLevelRequest();                    // ... and the application controller asks to end
    note();
    Step();
    note();
    // Taken right after the frame that entered Ending, because the interval is counted from there
    // and not from the request.
    const float ending_started = engine.Context().time.GetTime();
    // 23 frames, which must still lie inside the ending interval. The 5 frames further down bring
    // the total to 28, or 0.56 s, which must lie beyond it. A change of GameEndingIntervalSec
    // outside that window needs new numbers here.
    StepFor(0.46f);
    EXPECT_EQ(gm->GameManagerState, GS::Ending) << "ended before GameEndingIntervalSec";
    EXPECT_TRUE(bus.ended.empty());
    StepFor(0.1f);
    note();

    EXPECT_EQ(seen, (std::vector<GS>{GS::Init, GS::Prerun, GS::Run, GS::EndRequest, GS::Ending, GS::Ended}));
    EXPECT_EQ(processor->Folded(),
              (std::vector<std::string>{"StartLevel", "PrerunOnce", "RunLevel", "LevelEndingStarted", "EndLevel"}));
    EXPECT_EQ(bus.keys, (std::vector<int32_t>{CGameSubjects::GameStarted, CGameSubjects::GamePreRunOnce,
                                              CGameSubjects::GameEnded}));
    // A lower bound read from the manager's own field, in addition to the fixed times above.
    EXPECT_GT(engine.Context().time.GetTime() - ending_started, gm->GameEndingIntervalSec);
    EXPECT_FALSE(CJobBase::IsGameRunning()) << "jobs step only while play runs";
    EXPECT_EQ(prefs->syncs, 1) << "one checkpoint of the store per level end";
}

TEST_F(GameManagerTest, InstantModeWaitsForTheFirstTapThenRuns) {
    // The launch mode is asked for through this callback, so it has to be set before the level is
    // started.
    CGameManagerBase::IsInstantGameplayLoad = [] { return true; };
    gm->StartLevel();
    // The first frame enters the waiting state and the other three each call the waiting hook,
    // which gives the three equal entries below. The raw list is compared here, since folding
    // would hide that the hook runs on each waiting frame.
    Step(4);
    EXPECT_EQ(gm->GameManagerState, GS::WaitTabToStartInInstantMode);
    EXPECT_EQ(processor->hooks, (std::vector<std::string>{"StartLevel", "RunLevelAtTabToStartWait",
                                                          "RunLevelAtTabToStartWait", "RunLevelAtTabToStartWait"}));
    EXPECT_FALSE(CJobBase::IsGameRunning());

    // Takes effect within the call: the add-on screens and the Prerun state are checked before
    // another frame runs.
    gm->NotifyInstantModeTabToStartReceived();
    EXPECT_EQ(screens.calls, std::vector<std::string>{"AddOns on"});
    EXPECT_EQ(gm->GameManagerState, GS::Prerun);
    Step(2);
    EXPECT_EQ(gm->GameManagerState, GS::Run);
    EXPECT_EQ(processor->Folded().back(), "RunLevel");
    EXPECT_EQ(bus.Count(CGameSubjects::GamePreRunOnce), 1);
}

TEST_F(GameManagerTest, ResultReachesGameEndedAndTheResultText) {
    struct Case {
        EEndGameState result;
        bool is_win, is_fail;
        const char* text;
    };
    const Case cases[] = {
        {EEndGameState::Win, true, false, "Completed"},
        {EEndGameState::Fail, false, true, "Failed"},
        {EEndGameState::YetUndetermined, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::EnumToName(c.result)));
        // The same manager plays three levels in a row, so this also covers starting again from
        // Ended. The probe is not cleared in between, hence back() for the latest record.
        StartAndRun();
        EXPECT_FALSE(gm->GetIsGameEnded()) << "each level start clears the result";
        gm->SetEndGameState(c.result);
        // This getter follows the result and not the state. After Win it is already true here,
        // although the state is still Run.
        EXPECT_EQ(gm->GetIsGameEnded(), c.result != EEndGameState::YetUndetermined);
        EXPECT_EQ(gm->GetIsLevelWin(), c.is_win);
        EXPECT_EQ(gm->GetIsLevelFailed(), c.is_fail);
        gm->EndLevelRequest();
        // 30 frames: one to go from EndRequest to Ending, and the rest to outlast the ending
        // interval.
        StepFor(0.6f);
        ASSERT_EQ(gm->GameManagerState, GS::Ended);
        ASSERT_FALSE(bus.ended.empty());
        EXPECT_EQ(bus.ended.back().IsWin, c.is_win);
        EXPECT_EQ(bus.ended.back().IsFail, c.is_fail);
        EXPECT_FALSE(bus.ended.back().IsDraw);
        EXPECT_EQ(gm->GetGameResultText(), c.text);
    }
    // Three levels, three records. An undetermined result also ends the level and is published,
    // with both flags false.
    EXPECT_EQ(bus.Count(CGameSubjects::GameEnded), 3);
}

TEST_F(GameManagerTest, SceneThatCannotBeFailedOrWonReadsCompleted) {
    engine::SceneObject& o = Scene().CreateObject("scenes");
    // Switched off while it is being set up, so that the scene entries are complete before the
    // manager becomes active.
    o.SetActive(false);
    auto& sm = o.AddComponent<QuietSceneManager>();
    sm.SceneConfigEntries.resize(3);
    sm.SceneConfigEntries[0].SceneName = "Startup";
    sm.SceneConfigEntries[1].SceneName = "Arena";
    sm.SceneConfigEntries[2].SceneName = "Bonus";
    sm.SceneConfigEntries[2].SceneType = ESceneType::Bonus;
    o.SetActive(true);
    ASSERT_EQ(CSceneManagerBase::Instance, &sm);

    // No level is started in this test: the result text is worked out from the stored result and
    // the current scene entry.
    gm->SetEndGameState(EEndGameState::Fail);
    // Picks the scene entry that decides the text. Index 1 keeps the default type and reads
    // "Failed", while index 2 is the bonus scene and reads "Completed" for the same failed result.
    sm.LastSceneInd = 1;
    EXPECT_EQ(gm->GetGameResultText(), "Failed");
    sm.LastSceneInd = 2;
    EXPECT_EQ(gm->GetGameResultText(), "Completed");
    // In an ordinary scene an undetermined result gives an empty text. The bonus type takes
    // precedence over that as well.
    gm->SetEndGameState(EEndGameState::YetUndetermined);
    EXPECT_EQ(gm->GetGameResultText(), "Completed");
}

TEST_F(GameManagerTest, ImmediateEndDuringTheEndingIntervalPublishesGameEndedOnce) {
    StartAndRun();
    gm->SetEndGameState(EEndGameState::Fail);
    gm->EndLevelRequest();
    // One frame takes the request to Ending, so the immediate end below arrives while the interval
    // is still running.
    Step();
    ASSERT_EQ(gm->GameManagerState, GS::Ending);
    gm->ImmadiateEndLevel();
    EXPECT_EQ(gm->GameManagerState, GS::Ended);
    // Longer than the whole ending interval. If the wait that had begun were still alive, it would
    // run out here and publish GameEnded a second time.
    StepFor(1.0f);
    // A skip from the result screen ends the level again through the controller.
    gm->ImmadiateEndLevel();
    EXPECT_EQ(bus.Count(CGameSubjects::GameEnded), 1);
    EXPECT_EQ(processor->Folded().back(), "EndLevel");
    // The checkpoint belongs to the one real level end, so the repeated call must not write the
    // store again either.
    EXPECT_EQ(prefs->syncs, 1);
}

TEST_F(GameManagerTest, WithoutALevelProcessorHooksAreSkippedAndNothingIsPublishedAtTheEnd) {
    // Only the manager's reference is dropped. The component stays in the scene, so its empty hook
    // list at the end shows that the manager does not find it some other way.
    gm->LevelProcessor = nullptr;
    StartAndRun();
    gm->ImmadiateEndLevel();
    EXPECT_EQ(gm->GameManagerState, GS::Ended);
    EXPECT_EQ(bus.Count(CGameSubjects::GameStarted), 1);
    // The start is published without a processor, but the end is not. Subscribers cannot rely on
    // each GameStarted being followed by a GameEnded.
    EXPECT_EQ(bus.Count(CGameSubjects::GameEnded), 0);
    EXPECT_TRUE(processor->hooks.empty());
}

TEST_F(GameManagerTest, LevelStartResetsThePerLevelValues) {
    // Values other than zero go in first. Otherwise the zeros below would also pass if StartLevel
    // reset nothing.
    gm->SetCoinCollected(40);
    gm->SetProgressPercent(70, true);
    gm->SetFeverModePercent(30);
    gm->SetItemCount(5);
    gm->StartLevel();
    EXPECT_EQ(gm->GetCoinCollected(), 0);
    EXPECT_EQ(gm->GetProgressPercent(), 0);
    EXPECT_EQ(gm->GetFeverModePercent(), 0);
    EXPECT_EQ(gm->GetItemCount(), 0);
    EXPECT_EQ(gm->GetWinParticlesPosition(), (Vec3{1, 2, 3})) << "the camera's position";
}

TEST_F(GameManagerTest, ControllerHooksReachTheLevelProcessor) {
    // Called without starting a level: these hooks are passed on at once, whatever state the
    // manager is in after construction.
    gm->ReturnedToMainMenu();
    gm->OnRestartEntered();
    gm->OnLevelSkipped();
    EXPECT_EQ(processor->hooks, (std::vector<std::string>{"ReturnedToMainMenu", "OnRestartEntered", "OnLevelSkipped"}));
    EXPECT_FALSE(gm->GetGameIsReadyToShowInterstitialAd());
}

// Records just the two level phases a job is told about, in the order they come.
class PhaseJob : public CJobBase {
    SA_COMPONENT(PhaseJob)
public:
    std::vector<std::string> heard;
    void OnPrerunOnce() override { heard.push_back("Prerun"); }
    void OnLevelEnded() override { heard.push_back("Ended"); }
};

TEST_F(GameManagerTest, JobRunnerHearsPlayBeginAndLevelEnd) {
    Scene().CreateObject("runner").AddComponent<CJobRunner>();
    // Neither the runner nor the manager is given a reference to this job. Both objects exist
    // before the level starts, so the runner can have picked the job up by then.
    auto& job = Scene().CreateObject("job").AddComponent<PhaseJob>();
    StartAndRun();
    gm->ImmadiateEndLevel();
    EXPECT_EQ(job.heard, (std::vector<std::string>{"Prerun", "Ended"}));
}

// ---- keyboard and fail reasons --------------------------------------------------------------

TEST_F(GameManagerTest, ForcedResultShortcuts) {
    struct Case {
        // Order matters: the shortcut key must be last, because the trace text names it as the
        // pressed key and counts the rest as held.
        std::vector<Key> keys;  // the last one is pressed while the others are held
        EEndGameState result;
    };
    const Case cases[] = {
        {{Key::LeftMeta, Key::LeftShift, Key::Escape}, EEndGameState::Fail},
        {{Key::LeftMeta, Key::LeftShift, Key::W}, EEndGameState::Win},
        {{Key::LeftShift, Key::W}, EEndGameState::YetUndetermined},
        {{Key::LeftMeta, Key::Escape}, EEndGameState::YetUndetermined},
        {{Key::LeftMeta, Key::LeftShift, Key::S}, EEndGameState::YetUndetermined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(engine::KeyName(c.keys.back())) + " with " + std::to_string(c.keys.size() - 1) +
                     " held");
        // A forced result stays until the next level start clears it. Without a restart, the Win
        // of the second case would still be there in the third, which expects an undetermined
        // result.
        StartAndRun();
        OnNextFrame([&](engine::Input& in) {
            for (Key k : c.keys) in.PressKey(k);
        });
        Step();
        EXPECT_EQ(gm->EndGameState, c.result);
        // Lets go of all keys and gives the release a frame of its own, so that no modifier is
        // still held when the next case begins.
        OnNextFrame([&](engine::Input& in) {
            for (Key k : c.keys) in.ReleaseKey(k);
        });
        Step();
    }
}

TEST_F(GameManagerTest, FailReasonIsStampedWithUnscaledSecondsSinceLevelStart) {
    auto& errors = Scene().CreateObject("errors").AddComponent<CErrorManagerBase>();
    // Puts 0.2 s on the clock before the level starts. A stamp counted from engine start would
    // then read about 1.2 and miss the expected 1.0.
    Step(10);
    engine.Context().time.SetTimeScale(0.5f);  // game time runs at half speed; the stamp must not
    gm->StartLevel();
    // 50 frames are 1 s unscaled but 0.5 s of game time at this scale, so the expected 1.0 also
    // rules out a stamp taken from scaled time.
    StepFor(1.0f);
    gm->SetEndGameStateFailWithReason(EEndGameState::Fail, 7);
    EXPECT_EQ(gm->EndGameState, EEndGameState::Fail);
    ASSERT_EQ(errors.FailReasons.size(), 1u);
    EXPECT_EQ(errors.FailReasons[0].FailReason, 7);
    EXPECT_NEAR(errors.FailReasons[0].FailTimeSec, 1.0f, 1e-3f);
}

// ---- pointer input --------------------------------------------------------------------------

TEST_F(GameManagerTest, TouchPressHoldAndReleaseReachTheProcessor) {
    StartAndRun();
    // Drops the hooks from level start, leaving only what happens from the press onwards.
    processor->hooks.clear();
    OnNextFrame([](engine::Input& in) { in.PointerDown({100, 200}); });
    Step();
    EXPECT_EQ(gm->MouseState, EMouseState::Down);
    EXPECT_EQ(gm->TouchStart.Position, (Vec2{100, 200}));
    Step(2);
    OnNextFrame([](engine::Input& in) { in.PointerUp(); });
    Step();
    // Up lasts for a single frame. The next one, without new input, goes back to Idle.
    EXPECT_EQ(gm->MouseState, EMouseState::Up);
    Step();
    EXPECT_EQ(gm->MouseState, EMouseState::Idle);
    std::vector<std::string> touch;
    // RunLevel is called on each frame of play and so lies between the touch hooks. It is filtered
    // out to leave only their order.
    for (const auto& h : processor->hooks)
        if (h != "RunLevel") touch.push_back(h);
    EXPECT_EQ(touch,
              (std::vector<std::string>{"OnMouseDownStart", "OnMouseDown", "OnMouseDown", "OnMouseDown", "OnMouseUp"}));
}

TEST_F(GameManagerTest, TapShorterThanAFrameStillEndsTheTouch) {
    StartAndRun();
    // Both edges arrive in one input poll, so the pointer is already up again when the manager
    // first looks and no later frame brings another release. The manager has to conclude from the
    // pointer's state that the touch is over.
    OnNextFrame([](engine::Input& in) {
        in.PointerDown({10, 10});
        in.PointerUp();
    });
    Step();
    // A second frame is given because the touch may begin on one frame and end on the next.
    Step();
    EXPECT_EQ(gm->MouseState, EMouseState::Up) << "a lost release edge must not leave the touch held";
}

TEST_F(GameManagerTest, FlicksBecomeSwipes) {
    // Angles run clockwise from straight up. A delta of (80, -10) lies 82.875 degrees off straight
    // down, so 180 - 82.875 = 97.125, recorded as 97. OnSwipe gets this raw angle, while the up
    // and down hooks get a folded one, here 90 for a nearly level swipe to the right and -90 to
    // the left.
    struct Case {
        int frames;  // press to release, 0.02 s each
        Vec2 delta;  // pixels
        std::vector<std::string> swipes;
    };
    const Case cases[] = {
        {10, {0, 60}, {"Swipe 0", "Up 0"}},
        {15, {0, 60}, {}},  // 0.3 s: a drag, not a flick
        {10, {0, -60}, {"Swipe 180", "Down 180"}},
        {10, {80, -10}, {"Swipe 97", "Up 90"}},
        {10, {-80, -10}, {"Swipe 263", "Up -90"}},
        {10, {40, 40}, {"Swipe 45", "Up 45"}},
        {10, {30, 0}, {"Swipe 90"}},      // too short for a horizontal swipe
        {10, {-80, -40}, {"Swipe 243"}},  // down-left of the folded bands
    };
    StartAndRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.delta.x) + ", " +
                     std::to_string(c.delta.y));
        // All cases share one running level, so only the recorder is reset between them.
        gm->swipes.clear();
        const Vec2 start{500, 800};
        OnNextFrame([&](engine::Input& in) { in.PointerDown(start); });
        // The first of these frames delivers the press and the release comes on the frame after
        // the last. The two are thus exactly c.frames apart: 10 frames make 0.2 s and count as a
        // flick, 15 make 0.3 s and do not.
        Step(c.frames);
        OnNextFrame([&](engine::Input& in) {
            // The move comes in the same frame as the release and before it, so the touch ends at
            // the new position. Only the two end points matter here, not the path between them.
            in.PointerMove(start + c.delta);
            in.PointerUp();
        });
        Step(2);
        EXPECT_EQ(gm->swipes, c.swipes);
    }
}

TEST_F(GameManagerTest, TouchesAreLoggedByScreenZoneWhileWaitingAndDuringPlay) {
    auto& analytics = Scene().CreateObject("analytics").AddComponent<RecordingAnalytics>();
    // The manager reaches analytics through this static instance. If another object held it, the
    // event lists below would stay empty for the wrong reason.
    ASSERT_EQ(CAnalyticsManager::AnalyticsManagerInstance, &analytics);
    const Vec2 at{1000, 1800};  // top right
    // Computed with the same function that the manager's events go through, so the test does not
    // depend on how the zones are numbered.
    const std::string zone = std::to_string(analytics.GetSceenTouchZone(at));
    struct Case {
        bool instant_mode_wait;
        bool main_menu_logging, gameplay_logging;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {true, true, true, {"MainMenuStart " + zone, "MainMenuEnd " + zone}},
        {true, false, true, {}},
        {false, true, true, {"GamePlayStart " + zone, "GamePlayEnd " + zone}},
        {false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.instant_mode_wait ? "waiting" : "playing") + (c.main_menu_logging ? " menu" : "") +
                     (c.gameplay_logging ? " play" : ""));
        analytics.events.clear();
        gm->MainMenuTouchAnalyticsLogEnabled = c.main_menu_logging;
        gm->GamePlayTouchAnalyticsLogEnabled = c.gameplay_logging;
        // Captures the case by reference. That holds because each round replaces the callback, and
        // TearDown clears the last one before another frame can run.
        CGameManagerBase::IsInstantGameplayLoad = [&c] { return c.instant_mode_wait; };
        gm->StartLevel();
        // Two frames suffice for either mode: one of them brings the waiting state, and both
        // together bring Run.
        Step(2);
        OnNextFrame([&](engine::Input& in) { in.PointerDown(at); });
        // Keeps the touch down for three frames, so start and end are logged from separate frames.
        Step(3);
        OnNextFrame([](engine::Input& in) { in.PointerUp(); });
        Step(2);
        EXPECT_EQ(analytics.events, c.events);
    }
}

// ---- camera ---------------------------------------------------------------------------------

TEST_F(GameManagerTest, ShakeProfilesReachTheRigsShaker) {
    gm->SetVirtualCameraRig(&MakeRig(true));
    struct Case {
        const char* name;
        // Wraps each call so that the profile method, the named shortcuts and the custom shake go
        // through the same checks. The table also fixes which shortcut equals which profile:
        // ShakeSmall is Level1, ShakeCameraWeak is Level4 and ShakeCameraStrong is Level5.
        std::function<void()> shake;
        float amplitude, frequency, duration;
    };
    const Case cases[] = {
        {"Level1", [&] { gm->CameraShakeWithProfile(ECameraShakeProfile::Level1); }, 0.5f, 20, 0.05f},
        {"Level2", [&] { gm->CameraShakeWithProfile(ECameraShakeProfile::Level2); }, 1, 10, 0.5f},
        {"Level3", [&] { gm->CameraShakeWithProfile(ECameraShakeProfile::Level3); }, 2, 10, 0.5f},
        {"Level4", [&] { gm->CameraShakeWithProfile(ECameraShakeProfile::Level4); }, 3, 10, 0.5f},
        {"Level5", [&] { gm->CameraShakeWithProfile(ECameraShakeProfile::Level5); }, 10, 15, 0.5f},
        {"ShakeSmall", [&] { gm->ShakeSmall(); }, 0.5f, 20, 0.05f},
        {"ShakeCameraWeak", [&] { gm->ShakeCameraWeak(); }, 3, 10, 0.5f},
        {"ShakeCameraStrong", [&] { gm->ShakeCameraStrong(); }, 10, 15, 0.5f},
        {"Custom", [&] { gm->CameraShakeCustom(4, 5, 6); }, 4, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shaker_->shakes.clear();
        c.shake();
        // Exactly one call per request. This is an ASSERT because the lines below read the first
        // entry and would go out of range on an empty list.
        ASSERT_EQ(shaker_->shakes.size(), 1u);
        EXPECT_FLOAT_EQ(shaker_->shakes[0].amplitude, c.amplitude);
        EXPECT_FLOAT_EQ(shaker_->shakes[0].frequency, c.frequency);
        EXPECT_FLOAT_EQ(shaker_->shakes[0].duration, c.duration);
    }
}

TEST_F(GameManagerTest, ShakesWithoutAShakerAreSkipped) {
    // A rig with a camera but no shaker. The missing shaker must read as null and must not keep
    // the camera from being used.
    gm->SetVirtualCameraRig(&MakeRig(false));
    EXPECT_EQ(gm->GetCameraShaker(), nullptr);
    gm->ShakeCameraStrong();  // nothing to shake, nothing breaks
    // Passing null gives the rig up: the virtual camera must be gone afterwards, and a shake is
    // still allowed.
    gm->SetVirtualCameraRig(nullptr);
    gm->ShakeSmall();
    EXPECT_EQ(gm->GetVirtualCamera(), nullptr);
}

TEST_F(GameManagerTest, RigHandOverSetsLensTargetAndOffset) {
    // The switch and both distances are set before the rig is handed over, because the clip planes
    // are applied during that call.
    gm->OverrideCameraFarNearPlaneDistance = true;
    gm->NearClipDistanceMeter = 0.5f;
    gm->FarClipDistanceMeter = 300.0f;
    engine::Component* fitted = nullptr;
    // The callback receives the camera as a component. It captures a local of this test, which is
    // fine as long as it is cleared when the test ends.
    CGameManagerBase::FitVirtualCameraToScreen = [&](engine::Component& vc) { fitted = &vc; };
    engine::SceneObject& rig = MakeRig(true);
    rig.SetActive(false);  // a level object hands its rig over before it is switched on
    gm->SetVirtualCameraRig(&rig);
    // The fake has two base classes, so its address as an IVirtualCamera can differ from its
    // address as a component. The cast makes the pointer conversion explicit.
    EXPECT_EQ(gm->GetVirtualCamera(), static_cast<IVirtualCamera*>(vcam_));
    EXPECT_EQ(fitted, vcam_);
    EXPECT_FLOAT_EQ(vcam_->near_clip, 0.5f);
    EXPECT_FLOAT_EQ(vcam_->far_clip, 300.0f);

    gm->SetCameraTarget(&app->GetTransform());
    EXPECT_EQ(vcam_->target, &app->GetTransform());
    gm->SetVirtualCameraFollowOffset({0, 5, -8});
    EXPECT_EQ(gm->GetVirtualCameraFollowOffset(), (Vec3{0, 5, -8}));

    // From here on the processor's own offset must win. StartLevel is expected to replace the {0,
    // 5, -8} set just above.
    processor->OverrideVirtualCameraSettings = true;
    processor->VirtualCameraOffSet = {0, 9, -12};
    gm->StartLevel();
    EXPECT_EQ(vcam_->offset, (Vec3{0, 9, -12})) << "the level processor's override at level start";
}

TEST_F(GameManagerTest, FollowOffsetMovesPerFrameAndMayPassTheTarget) {
    struct Case {
        float duration;
        std::vector<float> z;  // the offset's z after the call and each following frame
    };
    const Case cases[] = {
        {1.0f, {2.5f, 5.0f, 7.5f, 10.0f}},
        {0.9f, {10 * 0.25f / 0.9f, 10 * 0.5f / 0.9f, 10 * 0.75f / 0.9f, 10 * 1.0f / 0.9f}},
    };
    gm->SetVirtualCameraRig(&MakeRig(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        vcam_->offset = {};
        vcam_->offsets_set.clear();
        // Sets the last frame's length to 0.25 s before the call. The move makes its first step
        // inside the call and uses that length, so without this tick the first value would not be
        // 2.5.
        engine.Tick(0.25f);
        const engine::RoutineHandle h = gm->AdjustVirtualCameraFollowOffsetTimed({0, 0, 10}, c.duration);
        // Three further frames complete the move, and the others check that it stays finished: a
        // late write would make offsets_set longer than expected.
        for (int i = 0; i < 6; ++i) engine.Tick(0.25f);
        EXPECT_FALSE(h.IsRunning());
        ASSERT_EQ(vcam_->offsets_set.size(), c.z.size());
        for (size_t i = 0; i < c.z.size(); ++i) EXPECT_NEAR(vcam_->offsets_set[i].z, c.z[i], 1e-4f) << i;
    }
}

// ---- rewards --------------------------------------------------------------------------------

TEST_F(GameManagerTest, SequentialRewardPaysPortionsAtEvenIntervals) {
    // 10 coins in portions of 3 give 3, 3, 3 and a remainder of 1. Spread over 2 s, a full portion
    // takes 2.0 * 3 / 10 = 0.6 s, which is the interval checked below.
    gm->CollectRewardSequential(10, 3, 2.0f, {5, 6}, true, {1, 0, 1});
    float end_time = -1;
    // At most 150 frames, or 3 s, which is more than the expected 4 * 0.6 = 2.4 s. The limit keeps
    // a missing end signal from looping forever, and end_time then stays negative.
    for (int i = 0; i < 150 && end_time < 0; ++i) {
        Step();
        if (bus.Count(CGameSubjects::OnSequentialCollectRewardEnd) == 1) end_time = engine.Context().time.GetTime();
    }
    ASSERT_EQ(screens.collects.size(), 4u);
    const int32_t expected[] = {3, 3, 3, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(screens.collects[i].point, expected[i]);
        EXPECT_FLOAT_EQ(screens.collects[i].factor, 7.0f);
        EXPECT_EQ(screens.collects[i].offset, (Vec2{5, 6}));
        if (i > 0) {
            // One frame of tolerance, because a portion can only be paid on a frame and 0.6 s need
            // not fall exactly on one.
            EXPECT_NEAR(screens.collects[i].time - screens.collects[i - 1].time, 0.6f, kDt + 1e-3f);
        }
    }
    ASSERT_GT(end_time, 0) << "OnSequentialCollectRewardEnd was not published";
    // The end signal does not come with the last portion. It follows after one more full interval,
    // even though that portion was only the remainder.
    EXPECT_NEAR(end_time - screens.collects.back().time, 0.6f, kDt + 1e-3f);
    EXPECT_EQ(gm->GetCoinCollected(), 10);
}

TEST_F(GameManagerTest, RewardsCountCoinsEvenWithoutAScreensController) {
    gm->CollectReward({}, 4, {}, false, 7);
    gm->CollectRewardVeryImportant({}, 5, {});
    gm->CollectRewardVeryImportant({}, 6, {}, 0.3f);
    // The first reward is absent here because the fake stores plain collects in a list of their
    // own.
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"VeryImportant 5", "VeryImportantDelayed 6"}));
    // From here there is nothing to show the reward on, but the coins must still count: 4 + 5 + 6
    // + 10 = 25.
    CGameManagerBase::GamePlayScreens = nullptr;
    gm->CollectReward({}, 10, {}, true, 7);
    EXPECT_EQ(gm->GetCoinCollected(), 25);
}

TEST_F(GameManagerTest, SpendMoneyCallbackRunsOnceAtTheEndOfTheDrop) {
    int called = 0;
    // The callback is held by the manager and must not run yet. In the game the animation reports
    // its end; here the test does so by hand with the calls below.
    gm->SpendMoneyAnimated({1, 0, 1}, 30, 1.0f, 2.0f, [&] { ++called; });
    EXPECT_EQ(screens.calls, std::vector<std::string>{"Spend 30"});
    gm->CallDelegateForAnimatedSpendMoney();
    // A repeated report must find nothing left to run, so the callback is used up by the first
    // one.
    gm->CallDelegateForAnimatedSpendMoney();
    EXPECT_EQ(called, 1);
}

TEST_F(GameManagerTest, ScatteredMoneyStartsAtTheScreenPointOfThePosition) {
    // The point has the camera's x and y and lies 10 units further along z than the camera at {1,
    // 2, 3}.
    gm->CollectRewardAnimatedWithScatteredMoney({1, 2, 13}, 50, 15);
    EXPECT_EQ(screens.calls, std::vector<std::string>{"Scattered 50 x15"});
}

// ---- hints and joystick ---------------------------------------------------------------------

TEST_F(GameManagerTest, HorizontalDragHintEndsAtTheFirstDragFromTheSecondCheckOn) {
    // The touch is already held when the hint starts, the case in which a check made at once would
    // end the hint before anyone could see it.
    OnNextFrame([](engine::Input& in) { in.PointerDown({10, 10}); });
    Step();
    gm->StartHorizontalDragIndicator(10.0f, true);
    EXPECT_EQ(screens.calls, std::vector<std::string>{"ShowDrag"}) << "the held touch does not end the first check";
    // 0.4 s is still before the second check at 0.5 s. The next 0.2 s go past it, and the held
    // touch then ends the hint.
    StepFor(0.4f);
    EXPECT_EQ(screens.Count("HideDrag"), 0);
    StepFor(0.2f);
    EXPECT_EQ(screens.Count("HideDrag"), 1);
    EXPECT_FALSE(gm->HorizontalDragIndicatorCrHandle.IsRunning());
}

TEST_F(GameManagerTest, HorizontalDragHintEndsAfterItsDurationAtAHalfSecondCheck) {
    // The checks come each half second, so a duration of 1.2 s runs out between those at 1.0 and
    // 1.5. The hint is therefore still shown at 1.4 s and gone at 1.6 s.
    gm->StartHorizontalDragIndicator(1.2f, true);
    StepFor(1.4f);
    EXPECT_EQ(screens.Count("HideDrag"), 0);
    StepFor(0.2f);
    EXPECT_EQ(screens.Count("HideDrag"), 1);
}

TEST_F(GameManagerTest, SkippingTheLevelStopsAndHidesTheDragHint) {
    gm->StartHorizontalDragIndicator(10.0f, false);
    // The skip does three things in one call: it stops the hint's routine, hides the hint and
    // passes the hook on to the processor.
    gm->OnLevelSkipped();
    EXPECT_FALSE(gm->HorizontalDragIndicatorCrHandle.IsRunning());
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"ShowDrag", "HideDrag"}));
    EXPECT_EQ(processor->hooks, std::vector<std::string>{"OnLevelSkipped"});
    // Goes past further half-second checks, to show that the stopped routine does not hide the
    // hint a second time.
    StepFor(1.0f);
    EXPECT_EQ(screens.Count("HideDrag"), 1);
}

TEST_F(GameManagerTest, FrameCheckedHintsEndAtTheNextFrameOnTheirTrigger) {
    StartAndRun();
    // Tap and drag: a held touch.
    OnNextFrame([](engine::Input& in) { in.PointerDown({10, 10}); });
    Step();
    const engine::RoutineHandle tap = gm->StartTapAndDragIndicator(10.0f, true);
    EXPECT_TRUE(tap.IsRunning());
    // One frame is enough here, because this hint looks at the touch on each frame and not each
    // half second as the horizontal drag hint does.
    Step();
    EXPECT_FALSE(tap.IsRunning());
    EXPECT_EQ(screens.Count("HideTapAndDrag"), 1);

    // Horizontal swipe: the last touch was a quick flick.
    OnNextFrame([](engine::Input& in) { in.PointerUp(); });
    Step(2);
    // Guards the setup. The swipe hint judges the last finished touch by its length, so the next
    // step would prove nothing if this touch had been too long for a flick.
    ASSERT_LE(gm->TouchEnd.TimeSec - gm->TouchStart.TimeSec, CGameManagerBase::MaxSwipeDurationSec);
    const engine::RoutineHandle swipe = gm->StartHorizontalSwipeIndicator(10.0f, true);
    Step();
    EXPECT_FALSE(swipe.IsRunning());
    EXPECT_EQ(screens.Count("HideSwipe"), 1);

    // Without exit_first_drag only the duration ends it.
    const engine::RoutineHandle timed = gm->StartHorizontalSwipeIndicator(0.1f, false);
    // The duration of 0.1 s is 5 frames, so the hint is still running after 3 and over after 6.
    // The quick touch from before is still the last one, and without the flag it must not end the
    // hint.
    Step(3);
    EXPECT_TRUE(timed.IsRunning());
    Step(3);
    EXPECT_FALSE(timed.IsRunning());
}

TEST_F(GameManagerTest, JoystickDrawingFollowsTheSettingEveryFrame) {
    // Reads the groups on the joystick's object in component order. The first is the one the
    // fixture added and the second is the one the manager adds for itself, so a list of two also
    // shows that it is added only once.
    auto alphas = [&] {
        std::vector<engine::CanvasGroup*> groups;
        joystick->GetSceneObject().GetComponents(groups);
        std::vector<float> out;
        for (const auto* g : groups) out.push_back(g->alpha);
        return out;
    };
    Step();
    EXPECT_EQ(alphas(), (std::vector<float>{0.7f, 1.0f})) << "the joystick's own group is left alone";
    // The method changes the drawing at once, without a frame in between.
    gm->ShowJoystick(false);
    EXPECT_EQ(alphas(), (std::vector<float>{0.7f, 0.0f}));
    EXPECT_EQ(engine::CanvasGroup::StateOf(joystick->GetSceneObject()).blocks_raycasts, true) << "input stays";
    // Writing the field directly changes nothing by itself. The manager compares it on the next
    // frame, hence the Step() before the check.
    gm->ShowJoystickGraphics = true;
    Step();
    EXPECT_EQ(alphas(), (std::vector<float>{0.7f, 1.0f}));

    gm->Joystick = nullptr;
    // Several frames, because the missing reference is met again on each of them while the message
    // may be logged only once.
    Step(5);
    EXPECT_EQ(log.Count("Joystick is not assigned"), 1) << "a missing joystick is said once";
}

// ---- the game's subclass ----------------------------------------------------------------------

TEST(ProductSpecificGameManagerTest, RewardsWithMoveFactorSevenAndCountsDown) {
    // This test builds its own engine without the fixture, so the order is repeated here: context,
    // scope, engine. They are destroyed the other way round.
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    FakeScreens screens;
    CGameManagerBase::GamePlayScreens = &screens;
    CSubjectCreator::ResetForTests();
    engine.CreateActiveScene("level");
    engine.ActiveScene().CreateObject("bus").AddComponent<CSubjectCreator>();
    auto& gm = engine.ActiveScene().CreateObject("App").AddComponent<CProductSpecificGameManager>();
    // Both statics must name the same object: code that knows only the base class and code that
    // knows the subclass then work on one manager and one coin count.
    EXPECT_EQ(CProductSpecificGameManager::ProductSpecificGameManagerInstance, &gm);
    EXPECT_EQ(CGameManagerBase::Instance, &gm);

    // Called without a move factor. The subclass supplies 7, which the recorded factor below
    // confirms.
    gm.CollectReward({1, 1, 1}, 12, {}, true);
    ASSERT_EQ(screens.collects.size(), 1u);
    EXPECT_FLOAT_EQ(screens.collects[0].factor, 7.0f);
    EXPECT_EQ(gm.CoinCollected, 12);

    gm.StartCountDown();
    // At most 200 frames, or 4 s, against an expected 3.25 s. The limit ends the test if the
    // countdown never completes.
    for (int i = 0; i < 200 && !gm.CountDownComplete; ++i) engine.Tick(kDt);
    EXPECT_EQ(screens.calls, (std::vector<std::string>{"Caption 3", "Caption 2", "Caption 1", "Caption Start"}));
    ASSERT_TRUE(gm.CountDownComplete);
    // 0.75 s between the steps, and "Start" held 1 s.
    EXPECT_NEAR(ctx.time.GetTime(), 3 * 0.75f + 1.0f, 3 * kDt + 1e-3f);
    // The pointer refers to a local of this test, and no fixture clears it here, so it must be
    // emptied before screens goes out of scope.
    CGameManagerBase::GamePlayScreens = nullptr;
}

}  // namespace
