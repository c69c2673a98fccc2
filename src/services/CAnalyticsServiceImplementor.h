// CAnalyticsServiceImplementor: the game's analytics back-end. It turns each IAnalytics event into
// analytics-service SDK calls: progression events for level start / complete / fail, ad events,
// and colon-separated design-event ids ("name:param_value:...") for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"
#include "services/IAnalytics.h"
#include "services/IAnalyticsSdk.h"

/// Put it on the analytics manager's object (so it survives scene loads with it). At creation it
/// initialises the SDK and listens to RemoteConfigDataLoaded for the whole run; each frame it
/// gives the SDK its upload step, and at quit a
/// bounded time to finish the upload in flight. It checks and retries nothing: the SDK queues and sends.
class CAnalyticsServiceImplementor : public engine::Component, public IAnalytics, public IObserver {
    SA_COMPONENT(CAnalyticsServiceImplementor)
public:
    /// the SDK in use; null means AnalyticsSdk::Shared(), the process-wide one (tests set their own)
    static inline IAnalyticsSdk* SdkOverride = nullptr;
    /// the ad SDK named in every ad event
    static constexpr std::string_view AdSdkName = "applovin";

    /// set once the SDK has been initialised; never goes back to false
    bool IsInit = false;
    /// set per scene: first progression string of every progression event
    std::string ProgressionWorld = "world01";

    void VisitFields(engine::FieldVisitor& v) override { v("ProgressionWorld", ProgressionWorld); }

    void Awake() override;
    /// the SDK's upload step
    void Update() override;
    /// lets the SDK finish the upload in flight, for a bounded time
    void OnApplicationQuit() override;
    /// Where a hidden program may be closed without a quit (a browser tab), a pause sends what
    /// is queued at once.
    void OnApplicationPause(bool paused) override;

    /// RemoteConfigDataLoaded: the experiment name becomes custom dimensions 1, 2 and 3.
    void UpdateObserver(CObserverArgs* obj) override;

    /// RewardedVideo, Banner and Intersitial map to their SDK types; anything else to Undefined.
    static EAnalyticsAdType ToSdkAdType(EAdType ad_type);

    // --- IAnalytics ---------------------------------------------------------------------------
    void LogAppLaunched(int32_t level, int32_t real_level) override;
    void LogLevelLoaded(int32_t level, int32_t real_level) override;
    bool GetIsReady() const override { return IsInit; }
    void LevelStarted(int32_t level, int32_t score, int32_t real_level, const CAnalyticsAdditionalData&) override;
    void LevelRestarted(int32_t level, int32_t score, int32_t real_level, const CAnalyticsAdditionalData&) override;
    void LevelSkipped(int32_t level, int32_t score, int32_t real_level, const CAnalyticsAdditionalData&) override;
    void LevelFailed(int32_t level, int32_t score, int32_t real_level, const CAnalyticsAdditionalData&) override;
    void LevelComplete(int32_t level, int32_t score, int32_t real_level, const CAnalyticsAdditionalData&) override;
    void OnStageComplete(int32_t level, int32_t stage, int32_t score, int32_t real_level) override;
    void OnStageStart(int32_t level, int32_t stage, int32_t score, int32_t real_level) override;
    void OnStageFailed(int32_t level, int32_t stage, int32_t fail_param, int32_t score, int32_t real_level) override;
    void UpdagradePurchased(std::string_view upgrade_name, int32_t upgrade_level, int32_t cost) override;
    void ContentUnlocked(std::string_view content_name, int32_t unlock_number) override;
    void TutorialComplete(std::string_view tutorial_id, int32_t tutorial_step) override;
    void HighScoreAchived(int32_t level, int32_t score, int32_t real_level) override;
    void RoundStarted(int32_t round, int32_t wins, int32_t loses) override;
    void RoundComplete(int32_t round, int32_t wins, int32_t loses) override;
    /// Sends nothing.
    void LogGeneralEvent(std::string_view eventName, std::string_view paramName, const CAnalyticsValue& value,
                         std::string_view paramName2, const CAnalyticsValue& value2, std::string_view paramName3,
                         const CAnalyticsValue& value3) override;
    void LogFailReason(int32_t level, int32_t fail_reason, float fail_time_sec, int32_t stage,
                       int32_t real_level) override;
    void RequestAdDisplay(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                          float time_since_from_level_load) override;
    void LogAdDiplayed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                       float time_since_from_level_load) override;
    void LogAdClosed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                     float time_since_from_level_load) override;
    void LogAdClicked(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                      float time_since_from_level_load) override;
    void LogAdFailed(int32_t level, int32_t real_level, EAdType ad_type, std::string_view placement_id,
                     float time_since_from_level_load) override;
    void LogRewardFromRewardedAd(int32_t level, int32_t real_level, int32_t item_type, std::string_view placement_id,
                                 int32_t reward, float time_since_from_level_load) override;
    void LogButtonClick(int32_t level, int32_t real_level, int32_t stage, std::string_view button_name,
                        float time_since_from_level_load) override;
    void LogCheckPoint(int32_t level, int32_t real_level, int32_t stage, std::string_view checkpoint,
                       float time_since_from_level_load) override;
    void LogCheckPoint(std::string_view checkpoint, float time_since_from_level_load) override;
    void LogSystemStatus(int32_t level, int32_t real_level, int32_t stage, int32_t app_state,
                         float time_since_from_level_load) override;
    void LogException(int32_t level, int32_t real_level, int32_t stage, std::string_view log,
                      float time_since_from_level_load) override;
    void LogPlayTime(int32_t level, bool is_win, float level_play_time_sec, int32_t real_level) override;
    void LogUpgrade(int32_t level, int32_t real_level, std::string_view item_name, float current_val) override;
    void LogSpecialLevelPlay(int32_t level, int32_t real_level, std::string_view level_name) override;
    void LogScreenVisit(int32_t level, int32_t real_level, std::string_view screen_name,
                        std::string_view from_screen) override;
    void LogItemPurchaseWithInGameCurrency(int32_t level, int32_t real_level, std::string_view item_name,
                                           int32_t coin) override;
    void LogItemPurchaseWithRewardedAd(int32_t level, int32_t real_level, std::string_view item_name) override;
    void LogGeneralDesingEvent(std::string_view event_name, float event_value, std::string_view param1,
                               std::string_view val1, std::string_view param2, std::string_view val2,
                               std::string_view param3, std::string_view val3, std::string_view param4,
                               std::string_view val4) override;
    void LogGeneralDesignEventLevelAware(std::string_view event_name, float event_value, int32_t level,
                                         int32_t real_level, int32_t stage, std::string_view param1_name,
                                         std::string_view param1_value) override;
    void LogIngameCurrency(int32_t level, int32_t real_level, int32_t val) override;
    void LogGamePlayScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) override;
    void LogGamePlayScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) override;
    void LogMainMenuScreenTouchStart(int32_t level, int32_t real_level, int32_t zone) override;
    void LogMainMenuScreenTouchEnd(int32_t level, int32_t real_level, int32_t zone) override;
    void LogFPS(int32_t level, int32_t real_level, float average_fps, EFPSClass ave_fps_class, EFPSClass min_fps_class,
                EFPSClass max_fps_class) override;
    void LogSpecialLevelStart(int32_t level, int32_t real_level, std::string_view special_level_name) override;
    void LogAppReviewDisplay(int32_t level, int32_t real_level) override;
    void LogAppState(int32_t level, int32_t real_level, std::string_view app_state) override;

private:
    IAnalyticsSdk& Sdk() const;
    void Progression(EAnalyticsProgressionStatus status, int32_t level, int32_t real_level, int32_t score);
    /// The design event of the four ad operations that send one.
    void AdDesign(std::string_view event_name, int32_t level, int32_t real_level, EAdType ad_type,
                  std::string_view placement_id, float time_since_from_level_load);
    /// "<event_name>:level_<L>:reallevel_<R>:zone_<zone>" without a value
    void TouchDesign(std::string_view event_name, int32_t level, int32_t real_level, int32_t zone);
};
