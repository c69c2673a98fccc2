// This game's application controller: the multiplier wheel's bonus on the result screen.
#include "app/CProductSpecificApp.h"

#include "app/CGameManagerBase.h"
#include "engine/context/Context.h"
#include "engine/render/Camera.h"
#include "framework/Bus.h"
#include "services/CAdsObserverArgs.h"

void CProductSpecificApp::OnNextLevelWithWithMultipliedCoinClicked() {
    // The once-per-level rule first: a second press must not hide the controls of a result
    // screen whose video was already asked for, nor take a new bonus.
    if (NextLevelWithWithMultipliedCoinClicked) return;
    bonus_paid_ = false;  // this level's video pays this level's bonus
    if (IMultiplierResultScreen* screen = MultiplierResultScreen) {
        screen->StopMultiplierWheel();
        LastBonusMoneyAmount = screen->GetBonusMoneyAmount();
        LastWheelOutcome = SWheelOutcome{screen->GetWheelSection(), screen->GetWheelMultiplier(), 0};
        screen->HideMultiplierWheel();
        screen->HideNextLevelButtonWithAd();
        screen->HideLoseItObject();
    }
    CAppBase::OnNextLevelWithWithMultipliedCoinClicked();
}

void CProductSpecificApp::UpdateObserver(CObserverArgs* obj) {
    CAppBase::UpdateObserver(obj);
    if (!obj || obj->Key != CGameSubjects::AdsStatus) return;
    const auto* ad = dynamic_cast<const CAdsObserverArgs*>(obj);
    if (!ad || ad->PlacementId != static_cast<int32_t>(EPlacementId::CoinMultiplierRewardedVideo) ||
        ad->AdsDeliveryStatus != EAdsDeliveryStatus::SuccessfullyDelivered)
        return;
    // Only the video the result screen is waiting for pays (the base handler has just taken
    // it), and only once: the ads manager's debug keys can show the same placement at any
    // time, and a late reward must not move on a second time.
    if (AppState != EAppState::RewardedAdCompleteRewardReceived || bonus_paid_) return;
    bonus_paid_ = true;

    CGameManagerBase* gm = GameManager.Get();
    if (gm && LastBonusMoneyAmount > 0) {
        const engine::Screen& screen = engine::Ctx().screen;
        engine::Vec3 from{};
        if (const engine::Camera* cam = engine::Camera::Main(GetEngine()))
            from = cam->ScreenToWorldPoint(engine::Vec3(static_cast<float>(screen.width) * 0.5f,
                                                        static_cast<float>(screen.height) * 0.5f,
                                                        BonusMoneyCamDistanceMeter));
        gm->CollectRewardAnimatedWithScatteredMoney(from, LastBonusMoneyAmount, BonusMoneyIconCount);
        if (LastWheelOutcome) LastWheelOutcome->CoinsPaid = LastBonusMoneyAmount;
    }
    // Ends before the base's coin-delivery wait, so the result is left through the next-level path.
    engine::StartRoutine(*this, NextLevelAfterBonusRoutine());
}

void CProductSpecificApp::DeliverRewardedCoins() {
    if (!MultiplierResultScreen) CAppBase::DeliverRewardedCoins();
}

engine::Routine CProductSpecificApp::NextLevelAfterBonusRoutine() {
    co_await engine::WaitSeconds(BonusToNextLevelDelaySec);
    OnNextLevelClicked();
}
