// CUpgradableObjectContainer: the scene's index of upgradables by item type, through which the
// upgrade buttons, the saw and the collectors find theirs; also the debug keys that max out or
// reset every upgradable.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "economy/CUpgradableObjectBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/EUpgradeItemType.h"

/// Indexes, at creation, every active upgradable on its object and below it, in hierarchy
/// order. Item types must be unique within a container: a repeated type is an error line and
/// the first upgradable keeps the type. Debug keys, held, every build: Left Meta + Left Shift +
/// U sets every upgradable to its last level, Left Meta + Left Shift + J to level 0.
class CUpgradableObjectContainer : public engine::Component {
    SA_COMPONENT(CUpgradableObjectContainer)
public:
    ~CUpgradableObjectContainer() override;

    void VisitFields(engine::FieldVisitor& v) override { v("UpdateTotalCostForEditMode", UpdateTotalCostForEditMode); }

    /// In play: becomes Instance and builds the index. Outside play (tools): only recomputes
    /// the upgradables' total costs when UpdateTotalCostForEditMode is set.
    void Awake() override;
    /// The debug keys.
    void Update() override;

    /// the upgradable of that kind, or nullptr
    CUpgradableObjectBase* GetUpgradable(int32_t item_type) const;
    CUpgradableObjectBase* GetUpgradable(EUpgradeItemType item_type) const {
        return GetUpgradable(static_cast<int32_t>(item_type));
    }

    /// the upgradables found, in hierarchy order
    std::vector<engine::Ref<CUpgradableObjectBase>> Upgradables;
    std::map<int32_t, engine::Ref<CUpgradableObjectBase>> UpgradableDict;
    /// editor aid: refresh every upgradable's TotalCostForDebug outside play
    bool UpdateTotalCostForEditMode = false;

    /// the last container created; null once it is destroyed
    static inline CUpgradableObjectContainer* Instance = nullptr;

private:
    void Gather(std::vector<CUpgradableObjectBase*>& out) const;
};
