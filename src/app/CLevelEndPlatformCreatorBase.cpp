// The level-end row: values and placement of its platforms.
#include "app/CLevelEndPlatformCreatorBase.h"

#include <vector>

#include "app/CLevelEndPlatformSectionBase.h"
#include "engine/scene/SceneObject.h"

// Lays the platforms out in one pass that hands each its value and sets it next to the one before.
// Start runs the pass once, and Update repeats it when the flag is set. The order of the child
// list decides both values and places.
void CLevelEndPlatformCreatorBase::Update() {
    if (!SetPlatformInEditmode) return;
    SetPlatformInEditmode = false;
    SetEndSections();
}

void CLevelEndPlatformCreatorBase::SetEndSections() {
    std::vector<CLevelEndPlatformSectionBase*> platforms;
    GetSceneObject().GetComponentsInChildren(platforms);
    // A section on this object itself is dropped, or it would use up a value and a place in the
    // row.
    std::erase_if(platforms,
                  [this](const CLevelEndPlatformSectionBase* p) { return &p->GetSceneObject() == &GetSceneObject(); });

    const engine::Vec3 direction = AlignDirection.Normalized();
    float value = BeginningEndSectionValue;
    for (size_t i = 0; i < platforms.size(); ++i) {
        CLevelEndPlatformSectionBase& platform = *platforms[i];
        platform.SetEndSection(value);
        if (i == 0) {
            platform.GetTransform().SetPosition(GetTransform().GetPosition());
        } else {
            const CLevelEndPlatformSectionBase& previous = *platforms[i - 1];
            const engine::Vec3 prev_size = previous.GetSize();
            const engine::Vec3 own_size = platform.GetSize();
            const engine::Vec3 p = previous.GetTransform().GetPosition();
            // Half of each size makes neighbours touch: sizes 2 and 4 along x with direction (1,
            // 0, 0) put the centres 3 apart.
            platform.GetTransform().SetPosition({p.x + direction.x * (prev_size.x / 2 + own_size.x / 2),
                                                 p.y + direction.y * (prev_size.y / 2 + own_size.y / 2),
                                                 p.z + direction.z * (prev_size.z / 2 + own_size.z / 2)});
        }
        // A platform that keeps its own Multiplier still uses up a step: from 1 with step 0.2, the
        // third is offered 1.4 either way.
        value += IncrementCountBetweenSections;
    }
}
