// CProductSpecificGamePlayUI: its registration and the multiplied-coins button's binding.
#include "ui/CProductSpecificGamePlayUI.h"

#include <string>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Selectables.h"
#include "ui/CTachometer.h"

void CProductSpecificGamePlayUI::VisitFields(engine::FieldVisitor& v) {
    CGameplayUIBase::VisitFields(v);
    v("NextLevelButtonWithAd", NextLevelButtonWithAd);
    v("LoseItObject", LoseItObject);
    v("EndGameBonusMoneyButtonText", EndGameBonusMoneyButtonText);
    v("Tachometer", Tachometer);
}

void CProductSpecificGamePlayUI::Awake() {
    CGameplayUIBase::Awake();
    ProductSpecificGamePlayUIInstance = this;
    CProductSpecificApp::MultiplierResultScreen = this;
}

void CProductSpecificGamePlayUI::OnDestroy() {
    if (ProductSpecificGamePlayUIInstance == this) ProductSpecificGamePlayUIInstance = nullptr;
    if (CProductSpecificApp::MultiplierResultScreen == this) CProductSpecificApp::MultiplierResultScreen = nullptr;
    CGameplayUIBase::OnDestroy();
}

void CProductSpecificGamePlayUI::BindControls() {
    CGameplayUIBase::BindControls();
    if (!NextLevelButtonWithAd) return;
    if (auto* button = NextLevelButtonWithAd->GetComponent<engine::Button>())
        button->on_click.AddListener([] {
            if (CAppBase::Instance) CAppBase::Instance->OnNextLevelWithWithMultipliedCoinClicked();
        });
}

void CProductSpecificGamePlayUI::Update() {
    CGameplayUIBase::Update();
    CGameManagerBase* gm = CGameManagerBase::Instance;
    if (!gm || !gm->GetIsGameEnded()) return;
    if (CTachometerControllerBase* wheel = Tachometer.Get()) wheel->Init();
    if (engine::Text* caption = EndGameBonusMoneyButtonText.Get())
        caption->text = "$" + std::to_string(GetBonusMoneyAmount());
}

int32_t CProductSpecificGamePlayUI::GetBonusMoneyAmount() {
    CGameManagerBase* gm = CGameManagerBase::Instance;
    CTachometerControllerBase* wheel = Tachometer.Get();
    if (!gm || !wheel) return 0;
    float rating = wheel->GetSelectedRating();
    if (rating < 0.0f) return 0;
    return static_cast<int32_t>(static_cast<float>(gm->GetCoinCollected()) * rating);
}

void CProductSpecificGamePlayUI::StopTachometer() {
    if (CTachometerControllerBase* wheel = Tachometer.Get()) wheel->StopTachometer();
}

void CProductSpecificGamePlayUI::HideMultiplierWheel() {
    CTachometerControllerBase* wheel = Tachometer.Get();
    if (!wheel) return;
    if (CTachometerUIBase* needle = wheel->Tachometer.Get()) needle->GetSceneObject().SetActive(false);
    wheel->GetSceneObject().SetActive(false);
}

void CProductSpecificGamePlayUI::HideNextLevelButtonWithAd() {
    if (NextLevelButtonWithAd) NextLevelButtonWithAd->SetActive(false);
}

void CProductSpecificGamePlayUI::HideLoseItObject() {
    if (LoseItObject) LoseItObject->SetActive(false);
}

void CProductSpecificGamePlayUI::DisableRewardAdUIs() {
    HideMultiplierWheel();
    HideNextLevelButtonWithAd();
    HideLoseItObject();
}
