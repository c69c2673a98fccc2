// Camera: a perspective camera component and the conversions between world, viewport and
// screen points the game needs (on-screen tests, pointer rays). It draws nothing itself.
//
// Conventions: left-handed view space, the camera looks down its own +z with +y up and +x to
// the right (its Transform's Forward / Up / Right). Viewport points run 0..1 from the bottom
// left to the top right; screen points are pixels of its engine's screen, origin bottom left
// (as Input::GetPointerPosition). The z of a viewport or screen point is the depth in world
// units along the camera's forward; points behind the camera have a negative depth and their
// x and y come out mirrored, as a perspective divide gives them.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Engine;

/// A half-line: `direction` is unit length.
struct Ray {
    Vec3 origin;
    Vec3 direction;
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera final : public Component {
    SA_COMPONENT(Camera)
public:
    /// vertical field of view, degrees, in (0, 180); 60 typical
    float field_of_view = 60.0f;
    /// world units; rays start on the near plane
    float near_clip = 0.3f;
    /// world units
    float far_clip = 1000.0f;

    Camera() = default;
    Camera(const Camera&) = default;
    ~Camera() override;

    void VisitFields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    /// The first of `engine`'s enabled cameras (in enable order) whose object is active and
    /// tagged "MainCamera", or nullptr. Another engine's cameras never count.
    static Camera* Main(const Engine& engine);

    /// width / height of its engine's screen; 1 when the screen has no size
    float Aspect() const;
    Vec3 Forward() const;

    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    /// `viewport.z` is the depth along the forward, world units
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    /// `screen.z` is the depth along the forward, world units
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    /// The ray from the near plane through a pixel (origin bottom left), away from the camera.
    Ray ScreenPointToRay(Vec2 screen) const;
};

}  // namespace engine
