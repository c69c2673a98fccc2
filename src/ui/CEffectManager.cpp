// CEffectManager: copies of the effect templates, placed and timed.
#include "ui/CEffectManager.h"

#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "util/CEngineUtil.h"

engine::SceneObject* CEffectManager::CreateFailEmoji(engine::Vec3 world_pos) {
    engine::SceneObject* source = FailEmoji.Get();
    if (!source) return nullptr;
    engine::SceneObject& emoji = CEngineUtil::Clone(*source, world_pos, source->GetTransform().GetRotation());
    emoji.GetTransform().SetLocalScale(source->GetTransform().GetLocalScale() * FailEmojiScaleFactor);
    // Parented to the camera so it stays in view while the camera keeps moving after the fail.
    if (engine::Camera* cam = engine::Camera::Main(GetEngine()))
        emoji.GetTransform().SetParent(&cam->GetSceneObject(), true);
    emoji.SetActive(true);
    engine::Ref<engine::SceneObject> ref(&emoji);
    GetEngine()
        .Get<engine::TweenManager>()
        .DelayedCall(FailEmojiLifeSec, [ref] { CEngineUtil::Destroy(ref.Get()); })
        .SetTarget(emoji);
    return &emoji;
}
