// Ramps that move a value towards a target at a bounded rate, integer tables looked up by
// percentage (CProceduralParam) and animation-curve inversion (CAnimationCurveHelper).
//
// Time sources: "frame time" is the engine's scaled frame duration, "game time" the framework
// clock CTime::GetTime(); stopwatches are CTickTock on game time.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Curve.h"
#include "framework/Time.h"

/// Moves CurrentVal towards TargetVal at RampRate units per game second, measuring the time
/// since its own last update. Update it regularly: after a long pause the first update may
/// jump straight to the target. The saw's speed and CMath::InterpVec's angle use it.
class CRampGeneric {
public:
    CRampGeneric() = default;

    /// CurrentVal := current_val and restart the timer.
    void Start(float current_val);
    void SetTargetVal(float val) { TargetVal = val; }
    /// units per second, >= 0
    void SetRampRate(float val) { RampRate = val; }
    void SetEnabled(bool val) { Enabled = val; }
    bool GetEnabled() const { return Enabled; }
    /// One step; returns the new current value. Disabled: returns it unchanged and leaves
    /// the timer alone, so the first update after re-enabling covers the disabled time too.
    float Update();
    float GetCurrentVal() const { return CurrentVal; }
    void SetCurrentVal(float val) { CurrentVal = val; }
    float GetTargetVal() const { return TargetVal; }
    /// current and target := 0 and restart the timer
    void Reset();

    float CurrentVal = 0.0f;
    float TargetVal = 0.0f;
    /// units per second
    float RampRate = 0.0f;
    CTickTock Timer;
    bool Enabled = true;
};

/// As CRampGeneric with one rate while rising and another while falling.
class CRampAccelDecel {
public:
    CRampAccelDecel() = default;

    void Start(float current_val);
    /// Stores the target and picks the decel rate when it is not above the current value.
    void SetTargetVal(float val);
    /// units per second while rising, >= 0
    void SetRampRateAccel(float val) { RampRateAccel = val; }
    /// units per second while falling, >= 0
    void SetRampRateDecel(float val) { RampRateDecel = val; }
    float Update();
    float GetCurrentVal() const { return CurrentVal; }
    float GetTargetVal() const { return TargetVal; }
    void Reset();

    float CurrentVal = 0.0f;
    float TargetVal = 0.0f;
    /// the rate last used, units per second
    float RampRate = 0.0f;
    float RampRateAccel = 0.0f;
    float RampRateDecel = 0.0f;
    CTickTock Timer;
};

/// Two-phase ramp stepped by frame time: from wherever it stands to CommandedCurrent, then to
/// TargetVal. Each goal is passed by up to one step and snapped back on the next update.
class CRamp {
public:
    CRamp() = default;
    virtual ~CRamp() = default;

    /// Heads for cur_val first, then target_val, at `rate` units per second; CurrentVal is
    /// left where it is.
    virtual void Set(float cur_val, float target_val, float rate);
    /// One step; once finished (En false) it returns TargetVal.
    virtual float Update();

    void SetCurrentVal(float val) { CurrentVal = val; }
    float Get() const { return CurrentVal; }
    float GetTargetVal() const { return TargetVal; }
    float GetCommandedCurrent() const { return CommandedCurrent; }

    float TargetVal = 0.0f;
    /// units per second
    float RateOfRamp = 0.0f;
    float CurrentVal = 0.0f;
    float CommandedCurrent = 0.0f;
    bool En = false;
    /// +1 or -1 once set
    float Sign = 0.0f;
    /// 0 = heading for CommandedCurrent, 1 = heading for TargetVal
    int32_t State = 0;
};

/// One-phase ramp stepped by the game time between updates; Set jumps to cur_val.
class CRampClassic : public CRamp {
public:
    void Set(float cur_val, float target_val, float rate) override;
    /// The first update after a Set counts the whole time since the previous update.
    float Update() override;

    /// game time of the last Set, seconds
    double LastSetTime = 0.0;
    /// seconds; kept for data compatibility, nothing reads it
    float UpdateDiff = 0.04f;
    /// game time of the last update, seconds; -1 before the first Set
    double LastUpdateTimeSec = -1.0;
};

enum class EParamSelectionPolicy { RandomInSpan = 0, MinSpanVal = 1, MaxSpanVal = 2 };
SA_ENUM_NAMES(EParamSelectionPolicy, {EParamSelectionPolicy::RandomInSpan, "RandomInSpan"},
              {EParamSelectionPolicy::MinSpanVal, "MinSpanVal"}, {EParamSelectionPolicy::MaxSpanVal, "MaxSpanVal"});

/// Picks integers from a table by a percentage: n values mark n - 1 equal spans of 0 .. 100 %.
class CProceduralParam {
public:
    /// The span holding `percent` (0 .. <100) and, by policy, a random integer in it (the
    /// larger end excluded), its first value or its second value. Tables and percentages come
    /// from content, so a table under 2 values, a percentage outside it or an unknown policy
    /// logs an error and gives 0.
    static int32_t GetInt(float percent, const std::vector<int32_t>& val, EParamSelectionPolicy policy);
    /// Text spans are not parsed: always 0.
    static int32_t GetInt(float percent, std::string_view span, EParamSelectionPolicy policy);
    /// Text spans are not parsed: always 0.
    static float GetFloat(float percent, std::string_view span, EParamSelectionPolicy policy);
};

class CAnimationCurveHelper {
public:
    /// The time, on [0, 1], at which `curve` takes `val`: stepping from start_time by
    /// time_step, the midpoint of the first step whose end values bracket val (ends
    /// included); -1 when none does up to time 1, or when time_step is not positive.
    static float FindTf(const std::function<float(float)>& curve, float val, float time_step, float start_time);
    /// The same on an authored curve.
    static float FindTf(const engine::AnimationCurve& curve, float val, float time_step, float start_time);
};
