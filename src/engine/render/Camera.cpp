// Camera: its place in the engine's camera list (Camera::Main) and the point conversions.
#include "engine/render/Camera.h"

#include <cmath>

#include "engine/scene/Engine.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {

namespace {

struct Pose {
    Vec3 position;
    Quat rotation;
};

// Scale is left out on purpose: a scaled camera object must not stretch the view.
Pose PoseOf(const Camera& cam) {
    const Transform& t = cam.GetTransform();
    return {t.GetPosition(), t.GetRotation()};
}

float TanHalfFov(const Camera& cam) { return std::tan(cam.field_of_view * kDegToRad * 0.5f); }

Vec2 ScreenSize(const Camera& cam) {
    const Screen& s = cam.GetEngine().Context().screen;
    return {static_cast<float>(s.width), static_cast<float>(s.height)};
}

}  // namespace

Camera::~Camera() {
    // Normally OnDisable has unlisted it; this covers a camera freed while still enabled.
    if (IsActiveAndEnabled()) GetEngine().Cameras().Remove(this);
}

void Camera::VisitFields(FieldVisitor& v) {
    v("field_of_view", field_of_view);
    v("near_clip", near_clip);
    v("far_clip", far_clip);
}

void Camera::OnEnable() { GetEngine().Cameras().Add(this); }

void Camera::OnDisable() { GetEngine().Cameras().Remove(this); }

Camera* Camera::Main(const Engine& engine) {
    for (Camera* cam : engine.Cameras().Items())
        if (cam->GetSceneObject().GetActiveInHierarchy() && cam->GetSceneObject().CompareTag("MainCamera")) return cam;
    return nullptr;
}

float Camera::Aspect() const {
    const Screen& s = GetEngine().Context().screen;
    if (s.width <= 0 || s.height <= 0) return 1.0f;
    return static_cast<float>(s.width) / static_cast<float>(s.height);
}

Vec3 Camera::Forward() const { return GetTransform().Forward(); }

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Pose pose = PoseOf(*this);
    const Vec3 local = pose.rotation.Inverse() * (world - pose.position);
    const float half_h = TanHalfFov(*this) * local.z;  // half the frustum height at that depth
    const float half_w = half_h * Aspect();
    // A point at depth 0 has no projection; it divides to inf or nan, which no on-screen
    // test (0 < x < 1) accepts.
    return {0.5f + 0.5f * local.x / half_w, 0.5f + 0.5f * local.y / half_h, local.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Vec3 v = WorldToViewportPoint(world);
    const Vec2 size = ScreenSize(*this);
    return {v.x * size.x, v.y * size.y, v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    const Pose pose = PoseOf(*this);
    const float half_h = TanHalfFov(*this) * viewport.z;
    const float half_w = half_h * Aspect();
    const Vec3 local{(viewport.x * 2.0f - 1.0f) * half_w, (viewport.y * 2.0f - 1.0f) * half_h, viewport.z};
    return pose.position + pose.rotation * local;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Vec2 size = ScreenSize(*this);
    const float sx = size.x > 0 ? screen.x / size.x : 0.5f;
    const float sy = size.y > 0 ? screen.y / size.y : 0.5f;
    return ViewportToWorldPoint({sx, sy, screen.z});
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    // The direction comes from depth 1, so a near plane of 0 still gives one.
    const Vec3 at_unit_depth = ScreenToWorldPoint({screen.x, screen.y, 1.0f});
    const Vec3 direction = (at_unit_depth - GetTransform().GetPosition()).Normalized();
    return {ScreenToWorldPoint({screen.x, screen.y, near_clip}), direction};
}

}  // namespace engine
