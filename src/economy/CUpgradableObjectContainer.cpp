// CUpgradableObjectContainer: the index and the debug keys.
#include "economy/CUpgradableObjectContainer.h"

#include <string>

#include "engine/context/Context.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "framework/CEntityProcessorBase.h"

CUpgradableObjectContainer::~CUpgradableObjectContainer() {
    if (Instance == this) {
        Instance = nullptr;
        CEntityProcessorBase::FindUpgradable = nullptr;
    }
}

void CUpgradableObjectContainer::Gather(std::vector<CUpgradableObjectBase*>& out) const {
    // While this object is being activated its children still read inactive in the hierarchy,
    // so take every upgradable below and keep those whose objects are switched on up to here.
    std::vector<CUpgradableObjectBase*> all;
    const engine::SceneObject& root = GetSceneObject();
    root.GetComponentsInChildren(all, true);
    for (CUpgradableObjectBase* u : all) {
        bool active = true;
        for (const engine::SceneObject* o = &u->GetSceneObject(); o && o != &root; o = o->GetTransform().GetParent())
            active = active && o->GetActiveSelf();
        if (active) out.push_back(u);
    }
}

void CUpgradableObjectContainer::Awake() {
    std::vector<CUpgradableObjectBase*> found;
    Gather(found);
    if (!engine::Ctx().is_playing) {
        if (UpdateTotalCostForEditMode)
            for (CUpgradableObjectBase* u : found) u->UpdateTotalCost();
        return;
    }

    Instance = this;
    // Entity processors (a layer down) look the kinds up through this seam.
    CEntityProcessorBase::FindUpgradable = [](int32_t kind) -> CUpgradableObjectBase* {
        return Instance ? Instance->GetUpgradable(kind) : nullptr;
    };
    Upgradables.clear();
    UpgradableDict.clear();
    for (CUpgradableObjectBase* u : found) {
        // Parents awake before their children, so the upgradables below have not set their
        // kind yet; SetItemType only copies authored data and is safe to call early.
        if (!u->HasAwoken()) u->SetItemType();
        Upgradables.emplace_back(u);
        const int32_t type = u->GetItemType();
        if (!UpgradableDict.emplace(type, engine::Ref<CUpgradableObjectBase>(u)).second) {
            engine::Ctx().log.Error("CUpgradableObjectContainer on '" + GetSceneObject().GetName() + "': item type " +
                                    std::to_string(type) + " of '" + u->GetSceneObject().GetName() +
                                    "' is taken; it is not indexed");
        }
    }
}

void CUpgradableObjectContainer::Update() {
    const engine::Input& input = engine::Ctx().input;
    using engine::Key;
    if (!input.GetKey(Key::LeftMeta) || !input.GetKey(Key::LeftShift)) return;
    const bool to_max = input.GetKey(Key::U);
    const bool to_min = input.GetKey(Key::J);
    if (!to_max && !to_min) return;
    // Publishing may reach code that destroys upgradables: go by handle.
    for (const engine::Ref<CUpgradableObjectBase>& ref : Upgradables) {
        CUpgradableObjectBase* u = ref.Get();
        if (!u) continue;
        if (to_max) u->SetToMax();
        if (to_min) u->SetToMin();
    }
}

CUpgradableObjectBase* CUpgradableObjectContainer::GetUpgradable(int32_t item_type) const {
    auto it = UpgradableDict.find(item_type);
    return it == UpgradableDict.end() ? nullptr : it->second.Get();
}
