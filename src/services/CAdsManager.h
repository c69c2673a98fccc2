// CAdsManager: the game's single front door to advertising. It turns show requests into calls
// on the registered ad provider, reports requests and outcomes to analytics, and republishes the
// provider's callbacks as AdsStatus records on the bus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"
#include "services/AdsTypes.h"
#include "services/CAdsObserverArgs.h"
#include "services/CAdsShowParamsBase.h"
#include "services/CRewardBase.h"
#include "services/IAdsProvider.h"

/// A run-wide manager: the first one created becomes Instance and subscribes to the provider
/// announcement and the test window; every one survives scene loads. Requests made while ads
/// are disabled or before a provider has announced itself are dropped without a trace, so
/// callers that wait for an AdsStatus must time out on their own.
class CAdsManager : public engine::Component,
                    public IRewardedVideoAdListener,
                    public IIntersitialAdListener,
                    public IBannerAdListener,
                    public IObserver {
    SA_COMPONENT(CAdsManager)
public:
    /// the first manager created; null before that and once it is destroyed
    static inline CAdsManager* Instance = nullptr;

    /// The reward amount of a test-mode delivery.
    static constexpr int32_t TestModeRewardAmount = 100;

    // --- seams set by the components that own the answers --------------------------------

    /// The application controller's GetRewardVideoAnalyticsPlacementId(placement), which the
    /// game may override; the controller sets this while it exists. Empty means the base rule
    /// (BaseRewardVideoAnalyticsPlacementId).
    static inline std::function<std::string(int)> RewardVideoAnalyticsPlacementIdSource;
    /// The player-facing level number the show requests carry: the scene manager installs it
    /// while it lives. Empty means 0.
    static inline std::function<int32_t()> LevelNumberProvider;
    /// The gameplay UI's ShowAdsTestWindow(ad_type); empty means no window can be opened.
    static inline std::function<void(EAdType)> ShowAdsTestWindow;
    /// Whether the program runs as the editor, where test mode replaces the provider's show
    /// calls with the test window. Off in the shipped program.
    static inline bool IsEditor = false;

    /// The base rule of the analytics placement of a rewarded video: the EPlacementId name for
    /// 40, 60 and 80, any other number in decimal (so 100 + item type 2 gives "102").
    static std::string BaseRewardVideoAnalyticsPlacementId(int placement);
    /// RewardVideoAnalyticsPlacementIdSource when set, else the base rule.
    static std::string RewardVideoAnalyticsPlacementId(int placement);

    // --- fields ----------------------------------------------------------------------------

    /// master switch; when false every show request is ignored. Set per scene, then from the
    /// preference store when UsePreferenceStoreAdsEnabled; the settings screen toggles it.
    bool AdsEnabled = false;
    /// set per scene: take AdsEnabled from the "AdsOff" key at creation
    bool UsePreferenceStoreAdsEnabled = false;
    /// the registered provider; reads null until one announces itself
    CAdsPeerRef<IAdsProvider> AdsProvider;
    /// set per scene: in the editor, show requests open the ad test window instead
    bool TestModeEnabled = false;
    /// EPlacementId of the last interstitial request (0 before the first)
    int32_t LastPlacementIdIntersitial = 0;
    /// EPlacementId of the last rewarded request (0 before the first)
    int32_t LastPlacementIdInRewarded = 0;
    /// item type of the last rewarded request (0 before the first)
    int32_t LastItemTypeRewardedVideoAd = 0;
    /// Set per scene: the least number of seconds between two level-end interstitials, checked
    /// by the application controller against the stored "LastIntersitialTime". 0 or less (the
    /// default) means no minimum; typical capped values are 30 .. 120.
    float MinLevelEndIntersitialIntervalSec = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Reads "AdsOff" when asked to, registers the first manager and keeps it across loads.
    void Awake() override;
    void OnDestroy() override;
    /// The debug keys: A held + R shows the coin-multiplier video, else A held + I the
    /// level-end interstitial.
    void Update() override;

    // --- provider callbacks (rewarded, interstitial, banner), then the bus ----------------

    void OnRewardedVideoDisplayed(const std::string& id) override;
    void OnRewardedVideoClicked(const std::string& id) override;
    void OnRewardedVideoHidden(const std::string& id) override;
    void OnRewardedVideoFailedToDisplay(const std::string& id, int error) override;
    void OnReceivedRewardFromRewardedAd(const std::string& id, const CRewardBase& reward) override;
    void OnIntersitialAdDisplayed(const std::string& id) override;
    void OnIntersitialAdClicked(const std::string& id) override;
    void OnIntersitialAdHidden(const std::string& id) override;
    void OnIntersitialAdFailedToDisplay(const std::string& id, int error) override;
    void OnBannerAdDisplayed(const std::string& id) override;
    void OnBannerAdClicked(const std::string& id) override;
    void OnBannerAdHidden(const std::string& id) override;
    void OnBannerAdFailedToDisplay(const std::string& id, int error) override;
    /// AdsTestModeStatus (only in test mode) and AdsProviderInit.
    void UpdateObserver(CObserverArgs* obj) override;

    // --- queries ---------------------------------------------------------------------------

    bool GetIsAdsEnabled() const { return AdsEnabled; }
    /// true only when the provider reports banner, interstitial and rewarded video all ready
    bool GetIsAdsLoaded() const;
    bool GetHasIntersitialAd() const;
    bool GetHasRewardedVideoReady() const;
    /// The interval check of the level-end interstitial, on game-time seconds: true when no
    /// minimum is set, when at least the minimum passed since `last_intersitial_time_sec`, or
    /// when the stored time is later than now (written by an earlier run, whose clock started
    /// over) or not a number.
    bool GetIsLevelEndIntersitialIntervalPassed(float last_intersitial_time_sec, float now_sec) const;

    // --- requests --------------------------------------------------------------------------

    void ShowLevelEndIntersitialAd() { ShowIntersitialAds(EPlacementId::LevelEndIntersitial); }
    void ShowIngamePeridoicIntersitialAd() { ShowIntersitialAds(EPlacementId::IngamePeriodicIntersitial); }
    void ShowCoinMultiplierRewardedVideoAd() { ShowRewardedVideoAds(EPlacementId::CoinMultiplierRewardedVideo, 0); }
    void ShowItemUseRewardedVideoAd(int item_type) {
        ShowRewardedVideoAds(EPlacementId::ItemUseRewardedVideo, item_type);
    }
    void ShowUpgradeItemRewardedVideoAd(int item_type) {
        ShowRewardedVideoAds(EPlacementId::ItemUpgradeRewardedVideo, item_type);
    }
    void ShowSpecialSceneRewardedVideoAd() { ShowRewardedVideoAds(EPlacementId::SpecialSceneRewardedVideo, 0); }
    void ShowGenericBannerAd() { ShowBannerAds(EPlacementId::GenericBanner); }

    void ShowIntersitialAds(EPlacementId placement_id);
    /// `item_type` tells the caller's item apart; it is echoed in every rewarded AdsStatus.
    void ShowRewardedVideoAds(EPlacementId placement_id, int item_type);
    /// Waits, a frame at a time and without limit, until the provider has a banner, then shows it.
    void ShowBannerAds(EPlacementId placement_id);
    /// The caller of the last request of `ad_type` (interstitial or rewarded video) stopped
    /// waiting for it: the provider drops it if its ad has not opened yet and answers it as
    /// failed, so it never opens over what the game shows next. Passed on whether or not ads
    /// are still enabled; without a provider nothing happens.
    void CancelShow(EAdType ad_type);

    /// Publishes one AdsStatus, stamped with the last request of its ad type (placement, and for
    /// rewarded videos the item type in place of `item_type`).
    void PublishAdsStatus(EAdType ad_type, EAdsDeliveryStatus status, std::optional<CRewardBase> reward_base,
                          int item_type);
    /// A test-window outcome as an AdsStatus: a delivery carries a reward of
    /// TestModeRewardAmount; Unknown and unlisted statuses are ignored. No analytics, no log.
    void PublishTestModeStatus(EAdType ad_type, EAdsDeliveryStatus status);

private:
    void RegisterProvider(IAdsProvider* provider);
    engine::Routine ShowBannerWhenReady(EPlacementId placement_id);
    /// Level and placement string of a request; false (and an error line) for an unmapped id.
    static bool FillShowParams(CAdsShowParamsBase& param, EPlacementId placement_id);
    /// the analytics placement of the last rewarded request
    std::string LastRewardedAnalyticsPlacement() const;
    std::string LastIntersitialAnalyticsPlacement() const;
};
