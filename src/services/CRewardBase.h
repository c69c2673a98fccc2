// CRewardBase: the reward a provider reports for a watched rewarded video.
#pragma once

#include <cstdint>
#include <string>

class CRewardBase {
public:
    /// the provider's name of the reward, e.g. "Coin"; empty when the provider gives none
    std::string Label;
    /// units of the reward; only sent to analytics, the game pays its own amounts
    int32_t Amount = 0;
    /// whether the provider vouches for the reward (false for test-mode rewards)
    bool IsValid = false;
};
