// CProductSpecificUpgradableObject: the game's concrete upgradable, whose kind is authored.
#pragma once

#include <cstdint>

#include "economy/CUpgradableObjectBase.h"
#include "framework/EUpgradeItemType.h"

class CProductSpecificUpgradableObject : public CUpgradableObjectBase {
    SA_COMPONENT(CProductSpecificUpgradableObject)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        CUpgradableObjectBase::VisitFields(v);
        v("UpgradeItemType", UpgradeItemType);
    }
    void SetItemType() override { ItemType = static_cast<int32_t>(UpgradeItemType); }

    /// the kind, set per scene
    EUpgradeItemType UpgradeItemType = EUpgradeItemType::Invalid;
};
