// CEntityUnlocker: what entities and the entity container need of the arcade-idle kit's
// unlocker, and the record it publishes on UnlockableEntityRegister.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Component.h"
#include "framework/CObserverArgs.h"

class CEntityBase;

/// An object that keeps entities locked until it is paid for. Abstract: the arcade-idle kit
/// derives its unlocker from it; no actor of this game carries one.
class CEntityUnlocker : public engine::Component {
public:
    virtual bool GetIsLocked() const = 0;
    /// the price before any payment, currency units
    virtual float GetInitialUnlockCost() const = 0;
    /// what is left to pay, whole currency units
    virtual int32_t GetCurrentUnlockCost() const = 0;
    /// Appends the entities this unlocker unlocks (its resources), in order.
    virtual void GetResources(std::vector<CEntityBase*>& out) const = 0;
};

/// Published on CGameSubjects::UnlockableEntityRegister by an unlocker once it is unlocked, so
/// the container files its resources as unlocked. The pointer is valid during the publication.
class CUnlockableEntityObserverArgs : public CObserverArgs {
public:
    CEntityUnlocker* Unlocker = nullptr;
};
