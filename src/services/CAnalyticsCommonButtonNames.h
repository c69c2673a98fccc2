// CAnalyticsCommonButtonNames: the button names of the application controller's button-click
// events (LogButtonClick); the misspelt "gamelay" is what the analytics data holds.
#pragma once

#include <string_view>

class CAnalyticsCommonButtonNames {
public:
    static constexpr std::string_view SkipOnGamePlay = "skipongamelay";
    static constexpr std::string_view SkipAfterGamePlay = "skipaftergamelay";
    static constexpr std::string_view RestartOnGamePlay = "restartongamelay";
    static constexpr std::string_view RestartAfterGamePlay = "restartaftergamelay";
};
