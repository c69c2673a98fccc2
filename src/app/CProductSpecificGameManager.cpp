// The game's game manager: its own instance and the start countdown.
#include "app/CProductSpecificGameManager.h"

#include "app/IGameManagerScreens.h"

void CProductSpecificGameManager::Awake() {
    CGameManagerBase::Awake();
    ProductSpecificGameManagerInstance = this;
}

void CProductSpecificGameManager::StartGame() {
    FailResultTitle.clear();
    CGameManagerBase::StartGame();
}

std::string CProductSpecificGameManager::GetGameResultText() {
    std::string text = CGameManagerBase::GetGameResultText();
    if (EndGameState == EEndGameState::Fail && !FailResultTitle.empty() && text != "Completed") return FailResultTitle;
    return text;
}

void CProductSpecificGameManager::OnDestroy() {
    if (ProductSpecificGameManagerInstance == this) ProductSpecificGameManagerInstance = nullptr;
    CGameManagerBase::OnDestroy();
}

engine::RoutineHandle CProductSpecificGameManager::StartCountDown() {
    return engine::StartRoutine(*this, CountDownRoutine());
}

engine::Routine CProductSpecificGameManager::CountDownRoutine() {
    // The screens controller may come and go while the countdown runs: look it up each step.
    static constexpr const char* kSteps[] = {"3", "2", "1"};
    for (const char* text : kSteps) {
        if (GamePlayScreens) GamePlayScreens->PlayAchivementAnim(text);
        co_await engine::WaitSeconds(CountDownStepSec);
    }
    if (GamePlayScreens) GamePlayScreens->PlayAchivementAnim("Start");
    co_await engine::WaitSeconds(CountDownStartHoldSec);
    CountDownComplete = true;
}
