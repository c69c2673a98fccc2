// The show-request records handed to the ad provider, one per ad type. They carry the same two
// fields so that a provider can report the level and placement of every ad it shows.
#pragma once

#include <cstdint>
#include <string>

/// What every show request tells the provider.
struct CAdsShowParamsBase {
    /// the player-facing level number at the time of the request (>= 0)
    int32_t Level = 0;
    /// CPlacementMapper::GetPlacement of the requested placement, e.g. "levelendintersitial"
    std::string Placement;
};

class CIntersitialAdsShowParamsBase : public CAdsShowParamsBase {};
class CRewardedAdsShowParamsBase : public CAdsShowParamsBase {};
class CBannerAdsShowParamsBase : public CAdsShowParamsBase {};
