// The game's entity: its authored type and upgrade kinds as the raw integers the framework reads.
#include "framework/CProductSpecificEntity.h"

void CProductSpecificEntity::SetEntityId() { EntityTypeRaw = static_cast<int32_t>(EntityType); }

void CProductSpecificEntity::SetUpgradableId() {
    std::vector<int32_t> raw;
    raw.reserve(UpgradeItemType.size());
    for (EUpgradeItemType kind : UpgradeItemType) raw.push_back(static_cast<int32_t>(kind));
    UpgradableTypeRaw = std::move(raw);
}
