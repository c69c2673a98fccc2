// VirtualCamera and CameraNoise: follow, aim, lens and shake of the main camera.
#include "engine/vcam/VirtualCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

// Integer hash to [-1, 1]: the lattice values of the value noise.
float Lattice(uint32_t seed, int32_t i) {
    // Both inputs are multiplied by odd constants as unsigned, so they wrap without losing
    // information, and the shifts below spread high bits into the low ones that are kept.
    uint32_t h = static_cast<uint32_t>(i) * 0x9E3779B1u ^ seed * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // 24 bits convert to float exactly: 0 gives -1 and 0x7FFFFF gives 0.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

// Smooth 1D value noise in [-1, 1] with a continuous first derivative, so the shake never jerks.
float ValueNoise(uint32_t seed, double t) {
    // The whole part is subtracted in double before narrowing, so the fraction stays fine even
    // when `t` is large.
    double fl = std::floor(t);
    float f = static_cast<float>(t - fl);
    int32_t i = static_cast<int32_t>(static_cast<int64_t>(fl) & 0x7FFFFFFF);
    float a = Lattice(seed, i), b = Lattice(seed, i + 1);
    // Smoothstep has zero slope at both ends, so neighbouring segments join without a kink. At t =
    // 2.25, f is 0.25 and s is 0.15625.
    float s = f * f * (3.0f - 2.0f * f);
    return a + (b - a) * s;
}

}  // namespace

// `phase_` is not visited: it is running state that OnEnable resets.
void CameraNoise::VisitFields(FieldVisitor& v) {
    v("amplitude_gain", amplitude_gain);
    v("frequency_gain", frequency_gain);
    v("position_amplitude", position_amplitude);
    v("rotation_amplitude", rotation_amplitude);
    v("frequency", frequency);
    v("seed", seed);
}

void CameraNoise::Advance(float dt, Vec3& position_offset, Vec3& euler_offset) {
    // The phase is accumulated rather than computed from total time, so changing a gain alters the
    // speed from here on without a jump. With frequency 0.25 and gain 10, a dt of 0.02 adds 0.05
    // cycles.
    phase_ += static_cast<double>(dt) * frequency * frequency_gain;
    // Six streams per seed: seed 1 uses 6 to 11, seed 2 uses 12 to 17, so adjacent seeds share
    // none.
    uint32_t s = static_cast<uint32_t>(seed) * 6u;
    // Each axis reads its own noise stream, at slightly different rates so the axes never line up.
    auto axis = [&](uint32_t k, double rate) { return ValueNoise(s + k, phase_ * rate); };
    float a = amplitude_gain;
    position_offset = {axis(0, 1.0) * position_amplitude.x * a, axis(1, 1.13) * position_amplitude.y * a,
                       axis(2, 0.91) * position_amplitude.z * a};
    euler_offset = {axis(3, 1.07) * rotation_amplitude.x * a, axis(4, 0.97) * rotation_amplitude.y * a,
                    axis(5, 1.21) * rotation_amplitude.z * a};
}

void VirtualCamera::VisitFields(FieldVisitor& v) {
    v("follow", follow);
    v("look_at", look_at);
    v("follow_offset", follow_offset);
    v("damping", damping);
    v("confine_min", confine_min);
    v("confine_max", confine_max);
    v("field_of_view", field_of_view);
    v("near_clip", near_clip);
    v("far_clip", far_clip);
}

// The next LateUpdate then snaps to the wanted position instead of gliding from a stale
// `rig_position_`.
void VirtualCamera::OnEnable() { placed_ = false; }

void VirtualCamera::SetFollowAndLookAt(SceneObject* target) {
    follow.Reset(target);
    look_at.Reset(target);
    placed_ = false;  // a new target: cut to it rather than sweep across the arena
}

void VirtualCamera::SetClipPlanes(float near_plane, float far_plane) {
    // The comparisons are negated so that a NaN plane is refused too.
    if (!(near_plane > 0.0f) || !(far_plane > near_plane)) {
        Ctx().log.Error("VirtualCamera: clip planes " + std::to_string(near_plane) + " .. " +
                        std::to_string(far_plane) + " need 0 < near < far");
        return;
    }
    near_clip = near_plane;
    far_clip = far_plane;
}

CameraNoise* VirtualCamera::Noise() const { return GetSceneObject().GetComponentInChildren<CameraNoise>(); }

Vec3 VirtualCamera::Confine(Vec3 p) const {
    if (confine_max.x > confine_min.x) p.x = std::clamp(p.x, confine_min.x, confine_max.x);
    if (confine_max.z > confine_min.z) p.z = std::clamp(p.z, confine_min.z, confine_max.z);
    return p;
}

void VirtualCamera::LateUpdate() {
    Transform& self = GetTransform();
    float dt = Ctx().time.GetDeltaTime();
    SceneObject* target = follow.Get();
    Vec3 wanted = target ? Confine(target->GetTransform().GetPosition()) + follow_offset : self.GetPosition();
    if (!placed_ || damping <= 0.0f) {
        rig_position_ = wanted;
    } else {
        // Exponential approach: frame-rate independent, closes ~95 % of the gap in `damping` s.
        float k = 1.0f - std::exp(-3.0f * dt / damping);
        rig_position_ = rig_position_ + (wanted - rig_position_) * k;
    }
    placed_ = true;
    self.SetPosition(rig_position_);

    SceneObject* aim = look_at.Get() ? look_at.Get() : target;
    Quat rotation = self.GetRotation();
    if (aim) {
        // the aim is held in the same box, or the camera would turn to the target it stopped following
        Vec3 dir = Confine(aim->GetTransform().GetPosition()) - rig_position_;
        if (dir.SqrLength() > 1e-8f) rotation = Quat::LookRotation(dir);
    }
    self.SetRotation(rotation);

    Vec3 shake_pos{}, shake_euler{};
    if (CameraNoise* noise = Noise(); noise && noise->IsActiveAndEnabled()) noise->Advance(dt, shake_pos, shake_euler);

    Camera* cam = Camera::Main(GetEngine());
    if (!cam) return;
    cam->field_of_view = field_of_view;
    cam->near_clip = near_clip;
    cam->far_clip = far_clip;
    Vec3 p = rig_position_ + rotation * shake_pos;
    cam->GetTransform().SetPositionAndRotation(p, rotation * Quat::Euler(shake_euler));
}

}  // namespace engine
