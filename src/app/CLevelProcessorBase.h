// CLevelProcessorBase: the base of the component that plays one level. The game manager calls
// its hooks in a fixed order; a game's subclass fills them and decides the result.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

class CPlayerManagerBase;

/// Sits on a level object. A subclass decides the level's result by setting the game
/// manager's EndGameState, and calls the base StartLevel to keep the camera override.
class CLevelProcessorBase : public engine::Component {
    SA_COMPONENT(CLevelProcessorBase)
public:
    /// the latest processor awoken; null once it is destroyed
    static inline CLevelProcessorBase* Instance = nullptr;

    /// set per level: at level start, move the game manager's camera follow offset to
    /// VirtualCameraOffSet
    bool OverrideVirtualCameraSettings = false;
    /// world units
    engine::Vec3 VirtualCameraOffSet{};

    void VisitFields(engine::FieldVisitor& v) override {
        v("OverrideVirtualCameraSettings", OverrideVirtualCameraSettings);
        v("VirtualCameraOffSet", VirtualCameraOffSet);
    }

    // The hooks in slot order, with when the game manager calls them.
    void Awake() override;
    /// level start
    virtual void StartLevel();
    /// every frame while waiting for the first tap (instant mode)
    virtual void RunLevelAtTabToStartWait() {}
    /// once, when play begins
    virtual void PrerunOnce() {}
    /// every frame of play
    virtual void RunLevel() {}
    /// GameEndingIntervalSec after the end request
    virtual void EndLevel() {}
    /// the end request was taken
    virtual void LevelEndingStarted() {}
    /// press, every held frame, release during play
    virtual void OnMouseDownStart() {}
    virtual void OnMouseDown() {}
    virtual void OnMouseUp() {}
    /// leaving to the main menu or the reward collection
    virtual void ReturnedToMainMenu() {}
    virtual void OnRestartEntered() {}
    virtual void OnLevelSkipped() {}
    /// a player reached a finish line
    virtual void OnFinishLineCrossed(CPlayerManagerBase* /*player*/) {}
    void OnDestroy() override;
};
