// CCameraShaker and CVirtualCamera.
#include "character/CCameraShaker.h"

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"

// Runs a camera kick by writing gains into the camera's noise, and wraps the engine's virtual
// camera for the game manager. Shake stores the starting gains, restarts the timer and enables the
// component; Update then fades the gains and finally switches component and noise off.
void CCameraShaker::VisitFields(engine::FieldVisitor& v) {
    v("AmpGainInput", AmpGainInput);
    v("FreqGainInput", FreqGainInput);
    v("DurationSec", DurationSec);
}

void CCameraShaker::Awake() {
    Timer.Tick();
    SetVirtualCamExternal(GetSceneObject().GetComponent<engine::VirtualCamera>());
    // Idle until a shake starts, so the shaker costs nothing per frame between kicks.
    SetEnabled(false);
}

void CCameraShaker::SetVirtualCamExternal(engine::VirtualCamera* virtual_camera) {
    VirtualCam.Reset(virtual_camera);
    Noise.Reset(virtual_camera ? virtual_camera->Noise() : nullptr);
}

void CCameraShaker::SetNoiseEnabled(bool on) {
    if (Noise) Noise->SetEnabled(on);
}

void CCameraShaker::Shake(float amp, float freq, float duration_sec) {
    // A kick during a running one starts the fade afresh with the new gains; nothing is added up.
    Timer.Tick();
    AmpGainInput = amp;
    FreqGainInput = freq;
    DurationSec = duration_sec;
    SetEnabled(true);
    SetNoiseEnabled(true);
    if (Noise) {
        Noise->amplitude_gain = amp;
        Noise->frequency_gain = freq;
    }
}

void CCameraShaker::Update() {
    float e = static_cast<float>(Timer.Tock());
    if (e > DurationSec) {
        SetEnabled(false);
        SetNoiseEnabled(false);
        return;
    }
    // With amplitude 2 and a duration of 0.5 s, 0.125 s gives p = 0.25 and a gain of 1.5. A zero
    // duration skips the division and goes straight to zero gain.
    float p = DurationSec > 0.0f ? engine::Clamp01(e / DurationSec) : 1.0f;
    if (Noise) {
        Noise->amplitude_gain = AmpGainInput * (1.0f - p);
        Noise->frequency_gain = FreqGainInput * (1.0f - p);
    }
}

// Looked up on each call; the wrappers below accept a missing camera.
engine::VirtualCamera* CVirtualCamera::Camera() const { return GetSceneObject().GetComponent<engine::VirtualCamera>(); }

void CVirtualCamera::SetFollowAndLookAt(engine::Transform* target) {
    if (engine::VirtualCamera* vc = Camera()) vc->SetFollowAndLookAt(target ? &target->GetSceneObject() : nullptr);
}

engine::Vec3 CVirtualCamera::GetFollowOffset() const {
    engine::VirtualCamera* vc = Camera();
    return vc ? vc->follow_offset : engine::Vec3{};
}

void CVirtualCamera::SetFollowOffset(engine::Vec3 offset) {
    if (engine::VirtualCamera* vc = Camera()) vc->follow_offset = offset;
}

void CVirtualCamera::SetClipPlanes(float near_clip, float far_clip) {
    if (engine::VirtualCamera* vc = Camera()) vc->SetClipPlanes(near_clip, far_clip);
}
