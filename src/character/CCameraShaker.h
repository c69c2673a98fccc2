// CCameraShaker: a short camera kick whose noise gains fade out linearly over game time, and
// CVirtualCamera, the level rig's virtual camera as the game manager sees it.
#pragma once

#include "app/ICameraShaker.h"
#include "app/IVirtualCamera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/vcam/VirtualCamera.h"
#include "framework/Time.h"

class CCameraShaker : public engine::Component, public ICameraShaker {
    SA_COMPONENT(CCameraShaker)
public:
    /// the virtual camera on the same object, found at creation
    engine::Ref<engine::VirtualCamera> VirtualCam;
    /// the noise below that camera, found at creation
    engine::Ref<engine::CameraNoise> Noise;
    CTickTock Timer;
    float AmpGainInput = 0.0f;
    float FreqGainInput = 0.0f;
    /// seconds of game time the kick lasts
    float DurationSec = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    void Shake(float amp, float freq, float duration_sec) override;
    void SetVirtualCamExternal(engine::VirtualCamera* virtual_camera);

private:
    void SetNoiseEnabled(bool on);
};

/// Implements the game manager's view of the virtual camera over the engine's VirtualCamera on
/// the same object.
class CVirtualCamera : public engine::Component, public IVirtualCamera {
    SA_COMPONENT(CVirtualCamera)
public:
    void SetFollowAndLookAt(engine::Transform* target) override;
    engine::Vec3 GetFollowOffset() const override;
    void SetFollowOffset(engine::Vec3 offset) override;
    void SetClipPlanes(float near_clip, float far_clip) override;

private:
    engine::VirtualCamera* Camera() const;
};
