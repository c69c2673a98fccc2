// Settings panels (stored keys, audio pause, haptics switch, bus events), the question dialog,
// and the small widgets (slide-in button, star reveals, staged progress strip).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
#include "framework/CSubjectCreator.h"
#include "framework/Time.h"
#include "services/CAdsManager.h"
#include "services/CVibrationManager.h"
#include "ui/CSettingsUI.h"
#include "ui/SmallWidgets.h"

using namespace engine;
using Keys = CProductSpecificGameSubjects;

namespace {

// Fixed step for every tick, so frame counts in the tests convert straight to time: 50 frames make
// one second.
constexpr float kDt = 0.02f;

// Keeps the key of each event it receives, in order of arrival, so tests can check both which
// events were sent and how many. A null argument is recorded as -1 instead of being dereferenced.
class KeyRecorder : public IObserver {
public:
    std::vector<int> keys;
    void UpdateObserver(CObserverArgs* obj) override { keys.push_back(obj ? obj->Key : -1); }
};

// Gives each test a new context, engine and scene with a canvas. Tests that need wired components
// build them in their own bodies or in a derived fixture.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        // The creator and the clock are reached through static calls, not through fixture members,
        // so both are reset before the scene is built to keep one test's state out of the next.
        CSubjectCreator::ResetForTests();
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        // Only these three keys are subscribed, so exact comparisons of bus.keys say nothing about
        // other events on the bus.
        for (int key : {Keys::OnSettingsPanelOpened, Keys::OnSettingsPanelClosed, Keys::OnThreeStarUIShowUpComplete})
            CSOA::Subscribe(key, &bus, false);
        canvas = &engine.ActiveScene().CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
    }
    // bus is declared after engine and is therefore destroyed before it. Unsubscribing here, while
    // all members still exist, keeps the bus from holding a pointer to a dead observer.
    void TearDown() override {
        for (int key : {Keys::OnSettingsPanelOpened, Keys::OnSettingsPanelClosed, Keys::OnThreeStarUIShowUpComplete})
            CSOA::Unsubscribe(key, &bus);
    }
    // A null parent means the canvas, so this can be called only after SetUp has created it. The
    // RectTransform is already added here; callers fetch it with GetComponent when they need to
    // size the object.
    SceneObject& Child(const char* name, SceneObject* parent) {
        SceneObject& o = engine.ActiveScene().CreateObject(name);
        o.GetTransform().SetParent(parent ? parent : canvas, false);
        o.AddComponent<RectTransform>();
        return o;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    // The default fallback of -99 is a value no test expects, so a key that was never written
    // fails the comparison instead of passing as a stored 0.
    int32_t Stored(std::string_view key, int32_t fallback = -99) {
        int32_t v = fallback;
        CPrefKeyManager::GetKeyVal(key, v, fallback);
        return v;
    }

    // Declaration order matters: scope and engine are built from ctx, so it must come first, and
    // reverse destruction then takes the engine down before the scope and the context.
    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    KeyRecorder bus;
    SceneObject* canvas = nullptr;
};

class SettingsPanelTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Holds back waking until all references below are assigned. It lives in a unique_ptr so
        // that it can be ended in the middle of the function, after which the subtrees are woken
        // by hand.
        auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
        SceneObject& vib_obj = engine.ActiveScene().CreateObject("vibration");
        vibration = &vib_obj.AddComponent<CVibrationManager>();
        SceneObject& root = Child("SettingsRoot", nullptr);
        panel = &Child("SettingsPanel", &root);
        open_button = &Child("SettingsButton", &root);
        open_button->AddComponent<Button>();
        sound_on = &Child("SoundOnButton", panel).AddComponent<Image>();
        sound_on->GetSceneObject().AddComponent<Button>();
        sound_off = &Child("SoundOffButton", panel).AddComponent<Image>();
        sound_off->GetSceneObject().AddComponent<Button>();
        // The vibration icons get no Button, unlike the sound icons, so the tests call
        // OnVibrationButtonClicked directly.
        vib_on = &Child("VibrationOnButton", panel).AddComponent<Image>();
        vib_off = &Child("VibrationOffButton", panel).AddComponent<Image>();
        settings = &root.AddComponent<CSettingsUIV2>();
        settings->SettingsPanel.Reset(panel);
        // Despite the field's name, this object is the button that opens the panel: it is visible
        // while the panel is closed, and clicking it shows the panel.
        settings->SettingsPanelCloseButton.Reset(open_button);
        settings->VolumeActiveIcon.Reset(sound_on);
        settings->VolemanPassiveIcon.Reset(sound_off);
        settings->VibrationActiveIcon.Reset(vib_on);
        settings->VibrationPassiveIcon.Reset(vib_off);
        defer.reset();
        // The vibration manager is woken before the settings component that works with it.
        engine.WakeSubtree(vib_obj);
        engine.WakeSubtree(root);
    }
    CVibrationManager* vibration = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* open_button = nullptr;
    Image *sound_on = nullptr, *sound_off = nullptr, *vib_on = nullptr, *vib_off = nullptr;
    CSettingsUIV2* settings = nullptr;
};

TEST_F(SettingsPanelTest, FirstFrameClosesThePanelAndWritesTheStateBack) {
    Frames(1);
    EXPECT_EQ(bus.keys, (std::vector<int>{Keys::OnSettingsPanelClosed}));
    EXPECT_FALSE(panel->GetActiveSelf());
    EXPECT_TRUE(open_button->GetActiveSelf());
    EXPECT_EQ(Stored("VibrationOff"), 0) << "absent means on, and is written as 0";
    // The two keys have opposite senses: SoundFx is 1 when sound is on, while VibrationOff is 0
    // when vibration is on.
    EXPECT_EQ(Stored("SoundFx"), 1);
    EXPECT_TRUE(vib_on->GetSceneObject().GetActiveSelf());
    EXPECT_FALSE(vib_off->GetSceneObject().GetActiveSelf());
}

TEST_F(SettingsPanelTest, SwitchesDriveAudioHapticsAndTheStore) {
    // Lets the first-frame close happen before the click, so that it cannot undo the opening.
    Frames(1);
    open_button->GetComponent<Button>()->on_click.Invoke();
    EXPECT_TRUE(panel->GetActiveSelf());
    EXPECT_EQ(bus.keys.back(), Keys::OnSettingsPanelOpened);

    sound_on->GetSceneObject().GetComponent<Button>()->on_click.Invoke();  // on look pressed: off
    EXPECT_TRUE(ctx.audio.IsListenerPaused());
    EXPECT_EQ(Stored("SoundFx"), 0);
    EXPECT_TRUE(sound_off->GetSceneObject().GetActiveSelf());
    sound_off->GetSceneObject().GetComponent<Button>()->on_click.Invoke();
    EXPECT_FALSE(ctx.audio.IsListenerPaused());
    EXPECT_EQ(Stored("SoundFx"), 1);

    // The argument is the wanted vibration state, so false is stored inverted as VibrationOff = 1,
    // and the manager's own flag follows.
    settings->OnVibrationButtonClicked(false);
    EXPECT_EQ(Stored("VibrationOff"), 1);
    EXPECT_TRUE(vibration->VibrationOff);
    settings->ActivateSettingsPanel(false);
    EXPECT_EQ(bus.keys.back(), Keys::OnSettingsPanelClosed);
}

// The starting state is taken from the listener's pause flag, set before the first frame. The test
// writes no SoundFx value itself; the 0 read at the end is what the panel wrote back.
TEST_F(SettingsPanelTest, StoredSoundOffShowsOffAtStart) {
    ctx.audio.SetListenerPaused(true);
    Frames(1);
    EXPECT_TRUE(sound_off->GetSceneObject().GetActiveSelf());
    EXPECT_FALSE(sound_on->GetSceneObject().GetActiveSelf());
    EXPECT_EQ(Stored("SoundFx"), 0);
}

TEST_F(SettingsTest, OlderSettingsScreenCaptionsAdsSwitchAndToggles) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& ads_obj = engine.ActiveScene().CreateObject("ads");
    auto& ads = ads_obj.AddComponent<CAdsManager>();
    SceneObject& root = Child("SettingsUI", nullptr);
    auto& ui = root.AddComponent<CSettingsUI>();
    auto& sound_text = Child("SoundText", &root).AddComponent<Text>();
    auto& sound_toggle = Child("SoundToggle", &root).AddComponent<Toggle>();
    // Sets the starting state without firing the change callback, so the later SetIsOn(false) is a
    // real change from on to off and updates caption, audio and store at once, with no frame in
    // between.
    sound_toggle.SetIsOnWithoutNotify(true);
    ui.SoundButtonText.Reset(&sound_text);
    ui.SoundToggleButton.Reset(&sound_toggle);
    defer.reset();
    engine.WakeSubtree(ads_obj);
    engine.WakeSubtree(root);
    Frames(1);
    EXPECT_EQ(sound_text.text, "Sound On");
    sound_toggle.SetIsOn(false);
    EXPECT_EQ(sound_text.text, "Sound Off");
    EXPECT_TRUE(ctx.audio.IsListenerPaused());
    EXPECT_EQ(Stored("SoundFx"), 0);

    // A missing AdsOff key counts as 0 here. With the default -99, the last comparison would fail
    // against the 0 written by the second toggle.
    int32_t stored_before = Stored("AdsOff", 0);
    ui.AdsToggleButton();
    EXPECT_EQ(Stored("AdsOff"), 1);
    EXPECT_FALSE(ads.AdsEnabled);
    ui.AdsToggleButton();
    EXPECT_EQ(Stored("AdsOff"), stored_before);
    EXPECT_TRUE(ads.AdsEnabled);
}

TEST_F(SettingsTest, QuestionDialogAnswersOnceAndHides) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& dialog = Child("QuestionPanel", nullptr);
    auto& q = dialog.AddComponent<CQuestionPanelController>();
    auto& ok = Child("Ok", &dialog).AddComponent<Button>();
    auto& cancel = Child("Cancel", &dialog).AddComponent<Button>();
    auto& title = Child("Title", &dialog).AddComponent<Text>();
    q.OkButton.Reset(&ok);
    q.CancelButton.Reset(&cancel);
    q.Title.Reset(&title);
    defer.reset();
    engine.WakeSubtree(dialog);
    Frames(1);

    std::vector<std::pair<int32_t, bool>> answers;
    // The 7 identifies the question and comes back with the answer, so pressing Ok yields {7,
    // true}. The exact vector comparison also proves that the callback ran just once.
    q.AskQuestion("Quit?", "Really?", true, false, false, 7, [&](int32_t k, bool a) { answers.push_back({k, a}); });
    EXPECT_EQ(title.text, "Quit?");
    EXPECT_FALSE(cancel.GetSceneObject().GetActiveSelf());
    ok.on_click.Invoke();
    EXPECT_EQ(answers, (std::vector<std::pair<int32_t, bool>>{{7, true}}));
    EXPECT_FALSE(dialog.GetActiveSelf());
    EXPECT_EQ(q.LastStatus(), EQuestionPanelButtonPressStatus::OkPressed);

    // Sets the waiting state by hand, since the first question is already answered. The next call
    // must then leave the title alone.
    q.AnswerWaiting = true;
    q.AskQuestion("Other", "", true, true, true, 8, nullptr);
    EXPECT_EQ(title.text, "Quit?") << "ignored while an answer is awaited";
}

TEST_F(SettingsTest, SlideInButtonFollowsItsStates) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& o = Child("Slide", nullptr);
    // Size and position are set before waking because the hidden place derives from them: x 10
    // plus width 200 gives 210.
    o.GetComponent<RectTransform>()->SetSize({200, 80});
    o.GetTransform().SetLocalPosition({10, 20, 0});
    auto& slide = o.AddComponent<CSlideInButton>();
    defer.reset();
    engine.WakeSubtree(o);
    Frames(1);
    EXPECT_EQ(o.GetTransform().GetLocalPosition(), (Vec3{210, 20, 0})) << "out: one width to the right";
    slide.SlideOut();
    Frames(5);
    EXPECT_EQ(o.GetTransform().GetLocalPosition(), (Vec3{210, 20, 0})) << "sliding out while hidden is ignored";
    slide.SlideIn();
    // 30 frames are 0.6 s, enough for the slide to finish and bring the button back to its
    // original position.
    Frames(30);
    EXPECT_EQ(slide.ButtonState, EButtonState::Enabled);
    EXPECT_EQ(o.GetTransform().GetLocalPosition(), (Vec3{10, 20, 0}));
    // This field works as a trigger: the component picks it up during a frame, slides out and
    // clears it again.
    slide.TestOut = true;
    Frames(20);
    EXPECT_EQ(slide.ButtonState, EButtonState::Disabled);
    EXPECT_FALSE(slide.TestOut);
}

TEST_F(SettingsTest, ThreeStarRevealCapsAtTheStarsAndPlaysOnce) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& root = Child("Stars", nullptr);
    auto& rating = root.AddComponent<CThreeStarRatingUIV2>();
    std::vector<CUIClipAnimation*> stars;
    for (const char* n : {"s1", "s2", "s3"}) {
        stars.push_back(&Child(n, &root).AddComponent<CUIClipAnimation>());
        rating.StarAnimations.emplace_back(stars.back());
    }
    defer.reset();
    engine.WakeSubtree(root);

    // A negative rating is logged and refused without marking the reveal as played, so the next
    // call can still start it.
    rating.PlayThreeStarRating(-1);
    EXPECT_TRUE(sink.ContainsError("Rating is smaller than 0!!!"));
    EXPECT_FALSE(rating.IsPlayed);
    // 5 is capped to the three stars present. The call with 2 comes after the reveal has started
    // and is ignored; a restart would raise the play counts above 1.
    rating.PlayThreeStarRating(5);
    rating.PlayThreeStarRating(2);
    // The reveal needs 2 s, or 100 frames; 150 frames leave a second to spare, in which a repeated
    // completion event would show up.
    Frames(150);  // 0.5 s + 3 x 0.5 s
    for (auto* s : stars) EXPECT_EQ(s->PlayCount(), 1);
    EXPECT_EQ(bus.keys, (std::vector<int>{Keys::OnThreeStarUIShowUpComplete}));
}

TEST_F(SettingsTest, StagedStripBuildsCellsAndFinishesItsStages) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& root = Child("Strip", nullptr);
    SceneObject& cell = Child("Cell", &root);
    cell.AddComponent<Image>();
    cell.AddComponent<CStagedUIItem>();
    auto& strip = root.AddComponent<CStagedProgressUI>();
    strip.CellTemplate.Reset(&cell);
    defer.reset();
    engine.WakeSubtree(root);
    // The template is hidden only after the wake, so it has been through waking with the rest of
    // the strip.
    cell.SetActive(false);
    Frames(5);
    EXPECT_TRUE(strip.Items.empty()) << "waits for a stage count";
    strip.SetStageCount(3);
    Frames(2);
    // A fatal assertion, because Items[0] is read below and would be out of range on an empty
    // list.
    ASSERT_EQ(strip.Items.size(), 3u);
    EXPECT_TRUE(sink.Contains("Stage Count:3"));
    strip.SetProgressPercents(0, 1.0f);
    Frames(10);  // 0.2 s at 2 per second
    // The fill moves toward its target of 1.0 instead of jumping. One frame adds 2 x 0.02 = 0.04,
    // so the tolerance of 0.05 allows for one frame more or less.
    EXPECT_NEAR(strip.Items[0]->GetFill(), 0.4f, 0.05f);
    // One call per stage, with no frame between them, so each must count separately. Finishing
    // does not depend on the fill: stage 0 is only partly filled and the other two were never
    // given progress.
    for (int i = 0; i < 3; ++i) strip.SetIsStageFinish(true);
    Frames(2);
    EXPECT_TRUE(sink.Contains("All Stages Done!"));
    EXPECT_FALSE(strip.IsProcessing());
}

}  // namespace
