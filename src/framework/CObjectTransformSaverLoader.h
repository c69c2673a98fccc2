// Pose snapshots: the local transforms of an object hierarchy, saved to and loaded from an XML
// file ("ObjectHierarchySnapshot_" + key + ".xml") and applied back by object name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

namespace engine {
class SceneObject;
}

/// One object of a snapshot; all values are local to the object's parent.
struct CObjectTransformEntry {
    static constexpr std::string_view kTypeName = "CObjectTransformEntry";

    std::string Name;
    /// degrees
    engine::Vec3 EulerAnglesDeg;
    engine::Vec3 Position;
    engine::Vec3 LocalScale{1, 1, 1};

    template <class V>
    void VisitFields(V& v) {
        v("Name", Name);
        v("EulerAnglesDeg", EulerAnglesDeg);
        v("Position", Position);
        v("LocalScale", LocalScale);
    }
};

class CObjectTransformSaverLoader : public engine::Component {
    SA_COMPONENT(CObjectTransformSaverLoader)
public:
    /// file names are this prefix, the key in decimal, then ".xml"
    static constexpr std::string_view SnapshotFilePrefix = "ObjectHierarchySnapshot_";

    void VisitFields(engine::FieldVisitor& v) override {
        v("Key", Key);
        v("IsTargetObjectSelf", IsTargetObjectSelf);
        v("TargetObject", TargetObject);
    }

    /// With IsTargetObjectSelf the target becomes this component's own object.
    void Awake() override;

    /// Records the target and everything below it and writes the file to the persistent-data
    /// folder. False (logged) without a target or when the write fails.
    bool TakeAndSaveSnapshot(int32_t key);
    /// Reads the snapshot (shipped with the application) into LastSnapshot; false and
    /// "LoadSnapshot Failed" in the log when nothing was read (LastSnapshot is then empty).
    bool LoadSnapshot(int32_t key);
    /// AssignHierarchyToObject with TargetObject.
    void AssignHierarchyTransform(int32_t key, bool assign_local_rotation, bool assign_local_pos,
                                  bool assign_local_scale);
    /// Loads the snapshot and gives every object at or below `target` the chosen parts of the
    /// first entry with its name; objects without an entry are left alone.
    void AssignHierarchyToObject(engine::SceneObject* target, int32_t key, bool assign_local_rotation,
                                 bool assign_local_pos, bool assign_local_scale);

    static std::string SnapshotFileName(int32_t key);

    int32_t Key = 0;
    bool IsTargetObjectSelf = false;
    engine::Ref<engine::SceneObject> TargetObject;
    /// the last snapshot taken or loaded
    std::vector<CObjectTransformEntry> LastSnapshot;
};
