// The reward label's icon by money type.
#include "gameplay/CProductSpecificRewardData.h"

#include "app/CMasterAppConfigurationManager.h"
#include "engine/ui/Graphics.h"
#include "ui/CGameplayUIBase.h"

void CProductSpecificRewardData::Start() {
    CRewardData::Start();
    // Runs after the base's Start, so the money type has the last word on icon and colour.
    AdjustAssetValue();
}

void CProductSpecificRewardData::AdjustAssetValue() {
    const CMasterAppConfigurationManager* master = CMasterAppConfigurationManager::Instance;
    const CGameplayUIBase* screens = CGameplayUIBase::Instance;
    if (!master || !master->GetIsEnabled() || !screens) return;
    // Both pointers are set together in a matching case, so testing sprite alone also covers
    // color. They point into the screens controller and are used only within this call.
    const std::string* sprite = nullptr;
    const engine::Color* color = nullptr;
    switch (master->GetMasterAppConfiguration().MoneyType) {
        case EMoneyType::Coin:
            sprite = &screens->CoinSprite;
            color = &screens->CoinColor;
            break;
        case EMoneyType::Dollar:
            sprite = &screens->MoneySprite;
            color = &screens->MoneyColor;
            break;
    }
    if (!sprite) return;
    // Image and text are checked separately, so a label with just one of them still gets its part.
    if (engine::Image* image = mImage.Get()) image->sprite = *sprite;
    if (engine::Text* text = mText.Get()) text->color = *color;
}
