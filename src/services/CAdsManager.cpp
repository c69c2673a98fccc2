// The ads manager: requests to the provider, provider callbacks to AdsStatus and analytics, the
// editor test mode and the debug keys.
#include "services/CAdsManager.h"

#include <charconv>
#include <utility>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"
#include "framework/CUserPersistentData.h"
#include "services/CAnalyticsManager.h"
#include "services/CPlacementMapper.h"

namespace {

// Carries an ad request from the game to the provider and each answer back out to the bus, and for
// most answers to analytics and the log as well. Awake subscribes the first manager to the bus;
// the provider then announces itself there, UpdateObserver hands it to RegisterProvider, and until
// that has happened show requests return early. An interstitial or rewarded request is reported,
// given its level and placement, sent to the provider or the test window, and only then noted in
// the Last... fields. Provider callbacks bring no placement, so PublishAdsStatus and the analytics
// calls take it from those fields. Banners wait in a routine and leave no such note.
void Log(std::string_view line) { engine::Ctx().log.Info(line); }

/// Game time since start, in the shortest text that reads back to the same float ("12.5").
std::string TimeText() {
    // the log has always shown the clock in single precision
    return engine::NumberText(static_cast<float>(engine::Ctx().time.GetTime()));
}

/// The player-facing level number the show requests carry; 0 before the scene manager exists.
int32_t CurrentLevelNumber() { return CAdsManager::LevelNumberProvider ? CAdsManager::LevelNumberProvider() : 0; }

/// Every analytics call is skipped while no analytics manager exists.
CAnalyticsManager* Analytics() { return CAnalyticsManager::AnalyticsManagerInstance; }

}  // namespace

// --- analytics placement of rewarded videos ------------------------------------------------

std::string CAdsManager::BaseRewardVideoAnalyticsPlacementId(int placement) {
    // The number is usually a placement plus an item type, so it need not match an enumerator. A
    // name comes back only when the sum is exactly one of these three values; everything else
    // falls to the default and goes out in decimal.
    switch (static_cast<EPlacementId>(placement)) {
        case EPlacementId::CoinMultiplierRewardedVideo:
        case EPlacementId::ItemUpgradeRewardedVideo:
        case EPlacementId::SpecialSceneRewardedVideo:
            return std::string(engine::EnumToName(static_cast<EPlacementId>(placement)));
        default: return std::to_string(placement);
    }
}

// The source is looked up on each call, so an override installed or cleared during the run takes
// effect from the next event.
std::string CAdsManager::RewardVideoAnalyticsPlacementId(int placement) {
    return RewardVideoAnalyticsPlacementIdSource ? RewardVideoAnalyticsPlacementIdSource(placement)
                                                 : BaseRewardVideoAnalyticsPlacementId(placement);
}

// Builds the same sum as ShowRewardedVideoAds does for its request event, so request and outcome
// share one placement text in analytics: placement 100 with item type 2 is "102" in both. Change
// the two together.
std::string CAdsManager::LastRewardedAnalyticsPlacement() const {
    return RewardVideoAnalyticsPlacementId(LastPlacementIdInRewarded + LastItemTypeRewardedVideoAd);
}

std::string CAdsManager::LastIntersitialAnalyticsPlacement() const {
    return CPlacementMapper::GetPlacementIdName(LastPlacementIdIntersitial);
}

// --- lifecycle -----------------------------------------------------------------------------

void CAdsManager::VisitFields(engine::FieldVisitor& v) {
    // Only the settings a scene provides are visited. The provider and the Last... fields are
    // state of the run and stay out.
    v("AdsEnabled", AdsEnabled);
    v("UsePreferenceStoreAdsEnabled", UsePreferenceStoreAdsEnabled);
    v("TestModeEnabled", TestModeEnabled);
    v("MinLevelEndIntersitialIntervalSec", MinLevelEndIntersitialIntervalSec);
}

void CAdsManager::Awake() {
    // Replaces the scene's AdsEnabled, so with this flag set the scene's own value has no effect.
    if (UsePreferenceStoreAdsEnabled) {
        // An absent key reads as the default 0: ads stay on until the player switches them off.
        int32_t ads_off = 0;
        CPrefKeyManager::GetKeyVal(CUserPersistentData::AdsOffKey, ads_off, 0);
        // The key stores the opposite sense of the field: 0 gives AdsEnabled true, any other
        // number false.
        AdsEnabled = ads_off == 0;
    }
    // A later manager skips this block: it neither replaces Instance nor subscribes here, so a
    // provider's announcement is handled once, by the first manager.
    if (!Instance) {
        Instance = this;
        CSOA::Subscribe(CGameSubjects::AdsTestModeStatus, this, true);
        CSOA::Subscribe(CGameSubjects::AdsProviderInit, this, true);
    }
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void CAdsManager::OnDestroy() {
    // The check matters when a second manager is destroyed: the first must stay registered.
    if (Instance == this) Instance = nullptr;
}

void CAdsManager::Update() {
    const engine::Input& input = engine::Ctx().input;
    // Without A held, neither debug key does anything. R is tested before I, so pressing both in
    // one frame asks for the rewarded video only. Both go through the ordinary requests and obey
    // AdsEnabled.
    if (!input.GetKey(engine::Key::A)) return;
    if (input.GetKeyDown(engine::Key::R)) ShowRewardedVideoAds(EPlacementId::CoinMultiplierRewardedVideo, 0);
    else if (input.GetKeyDown(engine::Key::I)) ShowIntersitialAds(EPlacementId::LevelEndIntersitial);
}

// --- bus -----------------------------------------------------------------------------------

void CAdsManager::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    if (obj->Key == CGameSubjects::AdsTestModeStatus) {
        // Outside test mode the message is dropped before its type is looked at, so not even a
        // wrong record gives an error line.
        if (!TestModeEnabled) return;
        if (auto* args = dynamic_cast<CAdsTestModeResultObserverArgs*>(obj))
            PublishTestModeStatus(args->AdType, args->DeliveryStatus);
        else engine::Ctx().log.Error("CAdsManager: AdsTestModeStatus without a CAdsTestModeResultObserverArgs record");
    } else if (obj->Key == CGameSubjects::AdsProviderInit) {
        auto* args = dynamic_cast<CAdsProviderObserverArgs*>(obj);
        // RegisterProvider uses the pointer unchecked; this test is what keeps null away from it.
        if (args && args->AdsProvider) RegisterProvider(args->AdsProvider);
        else engine::Ctx().log.Error("CAdsManager: AdsProviderInit without a provider");
    }
}

void CAdsManager::RegisterProvider(IAdsProvider* provider) {
    // A later announcement replaces the provider, and requests from then on go to the new one.
    AdsProvider.Reset(provider);
    // Banner events are not asked for: nothing in the game reads banner statuses.
    provider->RegisterRewaredVideoListener(this);
    provider->RegisterIntersitialListener(this);
}

// --- queries -------------------------------------------------------------------------------

bool CAdsManager::GetIsAdsLoaded() const {
    // Get() gives null until a provider has announced itself, which reads as not loaded.
    const IAdsProvider* provider = AdsProvider.Get();
    return provider && provider->GetIsBannerReady() && provider->GetIsIntersitialVideoReady() &&
           provider->GetIsRewardedVideoReady();
}

// Asks the provider alone and ignores AdsEnabled, so it can be true while show requests are being
// dropped. GetHasRewardedVideoReady works the same way.
bool CAdsManager::GetHasIntersitialAd() const {
    const IAdsProvider* provider = AdsProvider.Get();
    return provider && provider->GetIsIntersitialVideoReady();
}

bool CAdsManager::GetHasRewardedVideoReady() const {
    const IAdsProvider* provider = AdsProvider.Get();
    return provider && provider->GetIsRewardedVideoReady();
}

// With a minimum of 60 and a last ad at 100, a call at 130 gives 30 elapsed and false; at 160 it
// gives 60 and true, as the bound itself counts as passed. A stored 500 read at 20 gives -480 and
// true.
bool CAdsManager::GetIsLevelEndIntersitialIntervalPassed(float last_intersitial_time_sec, float now_sec) const {
    // Negated rather than written as <= 0, so that a NaN minimum also counts as no minimum.
    if (!(MinLevelEndIntersitialIntervalSec > 0.0f)) return true;
    const float elapsed = now_sec - last_intersitial_time_sec;
    // Written so that a negative or NaN difference (a time from an earlier run, a damaged
    // stored value) lets the ad through rather than blocking interstitials for good.
    return !(elapsed >= 0.0f && elapsed < MinLevelEndIntersitialIntervalSec);
}

// --- requests ------------------------------------------------------------------------------

bool CAdsManager::FillShowParams(CAdsShowParamsBase& param, EPlacementId placement_id) {
    param.Level = CurrentLevelNumber();
    try {
        // GetPlacement throws for an id it has no mapping for. Catching it here turns that into a
        // false return, so callers must check the result before they use the param.
        param.Placement = CPlacementMapper::GetPlacement(placement_id);
    } catch (const CUnmappedPlacementError& e) {
        engine::Ctx().log.Error(std::string("CAdsManager: ") + e.what());
        return false;
    }
    return true;
}

void CAdsManager::ShowIntersitialAds(EPlacementId placement_id) {
    IAdsProvider* provider = AdsProvider.Get();
    // Comes before the test-mode branch, so even the test window needs a registered provider and
    // enabled ads.
    if (!AdsEnabled || !provider) return;
    if (auto* analytics = Analytics())
        analytics->LogAdRequest(EAdType::Intersitial, CPlacementMapper::GetPlacementIdName(placement_id));
    CIntersitialAdsShowParamsBase param;
    if (!FillShowParams(param, placement_id)) return;
    // In test mode the provider is not called. With no window installed nothing opens, yet the
    // request is still noted and logged below.
    if (IsEditor && TestModeEnabled) {
        if (ShowAdsTestWindow) ShowAdsTestWindow(EAdType::Intersitial);
    } else {
        provider->ShowIntersitialAd(param);
    }
    // Reached only once the request went out; one dropped above leaves the earlier placement in
    // place. There is a single slot, so the newest request stamps all later interstitial statuses.
    LastPlacementIdIntersitial = static_cast<int32_t>(placement_id);
    Log("Showing Intersitial Ad");
}

void CAdsManager::ShowRewardedVideoAds(EPlacementId placement_id, int item_type) {
    IAdsProvider* provider = AdsProvider.Get();
    if (!AdsEnabled || !provider) return;
    // Reported before the placement is mapped, so a request that FillShowParams then turns down
    // has already been counted.
    if (auto* analytics = Analytics())
        analytics->LogAdRequest(EAdType::RewardedVideo,
                                RewardVideoAnalyticsPlacementId(static_cast<int>(placement_id) + item_type));
    CRewardedAdsShowParamsBase param;
    if (!FillShowParams(param, placement_id)) return;
    if (IsEditor && TestModeEnabled) {
        if (ShowAdsTestWindow) ShowAdsTestWindow(EAdType::RewardedVideo);
    } else {
        provider->ShowRewardedVideo(param);
    }
    // Placement and item type are set as a pair, since LastRewardedAnalyticsPlacement adds them
    // and PublishAdsStatus sends both.
    LastPlacementIdInRewarded = static_cast<int32_t>(placement_id);
    LastItemTypeRewardedVideoAd = item_type;
    Log("Showing Rewarded Ad");
}

void CAdsManager::ShowBannerAds(EPlacementId placement_id) {
    if (!AdsEnabled || !AdsProvider) return;
    if (auto* analytics = Analytics())
        analytics->LogAdRequest(EAdType::Banner, CPlacementMapper::GetPlacementIdName(placement_id));
    // Unlike the other two requests, this one has no test-mode branch and stores no last
    // placement.
    engine::StartRoutine(*this, ShowBannerWhenReady(placement_id));
}

void CAdsManager::CancelShow(EAdType ad_type) {
    IAdsProvider* provider = AdsProvider.Get();
    if (!provider) return;
    // The Last... fields are left alone, so a failure the provider reports for the cancelled
    // request still carries its placement.
    provider->CancelShow(ad_type);
    Log("Cancelling " + std::string(engine::EnumToName(ad_type)) + " Ad request");
}

engine::Routine CAdsManager::ShowBannerWhenReady(EPlacementId placement_id) {
    // Asked again each frame: a banner is usually the last ad type to load after start-up.
    for (;;) {
        // Fetched anew on each pass, because the provider may change or go away between frames;
        // null simply means waiting on.
        IAdsProvider* provider = AdsProvider.Get();
        if (provider && provider->GetIsBannerReady()) break;
        co_await engine::NextFrame();
    }
    CBannerAdsShowParamsBase param;
    if (!FillShowParams(param, placement_id)) co_return;
    // No suspension lies between the readiness check and this call, so both happen in the same
    // frame.
    AdsProvider->ShowBannerAd(param);
}

// --- publications --------------------------------------------------------------------------

void CAdsManager::PublishAdsStatus(EAdType ad_type, EAdsDeliveryStatus status, std::optional<CRewardBase> reward_base,
                                   int item_type) {
    // The record lives on this stack frame and is published by address, so an observer that needs
    // it after the call must copy what it wants.
    CAdsObserverArgs args;
    args.AdType = ad_type;
    args.AdsDeliveryStatus = status;
    args.RewardBase = std::move(reward_base);
    args.ItemType = item_type;
    switch (ad_type) {
        case EAdType::RewardedVideo:
            args.PlacementId = LastPlacementIdInRewarded;
            // Overrides the argument: callbacks pass -1, and a video requested with item type 2
            // still goes out with 2. Interstitials and banners keep the -1.
            args.ItemType = LastItemTypeRewardedVideoAd;
            break;
        case EAdType::Intersitial: args.PlacementId = LastPlacementIdIntersitial; break;
        // No banner request is remembered, so PlacementId keeps the record's default.
        case EAdType::Banner: break;
    }
    CSOA::Publish(CGameSubjects::AdsStatus, &args);
}

void CAdsManager::PublishTestModeStatus(EAdType ad_type, EAdsDeliveryStatus status) {
    switch (status) {
        case EAdsDeliveryStatus::SuccessfullyDelivered: {
            CRewardBase reward;
            // Only the amount is set; the reward's other members keep their defaults. Any ad type
            // gets this reward, interstitials included.
            reward.Amount = TestModeRewardAmount;
            PublishAdsStatus(ad_type, status, reward, -1);
            break;
        }
        case EAdsDeliveryStatus::Failed:
        case EAdsDeliveryStatus::Hidden:
        case EAdsDeliveryStatus::Clicked:
        case EAdsDeliveryStatus::Displayed: PublishAdsStatus(ad_type, status, std::nullopt, -1); break;
        default: break;
    }
}

// --- rewarded-video callbacks --------------------------------------------------------------

void CAdsManager::OnRewardedVideoDisplayed(const std::string& id) {
    // The bus hears of it first, then analytics, then the log. The -1 is a filler that
    // PublishAdsStatus replaces with the last requested item type.
    PublishAdsStatus(EAdType::RewardedVideo, EAdsDeliveryStatus::Displayed, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdDiplayed(EAdType::RewardedVideo, LastRewardedAnalyticsPlacement());
    Log("OnRewardedVideoDisplayed " + id + "time: " + TimeText());
}

void CAdsManager::OnRewardedVideoClicked(const std::string& id) {
    PublishAdsStatus(EAdType::RewardedVideo, EAdsDeliveryStatus::Clicked, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdClicked(EAdType::RewardedVideo, LastRewardedAnalyticsPlacement());
    Log("OnRewardedVideoClicked " + id + "time: " + TimeText());
}

void CAdsManager::OnRewardedVideoHidden(const std::string& id) {
    PublishAdsStatus(EAdType::RewardedVideo, EAdsDeliveryStatus::Hidden, std::nullopt, -1);
    if (auto* analytics = Analytics()) analytics->LogAdClosed(EAdType::RewardedVideo, LastRewardedAnalyticsPlacement());
    Log("OnRewardedVideoHidden " + id + "time: " + TimeText());
}

void CAdsManager::OnRewardedVideoFailedToDisplay(const std::string& id, int /*error*/) {
    PublishAdsStatus(EAdType::RewardedVideo, EAdsDeliveryStatus::Failed, std::nullopt, -1);
    if (auto* analytics = Analytics()) analytics->LogAdFailed(EAdType::RewardedVideo, LastRewardedAnalyticsPlacement());
    Log("OnRewardedVideoFailedToDisplay " + id);
}

void CAdsManager::OnReceivedRewardFromRewardedAd(const std::string& id, const CRewardBase& reward) {
    // The provider's reward travels with the status, so observers can pay out from the record
    // itself. This is the only rewarded callback that passes one.
    PublishAdsStatus(EAdType::RewardedVideo, EAdsDeliveryStatus::SuccessfullyDelivered, reward, -1);
    Log("OnReceivedRewardFromRewardedAd " + id + "reward label: " + reward.Label);
    // This event names the ad type and the amount but, unlike the other rewarded events, no
    // placement.
    if (auto* analytics = Analytics())
        analytics->LogRewardFromRewardedAd(std::string(engine::EnumToName(EAdType::RewardedVideo)), reward.Amount);
}

// --- interstitial callbacks ----------------------------------------------------------------

void CAdsManager::OnIntersitialAdDisplayed(const std::string& id) {
    PublishAdsStatus(EAdType::Intersitial, EAdsDeliveryStatus::Displayed, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdDiplayed(EAdType::Intersitial, LastIntersitialAnalyticsPlacement());
    Log("OnIntersitialAdDisplayed " + id);
}

void CAdsManager::OnIntersitialAdClicked(const std::string& id) {
    PublishAdsStatus(EAdType::Intersitial, EAdsDeliveryStatus::Clicked, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdClicked(EAdType::Intersitial, LastIntersitialAnalyticsPlacement());
    Log("OnIntersitialAdClicked " + id);
}

void CAdsManager::OnIntersitialAdHidden(const std::string& id) {
    PublishAdsStatus(EAdType::Intersitial, EAdsDeliveryStatus::Hidden, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdClosed(EAdType::Intersitial, LastIntersitialAnalyticsPlacement());
    Log("OnIntersitialAdHidden " + id);
}

void CAdsManager::OnIntersitialAdFailedToDisplay(const std::string& id, int error) {
    PublishAdsStatus(EAdType::Intersitial, EAdsDeliveryStatus::Failed, std::nullopt, -1);
    if (auto* analytics = Analytics())
        analytics->LogAdFailed(EAdType::Intersitial, LastIntersitialAnalyticsPlacement());
    Log("OnIntersitialAdFailedToDisplay " + id + " error: " + std::to_string(error));
}

// --- banner callbacks: statuses only -------------------------------------------------------

void CAdsManager::OnBannerAdDisplayed(const std::string& /*id*/) {
    // Banner callbacks send neither analytics nor log lines; the request event in ShowBannerAds is
    // the only banner analytics here.
    PublishAdsStatus(EAdType::Banner, EAdsDeliveryStatus::Displayed, std::nullopt, -1);
}

void CAdsManager::OnBannerAdClicked(const std::string& /*id*/) {
    // A banner click counts as its delivery: banners pay nothing else.
    PublishAdsStatus(EAdType::Banner, EAdsDeliveryStatus::SuccessfullyDelivered, std::nullopt, -1);
}

void CAdsManager::OnBannerAdHidden(const std::string& /*id*/) {
    PublishAdsStatus(EAdType::Banner, EAdsDeliveryStatus::Hidden, std::nullopt, -1);
}

void CAdsManager::OnBannerAdFailedToDisplay(const std::string& /*id*/, int /*error*/) {
    PublishAdsStatus(EAdType::Banner, EAdsDeliveryStatus::Failed, std::nullopt, -1);
}
