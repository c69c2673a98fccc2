// The event records carried by the bus: the base record CObserverArgs and the derived records
// whose payload is known to the framework. Other derived records live with their publishers.
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"

/// The base event record. Publishers fill one on the stack for each publication and pass its
/// address; the bus does not keep it after Publish returns, so pointers inside need only live
/// that long. Observers reach a derived record with dynamic_cast on the pointer they receive.
class CObserverArgs {
public:
    CObserverArgs() = default;
    virtual ~CObserverArgs() = default;
    CObserverArgs(const CObserverArgs&) = default;
    CObserverArgs& operator=(const CObserverArgs&) = default;
    CObserverArgs(CObserverArgs&&) = default;
    CObserverArgs& operator=(CObserverArgs&&) = default;

    int32_t GetKey() const { return Key; }
    void SetKey(int val) { Key = val; }
    engine::Ref<engine::Object> GetObject() const { return ObjectVal; }
    void SetObject(engine::Ref<engine::Object> val) { ObjectVal = val; }

    /// Whether the record's payload holds `obj`; derived records with collections answer it.
    virtual bool Contains(const void* /*obj*/) const { return false; }

    /// the subject key; the subject overwrites it with its own key when it publishes
    int32_t Key = 0;
    std::string StringVal;
    int32_t IntVal = 0;
    bool BoolVal = false;
    /// reads null once the object is destroyed
    engine::Ref<engine::Object> ObjectVal;
};

/// Published on CGameSubjects::GameEnded by the game manager.
class CGameEndResultObserverArgs : public CObserverArgs {
public:
    bool IsWin = false;
    bool IsFail = false;
    bool IsDraw = false;
};

class CRemoteConfigParamBase;

/// Published on CGameSubjects::RemoteConfigDataLoaded by the remote-config manager.
class CRemoteConfigObserverArgs : public CObserverArgs {
public:
    std::string ExperimentName;
    /// the values in force (a game's own parameter set derives from CRemoteConfigParamBase);
    /// valid during the publication only
    const CRemoteConfigParamBase* RemoteConfigParamBase = nullptr;
};

/// Published on OnZombieDied and OnZombieDestroyedItSelf by the zombie that died.
class CZombieDiedObsArgs : public CObserverArgs {
public:
    engine::Ref<engine::Object> Zombie;
};

/// Published on OnExperiencePointCollected by the HUD.
class CExperincePointCollectedObsArgs : public CObserverArgs {
public:
    /// points collected in this pickup, >= 0
    int32_t ExperiencePoint = 0;
};

class CUpgradableObjectBase;

/// Published on CGameSubjects::UpgradableUpgraded by the object that was upgraded. The pointer
/// is valid during the publication only.
class CUpgradableObserverArgs : public CObserverArgs {
public:
    CUpgradableObjectBase* Upgradable = nullptr;
    /// the upgradable's kind (an EUpgradeItemType), for listeners that need no more of it
    int32_t ItemType = 0;
};

/// Published on CGameSubjects::UpgradableRegister by an upgradable object when it registers.
class CUpgradableRegisterObserverArgs : public CObserverArgs {
public:
    CUpgradableObjectBase* Upgradable = nullptr;
};

/// Published on OnAbilityActivated by the upgrade button whose ability was chosen.
class CAbilityActivatedObsArgs : public CObserverArgs {
public:
    CUpgradableObjectBase* Upgradable = nullptr;
};
