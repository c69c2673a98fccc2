// CProductSpecificEntity: the game's entity, whose type and upgrade kinds are set per scene.
#pragma once

#include <vector>

#include "framework/CEntityBase.h"
#include "framework/EEntityType.h"
#include "framework/EUpgradeItemType.h"

/// Carried by the saw, each zombie and the player manager.
class CProductSpecificEntity : public CEntityBase {
    SA_COMPONENT(CProductSpecificEntity)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        CEntityBase::VisitFields(v);
        v("EntityType", EntityType);
        v("UpgradeItemType", UpgradeItemType);
    }

    /// EntityTypeRaw := EntityType.
    void SetEntityId() override;
    /// UpgradableTypeRaw := a new list of the UpgradeItemType values, in order.
    void SetUpgradableId() override;

    EEntityType EntityType = EEntityType::None;
    std::vector<EUpgradeItemType> UpgradeItemType;
};
