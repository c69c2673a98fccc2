// IUpgradable: what the UI, the saw and the listeners see of an upgradable, in the order the
// implementations define the operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class IUpgradable {
public:
    /// An outside callback on upgrades; the framework's other modes use it, this game sets none.
    using UpgradeCallback = std::function<void(int32_t level)>;

    virtual ~IUpgradable() = default;
    /// coins for the step from the current level to the next
    virtual int32_t GetCost() const = 0;
    /// Pays and takes one step; false when full or too poor. `item_type` is not read.
    virtual bool Upgrade(int32_t item_type) = 0;
    virtual int32_t GetLevel() const = 0;
    virtual void SetUpgradeListner(UpgradeCallback callback) = 0;
    virtual void Save() = 0;
    /// number of levels; levels run 0 .. GetMaxLevel() - 1
    virtual int32_t GetMaxLevel() const = 0;
    virtual bool IsFull() const = 0;
    /// the same as Upgrade, for UI triggers
    virtual bool UpgradeTrigger(int32_t item_type) = 0;
    /// the value the current level stands for
    virtual float GetValue() const = 0;
    /// the level fraction, 0 .. 1
    virtual float GetTf() const = 0;
    virtual std::string GetPublicKey() const = 0;
    virtual int32_t GetPrivateKey() const = 0;

protected:
    IUpgradable() = default;
    IUpgradable(const IUpgradable&) = default;
    IUpgradable& operator=(const IUpgradable&) = default;
};
