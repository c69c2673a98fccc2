// Captions, win particles, the fail emoji, dynamic texts, tutorial indicators and dialogs of
// the screens controller, on the game's canvas with a main camera where they need one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "services/CAdsManager.h"
#include "ui/SmallWidgets.h"
#include "ui/TouchIndicators.h"
#include "util/CObjectPoolingSystem.h"

namespace uitest {
namespace {

// Takes the place of the real indicator and stores two entries for each call, the tap and then the
// end, so index 1 is the drag's end.
class TapAndDragProbe : public engine::Component, public ITapAndDragIndicator {
    SA_COMPONENT(TapAndDragProbe)
public:
    std::vector<engine::Vec3> points;
    void SetDragPositions(engine::Vec3 tap, engine::Vec3 end) override {
        points.push_back(tap);
        points.push_back(end);
    }
};

// Answers "yes" at once, inside AskQuestion, so a test can read the answer right after the call.
// An empty result delegate is allowed and skipped.
class QuestionProbe : public engine::Component, public IQuestionPanel {
    SA_COMPONENT(QuestionProbe)
public:
    std::string asked;
    // Stays -1 until a question has arrived.
    int32_t key = -1;
    void AskQuestion(const std::string& title, const std::string& question, bool, bool, bool, int32_t k,
                     ResultDelegate result) override {
        asked = title + ": " + question;
        key = k;
        if (result) result(k, true);
    }
};

class AdWindowProbe : public engine::Component, public IAdTestWindow {
    SA_COMPONENT(AdWindowProbe)
public:
    // Starts as a type that the test does not ask for, so the value seen later must have come
    // through SetAdType.
    EAdType type = EAdType::Banner;
    void SetAdType(EAdType t) override { type = t; }
};

// Compares each axis with a small tolerance, since positions come out of float transforms.
void ExpectNear(engine::Vec3 a, engine::Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class Captions : public UiFixture {
protected:
    /// The template's caption with the probe as its only clip animation (the shipped canvas has
    /// its own pop on the caption).
    void ProbeInsteadOfTheShippedPop() {
        // This changes the template, so it must run before Ui() makes the copy. A failed assertion
        // here leaves only this helper, not the test that called it.
        engine::SceneObject* caption = Template().GetTransform().Find("AchivementObject");
        ASSERT_NE(caption, nullptr);
        engine.Destroy(caption->GetComponent<CUIClipAnimation>());  // copies leave it out at once
    }
};

TEST_F(Captions, AchievementCaptionsByHitCountReplayTheAnimation) {
    struct Case {
        int32_t count;
        const char* caption;
    };
    // Six captions have names, and beyond them the surplus over 6 is added: 9 gives "+3". A
    // negative count takes the same path, so -1 gives -1 - 6 = -7 and the text "Wonderful+-7";
    // only zero gives an empty caption.
    const Case cases[] = {
        {0, ""},           {1, "Nice"},      {2, "Great"},       {3, "Perfect"},     {4, "Awesome"},
        {5, "Incredible"}, {6, "Wonderful"}, {7, "Wonderful+1"}, {9, "Wonderful+3"}, {-1, "Wonderful+-7"}};
    ProbeInsteadOfTheShippedPop();
    CProductSpecificGamePlayUI& ui = Ui();
    // Added to the finished copy, after the controller was created, so ShowAchivement must find
    // the animation at the time of the call.
    auto& clip = Obj("AchivementObject").AddComponent<ClipProbe>();
    for (const auto& c : cases) {
        // Calls and colour are reset for each case: black text shows that white is really set, and
        // an empty list shows that this very call stopped and replayed the clip.
        clip.calls.clear();
        Obj("AchivementObject").GetComponent<engine::Text>()->color = engine::Color::Black();
        ui.ShowAchivement(c.count);
        EXPECT_EQ(TextOf("AchivementObject"), c.caption) << c.count;
        EXPECT_EQ(Obj("AchivementObject").GetComponent<engine::Text>()->color, engine::Color::White());
        EXPECT_EQ(clip.calls, (std::vector<std::string>{"Stop", "Play"})) << c.count;
    }
}

TEST_F(Captions, ColouredCaptionUsesTheCacheMadeAtCreation) {
    // The animation must be on the caption when the controller is created to be cached.
    ProbeInsteadOfTheShippedPop();
    // The probe goes on the template before Ui(), the opposite order to the test above, so the
    // copy already has it when the controller starts.
    Template().GetTransform().Find("AchivementObject")->AddComponent<ClipProbe>();
    CProductSpecificGamePlayUI& ui = Ui();
    ASSERT_TRUE(ui.AchivementObjectCache.mText);
    ui.PlayAchivementAnim("3", engine::Color{1, 0, 0, 1});
    EXPECT_EQ(TextOf("AchivementObject"), "3");
    EXPECT_EQ(Obj("AchivementObject").GetComponent<engine::Text>()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(Obj("AchivementObject").GetComponent<ClipProbe>()->calls, (std::vector<std::string>{"Stop", "Play"}));
}

TEST_F(Captions, GameplayStartsWithGoodLuckUnlessSwitchedOff) {
    CProductSpecificGamePlayUI& ui = Ui();
    ui.ShowGamePlayUIs();
    EXPECT_EQ(TextOf("AchivementObject"), "Good Luck");
    // Empties the caption first; otherwise the "Good Luck" of the first start would still be there
    // and hide the effect of the switch.
    ui.PlayAchivementAnim("");
    ui.ShowGoodLuckAnim = false;
    ui.ShowGamePlayUIs();
    EXPECT_EQ(TextOf("AchivementObject"), "");
}

using WinParticles = UiFixture;

TEST_F(WinParticles, OneInstancePerWinAndAFreshOneAfterTheMainMenu) {
    CProductSpecificGamePlayUI& ui = Ui();
    // With the camera link off, the position set on the next line is used and no camera is needed.
    ui.WinParticlesRelToCam = false;
    ui.SetWinParticlesPosition({1, 2, 3});
    ui.ShowWinUIs();
    ui.ShowWinUIs();
    Step();
    EXPECT_EQ(CountNamed("cloned ParticlesWin"), 1);
    engine::SceneObject* first = ui.GetParticlesWinInstance();
    ASSERT_NE(first, nullptr);
    // The id is kept because the object is destroyed below: a new object could be given the same
    // address, so comparing pointers would prove nothing.
    const int64_t first_id = first->GetInstanceId();
    EXPECT_TRUE(first->GetActiveSelf());
    ExpectNear(first->GetTransform().GetPosition(), {1, 2, 3});

    ui.EnterMainMenu();
    // The controller lets go of the instance at once, while the object itself is gone from the
    // scene only after the next step.
    EXPECT_EQ(ui.GetParticlesWinInstance(), nullptr);
    Step();
    EXPECT_EQ(CountNamed("cloned ParticlesWin"), 0);
    ui.ShowWinUIs();
    ASSERT_NE(ui.GetParticlesWinInstance(), nullptr);
    EXPECT_NE(ui.GetParticlesWinInstance()->GetInstanceId(), first_id);
}

TEST_F(WinParticles, CameraRelativeParticlesFollowTheCameraForThreeSeconds) {
    engine::Camera& cam = MainCamera({0, 5, -10});
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.ShowWinUIs();  // WinParticlesRelToCam by default, 1.5 m in front
    engine::SceneObject* particles = ui.GetParticlesWinInstance();
    ASSERT_NE(particles, nullptr);
    // 1.5 m in front of a camera at z = -10 is z = -8.5; after the camera moves to z = 0 it is
    // 1.5.
    ExpectNear(particles->GetTransform().GetPosition(), {0, 5, -8.5f});

    cam.GetTransform().SetPosition({0, 5, 0});
    StepSeconds(2.0f);
    ExpectNear(particles->GetTransform().GetPosition(), {0, 5, 1.5f});
    // 2.0 + 1.2 = 3.2 s, past the three seconds of following. The camera's later move to x = 10
    // must therefore leave the particles at x = 0.
    StepSeconds(1.2f);
    cam.GetTransform().SetPosition({10, 5, 0});
    Step(5);
    ExpectNear(particles->GetTransform().GetPosition(), {0, 5, 1.5f});
}

TEST_F(WinParticles, MenusHandThemBackToThePoolForDestructionAndGameplayDestroysThem) {
    auto& pool = engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
    CProductSpecificGamePlayUI& ui = Ui();
    ui.WinParticlesRelToCam = false;
    ui.ShowWinUIs();
    // This kind of reference turns false when its object is destroyed, which lets the test tell an
    // object that is only switched off from one that is gone.
    engine::Ref<engine::SceneObject> first = ui.GetParticlesWinInstance();
    ui.DestroyWinParticles();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->GetActiveSelf());
    // The menu path leaves the object alive but inactive and listed with the pool, which is to
    // destroy it later.
    ASSERT_EQ(pool.DestroyedObjects.size(), 1u);
    EXPECT_EQ(pool.DestroyedObjects[0].Get(), first.Get());

    ui.ShowWinUIs();
    engine::Ref<engine::SceneObject> second = ui.GetParticlesWinInstance();
    // The gameplay path goes round that list: the controller drops the instance and the object is
    // gone after one step.
    ui.ShowGamePlayUIs();
    EXPECT_EQ(ui.GetParticlesWinInstance(), nullptr);
    Step();
    EXPECT_FALSE(second);
}

using FailEmoji = UiFixture;

TEST_F(FailEmoji, AppearsInFrontOfTheCameraAtItsScaleAndGoesAfterThirtySeconds) {
    engine::Camera& cam = MainCamera({0, 1, 0});
    CProductSpecificGamePlayUI& ui = Ui();
    ui.FailEmojiUDistMeter = 0.5f;
    Step();
    ui.ShowFailUIs();
    // Looked up under the camera's own transform, so finding it also proves that the emoji is a
    // child of the camera and moves with it.
    engine::SceneObject* emoji = cam.GetSceneObject().GetTransform().Find("cloned FailEmoji");
    ASSERT_NE(emoji, nullptr);
    EXPECT_TRUE(emoji->GetActiveInHierarchy());
    // The height is the camera's 1 plus the offset of 0.5 set above; the emoji stands 2 m in
    // front.
    ExpectNear(emoji->GetTransform().GetPosition(), {0, 1.5f, 2});
    ExpectNear(emoji->GetTransform().GetLocalScale(), {0.75f, 0.75f, 0.75f});

    StepSeconds(29.0f);
    ASSERT_NE(cam.GetSceneObject().GetTransform().Find("cloned FailEmoji"), nullptr);
    // 29 + 1.5 = 30.5 s, just past the thirty seconds.
    StepSeconds(1.5f);
    EXPECT_EQ(cam.GetSceneObject().GetTransform().Find("cloned FailEmoji"), nullptr);
}

TEST_F(FailEmoji, NoCameraNoEmoji) {
    Ui().ShowFailUIs();
    Step();
    EXPECT_EQ(CountNamed("cloned FailEmoji"), 0);
    // Without a camera the emoji is left out, but the rest of the fail screen must still open.
    EXPECT_TRUE(On("PanalGameEndWithFail"));
}

using DynamicText = UiFixture;

TEST_F(DynamicText, RisesFadesOverTheLastTenthAndIsRemoved) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // One second of life and a climb of 100 pixels, so the checks below read easily: 0.5 s means
    // 50 pixels.
    ui.ShowDynamicText("Combo!", 1.0f, 100.0f);
    // Held by a reference that empties on destruction, as the last check asks whether the copy
    // still exists.
    const engine::Ref<engine::SceneObject> copy = Obj("GamePlayPanel").GetTransform().Find("cloned DynamicTextObject");
    ASSERT_NE(copy, nullptr);
    auto* text = copy->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, "Combo!");
    auto* rect = copy->GetComponent<engine::RectTransform>();
    // The copy must keep the template's size under its new parent.
    EXPECT_EQ(rect->GetSize(), Obj("DynamicTextObject").GetComponent<engine::RectTransform>()->GetSize());
    const float start_y = Obj("DynamicTextSpawnLocation").GetComponent<engine::RectTransform>()->GetScreenPosition().y;
    const float alpha = text->color.a;

    StepSeconds(0.5f);
    EXPECT_NEAR(rect->GetScreenPosition().y - start_y, 50.0f, 3.0f);
    EXPECT_FLOAT_EQ(text->color.a, alpha);
    // Now at 0.95 s, halfway through the fade from 0.9 to 1.0 s, so about half the alpha is left.
    // The tolerance is wide because one frame is a good part of so short a fade.
    StepSeconds(0.45f);
    EXPECT_NEAR(text->color.a, alpha * 0.5f, 0.15f);
    StepSeconds(0.1f);
    EXPECT_FALSE(copy);
}

TEST_F(DynamicText, MissingTemplateOrSpawnLocationIsAnErrorNamingBoth) {
    CProductSpecificGamePlayUI& ui = Ui();
    // Only one of the two is taken away, yet the error has to name both, and no half-made copy may
    // stay behind.
    ui.DynamicTextSpawnLocation = nullptr;
    ui.ShowDynamicText("x", 1.0f);
    EXPECT_TRUE(log.ContainsError("DynamicTextObject"));
    EXPECT_TRUE(log.ContainsError("DynamicTextSpawnLocation"));
    EXPECT_EQ(CountNamed("cloned DynamicTextObject"), 0);
}

using Indicators = UiFixture;

TEST_F(Indicators, ShowAndHideEachAndUnassignedOnesLogOnlyWhenShown) {
    struct Case {
        const char* name;
        // Pointers to members let one loop run the same steps on each indicator; the name also
        // serves as the object's name and as the start of the error text.
        engine::Ref<engine::SceneObject> CGameplayUIBase::*field;
        void (CGameplayUIBase::*show)();
        void (CGameplayUIBase::*hide)();
    };
    const Case cases[] = {
        {"HorizontalDragIndicator", &CGameplayUIBase::HorizontalDragIndicator,
         &CGameplayUIBase::ShowHorizontalDragIndicator, &CGameplayUIBase::HideHorizontalDragIndicator},
        {"HorizontalSwipeIndicator", &CGameplayUIBase::HorizontalSwipeIndicator,
         &CGameplayUIBase::ShowHorizontalSwipeIndicator, &CGameplayUIBase::HideHorizontalSwipeIndicator},
        {"TapAndDragIndicator", &CGameplayUIBase::TapAndDragIndicator, &CGameplayUIBase::ShowTapAndDragIndicator,
         &CGameplayUIBase::HideTapAndDragIndicator},
    };
    CProductSpecificGamePlayUI& ui = Ui();
    for (const auto& c : cases) {
        (ui.*c.show)();
        EXPECT_TRUE(On(c.name));
        (ui.*c.hide)();
        EXPECT_FALSE(On(c.name));

        ui.*c.field = nullptr;
        // The log is emptied after the reference is cleared, so whatever it then holds comes from
        // the hide call alone.
        log.Clear();
        (ui.*c.hide)();
        // Hiding an unassigned indicator is silent, while showing one is an error, so callers may
        // hide without asking first.
        EXPECT_TRUE(log.Entries().empty()) << c.name;
        (ui.*c.show)();
        EXPECT_TRUE(log.ContainsError(std::string(c.name) + " is not assigned!")) << c.name;
    }
}

TEST_F(Indicators, TapAndDragPositionsGoToTheIndicator) {
    CProductSpecificGamePlayUI& ui = Ui();
    // the shipped hand answers to the same interface: the probe takes its place for this test
    engine.Destroy(Obj("TapAndDragIndicator").GetComponent<CTouchDragUI>());
    auto& probe = Obj("TapAndDragIndicator").AddComponent<TapAndDragProbe>();
    ui.SetTapAndDragPositions({1, 0, 2}, {3, 0, 4});
    ASSERT_EQ(probe.points.size(), 2u);
    ExpectNear(probe.points[1], {3, 0, 4});
    // With the reference cleared, the call has to log the error and return without reaching for an
    // indicator.
    ui.TapAndDragIndicator = nullptr;
    ui.SetTapAndDragPositions({}, {});
    EXPECT_TRUE(log.ContainsError("TapAndDragIndicator is not assigned!"));
}

using Dialogs = UiFixture;

TEST_F(Dialogs, QuestionWithoutAPanelIsAnInformationLine) {
    // A missing panel is allowed on this canvas, so the line must be in the log but not as an
    // error. The empty delegate must do no harm either.
    Ui().AskQuestion("Reset", "Sure?", true, true, false, 3, nullptr);
    EXPECT_TRUE(log.Contains("no question panel"));
    EXPECT_FALSE(log.ContainsError("no question panel"));
}

TEST_F(Dialogs, QuestionGoesToThePanelWhichIsSwitchedOn) {
    CProductSpecificGamePlayUI& ui = Ui();
    engine::SceneObject& panel = engine.ActiveScene().CreateObject("QuestionPanel");
    auto& probe = panel.AddComponent<QuestionProbe>();
    // Switched off first, so the panel being on afterwards is the work of AskQuestion.
    panel.SetActive(false);
    ui.QuestionPanelController = &panel;
    int32_t answered = -1;
    // The key makes a round trip: the controller passes 3 to the panel, and the probe hands it
    // back through the delegate before the call returns.
    ui.AskQuestion("Reset", "Sure?", true, true, false, 3, [&](int32_t key, bool) { answered = key; });
    EXPECT_TRUE(panel.GetActiveSelf());
    EXPECT_EQ(probe.asked, "Reset: Sure?");
    EXPECT_EQ(answered, 3);
}

TEST_F(Dialogs, AdsManagerOpensTheAdTestWindowThroughItsSeam) {
    CProductSpecificGamePlayUI& ui = Ui();
    // The manager knows the window only through this callback, which is set once the canvas copy
    // exists; it is asserted because calling an empty one would throw.
    ASSERT_TRUE(CAdsManager::ShowAdsTestWindow);
    CAdsManager::ShowAdsTestWindow(EAdType::Intersitial);  // no window: nothing happens
    engine::SceneObject& window = engine.ActiveScene().CreateObject("AdTestWindow");
    auto& probe = window.AddComponent<AdWindowProbe>();
    window.SetActive(false);
    // Assigned after the canvas was made, so the callback must read the field at each call and not
    // keep what it held at the start.
    ui.AdTestUIController = &window;
    CAdsManager::ShowAdsTestWindow(EAdType::RewardedVideo);
    EXPECT_TRUE(window.GetActiveSelf());
    EXPECT_EQ(probe.type, EAdType::RewardedVideo);
}

}  // namespace
}  // namespace uitest
