// The bus records of advertising: the ad status published on AdsStatus, the test-window
// outcome on AdsTestModeStatus and the provider announcement on AdsProviderInit.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/CObserverArgs.h"
#include "services/AdsTypes.h"
#include "services/CRewardBase.h"

class IAdsProvider;

/// Published by the ads manager on CGameSubjects::AdsStatus for every provider callback.
class CAdsObserverArgs : public CObserverArgs {
public:
    EAdType AdType = EAdType::RewardedVideo;
    EAdsDeliveryStatus AdsDeliveryStatus = EAdsDeliveryStatus::Unknown;
    /// the reward of a delivered rewarded video; empty for every other status
    std::optional<CRewardBase> RewardBase;
    /// the EPlacementId of the latest request of this ad type; 0 for banners
    int32_t PlacementId = 0;
    /// the item type of the latest rewarded request; -1 for interstitials and banners
    int32_t ItemType = -1;

    /// True when this status says the rewarded video requested for `placement_id` and
    /// `item_type` has paid out: callers use it to react only to their own video.
    bool IsRewardedAdDelivered(EPlacementId placement_id, int item_type) const {
        return AdType == EAdType::RewardedVideo && AdsDeliveryStatus == EAdsDeliveryStatus::SuccessfullyDelivered &&
               PlacementId == static_cast<int32_t>(placement_id) && ItemType == item_type;
    }
};

/// Published by the ad test window on CGameSubjects::AdsTestModeStatus, one per button press.
class CAdsTestModeResultObserverArgs : public CObserverArgs {
public:
    EAdType AdType = EAdType::RewardedVideo;
    EAdsDeliveryStatus DeliveryStatus = EAdsDeliveryStatus::Unknown;
};

/// Published by an ad provider on CGameSubjects::AdsProviderInit to announce itself. The ads
/// manager keeps the pointer for the rest of the run (see CAdsPeerRef for its lifetime rule).
class CAdsProviderObserverArgs : public CObserverArgs {
public:
    IAdsProvider* AdsProvider = nullptr;
};
