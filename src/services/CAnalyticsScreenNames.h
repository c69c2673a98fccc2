// CAnalyticsScreenNames: the screen names of screen-visit events (LogScreenVisit).
#pragma once

#include <string_view>

class CAnalyticsScreenNames {
public:
    static constexpr std::string_view MainMenuScreenName = "main";
    static constexpr std::string_view GamePlayScreenName = "gameplay";
    static constexpr std::string_view SettingsScreenName = "settings";
    static constexpr std::string_view ShopScreenName = "shop";
};
