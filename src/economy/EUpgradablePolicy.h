// EUpgradablePolicy: when the gameplay UI shows the upgrade panel. Stored in scenes by name;
// the numbers are kept as they were authored.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

enum class EUpgradablePolicy : int32_t {
    Hide = 0,              ///< never
    ShowAll = 1,           ///< whenever the game has not ended
    ShowOnlyMainMenu = 2,  ///< only while the game is neither running nor ended
    Programmatic = 3,      ///< left as other code set it, but hidden once the game has ended
};

SA_ENUM_NAMES(EUpgradablePolicy, {EUpgradablePolicy::Hide, "Hide"}, {EUpgradablePolicy::ShowAll, "ShowAll"},
              {EUpgradablePolicy::ShowOnlyMainMenu, "ShowOnlyMainMenu"},
              {EUpgradablePolicy::Programmatic, "Programmatic"});
