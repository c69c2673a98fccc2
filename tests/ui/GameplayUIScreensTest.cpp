// Screen switching, start widgets and controls of the screens controller on the game's canvas:
// which panels each operation of the application controller turns on and off, the start widget
// per widget type and start mode, and the buttons pressed by name reaching the application.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"

namespace uitest {
namespace {

// Puts the canvas into a known state, runs one operation of the screens controller and compares
// which named objects are active, what the labels say, or which calls the probe application
// recorded. The panel and start widget tables run each row from all-off and from all-on, because
// only the pair of runs tells an object that was left alone from one that was set. Expected states
// are strings with one character per object, in the order of the name array, so reordering kPanels
// means rewriting the strings of ScreenCase as well.
const char* const kPanels[] = {"MainMenuPanel", "GamePlayPanel", "RestartPanel", "PanalGameEndWithSuccess",
                               "PanalGameEndWithFail"};

/// A panel (here a script) that turns the skip button on in its Update.
class SkipShower : public engine::Component {
    SA_COMPONENT(SkipShower)
public:
    engine::Ref<engine::SceneObject> skip;
    // Runs on each frame, so the skip button comes back on during every Step and a single earlier
    // switch-off would not keep it hidden.
    void Update() override {
        if (skip) skip->SetActive(true);
    }
};

// One row of the panel table. The expected string needs exactly one character per entry of
// kPanels, since it is compared whole with the result of PanelStates.
struct ScreenCase {
    const char* name;
    std::function<void(CGameplayUIBase&)> op;
    /// per panel of kPanels: '1' on, '0' off, '-' left as it was
    const char* expected;
};

class Screens : public UiFixture {
protected:
    void SetAllPanels(bool on) {
        for (const char* p : kPanels) Obj(p).SetActive(on);
    }
    // Encodes the panels in kPanels order, so a canvas with only the main menu on reads "10000".
    std::string PanelStates() {
        std::string s;
        for (const char* p : kPanels) s += On(p) ? '1' : '0';
        return s;
    }
};

TEST_F(Screens, EachOperationSwitchesItsPanelsAndLeavesTheOthers) {
    const ScreenCase cases[] = {
        {"Init", [](CGameplayUIBase& ui) { ui.Init(); }, "---00"},
        {"EnterMainMenu", [](CGameplayUIBase& ui) { ui.EnterMainMenu(); }, "10000"},
        {"EnterMainMenuInstantGameplayMode", [](CGameplayUIBase& ui) { ui.EnterMainMenuInstantGameplayMode(); },
         "11000"},
        {"EnterRestartMenu", [](CGameplayUIBase& ui) { ui.EnterRestartMenu(); }, "00100"},
        {"EnterLevelSwitchMenu", [](CGameplayUIBase& ui) { ui.EnterLevelSwitchMenu(); }, "00100"},
        {"ShowGamePlayUIs", [](CGameplayUIBase& ui) { ui.ShowGamePlayUIs(); }, "010--"},
        {"ShowWinUIs", [](CGameplayUIBase& ui) { ui.ShowWinUIs(); }, "---10"},
        {"ShowWinUIsRunner", [](CGameplayUIBase& ui) { ui.ShowWinUIsRunner(); }, "---10"},
        {"ShowFailUIs", [](CGameplayUIBase& ui) { ui.ShowFailUIs(); }, "---01"},
    };
    CProductSpecificGamePlayUI& ui = Ui();
    // The first frame passes before any row is set up, and no frame runs between an operation and
    // its check, so the comparison covers only what the operation does directly.
    Step();
    for (const auto& c : cases) {
        for (bool start : {false, true}) {
            SetAllPanels(start);
            c.op(ui);
            // A copy is edited because the row is used again for the second start state. The '-'
            // places take the start value: "---10" is expected as "00010" from all off and as
            // "11110" from all on.
            std::string want = c.expected;
            for (char& ch : want)
                if (ch == '-') ch = start ? '1' : '0';
            EXPECT_EQ(PanelStates(), want) << c.name << " from all " << (start ? "on" : "off");
        }
    }
}

TEST_F(Screens, MenusClearTheResultTextsAndInitAlsoTheFeverGauge) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    const std::function<void()> clears[] = {[&] { ui.Init(); }, [&] { ui.EnterMainMenu(); },
                                            [&] { ui.EnterMainMenuInstantGameplayMode(); },
                                            [&] { ui.EnterRestartMenu(); }, [&] { ui.EnterLevelSwitchMenu(); }};
    for (const auto& clear : clears) {
        // The text is set again for every operation and asserted on both labels, so an empty label
        // afterwards can only come from the operation under test.
        ui.SetGameResultText("Completed");
        ASSERT_EQ(TextOf("GameResultTextSuccess"), "Completed");
        ASSERT_EQ(TextOf("GameResultTextFail"), "Completed");
        clear();
        EXPECT_EQ(TextOf("GameResultTextSuccess"), "");
        EXPECT_EQ(TextOf("GameResultTextFail"), "");
    }
    // The percentage runs from 0 to 100 and the slider from 0 to 1, so 40 reads back as 0.4 until
    // Init returns the gauge to 0.
    ui.SetFeverModePercent(40);
    EXPECT_FLOAT_EQ(ui.FeverModeSlider->GetValue(), 0.4f);
    ui.Init();
    EXPECT_FLOAT_EQ(ui.FeverModeSlider->GetValue(), 0.0f);
}

TEST_F(Screens, InventoryAndRunModeAddOnsSwitchOnlyTheirObjects) {
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.ShowWeaponInventory();
    EXPECT_TRUE(On("WeaponInventroy"));
    ui.CloseWeaponInventory();
    EXPECT_FALSE(On("WeaponInventroy"));

    ui.ShowGamePlayRunModeAddOnUIs(false);
    for (const char* name : {"ProgressBar", "SkipGamePlay", "GamePlayRestartButton"}) EXPECT_FALSE(On(name)) << name;
    // The level text is the counter-check: it belongs to the same HUD but must stay on when the
    // three run mode objects go off.
    EXPECT_TRUE(On("LevelText"));
    ui.ShowGamePlayRunModeAddOnUIs(true);
    for (const char* name : {"ProgressBar", "SkipGamePlay", "GamePlayRestartButton"}) EXPECT_TRUE(On(name)) << name;
}

TEST_F(Screens, StartWidgetFollowsTheWidgetTypeAndImmediateStartHidesTheTapWidgets) {
    struct Case {
        EStartWidgetType widget;
        EStartMode mode;
        /// TabToPlayButton, TabToPlayText, EightJoyistick: '1' on, '0' off, '-' unchanged
        const char* expected;
    };
    // Immediate start overrides only the two tap widgets: PlayButton then gives "00-", with the
    // joystick as it was, while EightJoystick gives "001" in both modes listed. The drag type has
    // no widget among the three and changes none of them.
    const Case cases[] = {
        {EStartWidgetType::PlayButton, EStartMode::TabAndReleaseToStart, "100"},
        {EStartWidgetType::TabToPlayText, EStartMode::FirstTouchToStart, "010"},
        {EStartWidgetType::EightJoystick, EStartMode::PlayWidgetClick, "001"},
        {EStartWidgetType::LeftRighHorizontalDrag, EStartMode::TabAndReleaseToStart, "---"},
        {EStartWidgetType::PlayButton, EStartMode::ImmediateStart, "00-"},
        {EStartWidgetType::TabToPlayText, EStartMode::ImmediateStart, "00-"},
        {EStartWidgetType::EightJoystick, EStartMode::ImmediateStart, "001"},
    };
    const char* const widgets[] = {"TabToPlayButton", "TabToPlayText", "EightJoyistick"};
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    for (const auto& c : cases) {
        for (bool start : {false, true}) {
            for (const char* w : widgets) Obj(w).SetActive(start);
            ui.SetStartWidgetState(c.widget, c.mode);
            for (int i = 0; i < 3; ++i) {
                // Resolves '-' to the start state of this run; otherwise only '1' means on.
                const bool want = c.expected[i] == '-' ? start : c.expected[i] == '1';
                EXPECT_EQ(On(widgets[i]), want) << widgets[i] << " for " << engine::EnumToName(c.widget) << " / "
                                                << engine::EnumToName(c.mode) << " from all " << start;
            }
        }
    }
}

TEST_F(Screens, ButtonsPressedByNameReachTheApplicationController) {
    struct Case {
        std::function<void(CGameplayUIBase&)> screen;
        const char* button;
        const char* operation;
    };
    const Case cases[] = {
        {[](CGameplayUIBase& ui) { ui.EnterMainMenu(); }, "TabToPlayButton", "StartPlay"},
        {[](CGameplayUIBase& ui) { ui.ShowGamePlayUIs(); }, "GamePlayRestartButton", "OnRestartClicked"},
        {[](CGameplayUIBase& ui) { ui.ShowGamePlayUIs(); }, "SkipGamePlay", "PassLevel"},
        {[](CGameplayUIBase& ui) { ui.ShowFailUIs(); }, "RestartButton", "OnRestartClicked"},
        {[](CGameplayUIBase& ui) { ui.ShowFailUIs(); }, "SkipButton", "PassLevel"},
        {[](CGameplayUIBase& ui) { ui.ShowWinUIsRunner(); }, "NextLevelButton", "OnNextLevelClicked"},
        // the run ends by the saw's death, so the multiplied-reward button sits on the fail screen
        {[](CGameplayUIBase& ui) { ui.ShowFailUIs(); }, "NextLevelButtonWithAd",
         "OnNextLevelWithWithMultipliedCoinClicked"},
        // declining the multiplied reward goes on with the plain coins
        {[](CGameplayUIBase& ui) { ui.ShowFailUIs(); }, "LoseItObject", "OnNextLevelClicked"},
    };
    ProbeApp& app = App();
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    // Makes TabToPlayButton the shown start widget, which the first row presses after entering the
    // main menu.
    ui.SetStartWidgetState(EStartWidgetType::PlayButton, EStartMode::TabAndReleaseToStart);
    for (const auto& c : cases) {
        // Cleared before the screen is entered, not just before the press, so the log must hold
        // exactly one operation for both steps together; a screen switch that called the
        // application by itself would fail the row.
        app.calls.clear();
        c.screen(ui);
        const engine::Status r = engine::PressButtonByName(engine, c.button);
        ASSERT_TRUE(r) << c.button << ": " << r.Message();
        EXPECT_EQ(app.calls, std::vector<std::string>{c.operation}) << c.button;
    }
}

TEST_F(Screens, AButtonPressedWithoutAnApplicationControllerDoesNothing) {
    Ui().EnterMainMenu();
    Step();
    // Guards the premise: with a controller still registered from elsewhere the press would have a
    // receiver and the test would prove nothing.
    ASSERT_EQ(CAppBase::Instance, nullptr);
    // The press itself still reports success, and the frame after it has to run through without a
    // controller too.
    EXPECT_TRUE(engine::PressButtonByName(engine, "TabToPlayButton"));
    Step();
}

TEST_F(Screens, StartWidgetTouchesReachTheApplicationController) {
    // The touch operations are the real controller's: they count by its start mode.
    ProbeApp& app = App();
    // The controller's own mode is set to match the one passed to the UI below, because it is the
    // controller's mode that decides how a touch counts.
    app.StartMode = EStartMode::PlayWidgetClick;
    CProductSpecificGamePlayUI& ui = Ui();
    Step();
    ui.SetStartWidgetState(EStartWidgetType::EightJoystick, EStartMode::PlayWidgetClick);
    ASSERT_FALSE(app.IsFirstTabReceived);
    ASSERT_TRUE(engine::PressButtonByName(engine, "EightJoyistick"));
    EXPECT_TRUE(app.IsFirstTabReceived);

    // Reset so that the second half cannot pass on the first press.
    app.IsFirstTabReceived = false;
    app.StartMode = EStartMode::TabAndReleaseToStart;
    ui.SetStartWidgetState(EStartWidgetType::TabToPlayText, EStartMode::TabAndReleaseToStart);
    ASSERT_TRUE(engine::PressButtonByName(engine, "TabToPlayText"));
    EXPECT_TRUE(app.IsFirstTabReceived);
}

TEST_F(Screens, SkipButtonSwitchedOnDuringTheFrameIsOffAtItsEndWhileHideIsEnabled) {
    CProductSpecificGamePlayUI& ui = Ui();
    ui.ShowFailUIs();
    // The script switches the button on in its Update, so the button can only be off after a Step
    // if the hide acts later in the same frame.
    engine.ActiveScene().CreateObject("Shower").AddComponent<SkipShower>().skip = &Obj("SkipButton");
    Step();
    EXPECT_TRUE(On("SkipButton"));
    ui.SetSkipButtonHideEnabled(true);
    Step();
    EXPECT_FALSE(On("SkipButton"));
    // Hiding must not latch: once it is disabled, the script's next Update wins again.
    ui.SetSkipButtonHideEnabled(false);
    Step();
    EXPECT_TRUE(On("SkipButton"));
}

}  // namespace
}  // namespace uitest
