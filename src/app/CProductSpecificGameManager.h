// CProductSpecificGameManager: the game's own game manager: the base with a fixed reward move
// factor and a start countdown on the HUD's achievement caption.
#pragma once

#include <string>

#include "app/CGameManagerBase.h"

class CProductSpecificGameManager : public CGameManagerBase {
    SA_COMPONENT(CProductSpecificGameManager)
public:
    /// move factor of CollectReward's four-argument form
    static constexpr float RewardMoveDecreaseFactor = 7.0f;
    /// seconds between "3", "2", "1" and "Start"
    static constexpr float CountDownStepSec = 0.75f;
    /// seconds "Start" shows before the countdown completes
    static constexpr float CountDownStartHoldSec = 1.0f;

    /// the latest one awoken; null once it is destroyed
    static inline CProductSpecificGameManager* ProductSpecificGameManagerInstance = nullptr;

    /// set when StartCountDown has shown "Start" for its hold time
    bool CountDownComplete = false;
    /// What the result of a lost run says instead of "Failed" when gameplay knows better (the
    /// time survived, a new best): every run of this game ends in a loss, so "Failed" on each
    /// one tells the player nothing. Cleared when a game starts.
    std::string FailResultTitle;

    std::string GetGameResultText() override;

    void Awake() override;
    void OnDestroy() override;
    void StartGame() override;
    void RunGame() override { CGameManagerBase::RunGame(); }
    void EndGame() override { CGameManagerBase::EndGame(); }
    void OnMouseDownStart() override { CGameManagerBase::OnMouseDownStart(); }
    void OnMouseDown() override { CGameManagerBase::OnMouseDown(); }
    void OnMouseUp() override { CGameManagerBase::OnMouseUp(); }
    void OnSwipeUp(float swipe_ang_deg) override { CGameManagerBase::OnSwipeUp(swipe_ang_deg); }
    void OnSwipeDown(float swipe_ang_deg) override { CGameManagerBase::OnSwipeDown(swipe_ang_deg); }
    /// The level-end interstitial may open as soon as the level has ended: the saw's explosion
    /// had its second before the death was announced, and the frozen arena has nothing more
    /// to show, so the controller's longer fixed wait would only hold the player.
    bool GetGameIsReadyToShowInterstitialAd() override { return GameManagerState == EGameManagerState::Ended; }

    using CGameManagerBase::CollectReward;
    /// The arena's rewards: the base reward with a move factor of 7.
    void CollectReward(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset, bool play_reward_sound) {
        CGameManagerBase::CollectReward(postion, point, screen_offset, play_reward_sound, RewardMoveDecreaseFactor);
    }

    /// "3", "2", "1", "Start" on the achievement caption, then CountDownComplete := true.
    /// Nothing in this game's flow starts it.
    engine::RoutineHandle StartCountDown();

private:
    engine::Routine CountDownRoutine();
};
