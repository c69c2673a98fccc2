// CGenericUpgradeCostCalculator: the base price rule as a concrete component (10 for the first
// step, 250 after, unless the scene says otherwise).
#pragma once

#include "economy/CUpgradeCostCalculatorBase.h"

class CGenericUpgradeCostCalculator : public CUpgradeCostCalculatorBase {
    SA_COMPONENT(CGenericUpgradeCostCalculator)
};
