// CProductSpecificGamePlayUI: the game's own screens controller, the HUD of the saw arena on
// top of CGameplayUIBase. For now it adds its own registration and the result screen's
// multiplied-coins controls; the arena HUD will override the per-frame step, the FPS policy,
// the fail screen, the win particles and the achievement captions.
#pragma once

#include "engine/core/FieldVisitor.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "ui/CGameplayUIBase.h"

class CProductSpecificGamePlayUI : public CGameplayUIBase {
    SA_COMPONENT(CProductSpecificGamePlayUI)
public:
    /// the latest one awoken; null once it is destroyed
    static inline CProductSpecificGamePlayUI* ProductSpecificGamePlayUIInstance = nullptr;

    /// the success panel's multiplied-coins button (a rewarded video, then the next level)
    engine::Ref<engine::SceneObject> NextLevelButtonWithAd;
    /// the success panel's plain way out offered beside it ("lose it"); hidden with it
    engine::Ref<engine::SceneObject> LoseItObject;

    void VisitFields(engine::FieldVisitor& v) override;

    void Awake() override;
    void OnDestroy() override;

protected:
    void BindControls() override;
};
