// CEngineUtil: random draws, clone / destroy wrappers, hierarchy walks and camera tests.
#include "util/CEngineUtil.h"

#include <limits>

#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshBounds.h"
#include "engine/scene/Engine.h"
#include "util/CObjectPoolingSystem.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

using engine::Ctx;
using engine::Quat;
using engine::SceneObject;
using engine::Vec3;

namespace {

// Shorter than this, a horizontal direction is treated as no direction.
constexpr float kMinHorizontalLength = 0.00001f;

// The prefix is added on each call, so a clone of a clone is named "cloned cloned X". The pool
// overloads of Clone do not come through here.
std::string CloneName(const SceneObject& source) { return "cloned " + source.GetName(); }

// Takes the engine from the object's own scene, so cloning and destroying happen in the engine the
// object lives in.
engine::Engine& EngineOf(const SceneObject& obj) { return obj.GetScene().GetEngine(); }

// Position, scale and mesh box of a ground plane; nullptr box (and an error line) when the
// object has none, so the callers fall back to the bare position.
struct GroundBox {
    Vec3 position;
    // The object's local scale, so scaling on a parent does not widen the area, although the
    // position is in world space.
    Vec3 scale;
    const engine::MeshBounds* box;
};

// The returned box points into the component and is not a copy, so a GroundBox must not outlive
// the ground object. Callers have to test box before using it.
GroundBox GroundBoxOf(const SceneObject& ground) {
    const auto* box = ground.GetComponent<engine::MeshBounds>();
    if (!box) Ctx().log.Error("GetRandomPositionWithinBounds: " + ground.GetName() + " has no MeshBounds");
    return {ground.GetTransform().GetPosition(), ground.GetTransform().GetLocalScale(), box};
}

// The offset range is laid along the world axis, without the object's rotation, and the centre is
// added unscaled. With position 10, scale 2, centre 1 and size 4, half is 4, the offset is drawn
// from -3 to 5 and the result lies between 7 and 15.
float DrawAxis(float position, float scale, float centre, float size) {
    const float half = scale * size / 2.0f;
    return position + CEngineUtil::GetRandomRange(centre - half, centre + half);
}

}  // namespace

// ---- random numbers -----------------------------------------------------------------------

float CEngineUtil::GetRandomRange(float min, float max_inclusize) { return Ctx().random.Range(min, max_inclusize); }

int CEngineUtil::GetRandomRange(int min, int max_inclusize) {
    // INT_MAX + 1 would be signed overflow, which is undefined; the assert catches it in builds
    // that keep asserts.
    assert(max_inclusize < std::numeric_limits<int>::max() && "the upper bound + 1 must fit an int");
    // The engine's integer range leaves out its upper bound, hence the + 1: a call with (0, 3)
    // asks for (0, 4) and can return 0, 1, 2 or 3.
    return Ctx().random.Range(min, max_inclusize + 1);
}

// For 25 the draw must be at most 0.25. Percentages above 100 pass and negative ones fail, but a
// random number is consumed in those cases too.
bool CEngineUtil::IsWithinRandomPercent(float percent) { return percent * 0.01f >= Ctx().random.Value(); }

Vec3 CEngineUtil::GetRandomVectorInsideCirclarZone(float inner_radius, float outer_radius) {
    Vec3 dir = Ctx().random.OnUnitSphere();
    // Flattening has to come before the length is taken; otherwise the direction would keep its
    // 3-D length of 1 and the radius would come out short.
    dir.y = 0.0f;
    const float len = dir.Length();
    // A draw pointing almost straight up or down has next to nothing left after flattening, and
    // dividing by that length would be unstable. The result is then the zero vector, whatever the
    // radii.
    dir = len > kMinHorizontalLength ? dir / len : Vec3{};
    return dir * GetRandomRange(inner_radius, outer_radius);
}

Vec3 CEngineUtil::GetRandomVectorInsideSphereZone(float inner_radius, float outer_radius) {
    const Vec3 dir = Ctx().random.OnUnitSphere();
    // The radius is uniform, not the volume, so points crowd towards the centre: with radii 0 and
    // 10, half of them fall within 5, which is an eighth of the volume.
    return dir * GetRandomRange(inner_radius, outer_radius);
}

Vec3 CEngineUtil::GetRandomVectorInsideRectangularPrism(float width, float height, float length) {
    // The axes are drawn in x, y, z order. Changing that order changes which random number each
    // axis receives, and so the result for a given random state.
    const float x = GetRandomRange(-width / 2.0f, width / 2.0f);
    const float y = GetRandomRange(-height / 2.0f, height / 2.0f);
    const float z = GetRandomRange(-length / 2.0f, length / 2.0f);
    return {x, y, z};
}

// The axes are independent, so the point can lie anywhere in the box with corners a and b, not
// just on the line between them: (0, 0, 0) and (2, 4, 6) can give (2, 0, 3).
Vec3 CEngineUtil::GetRandomVectorInBetween(Vec3 a, Vec3 b) {
    const float x = GetRandomRange(a.x, b.x);
    const float y = GetRandomRange(a.y, b.y);
    const float z = GetRandomRange(a.z, b.z);
    return {x, y, z};
}

Vec3 CEngineUtil::GetRandomVectorInsideUnitCircle() {
    const engine::Vec2 p = Ctx().random.InsideUnitCircle();
    return {p.x, 0.0f, p.y};
}

Vec3 CEngineUtil::GetRandomPositionWithinBounds(const SceneObject& groundPlane) {
    const GroundBox g = GroundBoxOf(groundPlane);
    if (!g.box) return g.position;
    const float x = DrawAxis(g.position.x, g.scale.x, g.box->center.x, g.box->size.x);
    const float y = DrawAxis(g.position.y, g.scale.y, g.box->center.y, g.box->size.y);
    const float z = DrawAxis(g.position.z, g.scale.z, g.box->center.z, g.box->size.z);
    return {x, y, z};
}

Vec3 CEngineUtil::GetRandomPositionWithinBounds(const SceneObject& groundPlane, float& height) {
    const GroundBox g = GroundBoxOf(groundPlane);
    if (!g.box) {
        // height is written on this path as well, so the caller can use it without knowing whether
        // a box was found.
        height = g.position.y;
        return {g.position.x, 0.0f, g.position.z};
    }
    // No y is drawn here, so this overload uses one random number fewer than the other.
    const float x = DrawAxis(g.position.x, g.scale.x, g.box->center.x, g.box->size.x);
    const float z = DrawAxis(g.position.z, g.scale.z, g.box->center.z, g.box->size.z);
    height = g.position.y + g.scale.y * g.box->size.y / 2.0f;
    return {x, 0.0f, z};
}

// ---- scene objects ------------------------------------------------------------------------

void CEngineUtil::SetActive(SceneObject* obj, bool en) {
    if (obj) obj->SetActive(en);
}

void CEngineUtil::SetActive(std::span<const engine::Ref<SceneObject>> objs, bool en) {
    // Get() gives null for an object that no longer exists, and the single-object overload skips
    // it.
    for (const auto& ref : objs) SetActive(ref.Get(), en);
}

SceneObject& CEngineUtil::Clone(const SceneObject& obj) {
    SceneObject& copy = EngineOf(obj).Instantiate(obj);
    copy.SetName(CloneName(obj));
    return copy;
}

SceneObject& CEngineUtil::Clone(const SceneObject& obj, Vec3 pos, Quat rot, SceneObject* parent) {
    SceneObject& copy = EngineOf(obj).Instantiate(obj, pos, rot, parent);
    copy.SetName(CloneName(obj));
    return copy;
}

SceneObject& CEngineUtil::Clone(const SceneObject& obj, const engine::Transform& pose) {
    // Takes position and rotation from the pose but not its scale. No parent is passed, and the
    // naming is done by the overload called here.
    return Clone(obj, pose.GetPosition(), pose.GetRotation());
}

SceneObject* CEngineUtil::Clone(SceneObject* obj, CObjectPoolingSystem& pool, bool is_active) {
    SceneObject* result = pool.GetObjectFromPool(obj);
    // Runs for false as well as true, so the caller's choice replaces whatever active state the
    // pool left. A null result passes through harmlessly.
    SetActive(result, is_active);
    return result;
}

SceneObject* CEngineUtil::Clone(SceneObject* obj, Vec3 pos, Quat rot, CObjectPoolingSystem& pool, bool is_active) {
    SceneObject* result = pool.GetObjectFromPool(obj, pos, rot);
    SetActive(result, is_active);
    return result;
}

void CEngineUtil::Destroy(SceneObject* obj) {
    if (obj) EngineOf(*obj).Destroy(obj);
}

void CEngineUtil::Destroy(SceneObject* obj, CObjectPoolingSystem& pooling_system, bool return_to_pool) {
    // Unlike the engine overload, this has no null check of its own; obj reaches the pool as
    // given.
    pooling_system.ReturnObject(obj, return_to_pool);
}

void CEngineUtil::Destroy(SceneObject* obj, CObjectPoolingSystem& pooling_system) {
    pooling_system.ReturnObject(obj, false);
}

std::vector<SceneObject*> CEngineUtil::GetAllChilds(SceneObject& root) {
    // The result doubles as the work list: its unread tail is what is still to be expanded,
    // which gives the same breadth-first order as popping a queue.
    std::vector<SceneObject*> result{&root};
    // Indexing and re-reading size() are required because push_back may move the storage, which
    // would break an iterator. For a root with children A and B, where A has child A1, the list
    // grows to root, A, B, A1.
    for (size_t next = 0; next < result.size(); ++next)
        for (SceneObject* child : result[next]->GetTransform().Children()) result.push_back(child);
    return result;
}

// Appends to ret without clearing it, so several calls can gather into one list. The recursion
// goes as deep as the hierarchy.
void CEngineUtil::GetChildObjectWithTag(const SceneObject& parent, std::string_view tag,
                                        std::vector<SceneObject*>& ret) {
    for (SceneObject* child : parent.GetTransform().Children()) {
        // Added before descending, which puts a match ahead of its own descendants: tagged A with
        // tagged child A1, followed by tagged sibling B, gives A, A1, B.
        if (child->CompareTag(tag)) ret.push_back(child);
        GetChildObjectWithTag(*child, tag, ret);
    }
}

// ---- camera and platform ------------------------------------------------------------------

bool CEngineUtil::CheckIfObjectIsInCameraView(const SceneObject& obj) {
    const engine::Camera* cam = engine::Camera::Main(obj.GetScene().GetEngine());
    if (!cam) return false;
    // Tests the object's position as a single point: a large object whose position is off screen
    // counts as out of view even if part of it is visible.
    const Vec3 v = cam->WorldToViewportPoint(obj.GetTransform().GetPosition());
    return v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
}

bool CEngineUtil::IsInFrontOfCam(const engine::Camera& cam, Vec3 target) {
    // Tells which side of the plane through the camera the target is on, not whether it is in
    // view: a target 80 degrees to the side still passes. At the camera itself the direction is
    // zero, the dot product is 0 and the strict test fails.
    const Vec3 to_target = (target - cam.GetTransform().GetPosition()).Normalized();
    return engine::Dot(cam.Forward(), to_target) > 0.0f;
}

bool CEngineUtil::IsEditMode() { return !Ctx().is_playing; }

bool CEngineUtil::IsMobile() { return IsAndroid() || IsIOS(); }

bool CEngineUtil::IsAndroid() {
#if defined(__ANDROID__)
    return true;
#else
    return false;
#endif
}

// __APPLE__ is defined on macOS too, so TARGET_OS_IOS is needed to tell the two apart. It comes
// from TargetConditionals.h, which is included near the top for Apple builds.
bool CEngineUtil::IsIOS() {
#if defined(__APPLE__) && TARGET_OS_IOS
    return true;
#else
    return false;
#endif
}

bool CEngineUtil::IsEditor() { return false; }

bool CEngineUtil::Raycast(const engine::Camera& cam, uint32_t layer_mask, float max_distance, engine::Vec2 screen_point,
                          engine::RaycastHit& hit) {
    engine::Ray ray = cam.ScreenPointToRay(screen_point);
    // Uses the camera's own engine, so the ray is tested against the physics world that the camera
    // belongs to.
    return Raycast(cam.GetEngine(), ray.origin, ray.direction, layer_mask, max_distance, hit);
}

bool CEngineUtil::Raycast(const engine::Camera& cam, uint32_t layer_mask, float max_distance, engine::RaycastHit& hit) {
    // The pointer position is read at the moment of the call, so two calls in a row may use
    // different points if input is updated in between.
    return Raycast(cam, layer_mask, max_distance, Ctx().input.GetPointerPosition(), hit);
}

bool CEngineUtil::Raycast(engine::Engine& engine, Vec3 origin, Vec3 direction, uint32_t layer_mask, float max_distance,
                          engine::RaycastHit& hit) {
    // The physics call takes hit, distance and mask in a different order from this function.
    // Distance and mask convert to each other implicitly, so swapping them would still compile.
    return engine.Get<engine::PhysicsWorld>().Raycast(origin, direction, hit, max_distance, layer_mask);
}
