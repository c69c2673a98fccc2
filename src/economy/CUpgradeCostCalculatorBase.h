// CUpgradeCostCalculatorBase: the price of each upgrade step, as a scene component that an
// upgradable points at. The rule: a free or an overridden first step, then a flat price.
#pragma once

#include <cstdint>
#include <limits>

#include "economy/IUpgradeMethod.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

/// Abstract (the engine plumbing comes from the concrete calculators). With the defaults the
/// first step costs 10 coins and every later step 250.
class CUpgradeCostCalculatorBase : public engine::Component, public IUpgradeMethod {
public:
    /// The price given when no price can be worked out (a set-up error): too high to pay, so
    /// nothing is handed out for free.
    static constexpr int32_t UnbuyableCost = std::numeric_limits<int32_t>::max();

    void VisitFields(engine::FieldVisitor& v) override {
        v("UpgradeCost", UpgradeCost);
        v("IsFirstUpgradeFree", IsFirstUpgradeFree);
        v("OverrideFirstLevelUpgradeCost", OverrideFirstLevelUpgradeCost);
        v("FirstLevelUpgradeCostWhenOverrideEnabled", FirstLevelUpgradeCostWhenOverrideEnabled);
    }

    /// Level 0 is free when IsFirstUpgradeFree (which wins over the override), else costs
    /// FirstLevelUpgradeCostWhenOverrideEnabled when OverrideFirstLevelUpgradeCost; every other
    /// level costs UpgradeCost.
    int32_t GetCost(int32_t level) const override;
    /// The sum of GetCost(0 .. max_level - 1), saturating at the int32 maximum; also kept in
    /// TotalCostForDebug for the editor.
    virtual int32_t ComputeTotalCost(int32_t max_level);

    /// coins per step after the first
    int32_t UpgradeCost = 250;
    bool IsFirstUpgradeFree = false;
    bool OverrideFirstLevelUpgradeCost = true;
    /// coins for the first step when the override is on
    int32_t FirstLevelUpgradeCostWhenOverrideEnabled = 10;
    /// the last ComputeTotalCost result
    int32_t TotalCostForDebug = 0;
};
