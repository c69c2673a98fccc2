// The ramps, the percentage table lookup and the animation curve inversion.
#include "util/Ramps.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "framework/Log.h"
#include "util/CMath.h"

namespace {

/// `current` moved toward `target` by `step` (>= 0), stopping on the target; no move once the
/// two are within the library's zero tolerance.
float StepToward(float current, float target, float step) {
    // Inside the tolerance the value is returned as it stands and not snapped, so a ramp can come
    // to rest a hair off its target.
    if (CMath::IsZero(current - target)) return current;
    const bool rising = current < target;
    const float next = current + step * (rising ? 1.0f : -1.0f);
    // Cuts the step at the target. With current 9.5 and target 10, a step of 0.2 gives 9.7, while
    // a step of 0.8 would give 10.3 and returns 10 instead.
    return (rising ? next > target : next < target) ? target : next;
}

}  // namespace

// ---- CRampGeneric ------------------------------------------------------------------------

void CRampGeneric::Start(float current_val) {
    CurrentVal = current_val;
    Timer.Tick();
}

float CRampGeneric::Update() {
    if (!Enabled) return CurrentVal;
    const float dt = static_cast<float>(Timer.Tock());
    CurrentVal = StepToward(CurrentVal, TargetVal, dt * RampRate);
    // Restarted after the step, so that the next Tock covers only the time since this update.
    // Without it the same seconds would be counted again.
    Timer.Tick();
    return CurrentVal;
}

void CRampGeneric::Reset() {
    CurrentVal = 0.0f;
    TargetVal = 0.0f;
    Timer.Tick();
}

// ---- CRampAccelDecel ---------------------------------------------------------------------

void CRampAccelDecel::Start(float current_val) {
    CurrentVal = current_val;
    Timer.Tick();
}

void CRampAccelDecel::SetTargetVal(float val) {
    TargetVal = val;
    // An equal target takes the decel rate. Update chooses again before it steps, so this choice
    // shows only to code that reads RampRate in between.
    RampRate = val <= CurrentVal ? RampRateDecel : RampRateAccel;
}

float CRampAccelDecel::Update() {
    const float dt = static_cast<float>(Timer.Tock());
    // Re-chosen every update: the target may have been passed or moved since it was set.
    RampRate = CurrentVal < TargetVal ? RampRateAccel : RampRateDecel;
    CurrentVal = StepToward(CurrentVal, TargetVal, dt * RampRate);
    Timer.Tick();
    return CurrentVal;
}

void CRampAccelDecel::Reset() {
    CurrentVal = 0.0f;
    TargetVal = 0.0f;
    Timer.Tick();
}

// ---- CRamp -------------------------------------------------------------------------------

void CRamp::Set(float cur_val, float target_val, float rate) {
    CommandedCurrent = cur_val;
    TargetVal = target_val;
    RateOfRamp = rate;
    State = 0;
    // The sign points at the first goal, cur_val. When CurrentVal already equals it the sign is
    // -1, and the first Update passes the goal test at once and goes on to the second phase.
    Sign = CurrentVal < cur_val ? 1.0f : -1.0f;
    En = true;
}

float CRamp::Update() {
    if (!En) return TargetVal;
    // With a step of 1 from 0 to a CommandedCurrent of 2.5, the updates return 1, 2, 3 and then
    // 2.5, where the goal test replaces this r.
    float r = CurrentVal + CTime::GetInstance().GetDeltaTime() * RateOfRamp * Sign;
    // The goal tests look at the value before this step, hence the one-step overshoot.
    switch (State) {
        case 1:
            if (Sign > 0.0f ? CurrentVal >= TargetVal : CurrentVal <= TargetVal) {
                En = false;
                State = 0;
                r = TargetVal;
            }
            break;
        case 0:
            if (Sign > 0.0f ? CurrentVal >= CommandedCurrent : CurrentVal <= CommandedCurrent) {
                State = 1;
                // Turns for the second phase. This update only lands on CommandedCurrent; the
                // first step towards TargetVal comes with the next one.
                Sign = CurrentVal < TargetVal ? 1.0f : -1.0f;
                r = CommandedCurrent;
            }
            break;
        default: break;
    }
    CurrentVal = r;
    return r;
}

// ---- CRampClassic ------------------------------------------------------------------------

void CRampClassic::Set(float cur_val, float target_val, float rate) {
    const double now = CTime::GetInstance().GetTime();
    LastSetTime = now;
    // A negative time marks a ramp that was never set. Unseeded, a first Set at 30 s would make
    // the first step cover 31 s.
    if (LastUpdateTimeSec < 0.0) LastUpdateTimeSec = now;
    RateOfRamp = rate;
    CurrentVal = cur_val;
    State = 0;
    TargetVal = target_val;
    Sign = cur_val < target_val ? 1.0f : -1.0f;
    En = true;
}

float CRampClassic::Update() {
    if (!En) return TargetVal;
    const double now = CTime::GetInstance().GetTime();
    // The times are subtracted as doubles and narrowed afterwards, so a short frame keeps its
    // precision late in a long session.
    float r = CurrentVal + static_cast<float>(now - LastUpdateTimeSec) * RateOfRamp * Sign;
    if (Sign > 0.0f ? TargetVal <= CurrentVal : TargetVal >= CurrentVal) {
        En = false;
        State = 0;
        r = TargetVal;
    }
    CurrentVal = r;
    LastUpdateTimeSec = now;
    return r;
}

// ---- CProceduralParam --------------------------------------------------------------------

int32_t CProceduralParam::GetInt(float percent, const std::vector<int32_t>& val, EParamSelectionPolicy policy) {
    const size_t n = val.size();
    // With one value the span width below would divide by zero, and with none n - 1 would wrap
    // around.
    if (n < 2) {
        engine::Ctx().log.Error("CProceduralParam: a table needs at least 2 values, got " + std::to_string(n));
        return 0;
    }
    // Five values make four spans of 25 %, so 60 % gives 2.4, which is span 2 between val[2] and
    // val[3].
    const float span_index = percent / (100.0f / static_cast<float>(n - 1));
    // Checked in float before truncating: a NaN or huge percentage must not reach the cast.
    if (!(span_index > -1.0f && span_index < static_cast<float>(n))) {
        engine::Ctx().log.Error("CProceduralParam: percent " + engine::NumberText(percent) + " outside the table");
        return 0;
    }
    // Truncation goes towards zero, so a slightly negative percentage still lands in the first
    // span: -10 % with 25 % spans gives -0.4 and then 0.
    const size_t i = static_cast<size_t>(static_cast<int32_t>(span_index));
    // MinSpanVal reads val[i] alone, so it still answers at 100 %, where i is the last index. The
    // other two also read val[i + 1] and are refused there.
    const bool needs_next =
        policy == EParamSelectionPolicy::RandomInSpan || policy == EParamSelectionPolicy::MaxSpanVal;
    if (needs_next && i + 1 >= n) {
        engine::Ctx().log.Error("CProceduralParam: percent " + engine::NumberText(percent) + " outside the table");
        return 0;
    }
    switch (policy) {
        case EParamSelectionPolicy::RandomInSpan: {
            // A table may fall as well as rise, so the two ends are put in order before the draw.
            const int32_t lo = std::min(val[i], val[i + 1]);
            const int32_t hi = std::max(val[i], val[i + 1]);
            return engine::Ctx().random.Range(lo, hi);
        }
        case EParamSelectionPolicy::MinSpanVal: return val[i];
        case EParamSelectionPolicy::MaxSpanVal: return val[i + 1];
    }
    engine::Ctx().log.Error("CProceduralParam: selection policy " + std::to_string(static_cast<int>(policy)) +
                            " is not a known policy");
    return 0;
}

int32_t CProceduralParam::GetInt(float /*percent*/, std::string_view /*span*/, EParamSelectionPolicy /*policy*/) {
    return 0;
}

float CProceduralParam::GetFloat(float /*percent*/, std::string_view /*span*/, EParamSelectionPolicy /*policy*/) {
    return 0.0f;
}

// ---- CAnimationCurveHelper ---------------------------------------------------------------

float CAnimationCurveHelper::FindTf(const std::function<float(float)>& curve, float val, float time_step,
                                    float start_time) {
    // A step that does not advance would never reach time 1.
    if (!(time_step > 0.0f)) return -1.0f;
    float t = start_time;
    for (;;) {
        const float a = curve(t);
        const float t2 = t + time_step;
        // A step lost in rounding (or a NaN start) would loop for ever as well.
        if (!(t2 > t)) return -1.0f;
        // The last step is cut at time 1: from 0 with a step of 0.4 the samples are 0, 0.4, 0.8
        // and 1.
        const float t2_clamped = engine::Clamp01(t2);
        const float b = curve(t2_clamped);
        // Taking min and max accepts rising and falling stretches alike. On a straight curve y = t
        // with steps of 0.1, val 0.33 is bracketed by 0.3 and 0.4 and gives 0.35.
        if (std::min(a, b) <= val && val <= std::max(a, b)) return (t + t2_clamped) / 2.0f;
        // Tested after the bracket check, so that the shortened last step is still searched.
        if (t2 > 1.0f) return -1.0f;
        t = t2;
    }
}

float CAnimationCurveHelper::FindTf(const engine::AnimationCurve& curve, float val, float time_step, float start_time) {
    return FindTf([&curve](float t) { return curve.Evaluate(t); }, val, time_step, start_time);
}
