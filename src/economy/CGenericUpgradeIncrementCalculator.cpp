// CGenericUpgradeIncrementCalculator: the linear step gain.
#include "economy/CGenericUpgradeIncrementCalculator.h"

#include "economy/CUpgradableObjectBase.h"
#include "engine/math/Math.h"

float CGenericUpgradeIncrementCalculator::GetUpgradeIncrementPercent(const CUpgradableObjectBase& upgradable) const {
    const int32_t steps = upgradable.GetMaxLevel() - 1;
    const CRangedFloatParam& rates = upgradable.GetResourceProcessingRates();
    // Both would divide by zero; neither range has a next step worth showing.
    if (steps <= 0 || rates.MaxVal == 0.0f) return 0.0f;
    auto value_at = [&](float t) { return rates.MinVal + (rates.MaxVal - rates.MinVal) * engine::Clamp01(t); };
    const float level = static_cast<float>(upgradable.GetLevel());
    const float n = static_cast<float>(steps);
    return (value_at((level + 1.0f) / n) - value_at(level / n)) / rates.MaxVal * 100.0f;
}
