// The arena level's state machine, its pauses and its result.
#include "gameplay/CProductSpecificLevelProcessor.h"

#include <cstdio>
#include <limits>
#include <string>

#include "app/CGameManagerBase.h"
#include "app/CProductSpecificGameManager.h"
#include "engine/context/Context.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"
#include "framework/Time.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieContainer.h"
#include "services/CVibrationManager.h"
#include "ui/ArenaHUD.h"
#include "ui/CProductSpecificGamePlayUI.h"

namespace {

/// Whole seconds for the result texts. A stored best beyond any run (an edited or damaged store)
/// shows as the largest count instead of overflowing the conversion.
int32_t WholeSeconds(float seconds) {
    // The negated test also catches NaN, which fails every comparison, so NaN gives 0 like zero
    // and negative times. The final cast drops the fraction: 59.9 gives 59.
    if (!(seconds > 0.0f)) return 0;
    if (seconds >= 2147483520.0f) return std::numeric_limits<int32_t>::max();  // the last float below 2^31
    return static_cast<int32_t>(seconds);
}

CProductSpecificGamePlayUI* Hud() { return CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance; }

void SetUpgradePanelVisible(bool visible) {
    if (CProductSpecificGamePlayUI* ui = Hud()) ui->SetUpgradableVisiblity(visible);
}

void SetSettingsButtonVisible(bool visible) {
    if (CProductSpecificGamePlayUI* ui = Hud()) ui->ActivateSettingsButton(visible);
}

std::string FormatSeconds(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(s));
    return buf;
}

bool LevelHasEnded() {
    // Asks the game manager instead of GameState, so it also sees a win set by
    // OnFinishLineCrossed, which leaves GameState alone. With no manager the level counts as still
    // running.
    const CGameManagerBase* gm = CGameManagerBase::Instance;
    return gm && gm->GetEndGameState() != EEndGameState::YetUndetermined;
}

void Haptic(EHapticTypes t) {
    if (CVibrationManager* vm = CVibrationManager::Instance) vm->Haptic(t);
}
}  // namespace

// ZombieContainer is not listed because Awake finds it among the children.
void CProductSpecificLevelProcessor::VisitFields(engine::FieldVisitor& v) {
    CLevelProcessorBase::VisitFields(v);
    v("SawController", SawController);
    v("LevelUpPauseDelaySec", LevelUpPauseDelaySec);
    v("ZombieLayer", ZombieLayer);
    v("HalvesLayer", HalvesLayer);
    v("XPTextMergeSec", XPTextMergeSec);
}

void CProductSpecificLevelProcessor::Awake() {
    CLevelProcessorBase::Awake();
    ProductSpecificLevelProcessorInstance = this;
    ZombieContainer = GetSceneObject().GetComponentInChildren<CZombieContainer>(true);
    engine::PhysicsWorld& physics = GetEngine().Get<engine::PhysicsWorld>();
    physics.SetLayerCollision(ZombieLayer, ZombieLayer, false);
    // The default of -1 fails this test, so neither of the halves' rules is set. The upper bound
    // keeps the index within layers 0 to 31.
    if (HalvesLayer >= 0 && HalvesLayer < 32) {
        physics.SetLayerCollision(HalvesLayer, HalvesLayer, false);
        physics.SetLayerCollision(HalvesLayer, ZombieLayer, false);
    }
}

// These are the keys UpdateObserver switches on. A new case there also needs its key in this list,
// or its event does not arrive through this subscription.
void CProductSpecificLevelProcessor::OnEnable() {
    for (int32_t key :
         {CProductSpecificGameSubjects::OnPlayerDied, CProductSpecificGameSubjects::OnAllZombiesCleared,
          CProductSpecificGameSubjects::OnExperiencePointCollected, CProductSpecificGameSubjects::OnLevelUp,
          CProductSpecificGameSubjects::OnUpgraded, CProductSpecificGameSubjects::OnZombieDied,
          CProductSpecificGameSubjects::OnSettingsPanelClosed, CProductSpecificGameSubjects::OnSettingsPanelOpened})
        CSOA::Subscribe(key, this, true);
}

void CProductSpecificLevelProcessor::OnDestroy() {
    CLevelProcessorBase::OnDestroy();
    if (ProductSpecificLevelProcessorInstance == this) ProductSpecificLevelProcessorInstance = nullptr;
}

void CProductSpecificLevelProcessor::StartLevel() {
    CLevelProcessorBase::StartLevel();
    // The HUD outlives the scene: each arena says how its kills' numbers fly.
    if (CProductSpecificGamePlayUI* hud = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance)
        hud->XPTextMergeSec = XPTextMergeSec;
    SetUpgradePanelVisible(false);
    UpdateProgressUI();
    // The time scale belongs to the engine, not to the scene, so a 0 left by an earlier pause
    // would freeze the new run.
    ContinueGame();
}

void CProductSpecificLevelProcessor::RunLevel() {
    CLevelProcessorBase::RunLevel();
    StateMachine();
}

void CProductSpecificLevelProcessor::OnFinishLineCrossed(CPlayerManagerBase* player) {
    CLevelProcessorBase::OnFinishLineCrossed(player);
    if (CGameManagerBase* gm = CGameManagerBase::Instance) gm->SetEndGameState(EEndGameState::Win);
}

engine::Transform* CProductSpecificLevelProcessor::GetMainPlayer() const {
    CSawController* saw = SawController.Get();
    return saw ? &saw->GetTransform() : nullptr;
}

float CProductSpecificLevelProcessor::GetCurrentPlayedDurationInSeconds() const {
    return static_cast<float>(GameNow() - RefGameStartTime);
}

float CProductSpecificLevelProcessor::GetCamDistance() const {
    const engine::Camera* cam = engine::Camera::Main(GetEngine());
    const engine::Transform* saw = GetMainPlayer();
    // 0 therefore also means that there is no main camera or no saw to measure from.
    if (!cam || !saw) return 0.0f;
    return engine::Distance(saw->GetPosition(), cam->GetTransform().GetPosition());
}

void CProductSpecificLevelProcessor::UpdateProgressUI() {
    CProductSpecificGamePlayUI* hud = Hud();
    const CSawController* saw = SawController.Get();
    if (!hud || !saw) return;
    // Scales by a hundredth: an experience of 37 is shown as a progress of 0.37.
    hud->SetProgressOfExperience(static_cast<float>(saw->GetCurrentExperience()) * 0.01f);
    hud->SetLevelOfExperience(saw->GetCurrentLevel());
}

void CProductSpecificLevelProcessor::ContinueGame() {
    // Killed before the scale is restored: a level-up pause still waiting would otherwise fire
    // later and set the scale back to 0.
    CurrentDelayedTween.Kill(false);
    engine::Ctx().time.SetTimeScale(1.0f);
}

// Takes one step per RunLevel call. The first touch starts the clock and the waves, Init lasts one
// call, and Running refreshes the time shown until UpdateObserver sets one of the two end states.
// Each end state moves on to EndGame itself, so its haptic and result are not repeated on the next
// call.
void CProductSpecificLevelProcessor::StateMachine() {
    switch (GameState) {
        case EGameStates::WaitingFirstInput:
            if (!engine::Ctx().input.GetPointer()) break;
            // The clock first: the first wave is sized from the played time as it starts, and
            // before the clock is set that would be all the time since the program started
            // (the menu included), so a later run would open with a late-game wave.
            RefGameStartTime = GameNow();
            GameState = EGameStates::Init;
            if (CZombieContainer* zc = ZombieContainer.Get()) zc->StartCreatingEnemies();
            break;
        case EGameStates::Init: GameState = EGameStates::Running; break;
        case EGameStates::Running:
            if (CProductSpecificGamePlayUI* hud = Hud())
                hud->SetDurationText(static_cast<int32_t>(GetCurrentPlayedDurationInSeconds()));
            break;
        case EGameStates::EndGameWithSuccess:
            if (auto* gm = CGameManagerBase::Instance) {
                // The reward starts 5 units ahead of the camera. Without a main camera it is
                // skipped, but the win below still counts.
                if (const engine::Camera* cam = engine::Camera::Main(GetEngine())) {
                    const engine::Transform& ct = cam->GetTransform();
                    gm->CollectReward(ct.GetPosition() + ct.Forward() * 5.0f, 20, {0.0f, 0.0f}, true, 7.0f);
                }
            }
            Haptic(EHapticTypes::Success);
            if (auto* gm = CGameManagerBase::Instance) gm->SetEndGameState(EEndGameState::Win);
            GameState = EGameStates::EndGame;
            break;
        case EGameStates::EndGameWithFailure:
            Haptic(EHapticTypes::Failure);
            if (auto* gm = CGameManagerBase::Instance) gm->SetEndGameState(EEndGameState::Fail);
            GameState = EGameStates::EndGame;
            break;
        case EGameStates::EndGame: break;
    }
}

void CProductSpecificLevelProcessor::UpdateObserver(CObserverArgs* args) {
    if (!args) return;
    switch (args->Key) {
        // Only the state changes here. The reward, the haptic and the win follow at the next
        // StateMachine call.
        case CProductSpecificGameSubjects::OnAllZombiesCleared: GameState = EGameStates::EndGameWithSuccess; break;
        case CProductSpecificGameSubjects::OnPlayerDied: {
            // Comes first so that a pending level-up pause is dropped and the clock runs again for
            // the result screen.
            ContinueGame();
            if (CZombieContainer* zc = ZombieContainer.Get()) zc->StopCreatingEnemies();
            GameState = EGameStates::EndGameWithFailure;
            PlayerIsDead = true;
            const float d = GetCurrentPlayedDurationInSeconds();
            float r = 0.0f;
            // With nothing stored the record is 0, so a first run of any length above 0 is a new
            // best. The test below is strict: matching a record of 42.5 s does not replace it.
            CPrefKeyManager::GetKeyVal(RecordDurationKey, r, 0.0f);
            const bool new_best = d > r;
            if (CProductSpecificGameManager* gm = CProductSpecificGameManager::ProductSpecificGameManagerInstance)
                gm->FailResultTitle = new_best ? "New best!" : FormatDuration(static_cast<int32_t>(d)) + " survived";
            if (new_best) {
                CPrefKeyManager::SetKeyVal(RecordDurationKey, d);
                // r has to take the new time before the conversions below. A run of 75.8 s against
                // a record of 60 then shows 75 for both, where the old r would put 60 beside the
                // "New best!" title.
                r = d;
            }
            LastSurvivalSeconds = d;
            LastResultDurationSec = WholeSeconds(d);
            LastResultRecordSec = WholeSeconds(r);
            if (CProductSpecificGamePlayUI* hud = Hud())
                hud->SetGameResultUI(LastResultDurationSec, LastResultRecordSec, CurrentEnemyKilledCount);
            break;
        }
        case CProductSpecificGameSubjects::OnExperiencePointCollected: {
            // The saw may level up here; its OnLevelUp arrives (nested) before the bar is redrawn.
            const auto* collected = dynamic_cast<CExperincePointCollectedObsArgs*>(args);
            // An argument of another type makes the cast null: no experience is added, yet the bar
            // is still redrawn.
            if (CSawController* saw = SawController.Get(); saw && collected)
                saw->AddExperience(collected->ExperiencePoint);
            UpdateProgressUI();
            break;
        }
        case CProductSpecificGameSubjects::OnLevelUp: {
            // While this is set, OnSettingsPanelOpened leaves the time scale alone. The delayed
            // call clears it before deciding whether to pause, so it does not stay set when the
            // level has ended by then.
            GameStopRequested = true;
            SetSettingsButtonVisible(false);
            // The callback holds a Ref and not a bare this, because the processor may be destroyed
            // during the delay. It then finds null and returns.
            engine::Ref<CProductSpecificLevelProcessor> self(this);
            CurrentDelayedTween = GetEngine().Get<engine::TweenManager>().DelayedCall(
                LevelUpPauseDelaySec,
                [self] {
                    CProductSpecificLevelProcessor* lp = self.Get();
                    if (!lp) return;
                    lp->GameStopRequested = false;
                    // A level that has ended (the saw died, or the run was won or given up)
                    // deals no cards: a pause then would hold the result screen's game clock.
                    if (lp->PlayerIsDead || LevelHasEnded()) return;
                    engine::Ctx().time.SetTimeScale(0.0f);
                    SetUpgradePanelVisible(true);
                },
                true);
            // Counted at once, not when the cards appear. The count starts at 1, so the third
            // level-up logs level 4.
            ++CurrentLevel;
            // When the cards come is the tuning's first figure (scripts/autopilot-figures.sh).
            engine::Ctx().log.Info("arena: level " + std::to_string(CurrentLevel) + " after " +
                                   FormatSeconds(GetCurrentPlayedDurationInSeconds()) + " s of play");
            break;
        }
        case CProductSpecificGameSubjects::OnZombieDied:
            ++CurrentEnemyKilledCount;
            // The counter's pop animation cannot start on a hidden counter (after the run, or
            // with the gameplay panel away): the count is shown only while the counter is.
            if (CProductSpecificGamePlayUI* hud = Hud()) hud->SetEnemyKillCountUI(CurrentEnemyKilledCount);
            break;
        case CProductSpecificGameSubjects::OnUpgraded:
            // Ends the pause the delayed call made, then undoes the other level-up changes: the
            // panel goes away and the settings button returns.
            ContinueGame();
            SetUpgradePanelVisible(false);
            SetSettingsButtonVisible(true);
            break;
        case CProductSpecificGameSubjects::OnSettingsPanelClosed: engine::Ctx().time.SetTimeScale(1.0f); break;
        case CProductSpecificGameSubjects::OnSettingsPanelOpened:
            if (!GameStopRequested) engine::Ctx().time.SetTimeScale(0.0f);
            break;
        default: break;
    }
}
