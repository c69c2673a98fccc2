// CProductSpecificApp: this game's application controller: the base flow plus the result
// screen's reward-multiplier wheel, whose rewarded video pays a scattered-money bonus.
#pragma once

#include <cstdint>
#include <optional>

#include "app/CAppBase.h"

/// What the multiplier result screen offers the controller: the multiplier wheel (the
/// tachometer) and the HUD's multiplied-reward controls. The game's HUD implements it and
/// registers itself in CProductSpecificApp::MultiplierResultScreen while it exists; with none
/// registered the wheel steps are skipped and the bonus is 0.
class IMultiplierResultScreen {
public:
    /// Stops the wheel on its current rating.
    virtual void StopMultiplierWheel() = 0;
    /// the HUD's bonus: the game manager's CoinCollected times the wheel's selected rating,
    /// as an integer
    virtual int32_t GetBonusMoneyAmount() = 0;
    virtual void HideMultiplierWheel() = 0;
    /// the multiplied-reward button ("NextLevelButtonWithAd")
    virtual void HideNextLevelButtonWithAd() = 0;
    /// the "lose it" choice next to it
    virtual void HideLoseItObject() = 0;
    /// the wheel's section under the needle (1-based) and its multiplier; 0 and 0 without a wheel
    virtual int32_t GetWheelSection() const = 0;
    virtual float GetWheelMultiplier() const = 0;

protected:
    ~IMultiplierResultScreen() = default;
};

class CProductSpecificApp : public CAppBase {
    SA_COMPONENT(CProductSpecificApp)
public:
    /// money icons of the bonus animation
    static constexpr int32_t BonusMoneyIconCount = 15;
    /// metres in front of the main camera the bonus money starts from (at the screen centre)
    static constexpr float BonusMoneyCamDistanceMeter = 10.0f;
    /// game seconds between the paid video and leaving the result
    static constexpr float BonusToNextLevelDelaySec = 2.0f;

    /// the multiplier result screen, registered by the game's HUD; null skips it
    static inline IMultiplierResultScreen* MultiplierResultScreen = nullptr;

    /// the bonus taken from the HUD when the multiplied-coins button was pressed
    int32_t LastBonusMoneyAmount = 0;

    /// What the last result screen's wheel gave in this run (the run summary reports it).
    struct SWheelOutcome {
        int32_t Section = 0;
        float Multiplier = 0.0f;
        /// the bonus handed to the coin flight once the video was delivered; 0 until then
        int32_t CoinsPaid = 0;
    };
    static inline std::optional<SWheelOutcome> LastWheelOutcome;

    /// Once per level, as the base: stops the wheel, takes its bonus, hides the wheel and the
    /// multiplied-reward controls, then the base operation.
    void OnNextLevelWithWithMultipliedCoinClicked() override;
    /// The base handler; then, once the requested coin-multiplier video has paid, the bonus as
    /// scattered money and, two seconds later, the next level.
    void UpdateObserver(CObserverArgs* obj) override;
    /// With the result screen's wheel, the video pays the wheel's bonus (above), the amount
    /// its button showed, and nothing more: the base's fixed multiple on top would credit coins
    /// no text offered. Without a wheel, the base's payment.
    void DeliverRewardedCoins() override;

private:
    engine::Routine NextLevelAfterBonusRoutine();

    bool bonus_paid_ = false;
};
