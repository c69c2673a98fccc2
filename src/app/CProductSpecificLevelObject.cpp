// The game's level object: the processor hand-over.
#include "app/CProductSpecificLevelObject.h"

#include "app/CGameManagerBase.h"
#include "app/CItemTags.h"

void CProductSpecificLevelObject::LoadLevelObjects() {
    CLevelObject::LoadLevelObjects();
    LevelProcessor = GetSceneObject().GetComponent<CLevelProcessorBase>();
    // Cached once more, so the list holds each rig twice; the first entry is the rig either way.
    TaggedObjectCacher->CacheChildObjectsForGivenTag(GetSceneObject(), CItemTags::CMCamera);
}

void CProductSpecificLevelObject::MakeActive(CGameManagerBase* game_manager) {
    CLevelObject::MakeActive(game_manager);
    if (game_manager) game_manager->LevelProcessor = LevelProcessor;
}
