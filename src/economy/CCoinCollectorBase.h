// CCoinCollectorBase: a trigger volume around a collector (a player, a bot) that attracts the
// collectable coins entering it. Its size follows the Magnet upgradable.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"
#include "framework/CSubject.h"

class CUpgradableObjectBase;

/// The scale is InitialScale * the Magnet upgradable's value, applied at start and after every
/// UpgradableUpgraded of a Magnet upgradable; without one in the scene's container the
/// authored scale stays. The sphere trigger itself belongs to the physics module, whose
/// trigger callback hands the entering object to OnTriggerEnterObject.
class CCoinCollectorBase : public engine::Component, public IObserver {
    SA_COMPONENT(CCoinCollectorBase)
public:
    /// Remembers the scale, subscribes (scene-bound) to UpgradableUpgraded, applies the magnet.
    void Start() override;
    /// UpgradableUpgraded of a Magnet upgradable: applies it again.
    void UpdateObserver(CObserverArgs* obj) override;

    /// An object entered the trigger: a collectable coin on it starts flying to this collector.
    virtual void OnTriggerEnterObject(engine::SceneObject& other);

    /// the local scale at start
    engine::Vec3 InitialScale = engine::Vec3::One();

private:
    void ApplyMagnet(const CUpgradableObjectBase& magnet);
};
