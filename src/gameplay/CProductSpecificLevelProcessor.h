// CProductSpecificLevelProcessor: the arena's level processor. It starts the waves and the
// survival clock at the first touch, counts kills, pauses game time around the level-up choice
// and the settings panel, and ends the level as a failure when the saw dies, keeping the best
// survival time under "Record_Duration".
#pragma once

#include <cstdint>

#include "app/CLevelProcessorBase.h"
#include "engine/core/Reflect.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/tween/Tween.h"
#include "framework/CSubject.h"

class CSawController;
class CZombieContainer;

/// The numbers are compared and logged.
enum class EGameStates : int32_t {
    WaitingFirstInput = 0,
    Init = 1,
    Running = 2,
    EndGameWithSuccess = 3,
    EndGameWithFailure = 4,
    EndGame = 5,
};
SA_ENUM_NAMES(EGameStates, {EGameStates::WaitingFirstInput, "WaitingFirstInput"}, {EGameStates::Init, "Init"},
              {EGameStates::Running, "Running"}, {EGameStates::EndGameWithSuccess, "EndGameWithSuccess"},
              {EGameStates::EndGameWithFailure, "EndGameWithFailure"}, {EGameStates::EndGame, "EndGame"});

class CProductSpecificLevelProcessor : public CLevelProcessorBase, public IObserver {
    SA_COMPONENT(CProductSpecificLevelProcessor)
public:
    static inline CProductSpecificLevelProcessor* ProductSpecificLevelProcessorInstance = nullptr;
    static constexpr const char* RecordDurationKey = "Record_Duration";

    engine::Ref<CSawController> SawController;
    engine::Ref<CZombieContainer> ZombieContainer;
    /// level-ups seen + 1
    int32_t CurrentLevel = 1;
    /// game time of the first touch, seconds
    double RefGameStartTime = 0.0;
    EGameStates GameState = EGameStates::WaitingFirstInput;
    bool PlayerIsDead = false;
    /// true from a level-up until the upgrade panel shows
    bool GameStopRequested = false;
    int32_t CurrentEnemyKilledCount = 0;
    engine::TweenHandle CurrentDelayedTween;
    /// real seconds from a level-up to the pause
    float LevelUpPauseDelaySec = 0.5f;
    /// the zombies' layer: zombies never report contacts with each other
    int32_t ZombieLayer = 9;
    /// the cut halves' layer, or -1 for none of their own: on it the halves touch neither each
    /// other nor the live zombies (a horde's pile of halves would otherwise be thousands of
    /// contacts a frame); they still land on the floor and meet the saw
    int32_t HalvesLayer = -1;
    /// given to the HUD as its XPTextMergeSec when a run starts (0: one number per kill)
    float XPTextMergeSec = 0.0f;
    /// the last result: seconds survived and the record after it (whole seconds as shown)
    float LastSurvivalSeconds = 0.0f;
    int32_t LastResultDurationSec = -1;
    int32_t LastResultRecordSec = -1;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    void StartLevel() override;
    void RunLevel() override;
    void OnFinishLineCrossed(CPlayerManagerBase* player) override;
    void UpdateObserver(CObserverArgs* args) override;

    int32_t GetCurrentLevel() const { return CurrentLevel; }
    engine::Transform* GetMainPlayer() const;
    float GetCurrentPlayedDurationInSeconds() const;
    float GetCamDistance() const;
    void UpdateProgressUI();
    void ContinueGame();
    void StateMachine();
};
