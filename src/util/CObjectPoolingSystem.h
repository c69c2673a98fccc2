// CObjectPoolingSystem: the scene-wide pool of pre-made, inactive copies of the templates the
// arena spawns in numbers (zombies, pickups, effects, saws), with the records that configure it
// and the interface through which a returning object resets itself.
//
// Copies are handed out oldest idle first and go back to the end of their pool. Taking and
// returning are a hash lookup and a ring-buffer step: no allocation once a pool is warm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

/// Implemented by components that must reset when their object goes back to the pool.
class IObjectPoolable {
public:
    virtual ~IObjectPoolable() = default;
    /// `obj` is the object being returned, already inactive.
    virtual void OnRepooled(engine::SceneObject& obj) = 0;
};

/// One pooled template, as a scene authors it.
struct CSourceObjectInfo {
    static constexpr std::string_view kTypeName = "CSourceObjectInfo";

    /// an editor label; not read by code
    std::string Name;
    /// the template to pool
    engine::Ref<engine::SceneObject> SourceObject;
    /// copies made at start-up, and the size RefillPool tops the pool up to
    int32_t PoolCount = 10;
    /// whether an empty pool may grow
    bool Repool = true;
    /// copies added each time an empty pool grows
    int32_t RepoolCount = 10;

    template <class V>
    void VisitFields(V& v) {
        v("Name", Name);
        v("SourceObject", SourceObject);
        v("PoolCount", PoolCount);
        v("Repool", Repool);
        v("RepoolCount", RepoolCount);
    }
};

/// How one template's pool was set up (the first entry that named it).
struct SPoolInfo {
    engine::Ref<engine::SceneObject> SourceObject;
    int32_t InitialPoolCount = 0;
    bool IsRepool = false;
    int32_t RepoolCount = 0;
};

class CObjectPoolingSystem final : public engine::Component {
    SA_COMPONENT(CObjectPoolingSystem)
public:
    /// Added to every copy the pool makes; tells which pool the copy goes back to.
    class CPooledObjectTag final : public engine::Component {
        SA_COMPONENT(CPooledObjectTag)
    public:
        CPooledObjectTag() = default;
        /// A copy of a tagged object is a new object: it is not idle in any pool.
        CPooledObjectTag(const CPooledObjectTag& other) : Component(other), SourceObject(other.SourceObject) {}

        void VisitFields(engine::FieldVisitor& v) override { v("SourceObject", SourceObject); }

        /// the template this object was copied from
        engine::Ref<engine::SceneObject> SourceObject;

    private:
        friend class CObjectPoolingSystem;
        /// The object's IObjectPoolable component, or nullptr.
        IObjectPoolable* Poolable();

        // Set while the object sits in its pool, so a second return of the same object does
        // not put it in twice (and so hand it to two users).
        bool idle_ = false;
        // Poolable() remembers what it found: a dynamic_cast per component on every return
        // costs more than the rest of a take and a return together. It looks again when the
        // object's component list changed size or the found component went away.
        engine::Ref<engine::Component> poolable_;
        IObjectPoolable* poolable_iface_ = nullptr;
        size_t poolable_seen_count_ = static_cast<size_t>(-1);
    };

    /// The idle copies of one template, oldest first: a ring buffer that only grows.
    class CIdleQueue {
    public:
        /// entries, including copies destroyed behind the pool's back
        size_t Size() const { return count_; }
        bool Empty() const { return count_ == 0; }
        void PushBack(CPooledObjectTag& tag);
        /// The tag of the oldest copy that still lives, or nullptr; dead entries on the way
        /// are dropped.
        CPooledObjectTag* TakeFront();
        /// Drops the entries whose objects were destroyed, keeping the order of the rest.
        void RemoveDead();

    private:
        static bool IsLive(const engine::Ref<CPooledObjectTag>& tag);
        std::vector<engine::Ref<CPooledObjectTag>> slots_;
        size_t head_ = 0;
        size_t count_ = 0;
    };

    CObjectPoolingSystem() = default;
    /// Copies the authored set-up only: a copied pool builds its own pools.
    CObjectPoolingSystem(const CObjectPoolingSystem& other);
    ~CObjectPoolingSystem() override;

    void VisitFields(engine::FieldVisitor& v) override {
        v("InitOnAwake", InitOnAwake);
        v("SourceObjectInfo", SourceObjectInfo);
    }
    void Awake() override;
    void OnDestroy() override;

    /// Builds the pools from SourceObjectInfo. The first entry naming a template wins.
    void Init();

    /// The oldest idle copy of `src_object` (still inactive, where it was left), growing an
    /// empty pool that may grow; otherwise a plain clone (active as the template, untagged).
    /// None, with an error line, for a none template.
    engine::SceneObject* GetObjectFromPool(engine::SceneObject* src_object);
    /// The same, with the copy (or the fallback clone) placed at `pos` / `rotation`.
    engine::SceneObject* GetObjectFromPool(engine::SceneObject* src_object, engine::Vec3 pos, engine::Quat rotation);

    /// Deactivates `obj`; then either resets it (IObjectPoolable) and puts it back in its pool,
    /// or keeps it in DestroyedObjects for DestroyAllReturnedObjects. None is ignored.
    void ReturnObject(engine::SceneObject* obj, bool return_object_to_pool);
    /// Deactivates a copy made by this pool and puts it at the end of its pool. False when the
    /// object is not this pool's to take back (with an error line when it is not a pool copy).
    bool ReturnObjectToPool(engine::SceneObject& obj);
    /// Destroys (through the engine) every object returned for destruction.
    void DestroyAllReturnedObjects();
    /// Tops every pool up to its entry's PoolCount.
    void RefillPool();
    /// The template has a pool holding at least one idle copy.
    bool Contains(engine::SceneObject* src_object);
    /// A pool of `count` copies for a template that has none; false when it has one. Growth
    /// follows ObjectSource, so the two growth arguments are not read.
    bool CreatePool(engine::SceneObject& source_object, int32_t count, bool should_repool = true,
                    int32_t repool_count = 10);
    /// `count` inactive, tagged copies named "cloned " + the template's name, into `dest`.
    void CreateObjects(engine::SceneObject& source, int32_t count, CIdleQueue& dest);

    /// build the pools at creation
    bool InitOnAwake = true;
    /// the templates to pool, set per scene
    std::vector<CSourceObjectInfo> SourceObjectInfo;
    /// template instance id -> its idle copies
    std::unordered_map<int64_t, CIdleQueue> ObjectsPool;
    /// template instance id -> how its pool was set up
    std::unordered_map<int64_t, SPoolInfo> ObjectSource;
    /// objects handed back for destruction, inactive until DestroyAllReturnedObjects
    std::vector<engine::Ref<engine::SceneObject>> DestroyedObjects;

    /// the live pool (set at creation, cleared when it is destroyed)
    static inline CObjectPoolingSystem* Instance = nullptr;

private:
    /// The oldest idle copy after any growth, or nullptr; `has_pool` tells whether one exists.
    engine::SceneObject* TakeIdle(engine::SceneObject& src, bool& has_pool);
    bool ReturnToPool(engine::SceneObject& obj, CPooledObjectTag* tag);
};
