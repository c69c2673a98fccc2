// CCoinObserverArgs: the record of CoinProduced (a batch of coin objects was made) and
// CoinConsumed (a coin was taken).
#pragma once

#include <cstdint>

#include "economy/CCoin.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"
#include "framework/CObserverArgs.h"

class CCoinObserverArgs : public CObserverArgs {
public:
    /// the scene object whose payment made the coins
    engine::Ref<engine::SceneObject> Creator;
    /// coin objects made (CoinProduced), or taken (CoinConsumed)
    int32_t CoinObjectCount = 0;
    /// their worth together, coins
    int32_t TotalCoinValue = 0;
    /// on CoinConsumed, the coin that was taken
    engine::Ref<CCoin> CoinObject;
};
