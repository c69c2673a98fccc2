// CProductSpecificGamePlayUI: the game's own screens controller, the HUD of the saw arena on
// top of CGameplayUIBase. So far it adds its own registration and the result screen's
// multiplied-coins controls with the multiplier wheel; the arena HUD's experience bar, timers,
// counters and captions come with the arena game.
#pragma once

#include "app/CProductSpecificApp.h"
#include "engine/core/FieldVisitor.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "ui/CGameplayUIBase.h"

class CTachometerControllerBase;
namespace engine {
class Text;
}

class CProductSpecificGamePlayUI : public CGameplayUIBase, public IMultiplierResultScreen {
    SA_COMPONENT(CProductSpecificGamePlayUI)
public:
    /// the latest one awoken; null once it is destroyed
    static inline CProductSpecificGamePlayUI* ProductSpecificGamePlayUIInstance = nullptr;

    /// the success panel's multiplied-coins button (a rewarded video, then the next level)
    engine::Ref<engine::SceneObject> NextLevelButtonWithAd;
    /// the success panel's plain way out offered beside it ("lose it"); hidden with it
    engine::Ref<engine::SceneObject> LoseItObject;
    /// caption of the multiplied-reward button: "$" and the bonus under the needle
    engine::Ref<engine::Text> EndGameBonusMoneyButtonText;
    /// the result screen's multiplier wheel
    engine::Ref<CTachometerControllerBase> Tachometer;

    void VisitFields(engine::FieldVisitor& v) override;

    void Awake() override;
    void OnDestroy() override;
    /// The base step; then, while the game is over, keeps the wheel turning and the button's
    /// caption on the amount under the needle.
    void Update() override;

    /// the game manager's CoinCollected times the wheel's rating, truncated; 0 when the wheel
    /// has no rating for the section (a table gap would otherwise pay a negative amount)
    int32_t GetBonusMoneyAmount() override;
    void StopTachometer();
    /// the wheel, NextLevelButtonWithAd and LoseItObject off
    void DisableRewardAdUIs();

    // IMultiplierResultScreen
    void StopMultiplierWheel() override { StopTachometer(); }
    void HideMultiplierWheel() override;
    void HideNextLevelButtonWithAd() override;
    void HideLoseItObject() override;

protected:
    void BindControls() override;
};
