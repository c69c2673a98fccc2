// The result screen on the shipped canvas: while the game is over the wheel turns and the
// multiplied-reward button shows the amount under the needle; stopping freezes the amount, and
// a reward in flight is credited once, also when the canvas goes away mid-flight. Also the
// screens around a level: the touch hints and the loading screen.
#include "ui/UiFixture.h"

#include <set>
#include <string>

#include "ui/Tachometer.h"

namespace uitest {
namespace {

// Runs the end of a level on the canvas: the reward wheel, coins flying to the counter, the touch
// hints and the loading screen. Ending the game starts the wheel, whose needle section picks a
// multiplier for the level's coins. Rewards are credited to the saved total when their flight
// lands, or at once when the canvas is switched off or the application pauses, and must never be
// credited twice. Time passes only through Step and StepSeconds, so a check without a step in
// front of it tests an immediate effect.
class ResultWheel : public UiFixture {
protected:
    // Looks the wheel up afresh on each call and dereferences the result, so the canvas must hold
    // a Tachometer object with this component.
    CTachometerControllerBase& Wheel() { return *Obj("Tachometer").GetComponent<CTachometerControllerBase>(); }
};

TEST_F(ResultWheel, CaptionFollowsTheNeedleUntilTheWheelStops) {
    CGameManagerBase& game = Game();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_EQ(CProductSpecificApp::MultiplierResultScreen, &ui);
    // An entry gives the first section, the last section and the multiplier. A single entry over
    // sections 1 to 6 makes the needle's position irrelevant: 40 coins times 2.5 is "$100".
    Wheel().TachometerSplitEntities = {{1, 6, 2.5f}};
    game.CoinCollected = 40;
    Step(5);
    EXPECT_FALSE(Wheel().Activated) << "no wheel while the level runs";
    game.SetEndGameState(EEndGameState::Fail);
    Obj("PanalGameEndWithFail").SetActive(true);  // the result screen the wheel sits on
    Step(3);
    EXPECT_TRUE(Wheel().Activated);
    EXPECT_EQ(TextOf("EndGameBonusMoneyButtonText"), "$100");

    // Now the sections differ: with 40 coins the amounts are 40, 80, 120, 160 and 200, sections 5
    // and 6 sharing the last. A hundred frames must show at least four different captions.
    Wheel().TachometerSplitEntities = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 6, 5}};
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Step();
        seen.insert(TextOf("EndGameBonusMoneyButtonText"));
    }
    EXPECT_GE(seen.size(), 4u) << "the amount changes as the needle swings";

    ui.StopMultiplierWheel();
    // Read after the stop and before hiding; the ten frames that follow would change it if the
    // needle still moved.
    const int32_t taken = ui.GetBonusMoneyAmount();
    ui.HideMultiplierWheel();
    Step(10);
    EXPECT_EQ(ui.GetBonusMoneyAmount(), taken) << "a stopped wheel keeps its amount";
    EXPECT_FALSE(On("Tachometer"));
}

// What a press pays is the section the needle is drawn on (the controller reads it from the
// needle's angle when stopped): in every frame of swings, the button's texts say that amount and
// that multiplier, not those of the frame before.
TEST_F(ResultWheel, TheButtonShowsWhatAPressPaysInEveryFrameOfASwing) {
    CGameManagerBase& game = Game();
    Step();
    game.CoinCollected = 40;
    game.SetEndGameState(EEndGameState::Fail);
    Obj("PanalGameEndWithFail").SetActive(true);
    CTachometerControllerBase& wheel = Wheel();
    int frames = 0, differing = 0;
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        Step();
        const CTachometerUIBase* needle = wheel.Tachometer.Get();
        ASSERT_NE(needle, nullptr);
        if (!needle->IsPlaying) continue;
        ++frames;
        const float rating = wheel.FindSelectedRating(static_cast<float>(needle->GetSelectedPart()));
        const std::string pays = "$" + std::to_string(static_cast<int32_t>(40.0f * rating));
        const std::string multiplied = "Win " + CProductSpecificGamePlayUI::FormatRating(rating) + "X";
        seen.insert(pays);
        if (TextOf("EndGameBonusMoneyButtonText") != pays || TextOf("TextWinCointMultiplied") != multiplied) {
            if (differing++ < 3)
                ADD_FAILURE() << "frame " << i << ": the button says '" << TextOf("TextWinCointMultiplied") << "' / '"
                              << TextOf("EndGameBonusMoneyButtonText") << "', a press pays " << pays << " ("
                              << multiplied << ")";
        }
    }
    EXPECT_GE(frames, 400);
    EXPECT_GE(seen.size(), 3u) << "the needle crossed sections";
    EXPECT_EQ(differing, 0) << "of " << frames << " frames";
}

// A run that earned nothing has nothing to multiply: no wheel, no video offer, no decline.
TEST_F(ResultWheel, ARunWithoutCoinsOffersNoWheelAndNoVideo) {
    CGameManagerBase& game = Game();
    Step();
    game.CoinCollected = 0;
    game.SetEndGameState(EEndGameState::Fail);
    Obj("PanalGameEndWithFail").SetActive(true);
    Step(10);
    EXPECT_FALSE(Wheel().Activated) << "the wheel never started";
    EXPECT_FALSE(On("Tachometer"));
    EXPECT_FALSE(On("NextLevelButtonWithAd"));
    EXPECT_FALSE(On("LoseItObject"));
    EXPECT_TRUE(On("RestartButton")) << "the way on stays";
}

TEST(ResultWheelRating, TheMultiplierReadsAsAPlayerWritesIt) {
    const std::pair<float, const char*> cases[] = {{3.0f, "3"}, {2.5f, "2.5"}, {1.0f, "1"}, {0.0f, "0"}, {-1.0f, "0"}};
    for (const auto& [rating, text] : cases)
        EXPECT_EQ(CProductSpecificGamePlayUI::FormatRating(rating), text) << rating;
}

TEST_F(ResultWheel, AWheelWithAGapPaysNothingRatherThanANegativeAmount) {
    CGameManagerBase& game = Game();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // Only sections 1 and 2 have an entry; the rest of the dial is the gap.
    Wheel().TachometerSplitEntities = {{1, 2, 3.0f}};
    game.CoinCollected = 40;
    game.SetEndGameState(EEndGameState::Fail);
    Obj("PanalGameEndWithFail").SetActive(true);
    Step(2);
    // Rotation and value are set together after the last frame, so the wheel cannot move on before
    // the amount is read.
    Wheel().Tachometer->ArrowRotation = -45.0f;  // section 6: no entry
    Wheel().Tachometer->CurrentValue = 6;
    EXPECT_EQ(ui.GetBonusMoneyAmount(), 0);
}

TEST_F(ResultWheel, CoinsInFlightAreCreditedOnceWhenTheCanvasGoesAway) {
    CGameManagerBase& game = Game();
    FakeUserData& user = UserData();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // Two flights are in the air together, so the pending sum must be 30 + 12 = 42.
    game.CollectReward({0, 0, 0}, 30, {}, false, 7.0f);
    game.CollectReward({0, 0, 0}, 12, {}, false, 7.0f);
    StepSeconds(0.2f);
    EXPECT_EQ(ui.CoinsInFlight(), 42);
    EXPECT_EQ(user.total, 0);
    // Nothing steps between this and the checks: the pending coins must be paid inside the
    // switch-off itself.
    Canvas().SetActive(false);  // as a scene unload does, before anything is destroyed
    EXPECT_EQ(user.total, 42);
    EXPECT_EQ(ui.CoinsInFlight(), 0);
    Canvas().SetActive(true);
    StepSeconds(1.0f);
    EXPECT_EQ(user.total, 42) << "the flights land without paying a second time";
}

TEST_F(ResultWheel, ScatteredMoneyCreditsTheWholeAmountOnceAndPausePaysAtOnce) {
    Game();
    FakeUserData& user = UserData();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.AnimateCollectRewardMultipleCircleMotion(150, 15, {540, 960, 0});
    EXPECT_EQ(
        CountNamed("TextRewardForAnimatedScatteredMoney(Clone)") + CountNamed("TextRewardForAnimatedScatteredMoney"),
        CountNamed("TextRewardForAnimatedScatteredMoney(Clone)") + 1);
    // spread, hold, gather: as long as the scene sets them
    const float flight = ui.DurationToGettingCircleShapeInSeconds + ui.WaitDurationCircleShapeInSeconds +
                         ui.DurationToReachBonusDestinationInSeconds;
    StepSeconds(flight * 0.5f);
    EXPECT_EQ(user.total, 0);
    StepSeconds(flight * 0.5f + 0.5f);
    EXPECT_EQ(user.total, 150) << "once, for all fifteen icons";

    ui.AnimateCollectRewardMultipleCircleMotion(0, 0, {540, 960, 0});
    ui.StartPointCollectAnim({0, 0, 0}, 8, {}, false, 7.0f);
    ui.OnApplicationPause(true);
    EXPECT_EQ(user.total, 158) << "a pause pays what is in the air";
    StepSeconds(4.0f);
    EXPECT_EQ(user.total, 158);
}

TEST_F(ResultWheel, FlightVariantsPayOnceTheBonusPaysNothingAndBadRewardsAreRefused) {
    Game();
    FakeUserData& user = UserData();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    auto& bonus_clip = Obj("BonusAnimation").AddComponent<ClipProbe>();
    // Three flights run at once with distinct amounts: 7 + 11 = 18 is expected, and the bonus of
    // 99 would stand out if it were credited.
    ui.StartPointCollectAnimScreenSpace({300, 600, 0}, 7, false);
    ui.StartLinearCollectAnim({0, 0, 0}, 11, {}, false);
    ui.StartBonusCollectAnim({0, 0, 0}, 99, {}, false);
    StepSeconds(0.3f);
    EXPECT_EQ(user.total, 0);
    StepSeconds(1.5f);
    EXPECT_EQ(user.total, 18) << "each flight once; the bonus text carries no coins";
    EXPECT_EQ(bonus_clip.calls, (std::vector<std::string>{"Play"})) << "the bonus lands on its own destination";

    // Emptied so that the error messages checked below come from the calls that follow.
    log.Clear();
    ui.StartPointCollectAnim({0, 0, 0}, -5, {}, false, 7.0f);
    ui.AnimateCollectRewardMultipleCircleMotion(-5, 3, {0, 0, 0});
    StepSeconds(4.0f);
    EXPECT_EQ(user.total, 18) << "a negative reward is neither shown nor paid";
    EXPECT_TRUE(log.ContainsError("a negative reward (-5)"));

    // With no template there is nothing to fly, so the total goes from 18 to 22 within the call,
    // without a frame.
    ui.RewardText = nullptr;
    ui.StartPointCollectAnim({0, 0, 0}, 4, {}, false, 7.0f);
    EXPECT_EQ(user.total, 22) << "without its template the reward is credited at once, not lost";
    EXPECT_TRUE(log.ContainsError("RewardText is not assigned"));
}

TEST_F(ResultWheel, TheGameManagersTutorialShowsTheMovingHandAndHidesIt) {
    CGameManagerBase& game = Game();
    Ui();
    Step();
    EXPECT_FALSE(On("TapAndDragIndicator"));
    game.StartTapAndDragIndicator(2.0f, false);
    Step();
    ASSERT_TRUE(On("TapAndDragIndicator"));
    auto* hand = Obj("TapAndDragIndicator").GetComponent<engine::RectTransform>();
    const engine::Vec2 first = hand->GetScreenPosition();
    StepSeconds(0.5f);
    EXPECT_NE(hand->GetScreenPosition().y, first.y) << "the hand is on its way in";
    // Together with the half second before, 2.2 seconds have passed, more than the 2.0 the
    // tutorial was started with.
    StepSeconds(1.7f);
    EXPECT_FALSE(On("TapAndDragIndicator")) << "hidden when the tutorial's time is up";
}

// The first-touch hint: up with the HUD (not over the main menu), gone at the first touch, back
// only when the HUD comes up again.
TEST_F(ResultWheel, TheFirstTouchHintShowsWithTheHudUntilTheFirstTouch) {
    CProductSpecificGamePlayUI& ui = Ui();
    ASSERT_TRUE(ui.ShowTouchHintUntilFirstTouch) << "the shipped canvas shows it";
    Step();
    ui.EnterMainMenuInstantGameplayMode();  // the HUD behind the menu: no hint over the menu
    Step(2);
    EXPECT_FALSE(On("TapAndDragIndicator"));
    ui.ShowGamePlayUIs();
    Step(2);
    EXPECT_TRUE(On("TapAndDragIndicator"));
    EXPECT_TRUE(On("TutorialCaption"));
    StepSeconds(3.0f);
    EXPECT_TRUE(On("TapAndDragIndicator")) << "it waits for the touch, however long";
    // The pump feeds input into the frames: one frame with the pointer down, one with it up. It is
    // then removed so that the later frames see no touch.
    engine.SetEventPump([](engine::Input& in) { in.PointerDown({540, 600}); });
    Step();
    engine.SetEventPump([](engine::Input& in) { in.PointerUp(); });
    Step();
    engine.SetEventPump(nullptr);
    EXPECT_FALSE(On("TapAndDragIndicator"));
    EXPECT_FALSE(On("TutorialCaption"));
    Step(5);
    EXPECT_FALSE(On("TapAndDragIndicator")) << "once gone it stays gone for the level";
    // The restart menu switches the gameplay panel off, so the next ShowGamePlayUIs really brings
    // the HUD up again and the hint with it.
    ui.EnterRestartMenu();
    Step();
    ui.ShowGamePlayUIs();
    Step();
    EXPECT_TRUE(On("TapAndDragIndicator")) << "a replay shows it again";
}

// The loading screen the application shows at a session start while the ads load.
TEST_F(ResultWheel, TheLoadingScreenShowsItsProgressAndGoes) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_FALSE(On("LoadingMenu"));
    ui.ShowLoadingMenu();
    EXPECT_TRUE(On("LoadingMenu"));
    auto* fill = Obj("LoadingProgressFill").GetComponent<engine::Image>();
    EXPECT_FLOAT_EQ(fill->GetFillAmount(), 0.0f);
    // Values outside 0 to 100 are clamped before scaling: 40 gives 0.4, 250 gives 1.0 and -5 gives
    // 0. The fill is read without a frame in between, so it must be set directly.
    for (const float percent : {40.0f, 100.0f, 250.0f, -5.0f}) {
        ui.SetLoadingProgressPercent(percent);
        EXPECT_FLOAT_EQ(fill->GetFillAmount(), std::clamp(percent, 0.0f, 100.0f) * 0.01f) << percent;
    }
    ui.HideLoadingMenu();
    EXPECT_FALSE(On("LoadingMenu"));
}

}  // namespace
}  // namespace uitest
