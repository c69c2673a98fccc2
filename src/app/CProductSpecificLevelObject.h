// CProductSpecificLevelObject: the game's level object; it brings its own level processor into
// play and carries the level's stage and time-limit settings.
#pragma once

#include <cstdint>

#include "app/CLevelObject.h"
#include "app/CLevelProcessorBase.h"
#include "engine/scene/Ref.h"

class CProductSpecificLevelObject : public CLevelObject {
    SA_COMPONENT(CProductSpecificLevelObject)
public:
    int32_t MaxStagePerLevel = 8;
    bool LevelTimeLimitEnabled = true;
    /// game seconds
    float LevelTimeLimitSec = 30.0f;
    /// the level processor on the same object, found by LoadLevelObjects
    engine::Ref<CLevelProcessorBase> LevelProcessor;
    /// the rig's scene object (set per level)
    engine::Ref<engine::SceneObject> CMCamera;

    void VisitFields(engine::FieldVisitor& v) override {
        CLevelObject::VisitFields(v);
        v("MaxStagePerLevel", MaxStagePerLevel);
        v("LevelTimeLimitEnabled", LevelTimeLimitEnabled);
        v("LevelTimeLimitSec", LevelTimeLimitSec);
        v("CMCamera", CMCamera);
    }

    /// The base step, then LevelProcessor := the processor on this object.
    void LoadLevelObjects() override;
    /// The base step, then the game manager plays this level's processor.
    void MakeActive(CGameManagerBase* game_manager) override;
};
