// CLevelManagerBase: finds the level objects of a gameplay scene when it starts, plays one at a
// time and asks the scene manager for the next scene when the scene's levels are used up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CGameManagerBase;
class CLevelObject;

/// A scene component on the application controller's object. It gathers the level objects when
/// it awakes: a loaded scene has them all by then; a scene built at run time must make them
/// first.
class CLevelManagerBase : public engine::Component {
    SA_COMPONENT(CLevelManagerBase)
public:
    /// the latest level manager awoken; null once it is destroyed
    static inline CLevelManagerBase* Instance = nullptr;

    /// tag of the level objects
    std::string LevelTag = "Level";
    /// index of the active level object, 0 .. MaxLevelCount - 1 while a level of this scene is
    /// played; may be set per scene
    int32_t LevelInScene = 0;
    /// number of level objects found
    int32_t MaxLevelCount = 0;
    /// the level objects, sorted by their objects' names
    std::vector<engine::Ref<CLevelObject>> LevelObjects;
    /// the sibling game manager
    engine::Ref<CGameManagerBase> GameManager;
    /// the tagged objects, sorted
    std::vector<engine::Ref<engine::SceneObject>> Levels;

    void VisitFields(engine::FieldVisitor& v) override {
        v("LevelTag", LevelTag);
        v("LevelInScene", LevelInScene);
    }

    // In slot order: at creation, LoadAllLevels, LoadLevel, InitLevels.
    void Awake() override;
    /// Gathers, sorts and loads the tagged level objects and switches them off.
    virtual void LoadAllLevels();
    /// Activates the level object at LevelInScene, or asks for the next scene when there is
    /// none (past the last, or a scene without level objects).
    virtual void LoadLevel();
    /// LoadAllLevels, then reports the count to the scene manager.
    virtual void InitLevels();
    void OnDestroy() override;

    /// Logs the coins to analytics, retires the current level object and moves on; past the
    /// scene's last level it asks for the next scene.
    void NextLevel();
    /// LevelInScene := level, with the log line "Next Level: <name> and Level Number: <level>".
    void ChangeLevelInScene(int32_t level);
    /// whether restarting the current level reloads the scene (true without one)
    bool ShouldReleadSceneAtRestart() const;
    int32_t GetLevelInScene() const { return LevelInScene; }
    int32_t GetMaxLevelCount() const { return MaxLevelCount; }
    /// the level object at LevelInScene, or null when out of range
    CLevelObject* GetCurrentLevelObject() const;

    /// The order of level names: as the platform's culture-aware comparison sorts them,
    /// letters without regard to case first (lower case before upper on a tie), punctuation
    /// before digits before letters, digits one by one ("Level10" before "Level2").
    /// Negative, zero or positive as a sorts before, with or after b.
    static int CompareLevelNames(std::string_view a, std::string_view b);

private:
    static void AskForNextScene();
};
