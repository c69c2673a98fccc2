// CEntityProcessorBase: the job that does an entity's work; it is told when an upgradable that
// concerns its entity is created or upgraded, and times its entity's marker contacts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "framework/CJobBase.h"

class CEntityBase;
class CEntityProcessorBase;
class CMarkerBase;
class CUpgradableObjectBase;

/// The editor-wired event a processor raises when an action completes: listeners receive the
/// processor, an action-specific number and an object (or null).
class CEntityProcessorActionEvent {
public:
    using Listener = std::function<void(CEntityProcessorBase*, int32_t, engine::Object*)>;

    void AddListener(Listener listener) { Listeners.push_back(std::move(listener)); }
    void RemoveAllListeners() { Listeners.clear(); }
    /// Calls every listener, in the order added.
    void Invoke(CEntityProcessorBase* processor, int32_t value, engine::Object* object) const {
        for (const Listener& l : Listeners)
            if (l) l(processor, value, object);
    }

    std::vector<Listener> Listeners;
};

/// Abstract: subclasses (the saw, the zombies, the player manager) add SA_COMPONENT and react
/// in OnUpgradableInit / OnUpgradableUpgraded. Sits on the same object as its entity, which
/// sets OwnerEntity at its creation. Subclasses that override Awake or Start call the base.
class CEntityProcessorBase : public CJobBase {
public:
    CEntityProcessorBase() = default;
    /// A copy works for the copied entity, which sets it at its own creation.
    CEntityProcessorBase(const CEntityProcessorBase& other);

    // ---- virtual operations after those of CJobBase, in slot order -----------------------

    /// UpgradableUpgraded of an item kind the owner lists: OnUpgradableUpgraded. Every other
    /// key (AllKeyDeleted included) is ignored.
    void UpdateObserver(CObserverArgs* obj) override;
    /// An upgrade of a kind the owner lists happened; nothing in the base.
    virtual void OnUpgradableUpgraded(CUpgradableObjectBase* /*upgradable*/) {}
    /// At first enable, once per listed kind that has an upgradable; nothing in the base.
    virtual void OnUpgradableInit(CUpgradableObjectBase* /*upgradable*/) {}
    /// Store the game time of the contact (entry, exit) or the time since entry (stay).
    virtual void ProcessInputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object);
    virtual void ProcessInputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object);
    virtual void ProcessInputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object);
    virtual void ProcessOutputMarkerEnter(CMarkerBase* marker, engine::SceneObject* game_object);
    virtual void ProcessOutputMarkerStay(CMarkerBase* marker, engine::SceneObject* game_object);
    virtual void ProcessOutputMarkerExit(CMarkerBase* marker, engine::SceneObject* game_object);

    /// The job's creation step.
    void Awake() override;
    /// The job's first-enable step (the stored count); then, in play, subscribes to
    /// UpgradableUpgraded (scene-bound) and calls OnUpgradableInit for each of the owner's
    /// upgrade kinds, in order, that FindUpgradable knows.
    void Start() override;

    /// The seam to the upgradables of the scene, a layer up: the upgradable container installs
    /// its lookup here while it lives (the kind's upgradable, or nullptr).
    static inline CUpgradableObjectBase* (*FindUpgradable)(int32_t kind) = nullptr;

    void SetOwnerEntity(CEntityBase* owner);
    /// the entity, or null (not set yet, or it was destroyed)
    CEntityBase* GetOwnerEntity() const;

    engine::Ref<CEntityBase> OwnerEntity;
    /// engine scaled time of the contacts, seconds
    double InputMarkerEntryTimeSec = 0.0;
    double InputMarkerExitTimeSec = 0.0;
    float InputMarkerStayTimeSec = 0.0f;
    double OutputMarkerEntryTimeSec = 0.0;
    double OutputMarkerExitTimeSec = 0.0;
    float OutputMarkerStayTimeSec = 0.0f;
    CEntityProcessorActionEvent ActionComplete;

private:
    /// Whether the owner lists this upgrade kind; false without an owner.
    bool OwnerListsKind(int32_t kind) const;
};
