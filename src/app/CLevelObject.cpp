// The level object's camera-rig cache and its hand-over to the game manager.
#include "app/CLevelObject.h"

#include "app/CGameManagerBase.h"
#include "app/CItemTags.h"

// Builds a fresh cache of the camera-tagged children, from which the level later hands the first
// to the game manager. LoadLevelObjects must run before MakeActive: without a cache there is no
// rig, and the manager keeps the one it has.
void CLevelObject::LoadLevelObjects() {
    TaggedObjectCacher = std::make_unique<CTaggedObjectCacher>();
    TaggedObjectCacher->CacheChildObjectsForGivenTag(GetSceneObject(), CItemTags::CMCamera);
}

engine::SceneObject* CLevelObject::GetCameraRig() const {
    if (!TaggedObjectCacher) return nullptr;
    // Makes sure entry 0 exists before it is asked for.
    if (TaggedObjectCacher->GetObjectsOfGivenTag(CItemTags::CMCamera).empty()) return nullptr;
    return TaggedObjectCacher->GetObjectAtForGivenTag(CItemTags::CMCamera, 0);
}

void CLevelObject::MakeActive(CGameManagerBase* game_manager) {
    if (!game_manager) return;
    if (engine::SceneObject* rig = GetCameraRig()) game_manager->SetVirtualCameraRig(rig);
}
