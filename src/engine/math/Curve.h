// AnimationCurve: keyframes with in/out tangents, evaluated as cubic Hermite segments and
// clamped outside the first and last key (the authored curves of the content files).
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float in_tangent = 0;   ///< slope arriving at the key
    float out_tangent = 0;  ///< slope leaving the key
    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);
    /// a straight line from (t0, v0) to (t1, v1)
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    /// the value at `time`; 0 with no keys, the first / last key's value outside their range
    float Evaluate(float time) const;
    const std::vector<Keyframe>& Keys() const { return keys_; }
    void SetKeys(std::vector<Keyframe> keys);
    bool operator==(const AnimationCurve& o) const { return keys_ == o.keys_; }

private:
    std::vector<Keyframe> keys_;  // sorted by time
};

}  // namespace engine
