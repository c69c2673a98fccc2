// IUpgradeMethod: the price rule an upgradable asks for each step.
#pragma once

#include <cstdint>

class IUpgradeMethod {
public:
    virtual ~IUpgradeMethod() = default;
    /// coins for the step from `level` to `level` + 1
    virtual int32_t GetCost(int32_t level) const = 0;

protected:
    IUpgradeMethod() = default;
    IUpgradeMethod(const IUpgradeMethod&) = default;
    IUpgradeMethod& operator=(const IUpgradeMethod&) = default;
};
