// The gameplay UI's enumerations: the screen names and the display policies the master
// configuration shares with the screens controller. Authored and stored by name; the numbers
// are part of the behaviour and stay as they are.
#pragma once

#include <cstdint>

#include "economy/EUpgradablePolicy.h"  // EUpgradablePolicy: when the upgrade container may show
#include "engine/core/Reflect.h"

/// The screens of the game's canvas. Nothing stores the current one: the set of active panels
/// is the screen state.
enum class EUIState : int32_t {
    Init = 0,
    MainMenu = 1,
    GamePlay = 2,
    EndWithSuccess = 3,
    EndWithFail = 4,
};

/// whether the frames-per-second counter is shown
enum class EFPSUIPolicy : int32_t {
    Show = 0,
    Hide = 1,
};

/// which currency picture the coin icons show
enum class EMoneyType : int32_t {
    Coin = 0,
    Dollar = 1,
};

SA_ENUM_NAMES(EUIState, {EUIState::Init, "Init"}, {EUIState::MainMenu, "MainMenu"}, {EUIState::GamePlay, "GamePlay"},
              {EUIState::EndWithSuccess, "EndWithSuccess"}, {EUIState::EndWithFail, "EndWithFail"});
SA_ENUM_NAMES(EFPSUIPolicy, {EFPSUIPolicy::Show, "Show"}, {EFPSUIPolicy::Hide, "Hide"});
SA_ENUM_NAMES(EMoneyType, {EMoneyType::Coin, "Coin"}, {EMoneyType::Dollar, "Dollar"});
