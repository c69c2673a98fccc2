// CObjectTransformSaverLoader: hierarchy walks and the snapshot files.
#include "framework/CObjectTransformSaverLoader.h"

#include <cstddef>

#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "framework/CNonvolatileAccessor.h"

namespace {

/// `root` and every object below it, breadth first, `root` first.
std::vector<engine::SceneObject*> BreadthFirst(engine::SceneObject& root) {
    // One vector serves as both the result and the work queue. A root with children A and B, where
    // A has child C, gives root, A, B, C.
    std::vector<engine::SceneObject*> order{&root};
    // The loop goes by index and reads size() again each round because push_back grows the vector
    // while it is being walked. Iterators would be invalidated by a reallocation.
    for (size_t i = 0; i < order.size(); ++i)
        for (engine::SceneObject* child : order[i]->GetTransform().Children()) order.push_back(child);
    return order;
}

}  // namespace

void CObjectTransformSaverLoader::Awake() {
    // With the flag off, TargetObject keeps whatever was set on the component, which may be null;
    // the methods that use it check for that.
    if (IsTargetObjectSelf) TargetObject = &GetSceneObject();
}

std::string CObjectTransformSaverLoader::SnapshotFileName(int32_t key) {
    return std::string(SnapshotFilePrefix) + std::to_string(key) + ".xml";
}

bool CObjectTransformSaverLoader::TakeAndSaveSnapshot(int32_t key) {
    Key = key;
    engine::SceneObject* target = TargetObject.Get();
    if (!target) {
        engine::Ctx().log.Error("CObjectTransformSaverLoader.TakeAndSaveSnapshot: no target object");
        return false;
    }
    std::vector<CObjectTransformEntry> snapshot;
    for (engine::SceneObject* o : BreadthFirst(*target)) {
        const engine::Transform& t = o->GetTransform();
        snapshot.push_back({o->GetName(), t.GetLocalEulerAngles(), t.GetLocalPosition(), t.GetLocalScale()});
    }
    // LastSnapshot is replaced before the write, so it holds the new poses even when this method
    // returns false because the file could not be written.
    LastSnapshot = snapshot;
    return CNonvolatileAccessor<std::vector<CObjectTransformEntry>>::Write(snapshot, SnapshotFileName(Key));
}

bool CObjectTransformSaverLoader::LoadSnapshot(int32_t key) {
    Key = key;
    bool is_loaded = false;
    engine::Result<std::optional<std::vector<CObjectTransformEntry>>> read =
        CNonvolatileAccessor<std::vector<CObjectTransformEntry>>::ReadAbsoulteFromStreamingAsset(SnapshotFileName(Key),
                                                                                                 is_loaded);
    if (!read) engine::Ctx().log.Error("CObjectTransformSaverLoader: " + read.Message());
    // The tests run in this order because *read may only be looked at once read itself has
    // succeeded. Clearing LastSnapshot keeps poses of an earlier key from being applied under this
    // one.
    if (!read || !*read || !is_loaded) {
        LastSnapshot.clear();
        engine::Ctx().log.Info("LoadSnapshot Failed");
        return false;
    }
    LastSnapshot = std::move(**read);
    return true;
}

void CObjectTransformSaverLoader::AssignHierarchyTransform(int32_t key, bool assign_local_rotation,
                                                           bool assign_local_pos, bool assign_local_scale) {
    AssignHierarchyToObject(TargetObject.Get(), key, assign_local_rotation, assign_local_pos, assign_local_scale);
}

void CObjectTransformSaverLoader::AssignHierarchyToObject(engine::SceneObject* target, int32_t key,
                                                          bool assign_local_rotation, bool assign_local_pos,
                                                          bool assign_local_scale) {
    if (!target) {
        engine::Ctx().log.Error("PoseSaverLoader.GetAnimationTransformSaverLoader");
        return;
    }
    // The result can be ignored: a failed load leaves LastSnapshot empty, so the walk below finds
    // no entries and changes nothing. The load also replaces Key and any snapshot just taken in
    // memory.
    LoadSnapshot(key);
    for (engine::SceneObject* o : BreadthFirst(*target)) {
        const CObjectTransformEntry* entry = nullptr;
        // Matching is by name alone, not by place in the hierarchy. If two objects are both called
        // "Arm", both receive the values of the first "Arm" entry, which is the one nearest the
        // root in breadth-first order.
        for (const CObjectTransformEntry& e : LastSnapshot)
            if (e.Name == o->GetName()) {
                entry = &e;
                break;
            }
        if (!entry) continue;
        engine::Transform& t = o->GetTransform();
        if (assign_local_rotation) t.SetLocalEulerAngles(entry->EulerAnglesDeg);
        if (assign_local_pos) t.SetLocalPosition(entry->Position);
        if (assign_local_scale) t.SetLocalScale(entry->LocalScale);
    }
}
