// The numeric ids of the currencies (CCurrencyIdsBase) and the game's own id table
// (CProductSpecificCCurrencyIdsBase). Ids name the stored keys, so they never change.
#pragma once

#include <cstdint>

class CCurrencyIdsBase {
public:
    static constexpr int32_t Coin = 0;
    static constexpr int32_t Gem = 1;
};
