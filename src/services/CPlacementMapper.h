// CPlacementMapper: the placement strings and ad-unit identifiers of every EPlacementId, as the
// ad provider and the analytics back-end know them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/AdsTypes.h"

/// Raised for a placement id that has no entry in the mapping: a programming error, since every
/// id the game requests is mapped.
class CUnmappedPlacementError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class CPlacementMapper {
public:
    CPlacementMapper() = delete;

    /// The placement string handed to the provider with every show request. Throws
    /// CUnmappedPlacementError for Invalid, NextInvalid and unlisted values.
    static std::string_view GetPlacement(EPlacementId id) {
        switch (id) {
            case EPlacementId::LevelEndIntersitial: return "levelendintersitial";
            // The periodic interstitial reports as a level-end one: both share one placement.
            case EPlacementId::IngamePeriodicIntersitial: return "levelendintersitial";
            case EPlacementId::GenericBanner: return "genericbanner";
            case EPlacementId::CoinMultiplierRewardedVideo: return "coinmulitplierrv";
            case EPlacementId::ItemUpgradeRewardedVideo: return "itemupgraderv";
            case EPlacementId::SpecialSceneRewardedVideo: return "specialscene";
            case EPlacementId::ItemUseRewardedVideo: return "genericitemuserv";
            default: break;
        }
        throw CUnmappedPlacementError("GetPlacement: no placement string for placement id " + GetPlacementIdName(id));
    }

    /// The ad-unit identifier a provider may load the placement's ads with. Throws
    /// CUnmappedPlacementError where the table has none (IngamePeriodicIntersitial too).
    static std::string_view GetAdUnitIdentifier(EPlacementId id) {
        switch (id) {
            case EPlacementId::LevelEndIntersitial: return "idlevelendintersitial";
            case EPlacementId::GenericBanner: return "idgenericbanner";
            case EPlacementId::CoinMultiplierRewardedVideo: return "idcoinmulitplierrv";
            case EPlacementId::ItemUpgradeRewardedVideo: return "iditemupgraderv";
            case EPlacementId::SpecialSceneRewardedVideo: return "idspecialscene";
            case EPlacementId::ItemUseRewardedVideo: return "idgenericitemuserv";
            default: break;
        }
        throw CUnmappedPlacementError("GetAdUnitIdentifier: no ad-unit identifier for placement id " +
                                      GetPlacementIdName(id));
    }

    /// The enumeration name of a placement ("LevelEndIntersitial"), the placement string sent
    /// to analytics for interstitials and banners; a value without a name gives its decimal
    /// number, as placements stored as plain ints may hold any value.
    static std::string GetPlacementIdName(EPlacementId id) {
        std::string_view name = engine::EnumToName(id);
        return name.empty() ? std::to_string(static_cast<int32_t>(id)) : std::string(name);
    }
    static std::string GetPlacementIdName(int32_t id) { return GetPlacementIdName(static_cast<EPlacementId>(id)); }
};
