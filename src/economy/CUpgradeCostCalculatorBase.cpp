// CUpgradeCostCalculatorBase: the step price rule and the total over all steps.
#include "economy/CUpgradeCostCalculatorBase.h"

int32_t CUpgradeCostCalculatorBase::GetCost(int32_t level) const {
    if (IsFirstUpgradeFree) return level == 0 ? 0 : UpgradeCost;
    if (level == 0 && OverrideFirstLevelUpgradeCost) return FirstLevelUpgradeCostWhenOverrideEnabled;
    return UpgradeCost;
}

int32_t CUpgradeCostCalculatorBase::ComputeTotalCost(int32_t max_level) {
    // Authored prices may be anything, and UnbuyableCost steps would overflow an int32 sum.
    int64_t total = 0;
    for (int32_t level = 0; level < max_level; ++level) total += GetCost(level);
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    TotalCostForDebug = static_cast<int32_t>(total > kMax ? kMax : (total < kMin ? kMin : total));
    return TotalCostForDebug;
}
