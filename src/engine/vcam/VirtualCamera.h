// VirtualCamera and CameraNoise: a camera rig that places the scene's main camera. The virtual
// camera follows a target at an offset and aims at a look-at target; a noise component below it
// shakes position and aim by amplitude and frequency gains (the camera shake of explosions).
#pragma once

#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

namespace engine {

class SceneObject;
class Camera;

/// Smooth pseudo-random shake. Gains multiply the profile: amplitude 0 is still, frequency 0
/// freezes the noise where it is.
class CameraNoise final : public Component {
    SA_COMPONENT(CameraNoise)
public:
    /// multiplies the profile's amplitudes; the game's shakes use 0.5 .. 10
    float amplitude_gain = 1.0f;
    /// multiplies the profile's frequencies; the game's shakes use 10 .. 20
    float frequency_gain = 1.0f;
    /// metres of position shake per axis at gain 1
    Vec3 position_amplitude{0.02f, 0.02f, 0.0f};
    /// degrees of aim shake (pitch, yaw, roll) at gain 1
    Vec3 rotation_amplitude{0.15f, 0.15f, 0.1f};
    /// cycles per second at gain 1
    float frequency = 0.25f;
    /// picks one of many noise patterns; the same seed shakes the same way
    int32_t seed = 1;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override { phase_ = 0.0; }

    /// Advances the noise by `dt` game seconds and returns the offsets to apply this frame.
    void Advance(float dt, Vec3& position_offset, Vec3& euler_offset);

private:
    double phase_ = 0.0;  // noise time in cycles; double so that hours of play stay smooth
};

/// Places the main camera every frame (LateUpdate): position = follow target + offset (world
/// axes), aim = towards the look-at target (or the follow target, or the rig's own rotation),
/// lens = these clip planes and field of view; then the noise of a CameraNoise on this object
/// or below it. A scene has one live virtual camera; with several, each writes in turn and the
/// last one called wins, so keep the others disabled.
class VirtualCamera final : public Component {
    SA_COMPONENT(VirtualCamera)
public:
    Ref<SceneObject> follow;
    Ref<SceneObject> look_at;
    /// from the follow target to the camera, world axes, world units
    Vec3 follow_offset{0.0f, 18.0f, -10.0f};
    /// seconds to close most of the gap to the wanted position; 0 snaps
    float damping = 0.0f;
    /// The followed point is kept inside this world box on x and z (where `confine_max` is above
    /// `confine_min`), so near an edge of the level the camera stops and the target walks
    /// towards the screen's edge instead of the view filling with what lies outside.
    Vec3 confine_min{0.0f, 0.0f, 0.0f};
    Vec3 confine_max{0.0f, 0.0f, 0.0f};
    /// vertical degrees
    float field_of_view = 50.0f;
    float near_clip = 0.3f;
    float far_clip = 1000.0f;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void LateUpdate() override;

    void SetFollowAndLookAt(SceneObject* target);
    /// near > 0 and far > near, else an error line and nothing changes
    void SetClipPlanes(float near_plane, float far_plane);
    CameraNoise* Noise() const;

    /// where the rig put the camera last frame, before noise (tests, tools)
    Vec3 RigPosition() const { return rig_position_; }
    /// `p` with x and z held inside the confining box (unchanged on axes without one)
    Vec3 Confine(Vec3 p) const;

private:
    Vec3 rig_position_{};
    bool placed_ = false;
};

}  // namespace engine
