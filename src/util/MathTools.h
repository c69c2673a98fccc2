// Small stateful numeric tools: vector rotator, rectangle overlap, weighted random keys, moving
// average, second-order step response, PID controller and a timed level classifier (CClamp).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math/Math.h"
#include "framework/Time.h"

/// Turns CurrentVector towards TargetVector at a bounded rate, one step per frame.
class CVectorRotator {
public:
    void Start(engine::Vec3 from, engine::Vec3 to, float rotate_rate_deg_per_sec);
    /// Steps by frame time x rate (also the most the length may change, in units per second)
    /// and returns the current vector. Stops within about 11.5 degrees of the target.
    engine::Vec3 Update();
    /// |current - target| <= eps
    bool GetIsReachedToTarget(float eps) const;

    /// degrees per second
    float RotationRateDegPerSec = 0.0f;
    engine::Vec3 CurrentVector;
    engine::Vec3 TargetVector;
};

/// An axis-aligned rectangle on the ground plane (x, z).
class CRectangle {
public:
    CRectangle(engine::Vec3 center, engine::Vec2 size) : Center(center), Size(size) {}

    /// Overlap of the open rectangles: touching edges do not intersect.
    bool IsIntersect(const CRectangle& rect_other) const;

    engine::Vec3 Center;
    /// x: width along world x, y: depth along world z
    engine::Vec2 Size;
};

/// Picks a key at random with given percentages; the keys share the 0 .. 100 % space in the
/// order they were given, each owning [start, end].
class CProbabilityCalculator {
public:
    struct CNumberProbably {
        /// percent, typically 0 .. 100
        float ProbPercent = 0.0f;
        float PropSpaceStartPercent = 0.0f;
        float PropSpaceEndPercent = 0.0f;
    };

    /// Replaces the space with (key, percent) pairs, laid out in the order given: the order is
    /// part of the table (the earlier key wins a shared boundary). A key given twice keeps its
    /// first place and takes the later percent. Logs "PropSpaceEndPercent Overflow Error" for
    /// every entry whose end passes 100 %.
    void Init(const std::vector<std::pair<int32_t, float>>& prob_space);
    /// A key drawn with the engine's random in [0, 100]; -1 when the draw falls in the gap
    /// left by totals under 100.
    int32_t GetRandomKey() const;
    /// The key whose space holds `percent` (the earlier one on a shared boundary); -1 when none.
    int32_t GetKeyAt(float percent) const;
    /// the entry of `key`, or null
    const CNumberProbably* Find(int32_t key) const;

    /// (key, entry) in the order given to Init
    std::vector<std::pair<int32_t, CNumberProbably>> ProbabilityPercentages;
};

/// Mean of the last MALength vectors.
class CMovingAverageFilter {
public:
    /// Stores the length (samples, >= 1) and clears the samples.
    void SetLength(int32_t ma_length);
    /// Appends, dropping the oldest sample beyond MALength.
    void AddSample(engine::Vec3 val);
    /// mean of the held samples; zero when there are none
    engine::Vec3 Compute() const;
    void Reset() { Samples.clear(); }

    /// oldest first
    std::vector<engine::Vec3> Samples;
    int32_t MALength = 1;
};

/// Step response of an under-damped second-order system.
class CSecondOrderSystem {
public:
    /// wn: natural frequency, radians per second; damping: 0 <= damping < 1.
    CSecondOrderSystem(float wn, float damping);

    /// Output elp_time_sec seconds after a step of size `input`: rises to it with an
    /// overshoot that decays at damping x wn per second.
    float GetStepResponse(float input, float elp_time_sec) const;

    float WnHz = 0.0f;
    float Damping = 0.0f;
    /// sqrt(1 - damping^2)
    float Beta = 1.0f;
    /// acos(damping), radians
    float Teta = 0.0f;
};

/// Discrete PID controller. The integral is a plain sum of errors (not scaled by dt) and
/// its term lags one call behind; the first call after a reset has no derivative term.
class CPIDController {
public:
    void SetParams(float kp, float ki, float kd);
    /// delta_t_sec > 0
    float Compute(float err, float delta_t_sec);
    void Reset();

    float Kp = 0.0f;
    float Kd = 0.0f;
    float Ki = 0.0f;
    float ErrInteg = 0.0f;
    float PrevErr = 0.0f;
    int32_t UpdateCount = 0;
    /// One-shot: the next Compute starts from a clean state and clears this flag.
    bool ImmediateReset = false;
};

/// One level of CClamp: values in [MinVal, MaxVal) map to Level, held at least ClampPeriodSec.
class CClampEntry {
public:
    CClampEntry(float min_val, float max_val, float clamp_period_sec, int32_t level)
        : MinVal(min_val), MaxVal(max_val), ClampPeriodSec(clamp_period_sec), Level(level) {}

    float MinVal;
    float MaxVal;
    /// game seconds
    float ClampPeriodSec;
    int32_t Level;
    /// time since the entry was last chosen
    CTickTock Timer;
};

/// Classifies a value into levels, holding a chosen level for at least its period whatever
/// the input does meanwhile (hysteresis in time).
class CClamp {
public:
    void AddLevel(int32_t level, float min_val, float max_val, float clamp_duration_sec);
    void Update(float val);
    int32_t GetNormalizedValue() const { return NormalizedValue; }
    float GetastValue() const { return LastValue; }
    /// The first entry, in insertion order, with MinVal <= val < MaxVal; it also becomes the
    /// held entry. None: logs "Clamp Entry Not Found" and returns null.
    CClampEntry* FindClampEntry(float val);

    /// insertion order; entries never move, so CurrClampEntry stays valid
    std::vector<std::unique_ptr<CClampEntry>> Entries;
    /// the held entry, one of Entries, or null
    CClampEntry* CurrClampEntry = nullptr;
    int32_t NormalizedValue = 0;
    float LastValue = 0.0f;
};
