// CEffectManager: the scene's one-off visual effects made from templates; for now the fail
// emoji that pops up in front of the camera when a level is lost.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

/// Scene component; reached through Instance (the latest awoken).
class CEffectManager : public engine::Component {
    SA_COMPONENT(CEffectManager)
public:
    /// a copy is this many times its template's local scale
    static constexpr float FailEmojiScaleFactor = 4.0f;
    /// game seconds a fail emoji lives before it is removed
    static constexpr float FailEmojiLifeSec = 30.0f;

    /// set per scene: the emoji template (typically an inactive object of the scene or a template)
    engine::Ref<engine::SceneObject> FailEmoji;

    static inline CEffectManager* Instance = nullptr;

    void VisitFields(engine::FieldVisitor& v) override { v("FailEmoji", FailEmoji); }
    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

    /// An active copy of FailEmoji at `world_pos`, FailEmojiScaleFactor times its template's
    /// scale, parented to the main camera (when there is one) and removed after
    /// FailEmojiLifeSec. Null without a template.
    engine::SceneObject* CreateFailEmoji(engine::Vec3 world_pos);
};
