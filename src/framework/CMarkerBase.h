// CMarkerBase: what an entity needs of the arcade-idle kit's trigger markers (input or output
// side, and a settable owner).
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "framework/CEntityBase.h"

/// A trigger zone on a direct child of an entity's object. Abstract: the arcade-idle kit derives
/// its markers from it and calls the owner's OnInputMarker... / OnOutputMarker... operations on
/// trigger contact.
class CMarkerBase : public engine::Component {
public:
    virtual bool GetIsInputMarker() const = 0;
    virtual bool GetIsOutputMarker() const = 0;

    void SetOwnerEntity(CEntityBase* owner) { OwnerEntity = owner; }
    /// the entity, or null (none yet, or it was destroyed)
    CEntityBase* GetOwnerEntity() const { return OwnerEntity.Get(); }

    engine::Ref<CEntityBase> OwnerEntity;
};
