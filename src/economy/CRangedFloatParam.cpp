// CRangedFloatParam: the level lerp and the random draw.
#include "economy/CRangedFloatParam.h"

#include "engine/context/Context.h"
#include "engine/math/Math.h"

float CRangedFloatParam::LerpValue(int32_t curr_level, int32_t min_level, int32_t max_level) const {
    // A one-level range would divide by zero; treat it as a step at max_level.
    const float t = max_level == min_level
                        ? (curr_level >= max_level ? 1.0f : 0.0f)
                        : static_cast<float>(curr_level - min_level) / static_cast<float>(max_level - min_level);
    return MinVal + engine::Clamp01(t) * (MaxVal - MinVal);
}

float CRangedFloatParam::GetRandom() const { return engine::Ctx().random.Range(MinVal, MaxVal); }
