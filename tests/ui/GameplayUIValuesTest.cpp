// Texts, numbers and display policies of the screens controller: coin formatting, the level and
// coin texts, the progress fill's rate, the policies taken from the master configuration and
// those applied every frame (forced-off objects, FPS counter, upgrade container).
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "ui/RewardAnimations.h"
#include "util/CObjectPoolingSystem.h"

namespace uitest {
namespace {

// The suffix changes at exactly 1000 and 1000000, and from 1000000000 the plain digits return.
// 1999 gives 1.99K and 12345 gives 12.34K, so a third decimal is cut rather than rounded up. A
// negative count passes through as plain digits.
TEST(FormatCoin, PlainBelowAThousandAndFromABillionTwoTruncatedDecimalsBetween) {
    struct Case {
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.00K"},
        {1050, "1.05K"},
        {1500, "1.50K"},
        {1999, "1.99K"},
        {12345, "12.34K"},
        {999999, "999.99K"},
        {1000000, "1.00M"},
        {1234567, "1.23M"},
        {999999999, "1000.00M"},
        {1000000000, "1000000000"},
        {-5, "-5"},
        {2147483647, "2147483647"},
    };
    // The streamed value names the failing row, and EXPECT lets the remaining rows run after a
    // failure.
    for (const auto& c : cases) EXPECT_EQ(CGameplayUIBase::FormatCoin(c.value), c.text) << c.value;
}

using Texts = UiFixture;

// SetLevel writes its argument unchanged, so the caller supplies the "LV. " prefix.
// SetGameResultText fills the success and the fail label together, so the text is right whichever
// result panel opens.
TEST_F(Texts, LevelResultAndItemTexts) {
    CProductSpecificGamePlayUI& ui = Ui();
    ui.SetLevel("LV. 7");
    EXPECT_EQ(TextOf("LevelText"), "LV. 7");
    ui.SetGameResultText("Failed");
    EXPECT_EQ(TextOf("GameResultTextSuccess"), "Failed");
    EXPECT_EQ(TextOf("GameResultTextFail"), "Failed");
    ui.SetItemCount(12);
    EXPECT_EQ(TextOf("ItemCount"), "12");
    ui.SetItemName("Saw");
    EXPECT_EQ(TextOf("ItemName"), "Saw");

    // Unassigned optional labels are skipped.
    ui.ItemCount = nullptr;
    ui.ItemName = nullptr;
    ui.SetItemCount(3);
    ui.SetItemName("x");
    // Clearing the controller's pointer leaves the label object in the scene, so it can still be
    // read by name. The old 12 shows that the call with 3 wrote nothing.
    EXPECT_EQ(TextOf("ItemCount"), "12");
}

TEST_F(Texts, CoinsCollectedFillTheResultPanels) {
    CProductSpecificGamePlayUI& ui = Ui();
    ui.SetCoinCollected(7);
    EXPECT_EQ(ui.CoinCollected, 7);
    EXPECT_EQ(TextOf("TextWinCointMultiplied"), "Win 3X\n21");
    EXPECT_EQ(TextOf("TextWinCoinBaseValue"), "7");
    EXPECT_EQ(TextOf("TextLooseCoinBaseValue"), "7");
    ui.SetCoinCollected(1500);
    // The multiplied amount does not go through FormatCoin: 3 * 1500 reads 4500, while the base
    // value beside it is shortened to 1.50K.
    EXPECT_EQ(TextOf("TextWinCointMultiplied"), "Win 3X\n4500");
    EXPECT_EQ(TextOf("TextWinCoinBaseValue"), "1.50K");
    // three times a count near the int32 limit is still right
    ui.SetCoinCollected(1000000000);
    // 3 * 1000000000 is above the int32 maximum of 2147483647, so the product has to be computed
    // in a wider type than the count itself.
    EXPECT_EQ(TextOf("TextWinCointMultiplied"), "Win 3X\n3000000000");
}

TEST_F(Texts, HudCounterShowsTheLevelsCoinsOrTheSavedTotal) {
    CGameManagerBase& game = Game();
    FakeUserData& user = UserData();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // The two sources hold different numbers, so each label's text tells which one it was filled
    // from.
    game.CoinCollected = 42;
    user.total = 2500;
    ui.SetCoinCollected();
    EXPECT_EQ(TextOf("CollectedCoinsText"), "42");
    ui.UpdateTotalCoins();
    EXPECT_EQ(TextOf("MainMenuTotalCoins"), "2.50K");

    // The saved total, refreshed every frame as it changes.
    ui.ShowSessionCoinCountInGamePlay = false;
    ui.SetCoinCollected();
    EXPECT_EQ(TextOf("CollectedCoinsText"), "2.50K");
    user.total = 90;
    // No setter is called after the total changes. The frame alone has to bring the label from
    // 2.50K to 90.
    Step();
    EXPECT_EQ(TextOf("CollectedCoinsText"), "90");
}

TEST_F(Texts, ARewardIsCreditedWhenItsFlightLandsAndTheCounterFollows) {
    CGameManagerBase& game = Game();
    FakeUserData& user = UserData();
    Ui();
    Step();
    // A reward touches two counts at different times: the level's count inside this call, the
    // saved total when the flight ends. The checks below place the landing between 0.4 and 0.6
    // seconds.
    game.CollectReward({1, 0, 2}, 5, {}, true, 7.0f);
    EXPECT_EQ(game.CoinCollected, 5) << "the level's count grows at once";
    EXPECT_EQ(user.total, 0) << "the saved total waits for the landing";
    StepSeconds(0.4f);
    EXPECT_EQ(user.total, 0);
    StepSeconds(0.2f);
    EXPECT_EQ(user.total, 5);
    // The label is refreshed by the frame update, so one more frame runs after the payment before
    // its text is read.
    Step();
    EXPECT_EQ(TextOf("CollectedCoinsText"), "5");
}

TEST_F(Texts, LandedRewardTextsGoBackToTheirPoolForTheNextReward) {
    for (EMoneyCollectPolicy policy :
         {EMoneyCollectPolicy::FlyTowardsToMoneyIcon, EMoneyCollectPolicy::ShowupValueAndAnimateMoneyIcon}) {
        SCOPED_TRACE(engine::EnumToName(policy));
        // The pool is created afresh for each policy and before any reward is collected, so the
        // copies counted below belong to this pass.
        auto& pool = engine.ActiveScene().CreateObject("Pool").AddComponent<CObjectPoolingSystem>();
        App().MoneyCollectPolicy = policy;
        CGameManagerBase& game = Game();
        FakeUserData& user = UserData();
        Ui();
        Step();
        // The payment is measured as a difference, because the total may already hold the 30 coins
        // paid under the previous policy.
        const int32_t before = user.total;
        int32_t paid = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 1; i <= 4; ++i) {
                // The four rewards start with no frame between them, so four copies are in use at
                // once. Each round adds 1 + 2 + 3 + 4 = 10, which makes the expected difference
                // 10, 20 and then 30.
                game.CollectReward({1, 0, 2}, i, {}, false, 7.0f);
                paid += i;
            }
            StepSeconds(1.2f);  // every copy of the round has landed
            EXPECT_EQ(user.total - before, paid) << "each copy pays its amount when it lands";
        }
        EXPECT_FALSE(log.ContainsError("nonpooled")) << "no copy is refused by the pool";
        EXPECT_FALSE(log.ContainsError("No Cached object"));
        EXPECT_EQ(CountNamed("cloned RewardText"), CGameplayUIBase::RewardCopyPoolGrowth)
            << "four rewards at a time reuse the pool's copies: none is left behind";
        EXPECT_TRUE(pool.DestroyedObjects.empty());
        // The pool and its copies are removed and a frame is run before the next policy, otherwise
        // the leftovers would be included in that pass's count of clones.
        engine.Destroy(&pool.GetSceneObject());
        for (const auto& o : engine.ActiveScene().Objects())
            if (o->GetName() == "cloned RewardText") engine.Destroy(o.get());
        Step();
    }
}

TEST_F(Texts, ARisingRewardPaysAtTheEndOfItsRise) {
    App().MoneyCollectPolicy = EMoneyCollectPolicy::ShowupValueAndAnimateMoneyIcon;
    CGameManagerBase& game = Game();
    FakeUserData& user = UserData();
    Ui();
    Step();
    game.CollectReward({1, 0, 2}, 7, {}, false, 7.0f);
    engine::SceneObject* copy = nullptr;
    // Copies waiting in the pool carry the same name, so the active flag is what picks out the one
    // in flight.
    for (const auto& o : engine.ActiveScene().Objects())
        if (o->GetName() == "cloned RewardText" && o->GetActiveSelf()) copy = o.get();
    ASSERT_NE(copy, nullptr);
    // Landing may destroy the copy or just deactivate it. The Ref can be tested after either,
    // while the raw pointer is used only during the rise.
    const engine::Ref<engine::SceneObject> text(copy);
    const float start_y = GetScreenPoint(*copy).y;
    StepSeconds(0.44f);
    EXPECT_EQ(user.total, 0) << "still rising";
    // After 0.44 of the 0.5 seconds the text must have climbed more than 0.7 of a seventh of the
    // screen height. On a screen 1920 high that is 1920 / 7 * 0.7 = 192 pixels.
    EXPECT_GT(GetScreenPoint(*copy).y, start_y + static_cast<float>(ctx.screen.height) / 7.0f * 0.7f);
    StepSeconds(0.1f);
    EXPECT_EQ(user.total, 7) << "paid once the half-second rise is over";
    EXPECT_TRUE(!text || !text->GetActiveSelf()) << "the landed text is gone";
    StepSeconds(1.0f);
    EXPECT_EQ(user.total, 7) << "and only once";
}

TEST_F(Texts, MainMenuTotalGoesThroughItsCounterAnimationWhenTheLabelHasOne) {
    CProductSpecificGamePlayUI& ui = Ui();
    ui.SetMainMenuTotalCoins(1234);  // no counter on the label (none was looked for yet)
    EXPECT_EQ(TextOf("MainMenuTotalCoins"), "1.23K");

    // A counter on the label, found at the first frame, takes over; an equal value does nothing.
    auto& counter = Obj("MainMenuTotalCoins").AddComponent<CounterProbe>();
    counter.value = 10;
    Step();
    ui.SetMainMenuTotalCoins(25);
    // The first call leaves the counter at 25, so this one finds nothing to change and must not
    // start a second animation.
    ui.SetMainMenuTotalCoins(25);
    ASSERT_EQ(counter.animations.size(), 1u);
    EXPECT_EQ(counter.animations[0], (std::pair<int32_t, int32_t>{10, 25}));
    EXPECT_EQ(counter.value, 25);
    // With a counter present the controller leaves the label to it. The probe writes no text, so
    // the earlier 1.23K remains.
    EXPECT_EQ(TextOf("MainMenuTotalCoins"), "1.23K");
}

using Progress = UiFixture;

TEST_F(Progress, FillRisesAtTheRateWithoutOvershootAndDropsInOneFrame) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    engine::Image& fill = *ui.ImageProgressFill;
    // Passing true applies the value at once: the fill reads 0.2 before another frame has run.
    ui.SetProgressPercent(20, true);
    EXPECT_FLOAT_EQ(fill.GetFillAmount(), 0.2f);

    ui.SetProgressPercent(80, false);
    StepSeconds(1.0f);
    EXPECT_NEAR(fill.GetFillAmount(), 0.7f, 1e-4f);  // 50 % per second
    // From 0.7 the remaining 0.1 takes 0.2 seconds at 0.5 per second. The extra second after it
    // would carry the fill past 0.8 if the target did not stop it.
    StepSeconds(0.2f);
    EXPECT_NEAR(fill.GetFillAmount(), 0.8f, 1e-4f);
    StepSeconds(1.0f);
    EXPECT_NEAR(fill.GetFillAmount(), 0.8f, 1e-4f);

    // A lower target is not limited by the rate: 0.8 to 0.1 would take 1.4 seconds at 50 % per
    // second, yet one frame is enough.
    ui.SetProgressPercent(10, false);
    Step();
    EXPECT_NEAR(fill.GetFillAmount(), 0.1f, 1e-6f);
}

TEST_F(Progress, TheFillKeepsMovingAfterTheCanvasWasSwitchedOffAndOn) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    Canvas().SetActive(false);
    Step();
    Canvas().SetActive(true);
    // Whatever drives the fill must survive the canvas being disabled. From empty, 50 % at 50 %
    // per second takes the one second stepped here.
    ui.SetProgressPercent(50, false);
    StepSeconds(1.0f);
    EXPECT_NEAR(ui.ImageProgressFill->GetFillAmount(), 0.5f, 1e-4f);
}

using Policies = UiFixture;

TEST_F(Policies, ForcedOffObjectsStayOffEveryFrame) {
    struct Case {
        // A pointer to member lets each row name its flag, so one loop can set and clear different
        // fields through ui.*c.flag.
        bool CGameplayUIBase::*flag;
        const char* object;
    };
    const Case cases[] = {
        {&CGameplayUIBase::ForceFeverModeOff, "FeverModePanel"},
        {&CGameplayUIBase::ForceProgressBarOff, "ProgressBar"},
        {&CGameplayUIBase::ForceGamePlaySkipButtonOff, "SkipGamePlay"},
        {&CGameplayUIBase::ForceGamePlayRestartButtonOff, "GamePlayRestartButton"},
        {&CGameplayUIBase::ShowGamePlayLevelTextOff, "LevelText"},
    };
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    for (const auto& c : cases) {
        // The object is first shown to stay on while its flag is clear, so the later disappearance
        // can be put down to the flag.
        Obj(c.object).SetActive(true);
        Step();
        EXPECT_TRUE(On(c.object)) << c.object << " without its flag";
        ui.*c.flag = true;
        Step();
        EXPECT_FALSE(On(c.object)) << c.object;
        ui.ShowGamePlayRunModeAddOnUIs(true);  // switches some of them on again
        Obj(c.object).SetActive(true);
        Step();
        EXPECT_FALSE(On(c.object)) << c.object << " after it was switched on";
        // The flag is cleared so that the next row runs with its own flag alone.
        ui.*c.flag = false;
    }
}

TEST_F(Policies, FpsCounterFollowsItsPolicy) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_TRUE(On("FPSCounter"));
    // Writing the field is enough, since the policy is applied again in the next frame.
    ui.FPSUIPolicy = EFPSUIPolicy::Hide;
    Step();
    EXPECT_FALSE(On("FPSCounter"));
    ui.FPSUIPolicy = EFPSUIPolicy::Show;
    Step();
    EXPECT_TRUE(On("FPSCounter"));
}

TEST_F(Policies, MasterConfigurationSetsTheDisplayPoliciesAtCreation) {
    // The configuration is filled in before Ui() creates the controller, and the results are
    // checked without a frame. The Show settings arrive inverted: ShowProgressBar = false becomes
    // ForceProgressBarOff = true.
    CMasterAppConfigurationAsset& config = MasterConfig();
    config.ShowProgressBar = false;
    config.ShowGamePlaySkipButton = false;
    config.ShowGamePlayRestartButton = false;
    config.ShowGamePlayLevelText = false;
    config.UpgradablePolicy = EUpgradablePolicy::Programmatic;
    config.FPSUIPolicy = EFPSUIPolicy::Hide;
    config.MoneyType = EMoneyType::Dollar;
    CProductSpecificGamePlayUI& ui = Ui();
    EXPECT_TRUE(ui.ForceProgressBarOff);
    EXPECT_TRUE(ui.ForceGamePlaySkipButtonOff);
    EXPECT_TRUE(ui.ForceGamePlayRestartButtonOff);
    EXPECT_TRUE(ui.ShowGamePlayLevelTextOff);
    EXPECT_EQ(ui.UpgradablePolicy, EUpgradablePolicy::Programmatic);
    EXPECT_EQ(ui.FPSUIPolicy, EFPSUIPolicy::Hide);
    for (const char* icon : {"GamePlayPanelCoinImage", "WinPanelCoinImage", "MainPanelCoinImage", "TextRewardImage"})
        EXPECT_EQ(Obj(icon).GetComponent<engine::Image>()->sprite, "dollar") << icon;
}

TEST_F(Policies, ADisabledMasterConfigurationIsIgnored) {
    CMasterAppConfigurationAsset& config = MasterConfig();
    config.MasterAppConfigurationEnabled = false;
    config.ShowProgressBar = false;
    config.FPSUIPolicy = EFPSUIPolicy::Hide;
    config.SettingsMenuDisplayPolicy = ESettingsMenuDisplayPolicy::OnlyMainMenu;
    CProductSpecificGamePlayUI& ui = Ui();
    EXPECT_FALSE(ui.ForceProgressBarOff);
    EXPECT_EQ(ui.FPSUIPolicy, EFPSUIPolicy::Show);
    // OnlyMainMenu would hide this button, so its being visible shows that the disabled
    // configuration's settings policy was not applied either.
    EXPECT_TRUE(On("GameplaySettings"));
}

TEST_F(Policies, MoneyTypeOutsideTheEnumerationLeavesTheIconsAsAuthored) {
    // The values go on the template because the icons are set while the controller is created from
    // it. "gold" differs from the authored "coin", so falling back to CoinSprite would be noticed.
    Template().GetComponent<CProductSpecificGamePlayUI>()->MoneyType = static_cast<EMoneyType>(7);
    Template().GetComponent<CProductSpecificGamePlayUI>()->CoinSprite = "gold";
    Ui();
    EXPECT_EQ(Obj("MainPanelCoinImage").GetComponent<engine::Image>()->sprite, "coin");
}

TEST_F(Policies, SettingsButtonsFollowTheSettingsDisplayPolicy) {
    struct Case {
        ESettingsMenuDisplayPolicy policy;
        bool main_menu, gameplay;
    };
    const Case cases[] = {
        {ESettingsMenuDisplayPolicy::OnlyMainMenu, true, false},
        {ESettingsMenuDisplayPolicy::OnlyGamePlayMenu, false, true},
        {ESettingsMenuDisplayPolicy::BothMainMenuGamePlayMenu, true, true},
    };
    CMasterAppConfigurationAsset& config = MasterConfig();
    CProductSpecificGamePlayUI& ui = Ui();
    for (const auto& c : cases) {
        // Both buttons start in the opposite state, so ProcessSettingDisplay has to switch each of
        // them in every row, on as well as off.
        Obj("MainMenuSettings").SetActive(!c.main_menu);
        Obj("GameplaySettings").SetActive(!c.gameplay);
        config.SettingsMenuDisplayPolicy = c.policy;
        ui.ProcessSettingDisplay();
        EXPECT_EQ(On("MainMenuSettings"), c.main_menu) << engine::EnumToName(c.policy);
        EXPECT_EQ(On("GameplaySettings"), c.gameplay) << engine::EnumToName(c.policy);
    }
}

TEST_F(Policies, UpgradeContainerFollowsThePolicyAndTheGamesState) {
    CGameManagerBase& game = Game();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    auto shown = [&] { return On("UpgradableUIContainer"); };

    // Policies written straight to the controller last here because this test sets up no master
    // configuration, which would overwrite them each frame.
    ui.UpgradablePolicy = EUpgradablePolicy::Hide;
    Step();
    EXPECT_FALSE(shown());
    ui.UpgradablePolicy = EUpgradablePolicy::ShowAll;
    game.GameManagerState = EGameManagerState::Run;
    Step();
    EXPECT_TRUE(shown());

    // Only while the level does not run, and only with the master switch on.
    ui.UpgradablePolicy = EUpgradablePolicy::ShowOnlyMainMenu;
    // The game is still in Run from the step before, which is what hides the container under this
    // policy.
    Step();
    EXPECT_FALSE(shown());
    game.GameManagerState = EGameManagerState::Wait;
    Step();
    EXPECT_TRUE(shown());
    ui.MasterUpgradableVisiblity = false;
    Step();
    EXPECT_FALSE(shown());
    ui.MasterUpgradableVisiblity = true;

    // Programmatic: only SetUpgradableVisiblity changes it.
    ui.UpgradablePolicy = EUpgradablePolicy::Programmatic;
    ui.SetUpgradableVisiblity(false);
    game.GameManagerState = EGameManagerState::Run;
    Step();
    EXPECT_FALSE(shown());
    // The level is running, where ShowOnlyMainMenu would hide the container, so its appearance
    // comes from this call and not from the game's state.
    ui.SetUpgradableVisiblity(true);
    Step();
    EXPECT_TRUE(shown());

    // An ended game hides it whatever the policy.
    game.EndGameState = EEndGameState::Fail;
    Step();
    EXPECT_FALSE(shown());
}

TEST_F(Policies, UpgradePolicyIsReadFromTheMasterConfigurationEveryFrame) {
    CMasterAppConfigurationAsset& config = MasterConfig();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    EXPECT_TRUE(On("UpgradableUIContainer"));
    config.UpgradablePolicy = EUpgradablePolicy::Hide;
    // The controller's own value is set to disagree with the configuration. The next frame
    // replaces ShowAll with Hide, so a lasting change has to be made in the configuration.
    ui.UpgradablePolicy = EUpgradablePolicy::ShowAll;
    Step();
    EXPECT_EQ(ui.UpgradablePolicy, EUpgradablePolicy::Hide);
    EXPECT_FALSE(On("UpgradableUIContainer"));
}

}  // namespace
}  // namespace uitest
