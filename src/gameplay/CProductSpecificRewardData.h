// CProductSpecificRewardData: a flying reward label whose icon and caption colour follow the
// project's money type (coins or dollars), as the master configuration sets it.
#pragma once

#include "ui/RewardAnimations.h"

class CProductSpecificRewardData : public CRewardData {
    SA_COMPONENT(CProductSpecificRewardData)
public:
    /// AdjustAssetValue.
    void Start() override;
    /// With the master configuration present and enabled: Coin -> the screens controller's
    /// CoinSprite on mImage and CoinColor on mText, Dollar -> MoneySprite and MoneyColor. Without
    /// either, or for another money type, the label stays as authored.
    void AdjustAssetValue();
};
