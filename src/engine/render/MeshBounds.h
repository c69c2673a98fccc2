// MeshBounds: the local axis-aligned bounding box of an object's mesh, authored with the object
// until the engine has meshes of its own. Spawners read it to pick points over a ground plane.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

namespace engine {

class MeshBounds final : public Component {
    SA_COMPONENT(MeshBounds)
public:
    /// box centre in the object's local space, world units before the object's scale
    Vec3 center{};
    /// full box extent on each axis (not half), same units; {10, 0, 10} for a flat 10 m square
    Vec3 size{};

    void VisitFields(FieldVisitor& v) override {
        v("center", center);
        v("size", size);
    }
};

}  // namespace engine
