// CEngineUtil: the small operations over scene objects, random numbers and the camera that the
// game calls instead of the engine directly. No state; every draw uses engine::Ctx().random.
//
// Rules callers rely on: integer ranges include their upper bound, activation is null-safe,
// clones are named "cloned " + the source's name, and the on-screen test is strict (an object
// exactly on the viewport edge is off screen).
#pragma once

#include <cassert>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/context/Context.h"
#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Camera;
class Engine;
struct RaycastHit;
}  // namespace engine
class CObjectPoolingSystem;

class CEngineUtil {
public:
    /// One member of an enumeration, as DecodeEnum lists it.
    struct SEnumEntry {
        std::string Name;
        int32_t Value = 0;
        bool operator==(const SEnumEntry&) const = default;
    };

    // ---- random numbers -----------------------------------------------------------------

    /// uniform in [min, max_inclusize], both ends reachable
    static float GetRandomRange(float min, float max_inclusize);
    /// uniform integer in [min, max_inclusize], the upper bound included; min when max < min
    static int GetRandomRange(int min, int max_inclusize);
    /// percent * 0.01 >= a uniform draw in [0, 1]: 100 always passes, 0 only on a draw of 0
    static bool IsWithinRandomPercent(float percent);

    /// A random element. The list must not be empty.
    template <class T>
    static T PickRandomObjectInList(const std::vector<T>& objects) {
        assert(!objects.empty() && "PickRandomObjectInList needs at least one element");
        return objects[static_cast<size_t>(GetRandomRange(0, static_cast<int>(objects.size()) - 1))];
    }
    /// A random one of the elements `querier` accepts; T{} (none, 0) when it accepts none.
    template <class T, class Querier>
    static T PickRandomObjectInList(const std::vector<T>& objects, Querier&& querier) {
        std::vector<T> accepted;
        for (const T& o : objects)
            if (querier(o)) accepted.push_back(o);
        if (accepted.empty()) return T{};
        return PickRandomObjectInList(accepted);
    }

    /// A point of the horizontal ring between the radii (world units), y = 0.
    static engine::Vec3 GetRandomVectorInsideCirclarZone(float inner_radius, float outer_radius);
    /// A random direction scaled by a uniform radius in [inner, outer].
    static engine::Vec3 GetRandomVectorInsideSphereZone(float inner_radius, float outer_radius);
    /// Each axis uniform in [-size/2, size/2]: x from width, y from height, z from length.
    static engine::Vec3 GetRandomVectorInsideRectangularPrism(float width, float height, float length);
    /// Each axis uniform between the matching components of a and b.
    static engine::Vec3 GetRandomVectorInBetween(engine::Vec3 a, engine::Vec3 b);
    /// A uniform point of the unit disc on the horizontal plane (disc y goes to z), y = 0.
    static engine::Vec3 GetRandomVectorInsideUnitCircle();

    /// A point over the footprint of `groundPlane`'s engine::MeshBounds: on each axis the
    /// object's position plus a uniform offset in centre +- scale * size / 2 (the centre is not
    /// scaled). An object without MeshBounds gives its own position and an error line.
    static engine::Vec3 GetRandomPositionWithinBounds(const engine::SceneObject& groundPlane);
    /// The same on x and z with y = 0; `height` receives position.y + scale.y * size.y / 2,
    /// the top of the box.
    static engine::Vec3 GetRandomPositionWithinBounds(const engine::SceneObject& groundPlane, float& height);

    // ---- scene objects ------------------------------------------------------------------

    /// Nothing happens for none.
    static void SetActive(engine::SceneObject* obj, bool en);
    /// Applies to every element that still exists.
    static void SetActive(std::span<const engine::Ref<engine::SceneObject>> objs, bool en);

    /// A copy in the active scene named "cloned " + the source's name.
    static engine::SceneObject& Clone(const engine::SceneObject& obj);
    /// world pose; under `parent` (and in its scene) when one is given
    static engine::SceneObject& Clone(const engine::SceneObject& obj, engine::Vec3 pos, engine::Quat rot,
                                      engine::SceneObject* parent = nullptr);
    /// placed at `pose`'s world position and rotation
    static engine::SceneObject& Clone(const engine::SceneObject& obj, const engine::Transform& pose);
    /// From the pool (pooled copies keep their names), then SetActive(result, is_active).
    /// None for a none source.
    static engine::SceneObject* Clone(engine::SceneObject* obj, CObjectPoolingSystem& pool, bool is_active);
    static engine::SceneObject* Clone(engine::SceneObject* obj, engine::Vec3 pos, engine::Quat rot,
                                      CObjectPoolingSystem& pool, bool is_active);

    /// Through the engine, at the end of the frame. Nothing happens for none.
    static void Destroy(engine::SceneObject* obj);
    /// pool.ReturnObject(obj, return_to_pool)
    static void Destroy(engine::SceneObject* obj, CObjectPoolingSystem& pooling_system, bool return_to_pool);
    /// pool.ReturnObject(obj, false): kept inactive until the pool destroys its returned objects
    static void Destroy(engine::SceneObject* obj, CObjectPoolingSystem& pooling_system);

    /// `root` and everything under it, breadth-first, children in child order.
    static std::vector<engine::SceneObject*> GetAllChilds(engine::SceneObject& root);
    /// Appends every descendant tagged `tag`, depth-first; a match comes before its own
    /// descendants. `parent` itself is not tested.
    static void GetChildObjectWithTag(const engine::SceneObject& parent, std::string_view tag,
                                      std::vector<engine::SceneObject*>& ret);

    /// a new list with the elements in order
    template <class R>
    static auto ArrayToList(const R& array) {
        using std::begin, std::end;
        return std::vector<std::remove_cvref_t<decltype(*begin(array))>>(begin(array), end(array));
    }

    /// The members of E with values 0 .. max_enum_value - 1, in value order; gaps skipped.
    template <engine::NamedEnum E>
    static std::vector<SEnumEntry> DecodeEnum(int32_t max_enum_value) {
        std::vector<SEnumEntry> out;
        for (int32_t i = 0; i < max_enum_value; ++i)
            for (const auto& e : engine::EnumInfo<E>::kEntries)
                if (static_cast<int64_t>(e.value) == i) {
                    out.push_back({std::string(e.name), i});
                    break;
                }
        return out;
    }

    // ---- camera and platform ------------------------------------------------------------

    /// The object's position in the main camera's viewport has 0 < x < 1 and 0 < y < 1.
    /// Depth is not tested, so a point behind the camera can pass. False with no main camera.
    static bool CheckIfObjectIsInCameraView(const engine::SceneObject& obj);
    /// The camera's forward and the direction to `target` make an acute angle; a target at
    /// the camera (no direction) is not in front.
    static bool IsInFrontOfCam(const engine::Camera& cam, engine::Vec3 target);

    /// The camera's ray through a screen point (pixels, origin bottom left) against the physics
    /// world of the camera's engine: the nearest solid collider on `layer_mask` (bit per layer)
    /// within `max_distance` metres of the near plane, into `hit`. Triggers are not hit.
    static bool Raycast(const engine::Camera& cam, uint32_t layer_mask, float max_distance, engine::Vec2 screen_point,
                        engine::RaycastHit& hit);
    /// The same through the current pointer position.
    static bool Raycast(const engine::Camera& cam, uint32_t layer_mask, float max_distance, engine::RaycastHit& hit);
    /// The ray from `origin` along `direction` (any length but zero) in `engine`'s physics world.
    static bool Raycast(engine::Engine& engine, engine::Vec3 origin, engine::Vec3 direction, uint32_t layer_mask,
                        float max_distance, engine::RaycastHit& hit);

    /// The engine is not playing (a tool looking at content): global registrations are skipped.
    static bool IsEditMode();
    static bool IsMobile();
    static bool IsAndroid();
    static bool IsIOS();
    /// There is no editor build of this engine: always false.
    static bool IsEditor();
};
