// CCostSpecifiedUpgradeCostCalculator: a price per step, listed in the scene.
#pragma once

#include <cstdint>
#include <vector>

#include "economy/CUpgradeCostCalculatorBase.h"

class CCostSpecifiedUpgradeCostCalculator : public CUpgradeCostCalculatorBase {
    SA_COMPONENT(CCostSpecifiedUpgradeCostCalculator)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        CUpgradeCostCalculatorBase::VisitFields(v);
        v("LevelCostList", LevelCostList);
    }

    /// LevelCostList[level]. A level the list does not cover is a scene set-up error: an error
    /// line, and UnbuyableCost so the step cannot be bought.
    int32_t GetCost(int32_t level) const override;

    /// coins by level; one entry per step, so at least MaxLevel - 1 entries
    std::vector<int32_t> LevelCostList;
};
