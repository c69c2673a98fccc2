// CAnalyticsEventCommonParamName: the wire names of the common event parameters. The manager
// uses AttemptCount for the level events' additional data; a back-end may spell its own.
#pragma once

#include <string_view>

// Gives each common event parameter one fixed text, so code that writes a key and code that reads
// it can share a constant instead of repeating a literal. The values are compile-time views of
// string literals: they need no set-up, have no order of use and stay valid for the whole run. A
// member name and its text are separate, so renaming a member leaves the data alone, while editing
// a text changes the key that is sent.
class CAnalyticsEventCommonParamName {
public:
    static constexpr std::string_view Level = "level";
    static constexpr std::string_view RealLevel = "reallevel";
    static constexpr std::string_view Stage = "stage";
    static constexpr std::string_view Score = "score";
    static constexpr std::string_view AppState = "appstate";
    // The text has the word "level" in it although the member name does not, so it can't be
    // derived from the name.
    static constexpr std::string_view TimeSinceFromLoad = "timesincefromlevelload";
    static constexpr std::string_view LevelName = "levelname";
    static constexpr std::string_view FromScreen = "fromscreen";
    static constexpr std::string_view ScreenName = "screen";
    static constexpr std::string_view ItemType = "itemtype";
    static constexpr std::string_view PlacementId = "placementid";
    static constexpr std::string_view Reward = "reward";
    static constexpr std::string_view LevelPlayTime = "levelplaytime";
    static constexpr std::string_view Zone = "zone";
    static constexpr std::string_view ItemName = "itemname";
    static constexpr std::string_view Coin = "coin";
    static constexpr std::string_view CurrencyValue = "currencyvalue";
    // Shortened to "eventval" in the data; take the constant rather than typing the word out.
    static constexpr std::string_view EventValue = "eventval";
    static constexpr std::string_view AdType = "adtype";
    static constexpr std::string_view ButtonName = "buttonname";
    static constexpr std::string_view CheckPoint = "checkpoint";
    static constexpr std::string_view ExceptionLog = "exceptionlog";
    static constexpr std::string_view FailReason = "failreason";
    static constexpr std::string_view AverageFPSClass = "averagefpsclass";
    static constexpr std::string_view MinFPSClass = "minfpsclass";
    static constexpr std::string_view MaxFPSClass = "maxfpsclass";
    static constexpr std::string_view FailParam = "failparam";
    static constexpr std::string_view Round = "round";
    static constexpr std::string_view Wins = "wins";
    static constexpr std::string_view Loses = "loses";
    static constexpr std::string_view TutorialId = "tutorialid";
    static constexpr std::string_view TutorialStep = "tutorialstep";
    static constexpr std::string_view UpgradeName = "upgradename";
    static constexpr std::string_view UpgradeLevel = "upgradelevel";
    static constexpr std::string_view Cost = "cost";
    // AttemptData in CAnalyticsManager.cpp copies this text into the additional data of level
    // start, restart, skip, fail and complete events.
    static constexpr std::string_view AttemptCount = "attemptcount";
};
