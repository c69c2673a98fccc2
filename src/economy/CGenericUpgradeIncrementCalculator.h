// CGenericUpgradeIncrementCalculator: how much the next upgrade step adds, in percent of an
// upgradable's maximum value, for the upgrade buttons' "+x%" labels.
#pragma once

#include "engine/scene/Component.h"

class CUpgradableObjectBase;

class CGenericUpgradeIncrementCalculator : public engine::Component {
    SA_COMPONENT(CGenericUpgradeIncrementCalculator)
public:
    /// (v(level + 1) - v(level)) / MaxVal * 100, with v the linear value of a level (the
    /// upgradable's curve is not used). Example: range 1..2 over 5 levels gives 12.5 at level 0.
    /// 0 for fewer than two levels or a MaxVal of 0.
    virtual float GetUpgradeIncrementPercent(const CUpgradableObjectBase& upgradable) const;
};
