// CObjectPoolingSystem: pool set-up, taking, returning and growth.
#include "util/CObjectPoolingSystem.h"

#include <algorithm>
#include <cassert>
#include <typeinfo>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "util/CEngineUtil.h"

using engine::Ctx;
using engine::SceneObject;

namespace {

// Every return looks for the tag; the tag class is final, so an exact type test finds it
// without dynamic_cast's walk through each component's class hierarchy.
CObjectPoolingSystem::CPooledObjectTag* FindTag(const SceneObject& obj) {
    for (const auto& c : obj.Components()) {
        // typeid gives the dynamic type only when applied to a reference to a polymorphic object,
        // hence this binding. A tag that is pending destruction is passed over, so its object
        // counts as untagged.
        const engine::Component& component = *c;
        if (typeid(component) == typeid(CObjectPoolingSystem::CPooledObjectTag) && !c->IsDestroyPending())
            return static_cast<CObjectPoolingSystem::CPooledObjectTag*>(c.get());
    }
    return nullptr;
}

}  // namespace

// ---- idle queue ---------------------------------------------------------------------------

bool CObjectPoolingSystem::CIdleQueue::IsLive(const engine::Ref<CPooledObjectTag>& tag) {
    // Both flags are tested as well as the handle, since either the tag alone or its whole object
    // may be pending destruction while the handle still resolves.
    const CPooledObjectTag* t = tag.Get();
    return t && !t->IsDestroyPending() && !t->GetSceneObject().IsDestroyPending();
}

void CObjectPoolingSystem::CIdleQueue::PushBack(CPooledObjectTag& tag) {
    // This also holds for a new queue with no slots (0 == 0), so the first push allocates 16
    // before any index is taken modulo slots_.size().
    if (count_ == slots_.size()) {
        // Full: unroll into a larger buffer, oldest first. Only growth allocates.
        std::vector<engine::Ref<CPooledObjectTag>> bigger(std::max<size_t>(16, slots_.size() * 2));
        // With 16 full slots and head_ at 5, slots 5 to 15 land in 0 to 10 and slots 0 to 4 in 11
        // to 15, which is why head_ restarts at 0.
        for (size_t i = 0; i < count_; ++i) bigger[i] = slots_[(head_ + i) % slots_.size()];
        slots_ = std::move(bigger);
        head_ = 0;
    }
    // The first free slot lies count_ places past the head, wrapping round: head_ 14 and count_ 3
    // of 16 slots give 17 % 16 = 1.
    slots_[(head_ + count_) % slots_.size()] = engine::Ref<CPooledObjectTag>(&tag);
    ++count_;
}

CObjectPoolingSystem::CPooledObjectTag* CObjectPoolingSystem::CIdleQueue::TakeFront() {
    // Each pass removes one entry, live or dead, so the loop ends. A positive count_ also means
    // slots_ is not empty, which keeps the modulo below defined.
    while (count_ > 0) {
        engine::Ref<CPooledObjectTag> front = slots_[head_];
        slots_[head_] = nullptr;
        head_ = (head_ + 1) % slots_.size();
        --count_;
        if (IsLive(front)) return front.Get();
    }
    return nullptr;
}

void CObjectPoolingSystem::CIdleQueue::RemoveDead() {
    // Compacts in place. `kept` never passes `i`, so a write cannot hit an entry not yet read.
    // With A, dead, C the third entry moves to offset 1, and offset 2 is cleared afterwards; head_
    // stays where it is.
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
        engine::Ref<CPooledObjectTag> entry = slots_[(head_ + i) % slots_.size()];
        if (IsLive(entry)) slots_[(head_ + kept++) % slots_.size()] = entry;
    }
    for (size_t i = kept; i < count_; ++i) slots_[(head_ + i) % slots_.size()] = nullptr;
    count_ = kept;
}

// ---- pooled-object tag --------------------------------------------------------------------

IObjectPoolable* CObjectPoolingSystem::CPooledObjectTag::Poolable() {
    const auto& components = GetSceneObject().Components();
    // poolable_iface_ is a raw pointer, so it may be used only while the handle poolable_ still
    // resolves. Testing the pointer first lets an object without the interface keep its "none"
    // answer instead of being scanned again on every return.
    const bool found_one_gone = poolable_iface_ && (!poolable_ || poolable_->IsDestroyPending());
    // poolable_seen_count_ starts at the largest size_t, which no component list reaches, so the
    // first call scans.
    if (components.size() != poolable_seen_count_ || found_one_gone) {
        poolable_ = nullptr;
        poolable_iface_ = nullptr;
        poolable_seen_count_ = components.size();
        for (const auto& c : components)
            if (auto* p = dynamic_cast<IObjectPoolable*>(c.get()); p && !c->IsDestroyPending()) {
                poolable_ = c.get();
                poolable_iface_ = p;
                break;
            }
    }
    return poolable_iface_;
}

// ---- the pool -----------------------------------------------------------------------------

CObjectPoolingSystem::CObjectPoolingSystem(const CObjectPoolingSystem& other)
    : Component(other), InitOnAwake(other.InitOnAwake), SourceObjectInfo(other.SourceObjectInfo) {}

CObjectPoolingSystem::~CObjectPoolingSystem() {
    // Another pool may have taken Instance over in its own Awake; the test keeps this one from
    // clearing that pointer.
    if (Instance == this) Instance = nullptr;
}

void CObjectPoolingSystem::Awake() {
    Instance = this;
    if (InitOnAwake) Init();
}

void CObjectPoolingSystem::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void CObjectPoolingSystem::Init() {
    // CreatePool refuses an id that already has a pool, so the old maps must go before a second
    // Init can build anything. This drops the handles only; it does not destroy the objects behind
    // them.
    DestroyedObjects.clear();
    ObjectsPool.clear();
    ObjectSource.clear();
    for (const CSourceObjectInfo& info : SourceObjectInfo) {
        SceneObject* src = info.SourceObject.Get();
        if (!src) continue;
        const int64_t id = src->GetInstanceId();
        // Two entries for one template with PoolCount 10 and 5 give a pool of 10: the second is
        // logged and neither its count nor its growth settings are used.
        if (ObjectSource.contains(id)) {
            Ctx().log.Error("Multiple Object Pool Entry, Only one entry is enough " + src->GetName());
            continue;
        }
        ObjectSource.emplace(id, SPoolInfo{info.SourceObject, info.PoolCount, info.Repool, info.RepoolCount});
        CreatePool(*src, info.PoolCount);
    }
}

void CObjectPoolingSystem::CreateObjects(SceneObject& source, int32_t count, CIdleQueue& dest) {
    // A count of zero or less makes no copies.
    for (int32_t i = 0; i < count; ++i) {
        SceneObject& copy = CEngineUtil::Clone(source);
        auto& tag = copy.AddComponent<CPooledObjectTag>();
        tag.SourceObject = &source;
        copy.SetActive(false);
        // PushBack does not touch idle_, so whoever queues a tag sets it. Left false here,
        // returning a copy that was never taken would queue it a second time.
        tag.idle_ = true;
        dest.PushBack(tag);
    }
}

bool CObjectPoolingSystem::CreatePool(SceneObject& source_object, int32_t count, bool /*should_repool*/,
                                      int32_t /*repool_count*/) {
    // try_emplace looks up and inserts in one step, and leaves an existing queue as it was.
    auto [it, inserted] = ObjectsPool.try_emplace(source_object.GetInstanceId());
    if (!inserted) return false;
    CreateObjects(source_object, count, it->second);
    return true;
}

SceneObject* CObjectPoolingSystem::TakeIdle(SceneObject& src, bool& has_pool) {
    const int64_t id = src.GetInstanceId();
    auto pool = ObjectsPool.find(id);
    has_pool = pool != ObjectsPool.end();
    if (!has_pool) return nullptr;
    CPooledObjectTag* tag = pool->second.TakeFront();
    if (!tag) {
        auto info = ObjectSource.find(id);
        // A pool made by calling CreatePool directly has no ObjectSource entry, so it never grows
        // and runs dry after its first copies.
        if (info != ObjectSource.end() && info->second.IsRepool) {
            CreateObjects(src, info->second.RepoolCount, pool->second);
            // Still nullptr when RepoolCount is zero or less; the callers then fall back to a
            // plain clone.
            tag = pool->second.TakeFront();
        }
    }
    if (!tag) return nullptr;
    // From here the copy belongs to the caller. With the flag still set, ReturnToPool would report
    // success without queuing it.
    tag->idle_ = false;
    return &tag->GetSceneObject();
}

SceneObject* CObjectPoolingSystem::GetObjectFromPool(SceneObject* src_object) {
    if (!src_object) {
        Ctx().log.Error("Null Object");
        return nullptr;
    }
    bool has_pool = false;
    if (SceneObject* copy = TakeIdle(*src_object, has_pool)) return copy;
    // Logged only when a pool exists but has run dry; a template without a pool is cloned silently
    // here, while the overload with a pose logs both cases.
    if (has_pool) Ctx().log.Error("No Cached object: " + src_object->GetName());
    return &CEngineUtil::Clone(*src_object);
}

SceneObject* CObjectPoolingSystem::GetObjectFromPool(SceneObject* src_object, engine::Vec3 pos, engine::Quat rotation) {
    if (!src_object) {
        Ctx().log.Error("Null Object");
        return nullptr;
    }
    bool has_pool = false;
    if (SceneObject* copy = TakeIdle(*src_object, has_pool)) {
        // The copy is still inactive at this point, so it is already in place when the caller
        // activates it.
        copy->GetTransform().SetPositionAndRotation(pos, rotation);
        return copy;
    }
    Ctx().log.Error((has_pool ? "No Cached object: " : "No Cached object") + src_object->GetName());
    return &CEngineUtil::Clone(*src_object, pos, rotation);
}

void CObjectPoolingSystem::ReturnObject(SceneObject* obj, bool return_object_to_pool) {
    if (!obj) return;
    // Comes first because OnRepooled is promised an inactive object.
    obj->SetActive(false);
    if (!return_object_to_pool) {
        DestroyedObjects.emplace_back(obj);
        return;
    }
    CPooledObjectTag* tag = FindTag(*obj);
    // A tagged copy uses the lookup remembered in its tag. An untagged object is searched
    // directly, so it gets its reset call too, even though ReturnToPool then refuses it.
    IObjectPoolable* poolable = tag ? tag->Poolable() : obj->GetComponent<IObjectPoolable>();
    if (poolable) poolable->OnRepooled(*obj);
    ReturnToPool(*obj, tag);
}

bool CObjectPoolingSystem::ReturnObjectToPool(SceneObject& obj) { return ReturnToPool(obj, FindTag(obj)); }

bool CObjectPoolingSystem::ReturnToPool(SceneObject& obj, CPooledObjectTag* tag) {
    if (!tag) {
        Ctx().log.Error("Returning nonpooled object: " + obj.GetName());
        return false;
    }
    // The pool is keyed by the template's instance id, which can be read only while the template
    // lives. Once it is gone its copies can't be returned, and the result is false with no log
    // line.
    const SceneObject* src = tag->SourceObject.Get();
    if (!src) return false;
    auto pool = ObjectsPool.find(src->GetInstanceId());
    if (pool == ObjectsPool.end()) return false;
    // Reached only once the pool is found, so a false result from ReturnObjectToPool leaves the
    // object's active state unchanged.
    obj.SetActive(false);
    // A repeated return is harmless to the queue: nothing is added, and the result is still true.
    if (!tag->idle_) {
        tag->idle_ = true;
        pool->second.PushBack(*tag);
    }
    return true;
}

void CObjectPoolingSystem::DestroyAllReturnedObjects() {
    for (const auto& ref : DestroyedObjects) CEngineUtil::Destroy(ref.Get());
    DestroyedObjects.clear();
}

void CObjectPoolingSystem::RefillPool() {
    for (const CSourceObjectInfo& info : SourceObjectInfo) {
        SceneObject* src = info.SourceObject.Get();
        if (!src) continue;
        auto pool = ObjectsPool.find(src->GetInstanceId());
        if (pool == ObjectsPool.end()) continue;
        // Size counts dead entries too, so they must go first or the shortfall would come out too
        // small.
        pool->second.RemoveDead();
        const auto idle = static_cast<int32_t>(pool->second.Size());
        // With PoolCount 10 and 7 idle copies, 3 are made. Copies in use are not counted, so the
        // pool can exceed PoolCount once they come back.
        if (idle < info.PoolCount) CreateObjects(*src, info.PoolCount - idle, pool->second);
    }
}

bool CObjectPoolingSystem::Contains(SceneObject* src_object) {
    if (!src_object) return false;
    auto pool = ObjectsPool.find(src_object->GetInstanceId());
    if (pool == ObjectsPool.end()) {
        Ctx().log.Info("Object isn't poolled");
        return false;
    }
    // Without this, a queue holding nothing but destroyed copies would not be empty and the answer
    // would be true.
    pool->second.RemoveDead();
    if (pool->second.Empty()) {
        Ctx().log.Info("All Poolled Object cloned: " + src_object->GetName());
        return false;
    }
    return true;
}
