// The level-object record's look-up and switch.
#include "app/CLevelObjectSpace.h"

#include "app/CLevelObject.h"
#include "util/CEngineUtil.h"

// Looks the object up through its reference on each call, so nothing is cached in the record, and
// the game manager argument plays no part.
CLevelObject* CLevelObjectSpace::LoadLevelObjects(CGameManagerBase* /*game_manager*/) const {
    engine::SceneObject* obj = LevelSceneObject.Get();
    return obj ? obj->GetComponent<CLevelObject>() : nullptr;
}

void CLevelObjectSpace::SetActive(bool is_active) const { CEngineUtil::SetActive(LevelSceneObject.Get(), is_active); }
