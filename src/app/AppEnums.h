// The application flow's enumerations: the controller's states, the start and launch modes,
// and the display policies it shares with the master configuration and the screens controller.
// Authored and logged by name; the numbers are part of the behaviour (stored, compared,
// reported to analytics) and stay as they are.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

/// The application controller's state machine, advanced by polling three steps per frame.
enum class EAppState : int32_t {
    Init = 0,
    MainMenu = 1,
    MainMenuAfterSkip = 2,
    MainMenuEntered = 3,
    RestartEnter = 4,
    RestartExit = 5,
    WaitRestartSceneLoad = 6,
    AutoRestart = 7,
    StartLevel = 8,
    WaitLevelFinish = 9,
    SendGameEndAnalytics = 10,
    WaitGameEndAnalyticsToBeSend = 11,
    StartPostGameEndProcesses = 12,
    WaitLevelFinishAd = 13,
    WaitLevelFinishAdClose = 14,
    WaitForRewardedAdShowUp = 15,
    WaitRewardedVideoClose = 16,
    RewardedAdCompleteRewardReceived = 17,
    RewardedAdDeliverRewardedCoins = 18,
    RewardedAdFailed = 19,
    RewardedAdShowUpTimeout = 20,
    ResultDisplay = 21,
    WaitLevelSwitch = 22,
    Wait = 23,
    LoadingMenuEnter = 24,
    LoadingMenuWait = 25,
    LoadingMenuComplete = 26,
    LoadingMenuTimeout = 27,
};

/// Which input counts as the first tap that lets a level run.
enum class EStartMode : int32_t {
    FirstTouchToStart = 0,
    TabAndReleaseToStart = 1,
    PlayWidgetClick = 2,
    /// no tap at all: the level runs as soon as it is started (the tap widgets hide)
    ImmediateStart = 3,
};

/// When the level is loaded: when play is pressed (late), or behind the main menu (instant).
enum class EAppLaunchMode : int32_t {
    LateGameplayLoad = 0,
    InstantGameplayLoad = 1,
};

/// The skip button of the fail screen.
enum class ESkipButtonDisplayPolicy : int32_t {
    AlwaysShow = 0,
    /// only from SuccessiveFailCountLimitValueToShowSkipButtonDisplay fails in a row on
    ShowAfterSuccessiveFail = 1,
};

/// The start widget the screens controller shows on the main menu.
enum class EStartWidgetType : int32_t {
    PlayButton = 0,
    TabToPlayText = 1,
    EightJoystick = 2,
    LeftRighHorizontalDrag = 3,
};

/// How collected coins are animated (read by the reward animations).
enum class EMoneyCollectPolicy : int32_t {
    FlyTowardsToMoneyIcon = 0,
    ShowupValueAndAnimateMoneyIcon = 1,
    None = 2,
};

/// Where the settings button is shown.
enum class ESettingsMenuDisplayPolicy : int32_t {
    OnlyMainMenu = 0,
    OnlyGamePlayMenu = 1,
    BothMainMenuGamePlayMenu = 2,
};

SA_ENUM_NAMES(EAppState, {EAppState::Init, "Init"}, {EAppState::MainMenu, "MainMenu"},
              {EAppState::MainMenuAfterSkip, "MainMenuAfterSkip"}, {EAppState::MainMenuEntered, "MainMenuEntered"},
              {EAppState::RestartEnter, "RestartEnter"}, {EAppState::RestartExit, "RestartExit"},
              {EAppState::WaitRestartSceneLoad, "WaitRestartSceneLoad"}, {EAppState::AutoRestart, "AutoRestart"},
              {EAppState::StartLevel, "StartLevel"}, {EAppState::WaitLevelFinish, "WaitLevelFinish"},
              {EAppState::SendGameEndAnalytics, "SendGameEndAnalytics"},
              {EAppState::WaitGameEndAnalyticsToBeSend, "WaitGameEndAnalyticsToBeSend"},
              {EAppState::StartPostGameEndProcesses, "StartPostGameEndProcesses"},
              {EAppState::WaitLevelFinishAd, "WaitLevelFinishAd"},
              {EAppState::WaitLevelFinishAdClose, "WaitLevelFinishAdClose"},
              {EAppState::WaitForRewardedAdShowUp, "WaitForRewardedAdShowUp"},
              {EAppState::WaitRewardedVideoClose, "WaitRewardedVideoClose"},
              {EAppState::RewardedAdCompleteRewardReceived, "RewardedAdCompleteRewardReceived"},
              {EAppState::RewardedAdDeliverRewardedCoins, "RewardedAdDeliverRewardedCoins"},
              {EAppState::RewardedAdFailed, "RewardedAdFailed"},
              {EAppState::RewardedAdShowUpTimeout, "RewardedAdShowUpTimeout"},
              {EAppState::ResultDisplay, "ResultDisplay"}, {EAppState::WaitLevelSwitch, "WaitLevelSwitch"},
              {EAppState::Wait, "Wait"}, {EAppState::LoadingMenuEnter, "LoadingMenuEnter"},
              {EAppState::LoadingMenuWait, "LoadingMenuWait"}, {EAppState::LoadingMenuComplete, "LoadingMenuComplete"},
              {EAppState::LoadingMenuTimeout, "LoadingMenuTimeout"});
SA_ENUM_NAMES(EStartMode, {EStartMode::FirstTouchToStart, "FirstTouchToStart"},
              {EStartMode::TabAndReleaseToStart, "TabAndReleaseToStart"},
              {EStartMode::PlayWidgetClick, "PlayWidgetClick"}, {EStartMode::ImmediateStart, "ImmediateStart"});
SA_ENUM_NAMES(EAppLaunchMode, {EAppLaunchMode::LateGameplayLoad, "LateGameplayLoad"},
              {EAppLaunchMode::InstantGameplayLoad, "InstantGameplayLoad"});
SA_ENUM_NAMES(ESkipButtonDisplayPolicy, {ESkipButtonDisplayPolicy::AlwaysShow, "AlwaysShow"},
              {ESkipButtonDisplayPolicy::ShowAfterSuccessiveFail, "ShowAfterSuccessiveFail"});
SA_ENUM_NAMES(EStartWidgetType, {EStartWidgetType::PlayButton, "PlayButton"},
              {EStartWidgetType::TabToPlayText, "TabToPlayText"}, {EStartWidgetType::EightJoystick, "EightJoystick"},
              {EStartWidgetType::LeftRighHorizontalDrag, "LeftRighHorizontalDrag"});
SA_ENUM_NAMES(EMoneyCollectPolicy, {EMoneyCollectPolicy::FlyTowardsToMoneyIcon, "FlyTowardsToMoneyIcon"},
              {EMoneyCollectPolicy::ShowupValueAndAnimateMoneyIcon, "ShowupValueAndAnimateMoneyIcon"},
              {EMoneyCollectPolicy::None, "None"});
SA_ENUM_NAMES(ESettingsMenuDisplayPolicy, {ESettingsMenuDisplayPolicy::OnlyMainMenu, "OnlyMainMenu"},
              {ESettingsMenuDisplayPolicy::OnlyGamePlayMenu, "OnlyGamePlayMenu"},
              {ESettingsMenuDisplayPolicy::BothMainMenuGamePlayMenu, "BothMainMenuGamePlayMenu"});
