// CProductSpecificGamePlayUI: its registration and the multiplied-coins button's binding.
#include "ui/CProductSpecificGamePlayUI.h"

#include "app/CAppBase.h"
#include "engine/ui/Selectables.h"

void CProductSpecificGamePlayUI::VisitFields(engine::FieldVisitor& v) {
    CGameplayUIBase::VisitFields(v);
    v("NextLevelButtonWithAd", NextLevelButtonWithAd);
    v("LoseItObject", LoseItObject);
}

void CProductSpecificGamePlayUI::Awake() {
    CGameplayUIBase::Awake();
    ProductSpecificGamePlayUIInstance = this;
}

void CProductSpecificGamePlayUI::OnDestroy() {
    if (ProductSpecificGamePlayUIInstance == this) ProductSpecificGamePlayUIInstance = nullptr;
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
