// CCostSpecifiedUpgradeCostCalculator: the price list lookup.
#include "economy/CCostSpecifiedUpgradeCostCalculator.h"

#include <string>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

// Returns the listed price for a zero-based level, or logs an error and returns UnbuyableCost.
int32_t CCostSpecifiedUpgradeCostCalculator::GetCost(int32_t level) const {
    // The sign is tested before the cast to size_t. With three entries, levels 0 to 2 have prices
    // and 3 does not.
    if (level >= 0 && static_cast<size_t>(level) < LevelCostList.size())
        return LevelCostList[static_cast<size_t>(level)];
    engine::Ctx().log.Error("CCostSpecifiedUpgradeCostCalculator on '" + GetSceneObject().GetName() +
                            "': no cost for level " + std::to_string(level) + " (LevelCostList has " +
                            std::to_string(LevelCostList.size()) + " entries)");
    return UnbuyableCost;
}
