// The placement table: placement strings, ad-unit identifiers, numeric values and analytics
// names of every placement, and the error for unmapped ids.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/CPlacementMapper.h"

namespace {

// Walks one table of placements and checks each row against the mapper's two name overloads and
// its two string lookups. The optionals are independent: IngamePeriodicIntersitial has the same
// placement string as the level-end row yet no ad unit, so one lookup returns and the other
// throws. The row cast from 61 is no enumerator, and its name is expected to be its digits.
TEST(AdsPlacementTable, EveryPlacementMapsToItsStringsAndKeepsItsValue) {
    struct Case {
        EPlacementId id;
        int32_t value;
        std::optional<std::string> placement;  // nullopt: unmapped
        std::optional<std::string> ad_unit;
        const char* name;
    };
    const Case cases[] = {
        {EPlacementId::Invalid, 0, std::nullopt, std::nullopt, "Invalid"},
        {EPlacementId::LevelEndIntersitial, 1, "levelendintersitial", "idlevelendintersitial", "LevelEndIntersitial"},
        {EPlacementId::IngamePeriodicIntersitial, 5, "levelendintersitial", std::nullopt, "IngamePeriodicIntersitial"},
        {EPlacementId::GenericBanner, 20, "genericbanner", "idgenericbanner", "GenericBanner"},
        {EPlacementId::CoinMultiplierRewardedVideo, 40, "coinmulitplierrv", "idcoinmulitplierrv",
         "CoinMultiplierRewardedVideo"},
        {EPlacementId::ItemUpgradeRewardedVideo, 60, "itemupgraderv", "iditemupgraderv", "ItemUpgradeRewardedVideo"},
        {EPlacementId::SpecialSceneRewardedVideo, 80, "specialscene", "idspecialscene", "SpecialSceneRewardedVideo"},
        {EPlacementId::ItemUseRewardedVideo, 100, "genericitemuserv", "idgenericitemuserv", "ItemUseRewardedVideo"},
        {EPlacementId::NextInvalid, 150, std::nullopt, std::nullopt, "NextInvalid"},
        {static_cast<EPlacementId>(61), 61, std::nullopt, std::nullopt, "61"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pins the numeric value itself, because the ads tests compare published placement ids
        // with plain numbers such as 1, 60 and 100.
        EXPECT_EQ(static_cast<int32_t>(c.id), c.value);
        EXPECT_EQ(CPlacementMapper::GetPlacementIdName(c.id), c.name);
        EXPECT_EQ(CPlacementMapper::GetPlacementIdName(c.value), c.name);
        // A row with text must match it exactly, while a row without one must throw
        // CUnmappedPlacementError rather than return an empty string.
        if (c.placement) EXPECT_EQ(CPlacementMapper::GetPlacement(c.id), *c.placement);
        else EXPECT_THROW((void)CPlacementMapper::GetPlacement(c.id), CUnmappedPlacementError);
        if (c.ad_unit) EXPECT_EQ(CPlacementMapper::GetAdUnitIdentifier(c.id), *c.ad_unit);
        else EXPECT_THROW((void)CPlacementMapper::GetAdUnitIdentifier(c.id), CUnmappedPlacementError);
    }
}

}  // namespace
