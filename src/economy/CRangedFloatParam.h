// CRangedFloatParam: a float range authored as a record (an upgradable's value range, a coin's
// spin rates), with the lerp, random draw and membership test its users need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CRangedFloatParam {
    static constexpr std::string_view kTypeName = "CRangedFloatParam";

    /// a label for the editor ("%", "m", "deg/s"); not read by code
    std::string Unit;
    /// the value at the low end (an upgradable's level 0)
    float MinVal = 0.0f;
    /// the value at the high end (an upgradable's last level)
    float MaxVal = 0.0f;

    /// MinVal + clamp01((curr_level - min_level) / (max_level - min_level)) * (MaxVal - MinVal).
    /// An empty level range (max_level == min_level) gives MaxVal at or above it, MinVal below.
    float LerpValue(int32_t curr_level, int32_t min_level, int32_t max_level) const;
    /// uniform in [MinVal, MaxVal], from the engine's random source
    float GetRandom() const;
    /// MinVal <= val <= MaxVal
    bool Contains(float val) const { return MinVal <= val && val <= MaxVal; }

    template <class V>
    void VisitFields(V& v) {
        v("Unit", Unit);
        v("MinVal", MinVal);
        v("MaxVal", MaxVal);
    }
};
