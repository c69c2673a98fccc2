// CAnalyticsEventNames: the wire names of the analytics events. They reach the analytics
// service inside design-event ids, so their (mis)spellings are part of the data and stay.
#pragma once

#include <string_view>

// Maps the event names used in code to the exact texts that identify the events in the data. They
// are compile-time views of string literals, so they can be used at any time, including static
// initialisation, and nothing owns or frees them. A text is not always its member name in lower
// case, which means that it must be read from the constant and not rebuilt from the name. Changing
// a text starts a new event as far as stored data is concerned, while renaming a member changes
// only code.
class CAnalyticsEventNames {
public:
    static constexpr std::string_view ContentUnlocked = "contentunlocked";
    static constexpr std::string_view HighScoreAchived = "highscoreachived";
    static constexpr std::string_view LevelComplete = "levelcomplete";
    // The text is "levelstart", without the ending of the member name; LevelFailed and
    // LevelRestarted do keep theirs.
    static constexpr std::string_view LevelStarted = "levelstart";
    static constexpr std::string_view LevelFailed = "levelfailed";
    static constexpr std::string_view LevelRestarted = "levelrestarted";
    static constexpr std::string_view LevelSkipped = "levelskipped";
    static constexpr std::string_view OnStageComplete = "onstagecomplete";
    static constexpr std::string_view OnStageStart = "onstagestart";
    static constexpr std::string_view RoundComplete = "roundcomplete";
    // Unlike "onstagecomplete" and "onstagestart", this text has no "on" in front, so a filter on
    // the prefix "onstage" does not catch failures.
    static constexpr std::string_view OnStageFailed = "stagefailed";
    // The same text is also a parameter name in CAnalyticsEventCommonParamName, as are
    // "checkpoint", "levelplaytime" and "appstate"; a search for the bare text finds both uses.
    static constexpr std::string_view FailReason = "failreason";
    static constexpr std::string_view RoundStarted = "roundstarted";
    static constexpr std::string_view TutorialComplete = "tutorialcomplete";
    static constexpr std::string_view UpgradePurchased = "updagradepurchased";
    static constexpr std::string_view AdDisplayed = "adisplay";
    static constexpr std::string_view AdClosed = "adclosed";
    static constexpr std::string_view AdClicked = "adclicked";
    static constexpr std::string_view AdFailed = "adfailed";
    static constexpr std::string_view AdRewardReceived = "adrewardreceived";
    static constexpr std::string_view SpecialLevelStart = "speciallevelstart";
    static constexpr std::string_view ButtonClick = "buttonclick";
    static constexpr std::string_view SystemStat = "systemstat";
    static constexpr std::string_view Exception = "exception";
    static constexpr std::string_view Checkpoint = "checkpoint";
    static constexpr std::string_view LevelPlayTime = "levelplaytime";
    static constexpr std::string_view ItemUpgrade = "itemupgrade";
    static constexpr std::string_view SpecialLevelPlay = "speciallevelplay";
    static constexpr std::string_view ScreenVisit = "screenvisit";
    static constexpr std::string_view ItemPurchaseInGameCurrency = "purchaseingamecurrecy";
    static constexpr std::string_view ItemPurchaseRewardedVideo = "purchaserv";
    static constexpr std::string_view IngameCurrency = "ingamecurrency";
    static constexpr std::string_view GamePlayScreenTouchStart = "gameplytouchstart";
    static constexpr std::string_view GamePlayScreenTouchEnd = "gameplytouchend";
    static constexpr std::string_view MainMenuScreenTouchStart = "mainmenutouchstart";
    static constexpr std::string_view MainMenuScreenTouchEnd = "mainmenutouchend";
    static constexpr std::string_view AppLaunched = "applaunched";
    static constexpr std::string_view LevelLoaded = "levelloaded";
    static constexpr std::string_view FPS = "fps";
    static constexpr std::string_view AppReview = "appreview";
    static constexpr std::string_view AppState = "appstate";
    static constexpr std::string_view RequestAdDisplay = "requestaddisplay";
};
