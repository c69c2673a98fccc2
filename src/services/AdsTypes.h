// The advertising enumerations shared by the ads manager, the ad provider, analytics and the
// game's callers: ad types, delivery statuses and placements. Their numeric values travel in
// bus records and are compared by callers, so they never change.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

enum class EAdType : int32_t {
    RewardedVideo = 0,
    Banner = 1,
    Intersitial = 2,
};

enum class EAdsDeliveryStatus : int32_t {
    Unknown = 0,
    /// a rewarded video paid out (or, for a banner, it was clicked)
    SuccessfullyDelivered = 1,
    Failed = 2,
    Hidden = 3,
    Clicked = 4,
    Displayed = 5,
};

/// Where in the game an ad is shown. Rewarded placements are spaced by 20 so that analytics can
/// add an item type (0 .. 19) to the placement and still tell the placements apart.
enum class EPlacementId : int32_t {
    Invalid = 0,
    LevelEndIntersitial = 1,
    IngamePeriodicIntersitial = 5,
    GenericBanner = 20,
    CoinMultiplierRewardedVideo = 40,
    ItemUpgradeRewardedVideo = 60,
    SpecialSceneRewardedVideo = 80,
    ItemUseRewardedVideo = 100,
    NextInvalid = 150,
};

SA_ENUM_NAMES(EAdType, {EAdType::RewardedVideo, "RewardedVideo"}, {EAdType::Banner, "Banner"},
              {EAdType::Intersitial, "Intersitial"});

SA_ENUM_NAMES(EAdsDeliveryStatus, {EAdsDeliveryStatus::Unknown, "Unknown"},
              {EAdsDeliveryStatus::SuccessfullyDelivered, "SuccessfullyDelivered"},
              {EAdsDeliveryStatus::Failed, "Failed"}, {EAdsDeliveryStatus::Hidden, "Hidden"},
              {EAdsDeliveryStatus::Clicked, "Clicked"}, {EAdsDeliveryStatus::Displayed, "Displayed"});

SA_ENUM_NAMES(EPlacementId, {EPlacementId::Invalid, "Invalid"},
              {EPlacementId::LevelEndIntersitial, "LevelEndIntersitial"},
              {EPlacementId::IngamePeriodicIntersitial, "IngamePeriodicIntersitial"},
              {EPlacementId::GenericBanner, "GenericBanner"},
              {EPlacementId::CoinMultiplierRewardedVideo, "CoinMultiplierRewardedVideo"},
              {EPlacementId::ItemUpgradeRewardedVideo, "ItemUpgradeRewardedVideo"},
              {EPlacementId::SpecialSceneRewardedVideo, "SpecialSceneRewardedVideo"},
              {EPlacementId::ItemUseRewardedVideo, "ItemUseRewardedVideo"}, {EPlacementId::NextInvalid, "NextInvalid"});
