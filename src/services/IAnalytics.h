// IAnalytics: the contract of an analytics back-end, the one interface the analytics manager
// forwards every event to. Any scene component that implements it can be a back-end.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "services/AdsTypes.h"
#include "services/EFPSClass.h"

/// One loosely typed event value (the additional data of level events, general events).
using CAnalyticsValue = std::variant<int32_t, float, bool, std::string>;
/// Extra facts of a level event, by parameter name; the manager sends {"attemptcount": n}.
using CAnalyticsAdditionalData = std::map<std::string, CAnalyticsValue, std::less<>>;

/// Levels are the player-facing level number (1-based); real levels are play-list positions;
/// times are seconds (unscaled, since the level was loaded unless said otherwise). The strings
/// are only valid during the call.
class IAnalytics {
public:
    virtual void LogAppLaunched(int32_t level, int32_t real_level) = 0;
    virtual void LogLevelLoaded(int32_t level, int32_t real_level) = 0;
    /// the back-end can take events
    virtual bool GetIsReady() const = 0;
    virtual void LevelStarted(int32_t level, int32_t score, int32_t real_level,
                              const CAnalyticsAdditionalData& additional_data) = 0;
    virtual void LevelRestarted(int32_t level, int32_t score, int32_t real_level,
                                const CAnalyticsAdditionalData& additional_data) = 0;
    virtual void LevelSkipped(int32_t level, int32_t score, int32_t real_level,
                              const CAnalyticsAdditionalData& additional_data) = 0;
    virtual void LevelFailed(int32_t level, int32_t score, int32_t real_level,
                             const CAnalyticsAdditionalData& additional_data) = 0;
    virtual void LevelComplete(int32_t level, int32_t score, int32_t real_level,
                               const CAnalyticsAdditionalData& additional_data) = 0;
    virtual void OnStageComplete(int32_t level, int32_t stage, int32_t score, int32_t real_level) = 0;
    virtual void OnStageStart(int32_t level, int32_t stage, int32_t score, int32_t real_level) = 0;
    /// `fail_param`: successive fails of the stage
    virtual void OnStageFailed(int32_t level, int32_t stage, int32_t fail_param, int32_t score, int32_t real_level) = 0;
    virtual void UpdagradePurchased(std::string_view upgrade_name, int32_t upgrade_level, int32_t cost) = 0;
    virtual void ContentUnlocked(std::string_view content_name, int32_t unlock_number) = 0;
    virtual void TutorialComplete(std::string_view tutorial_id, int32_t tutorial_step) = 0;
    virtual void HighScoreAchived(int32_t level, int32_t score, int32_t real_level) = 0;
    virtual void RoundStarted(int32_t round, int32_t wins, int32_t loses) = 0;
    virtual void RoundComplete(int32_t round, int32_t wins, int32_t loses) = 0;
    virtual void LogGeneralEvent(std::string_view eventName, std::string_view paramName, const CAnalyticsValue& value,
                                 std::string_view paramName2, const CAnalyticsValue& value2,
                                 std::string_view paramName3, const CAnalyticsValue& value3) = 0;
    /// `fail_time_sec`: when the reason was recorded, seconds of unscaled time
    virtual void LogFailReason(int32_t level, int32_t fail_reason, float fail_time_sec, int32_t stage,
                               int32_t real_level) = 0;
    virtual void RequestAdDisplay(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                                  float time_since_from_level_load) = 0;
    virtual void LogAdDiplayed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                               float time_since_from_level_load) = 0;
    virtual void LogAdClosed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                             float time_since_from_level_load) = 0;
    virtual void LogAdClicked(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                              float time_since_from_level_load) = 0;
    virtual void LogAdFailed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                             float time_since_from_level_load) = 0;
    /// `item_type` receives the stage from the manager
    virtual void LogRewardFromRewardedAd(int32_t level, int32_t real_level, int32_t item_type,
                                         std::string_view placement_id, int32_t reward,
                                         float time_since_from_level_load) = 0;
    virtual void LogButtonClick(int32_t level, int32_t real_level, int32_t stage, std::string_view button_name,
                                float time_since_from_level_load) = 0;
    virtual void LogCheckPoint(int32_t level, int32_t real_level, int32_t stage, std::string_view checkpoint,
                               float time_since_from_level_load) = 0;
    virtual void LogCheckPoint(std::string_view checkpoint, float time_since_from_level_load) = 0;
    virtual void LogSystemStatus(int32_t level, int32_t real_level, int32_t stage, int32_t app_state,
                                 float time_since_from_level_load) = 0;
    virtual void LogException(int32_t level, int32_t real_level, int32_t stage, std::string_view log,
                              float time_since_from_level_load) = 0;
    /// `level_play_time_sec`: unscaled seconds since the level started
    virtual void LogPlayTime(int32_t level, bool is_win, float level_play_time_sec, int32_t real_level) = 0;
    /// `current_val`: the item's new upgrade level
    virtual void LogUpgrade(int32_t level, int32_t real_level, std::string_view item_name, float current_val) = 0;
    virtual void LogSpecialLevelPlay(int32_t level, int32_t real_level, std::string_view level_name) = 0;
    virtual void LogScreenVisit(int32_t level, int32_t real_level, std::string_view screen_name,
                                std::string_view from_screen) = 0;
    virtual void LogItemPurchaseWithInGameCurrency(int32_t level, int32_t real_level, std::string_view item_name,
                                                   int32_t coin) = 0;
    virtual void LogItemPurchaseWithRewardedAd(int32_t level, int32_t real_level, std::string_view item_name) = 0;
    /// Parameters with an empty name are left out.
    virtual void LogGeneralDesingEvent(std::string_view event_name, float event_value, std::string_view param1,
                                       std::string_view val1, std::string_view param2, std::string_view val2,
                                       std::string_view param3, std::string_view val3, std::string_view param4,
                                       std::string_view val4) = 0;
    virtual void LogGeneralDesignEventLevelAware(std::string_view event_name, float event_value, int32_t level,
                                                 int32_t real_level, int32_t stage, std::string_view param1_name,
                                                 std::string_view param1_value) = 0;
    /// `val`: the user's total coins
    virtual void LogIngameCurrency(int32_t level, int32_t real_level, int32_t val) = 0;
    /// `zone`: 1 .. rows x columns, see CAnalyticsManager::GetSceenTouchZone
    virtual void LogGamePlayScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) = 0;
    virtual void LogGamePlayScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) = 0;
    virtual void LogMainMenuScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) = 0;
    virtual void LogMainMenuScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) = 0;
    virtual void LogFPS(int32_t level, int32_t real_level, float average_fps, EFPSClass ave_fps_class,
                        EFPSClass min_fps_class, EFPSClass max_fps_class) = 0;
    virtual void LogSpecialLevelStart(int32_t level, int32_t real_level, std::string_view special_level_name) = 0;
    virtual void LogAppReviewDisplay(int32_t level, int32_t real_level) = 0;
    /// `app_state`: "paused", "notpaused", "focused", "unfocused" or "quit"
    virtual void LogAppState(int32_t level, int32_t real_level, std::string_view app_state) = 0;

protected:
    ~IAnalytics() = default;
};
