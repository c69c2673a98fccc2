// IUpgradeListener: a component that follows one upgradable's level. No component of this game
// implements it; scenes of other modes list such components in an upgradable's UpgradeListners.
#pragma once

#include <cstdint>

class IUpgradable;

class IUpgradeListener {
public:
    virtual ~IUpgradeListener() = default;
    /// once, when the upgradable is created; the pointer lives as long as the upgradable
    virtual void SetUpgradable(IUpgradable* val) = 0;
    /// at the upgradable's start and after every level change
    virtual void Upgraded(int32_t level, IUpgradable* upgradble) = 0;
    virtual float GetUpgradeIncrement() = 0;

protected:
    IUpgradeListener() = default;
    IUpgradeListener(const IUpgradeListener&) = default;
    IUpgradeListener& operator=(const IUpgradeListener&) = default;
};
