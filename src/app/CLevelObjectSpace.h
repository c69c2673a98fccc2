// CLevelObjectSpace: a plain record naming a level's scene object, with the two operations a
// level list needs on it.
#pragma once

#include <string>
#include <string_view>

#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

class CGameManagerBase;
class CLevelObject;

struct CLevelObjectSpace {
    static constexpr std::string_view kTypeName = "CLevelObjectSpace";
    std::string LevelSceneObjectName;
    engine::Ref<engine::SceneObject> LevelSceneObject;

    template <class V>
    void VisitFields(V& v) {
        v("LevelSceneObjectName", LevelSceneObjectName);
        v("LevelSceneObject", LevelSceneObject);
    }

    /// The CLevelObject of the named object, or null when the object is gone or has none.
    CLevelObject* LoadLevelObjects(CGameManagerBase* game_manager) const;
    /// Switches the object on or off; nothing when it is gone.
    void SetActive(bool is_active) const;
};
