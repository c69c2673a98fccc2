// IAnalyticsSdk: the analytics-service SDK as the implementor sees it (initialise, design,
// progression and ad events, three custom dimensions), with the SDK's own enumerations.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/core/Reflect.h"

enum class EAnalyticsProgressionStatus : int32_t { Start = 0, Complete = 1, Fail = 2 };

enum class EAnalyticsAdAction : int32_t { Request = 0, Show = 1, Clicked = 2, FailedShow = 3, RewardReceived = 4 };

enum class EAnalyticsAdType : int32_t { Undefined = 0, RewardedVideo = 1, Banner = 2, Interstitial = 3 };

SA_ENUM_NAMES(EAnalyticsProgressionStatus, {EAnalyticsProgressionStatus::Start, "Start"},
              {EAnalyticsProgressionStatus::Complete, "Complete"}, {EAnalyticsProgressionStatus::Fail, "Fail"});

SA_ENUM_NAMES(EAnalyticsAdAction, {EAnalyticsAdAction::Request, "Request"}, {EAnalyticsAdAction::Show, "Show"},
              {EAnalyticsAdAction::Clicked, "Clicked"}, {EAnalyticsAdAction::FailedShow, "FailedShow"},
              {EAnalyticsAdAction::RewardReceived, "RewardReceived"});

SA_ENUM_NAMES(EAnalyticsAdType, {EAnalyticsAdType::Undefined, "Undefined"},
              {EAnalyticsAdType::RewardedVideo, "RewardedVideo"}, {EAnalyticsAdType::Banner, "Banner"},
              {EAnalyticsAdType::Interstitial, "Interstitial"});

/// Main thread only. Every call returns at once; the SDK queues and sends on its own. Strings
/// are only valid during the call.
class IAnalyticsSdk {
public:
    virtual ~IAnalyticsSdk() = default;

    virtual void Initialize() = 0;
    /// `event_id`: up to 5 colon-separated parts, e.g. "levelloaded:level_1:reallevel_1"
    virtual void NewDesignEvent(std::string_view event_id) = 0;
    virtual void NewDesignEvent(std::string_view event_id, float value) = 0;
    virtual void NewProgressionEvent(EAnalyticsProgressionStatus status, std::string_view progression01,
                                     std::string_view progression02, std::string_view progression03, int32_t score) = 0;
    virtual void NewAdEvent(EAnalyticsAdAction action, EAnalyticsAdType ad_type, std::string_view ad_sdk_name,
                            std::string_view placement) = 0;
    virtual void SetCustomDimension01(std::string_view value) = 0;
    virtual void SetCustomDimension02(std::string_view value) = 0;
    virtual void SetCustomDimension03(std::string_view value) = 0;
    /// Gives the SDK a slice of the main thread (uploads); never blocks. Called once a frame.
    virtual void Pump() {}
    /// The program is quitting: the SDK may take a short bounded time (about 2 s) to finish what
    /// is in flight; what does not finish is kept for the next run.
    virtual void FinishForQuit() {}
    /// Sends what is queued at once, for a program that may be closed without another frame.
    virtual void SendNow() {}
};
