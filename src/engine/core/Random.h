// The engine's shared, seedable random generator (xoshiro128**). Float ranges include both
// ends; integer ranges exclude the upper end. Tests may queue exact values.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/math/Math.h"

namespace engine {

class Random {
public:
    explicit Random(uint32_t seed = 1) { Seed(seed); }
    void Seed(uint32_t seed);

    /// uniform in [0, 1], both ends reachable
    float Value();
    /// uniform in [min, max], both ends reachable (min > max swaps the meaning, as a lerp)
    float Range(float min, float max) { return min + (max - min) * Value(); }
    /// uniform integer in [min, max); min when max <= min
    int Range(int min, int max);
    /// uniform point of the unit disc
    Vec2 InsideUnitCircle();
    /// uniform point of the unit ball
    Vec3 InsideUnitSphere();
    /// uniform unit direction
    Vec3 OnUnitSphere();

    /// Queues exact results for the next Value() calls (and so for float ranges): a test's way
    /// to hit a boundary such as a draw of exactly 0 or exactly 30%.
    void QueueValue(float v) { queued_.push_back(v); }
    void ClearQueue() { queued_.clear(); }

    uint32_t NextU32();

private:
    uint32_t s_[4]{};
    std::deque<float> queued_;
};

}  // namespace engine
