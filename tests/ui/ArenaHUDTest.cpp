// The arena HUD on the shipped canvas: the experience bar (fill tweens, wrap-around, percent,
// timer), floating numbers (life, climb, fade, pooling), kill counter, result numbers, captions,
// the settings button and warning switches, the hand cursor, off-screen arrows, and the bus
// announcement of banked experience.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
#include "framework/CSubjectCreator.h"
#include "ui/ArenaHUD.h"
#include "ui/RewardAnimations.h"
#include "ui/SmallWidgets.h"
#include "ui/UiFixture.h"
#include "util/CObjectPoolingSystem.h"

namespace uitest {
namespace {

// The cast keeps arguments of any other type out of the record, so a wrong kind of event shows up
// as a missing entry rather than a crash.
class XPRecorder : public IObserver {
public:
    // Points in the order of arrival; a zero is recorded like any other amount.
    std::vector<int32_t> points;
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* a = dynamic_cast<CExperincePointCollectedObsArgs*>(obj)) points.push_back(a->ExperiencePoint);
    }
};

// Both helpers go through the controller's own reference on each call, so they read the bar that
// the controller drives.
class ArenaHUD : public UiFixture {
protected:
    CExperienceProgressBar& Bar() { return *Ui().ExperienceProgressBar; }
    float Fill() { return Bar().GetFill(); }
};

// The same seconds go through the running timer and the result screen, which must agree on the
// text.
TEST_F(ArenaHUD, DurationsReadAsAStopwatchMinutesAndTwoDigitSeconds) {
    struct Case {
        int32_t seconds;
        const char* text;
    };
    // 157 s is 2 * 60 + 37, so "2:37". Minutes are not carried into hours: 3600 s reads "60:00". A
    // negative duration leaves the stopwatch form and reads as plain seconds, "-3s".
    const Case cases[] = {{0, "0:00"},   {5, "0:05"},   {45, "0:45"},  {59, "0:59"},    {60, "1:00"},
                          {125, "2:05"}, {157, "2:37"}, {164, "2:44"}, {3600, "60:00"}, {-3, "-3s"}};
    CProductSpecificGamePlayUI& ui = Ui();
    for (const Case& c : cases) {
        ui.SetDurationText(c.seconds);
        EXPECT_EQ(TextOf("DurationText"), c.text) << c.seconds;
        ui.SetGameResultUI(c.seconds, c.seconds + 60, 7);
        EXPECT_EQ(TextOf("AlivedDurationText"), c.text);
        // The expected text comes from FormatDuration itself, so this line checks only that the
        // record reaches its own field; the literal texts above check the format.
        EXPECT_EQ(TextOf("RecordDurationText"), FormatDuration(c.seconds + 60));
        EXPECT_EQ(TextOf("KillCountText"), "7");
    }
}

TEST_F(ArenaHUD, LevelTextsShowThisLevelAndTheNext) {
    Ui().SetLevelOfExperience(4);
    EXPECT_EQ(TextOf("CurrentLevelText"), "4");
    EXPECT_EQ(TextOf("NextLevelText"), "5");
}

TEST_F(ArenaHUD, FillEasesToItsTargetAndPercentIsTruncated) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // 0.999 is 99.9 percent: truncation gives "99%", where rounding would show a full bar before
    // the level is reached. The text is read before any step, so it must change with the call and
    // not with the tween.
    ui.SetProgressOfExperience(0.999f);
    EXPECT_EQ(TextOf("PercentText"), "99%");
    // A few frames in, the fill must be strictly between start and target; a fill set at once
    // would fail the upper bound.
    Step(3);
    EXPECT_GT(Fill(), 0.1f);
    EXPECT_LT(Fill(), 0.999f) << "eased, not set at once";
    StepSeconds(0.3f);
    EXPECT_NEAR(Fill(), 0.999f, 1e-4f);
}

TEST_F(ArenaHUD, ALowerValueRunsTheBarToFullThenFromEmptyAndALateCallOnlyMovesTheEnd) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.SetProgressOfExperience(0.3f);
    StepSeconds(0.1f);
    const float mid = Fill();
    // The fill must already be above 0.1, or the next call would be an ordinary rise and the wrap
    // would not be tested.
    ASSERT_GT(mid, 0.1f);
    ui.SetProgressOfExperience(0.1f);  // the bar wrapped: a level-up
    EXPECT_EQ(TextOf("PercentText"), "10%");
    float highest = 0.0f;
    // Starts at the fill seen before the wrap call, so a drop on the very first step is caught
    // too.
    float previous = mid;
    bool rose_monotonically = true;
    for (int i = 0; i < 5; ++i) {  // the first half of the 0.2 s run to full
        Step();
        rose_monotonically = rose_monotonically && Fill() >= previous;
        previous = Fill();
        highest = std::max(highest, Fill());
    }
    EXPECT_TRUE(rose_monotonically);
    // 0.25 arrives while the bar is still on its way up. A bar that turned towards it at once
    // would never come near 1, and reached_full would stay false.
    ui.SetProgressOfExperience(0.25f);  // during the run to full: only the final target changes
    float lowest_after_full = 1.0f;
    bool reached_full = false;
    for (int i = 0; i < 30; ++i) {
        Step();
        highest = std::max(highest, Fill());
        // The test is on the highest fill so far, not the current one, so it stays true once the
        // bar has been full. From then on each step feeds lowest_after_full, which therefore sees
        // the restart.
        if (highest >= 0.9999f) {
            reached_full = true;
            lowest_after_full = std::min(lowest_after_full, Fill());
        }
    }
    EXPECT_TRUE(reached_full);
    // The bar ends at 0.25, so a fill below 0.1 can only be seen if it climbed again from empty
    // instead of sliding down from full.
    EXPECT_LT(lowest_after_full, 0.1f) << "started again from empty";
    EXPECT_NEAR(Fill(), 0.25f, 1e-4f);
}

TEST_F(ArenaHUD, AFloatingNumberClimbsEightPercentInPointSevenSecondsFadesLateAndIsReused) {
    // The reuse checked at the end needs a pool in the scene, so it is made before the first
    // number is asked for.
    engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.CreateXPTextInScreen({0, 0, 0}, 35);  // no camera: the screen centre
    // The search asks for an active, rising copy, because idle ones carry the same component. The
    // pointer stays usable to the end of the test because the number is switched off, not
    // destroyed.
    engine::SceneObject* number = nullptr;
    for (const auto& o : engine.ActiveScene().Objects())
        if (auto* x = o->GetComponent<CAddedXPTextUI>(); x && o->GetActiveInHierarchy() && x->IsRising())
            number = o.get();
    ASSERT_NE(number, nullptr);
    CAddedXPTextUI& xp = *number->GetComponent<CAddedXPTextUI>();
    EXPECT_EQ(xp.mText->text, "35");
    EXPECT_EQ(number->GetTransform().GetParent(), ui.GamePlayPanel.Get());
    const engine::Vec3 start = GetScreenPoint(*number);
    // The fade is measured against the copy's own first colour, so the test does not depend on the
    // colour set in the template.
    const engine::Color first = xp.FirstColor;

    // The waits add up to 0.54, 0.64, 0.68 and 0.74 s. They fall on either side of the fade's
    // start at 0.56 s (80 percent of 0.7 s) and of the end at 0.7 s.
    StepSeconds(0.54f);
    EXPECT_TRUE(number->GetActiveSelf());
    EXPECT_FLOAT_EQ(xp.mText->color.a, first.a) << "no fade before 0.56 s";
    StepSeconds(0.1f);
    EXPECT_LT(xp.mText->color.a, first.a) << "fading after 0.56 s";
    StepSeconds(0.04f);
    // Taken at 0.68 s, the last check before the number is switched off; the 3 pixels allow for
    // the little that is left of the climb.
    const float climbed = GetScreenPoint(*number).y - start.y;
    EXPECT_NEAR(climbed, 0.08f * static_cast<float>(engine::Ctx().screen.height), 3.0f);
    StepSeconds(0.06f);
    EXPECT_FALSE(number->GetActiveSelf()) << "back in the pool after 0.7 s";

    // Counted while the first number lies idle, so one more object of this name after the next
    // call would mean a new copy.
    const int copies = CountNamed(number->GetName());
    ui.CreateXPTextInScreen({0, 0, 0}, 8);
    EXPECT_EQ(CountNamed(number->GetName()), copies) << "taken from the pool, not made anew";
    // The first copy ended its climb faded, so a reuse that did not restore the text and outline
    // colours would start nearly invisible. Exactly one copy may be rising, or the loop might have
    // checked the wrong one.
    int rising = 0;
    for (const auto& o : engine.ActiveScene().Objects())
        if (auto* x = o->GetComponent<CAddedXPTextUI>(); x && x->IsRising()) {
            ++rising;
            EXPECT_EQ(x->mText->color, x->FirstColor) << "a reused copy starts with its first colours";
            EXPECT_EQ(x->OutlineColor, x->FirstOutlineColor);
        }
    EXPECT_EQ(rising, 1);
}

TEST_F(ArenaHUD, ABurstOfKillsGrowsTheNumbersPoolInsteadOfMakingThrowawayCopies) {
    engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    for (int i = 0; i < 60; ++i) ui.CreateXPTextInScreen({0, 0, 0}, 5);
    // One second is longer than a number's 0.7 s life, so the whole burst has landed before the
    // copies are counted.
    StepSeconds(1.0f);
    // Objects already marked for destruction are left out: a throwaway copy must not pass for a
    // pooled one.
    int copies = 0;
    for (const auto& o : engine.ActiveScene().Objects())
        if (o->GetComponent<CAddedXPTextUI>() && !o->IsDestroyPending()) ++copies;
    for (int i = 0; i < 60; ++i) ui.CreateXPTextInScreen({0, 0, 0}, 5);
    StepSeconds(1.0f);
    int again = 0;
    for (const auto& o : engine.ActiveScene().Objects())
        if (o->GetComponent<CAddedXPTextUI>() && !o->IsDestroyPending()) ++again;
    EXPECT_EQ(again, copies) << "the second burst reuses the first one's copies";
    // Equal counts alone would also fit a pool of 50 that threw ten copies away in each burst. The
    // floor of 60 rules that out, since the burst needs 60 numbers at the same time.
    EXPECT_GE(copies, 60);
    EXPECT_EQ(log.Count("No Cached object"), 0);
}

TEST_F(ArenaHUD, KillsCloseInTimeJoinOneFloatingNumberWhenTheArenaAsks) {
    // No camera: every kill lands at the screen centre, within any merge radius.
    struct Case {
        // Zero switches joining off; otherwise it is the time within which a new kill is added to
        // a number already shown.
        float merge_sec;
        float gap_sec;  // game time between the first burst and the second
        std::vector<std::string> rising;
    };
    // Each case sends three kills of 5 points, waits, then sends two more. Joined throughout they
    // make 25. With a 0.3 s gap and a 0.25 s window the first three make 15 and the last two 10.
    const Case cases[] = {
        {0.0f, 0.1f, {"5", "5", "5", "5", "5"}},  // the shipped arenas: a number per kill
        {0.25f, 0.1f, {"25"}},                    // a horde's burst: one number, the sum
        {0.25f, 0.3f, {"15", "10"}},              // past the window: a fresh number
    };
    engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    for (const Case& c : cases) {
        // Without this wait, numbers still rising from the case before would be counted in this
        // one.
        StepSeconds(1.0f);  // the previous case's numbers land
        ui.XPTextMergeSec = c.merge_sec;
        for (int i = 0; i < 3; ++i) ui.CreateXPTextInScreen({0, 0, 0}, 5);
        // Even the longer gap of 0.3 s is well inside a number's 0.7 s life, so the first burst is
        // still rising when the texts are read.
        StepSeconds(c.gap_sec);
        for (int i = 0; i < 2; ++i) ui.CreateXPTextInScreen({0, 0, 0}, 5);
        std::vector<std::string> rising;
        for (const auto& o : engine.ActiveScene().Objects())
            if (auto* x = o->GetComponent<CAddedXPTextUI>(); x && o->GetActiveInHierarchy() && x->IsRising())
                rising.push_back(x->mText->text);
        // The order of objects in the scene says nothing about the order of kills, so both lists
        // are sorted the same way before they are compared.
        std::sort(rising.begin(), rising.end(), std::greater<>());
        std::vector<std::string> want = c.rising;
        std::sort(want.begin(), want.end(), std::greater<>());
        EXPECT_EQ(rising, want) << "merge " << c.merge_sec << " s, gap " << c.gap_sec << " s";
    }
}

TEST_F(ArenaHUD, CollectXPAnnouncesThePointsOnTheBus) {
    // The reset and the new creator come before Subscribe, which is asserted: without a
    // subscription the recorder would stay empty and the failure would point at CollectXP.
    CSubjectCreator::ResetForTests();
    engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
    XPRecorder recorder;
    ASSERT_TRUE(CSOA::Subscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, &recorder, false));
    Ui().CollectXP({3, 0, 4}, 12);
    // Zero points are announced as well; the HUD does not filter them, so an observer must cope
    // with a zero.
    Ui().CollectXP({0, 0, 0}, 0);
    EXPECT_EQ(recorder.points, (std::vector<int32_t>{12, 0}));
    // The recorder lives on this test's stack, so it leaves the bus before it goes out of scope.
    CSOA::Unsubscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, &recorder);
}

TEST_F(ArenaHUD, KillCounterPopsAndCounts) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    auto* clip = Obj("KillCountUI").GetComponent<CUIClipAnimation>();
    ASSERT_NE(clip, nullptr);
    // Two calls in the same frame must give two plays: the pop restarts for each kill and is not
    // held back by one still running.
    ui.SetEnemyKillCountUI(5);
    ui.SetEnemyKillCountUI(6);
    EXPECT_EQ(TextOf("CountText"), "6");
    EXPECT_EQ(clip->PlayCount(), 2);
}

TEST_F(ArenaHUD, SwitchesReachTheirObjectsAndTheFailScreenHidesTheBar) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.ActivateReddeningWarnUI(true);
    EXPECT_TRUE(On("ReddeningWarnUI"));
    ui.ActivateReddeningWarnUI(false);
    EXPECT_FALSE(On("ReddeningWarnUI"));
    ui.ActivateSettingsButton(false);
    EXPECT_FALSE(Obj("GameplaySettings").GetActiveInHierarchy()) << "hidden during a level-up choice";
    ui.ActivateSettingsButton(true);
    EXPECT_TRUE(Obj("GameplaySettings").GetActiveInHierarchy());
    // Checked just before the fail screen opens, so the bar's absence afterwards is due to
    // ShowFailUIs and not to the switches above.
    EXPECT_TRUE(On("ExperienceProgressBar"));
    ui.ShowFailUIs();
    EXPECT_TRUE(On("PanalGameEndWithFail"));
    EXPECT_FALSE(On("ExperienceProgressBar"));
    EXPECT_EQ(ui.GetMoveableLocations().size(), 4u);
}

TEST_F(ArenaHUD, CaptionsFollowTheHitCounts) {
    CProductSpecificGamePlayUI& ui = Ui();
    struct Case {
        bool weapon;
        int32_t count;
        const char* text;
    };
    // Past the last named caption the surplus is added. Weapon strikes end at 3, so 4 gives "+1";
    // plain hits end at 4, so 7 gives 7 - 4 = "+3". Counts too low for praise give an empty text.
    const Case cases[] = {
        {true, 0, ""},  {true, 1, "Nice Strike"}, {true, 3, "Amazing Strike"}, {true, 4, "Amazing Strike+1"},
        {false, 1, ""}, {false, 2, "Great Hit"},  {false, 4, "Awesome Hit"},   {false, 7, "Awesome Hit+3"}};
    for (const Case& c : cases) {
        // With old text in place, an empty result proves that the method cleared the caption;
        // otherwise a call that did nothing would pass.
        Obj("AchivementObject").GetComponent<engine::Text>()->text = "stale";
        if (c.weapon) ui.ShowWeaponHitAchivement(c.count);
        else ui.ShowHitAchivement(c.count);
        EXPECT_EQ(TextOf("AchivementObject"), c.text) << c.weapon << " " << c.count;
    }
}

TEST_F(ArenaHUD, RacePositionSuffixes) {
    CProductSpecificGamePlayUI& ui = Ui();
    // Only exactly 1, 2 and 3 have suffixes of their own. The last digit is not looked at, so 21
    // gets "TH", as do zero and negative positions.
    const std::pair<int32_t, const char*> cases[] = {{1, "ST PLACE"},  {2, "ND PLACE"}, {3, "RD PLACE"},
                                                     {4, "TH PLACE"},  {0, "TH PLACE"}, {-1, "TH PLACE"},
                                                     {12, "TH PLACE"}, {21, "TH PLACE"}};
    for (const auto& [pos, suffix] : cases) {
        ui.SetRacePosition(pos);
        EXPECT_EQ(TextOf("TextRacePositionNumberField"), std::to_string(pos));
        EXPECT_EQ(TextOf("TextRacePositionNumberSuffixField"), suffix) << pos;
    }
    ASSERT_TRUE(ui.RacePositionAnim) << "found on the number's parent";
    // One play for each of the eight cases above; a new case changes this number.
    EXPECT_EQ(Obj("RacePosition").GetComponent<CUIClipAnimation>()->PlayCount(), 8);
}

TEST_F(ArenaHUD, TheHandFollowsThePointerAndShrinksWhileHeld) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_FALSE(On("Hand")) << "off unless enabled";
    ui.EnableHand = true;
    // The pump supplies the input during a step, so the press is seen only after the Step that
    // follows.
    engine.SetEventPump([](engine::Input& in) { in.PointerDown({300, 400}); });
    Step();
    EXPECT_TRUE(On("Hand"));
    const engine::Vec3 p = GetScreenPoint(Obj("Hand"));
    EXPECT_NEAR(p.x, 300.0f, 0.01f);
    EXPECT_NEAR(p.y, 400.0f, 0.01f);
    // The hand is drawn at 0.8 of its size while the pointer is down, and returns to 1 on the step
    // that sees the release.
    EXPECT_FLOAT_EQ(Obj("Hand").GetTransform().GetLocalScale().x, 0.8f);
    engine.SetEventPump([](engine::Input& in) { in.PointerUp(); });
    Step();
    // Taken out once the release has been seen, so no later step feeds input from this test.
    engine.SetEventPump(nullptr);
    EXPECT_FLOAT_EQ(Obj("Hand").GetTransform().GetLocalScale().x, 1.0f);
}

TEST_F(ArenaHUD, ArrowSpotsKeepClearOfTheBordersAndTheTopDisplays) {
    const float w = static_cast<float>(engine::Ctx().screen.width);
    const float h = static_cast<float>(engine::Ctx().screen.height);
    COffScreenUIV2 arrow;  // B = 75
    struct Case {
        // The depth z tells front from back: a negative one means that the point is behind the
        // camera.
        engine::Vec3 screen;
        engine::Vec3 spot;
        bool off;
    };
    // The margin is 75 on each side. At the top the spot is 100 below the edge and moves inwards:
    // left to 75 + 170 = 245, right to w - 345, which is 270 further in than the plain margin. The
    // depth comes back positive, so -10 turns into 10.
    const Case cases[] = {
        {{500, 900, 10}, {500, 900, 10}, false},               // on screen: unchanged
        {{-300, 900, 10}, {75, 900, 10}, true},                // left edge
        {{-300, h, 10}, {75 + 170, h - 100, 10}, true},        // top left: beside the settings button
        {{w + 50, h + 50, 10}, {w - 345, h - 100, 10}, true},  // top right: beside the coin display
        {{w + 50, 900, 10}, {w - 75, 900, 10}, true},          // right edge
        {{500, -20, 10}, {500, 75, 10}, true},                 // bottom edge
        // straight behind the camera: the mirrored centre, flipped, lands in the bottom left corner
        {{w * 0.5f, h * 0.5f, -10}, {75, 75, 10}, true},
    };
    for (const Case& c : cases) {
        // The call also sets IsOffScreen, so the flag must be read after it and belongs to this
        // case only.
        const engine::Vec3 spot = arrow.ComputeScreenSpot(c.screen);
        EXPECT_NEAR(spot.x, c.spot.x, 1e-3f) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(spot.y, c.spot.y, 1e-3f) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(spot.z, c.spot.z, 1e-3f);
        EXPECT_EQ(arrow.IsOffScreen, c.off);
    }
}

TEST_F(ArenaHUD, AnArrowPointsAtAnOffScreenTargetHidesWhenItIsInViewAndGoesWithIt) {
    engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
    MainCamera({0, 0, 0});
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    engine::SceneObject& target = engine.ActiveScene().CreateObject("Target");
    // The camera looks along +z from the origin. A point behind it can still project to the middle
    // of the screen, so this position shows whether the arrow looks at depth and not just at x and
    // y.
    target.GetTransform().SetPosition({0, 0, -20});  // straight behind the camera
    auto& arrow_to = target.AddComponent<CArrowTo>();
    Step();
    // The arrow is there only after a step with the component in place, so the reference is
    // asserted before it is followed.
    ASSERT_TRUE(arrow_to.OffScreenUI);
    COffScreenUIV2& arrow = *arrow_to.OffScreenUI;
    EXPECT_EQ(ui.CurrentOffSceenUI.Get(), &arrow);
    // Gives the arrow time to settle in the corner that ComputeScreenSpot gives for a target
    // straight behind, (75, 75).
    StepSeconds(2.0f);
    EXPECT_TRUE(arrow.mImage->GetEnabled()) << "behind the camera is not in view";
    const engine::Vec3 p = GetScreenPoint(arrow.GetSceneObject());
    EXPECT_NEAR(p.x, 75.0f, 1.0f);
    EXPECT_NEAR(p.y, 75.0f, 1.0f);

    target.GetTransform().SetPosition({0, 0, 20});  // in front, in view
    Step(2);
    // In view only the image is switched off; the arrow keeps its target and can show again.
    EXPECT_FALSE(arrow.mImage->GetEnabled());

    // A reference of its own, so the last check does not rely on what arrow_to still holds once
    // its target is switched off.
    engine::Ref<engine::SceneObject> arrow_obj(&arrow.GetSceneObject());
    target.SetActive(false);
    EXPECT_FALSE(arrow_obj->GetActiveSelf()) << "handed back to the pool with its target";
}

}  // namespace
}  // namespace uitest
