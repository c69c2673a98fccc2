// Game clock, stopwatch and time fractions over the engine clocks.
#include "framework/Time.h"

#include <limits>

#include "engine/context/Context.h"

namespace {

// Objects holding a stopwatch may be built before the program installs its engine context
// (statics, content defaults); they read a clock standing at 0 instead of asserting.
double EngineScaledTime() { return engine::HasContext() ? engine::Ctx().time.GetTime() : 0.0; }
double EngineUnscaledTime() { return engine::HasContext() ? engine::Ctx().time.GetUnscaledTime() : 0.0; }

// Share of duration elapsed since ref: now 12, ref 10 and duration 4 give 0.5. Without clamping
// the result runs past 1, so now 16 gives 1.5.
float TimeFraction(double now, double ref, float duration, bool is_clamp) {
    // The difference is taken in double: the fraction is small even when both times are large.
    float tf = static_cast<float>((now - ref) / duration);
    if (is_clamp) {
        // Reached when ref lies ahead of now.
        if (tf < 0.0f) return 0.0f;
        if (tf > 1.0f) return 1.0f;
    }
    return tf;
}

}  // namespace

// Reads the context without checking for it, unlike the helpers above, so it must be installed
// first.
double GameNow() { return engine::Ctx().time.GetTime(); }
double UnscaledNow() { return engine::Ctx().time.GetUnscaledTime(); }

// ---- CTime ---------------------------------------------------------------------------------

CTime& CTime::GetInstance() {
    if (!Instance) Instance.reset(new CTime());
    return *Instance;
}

// Moves the origin that GetTime subtracts: zeroized at engine time 30, it reads 2.5 at 32.5.
// Reference times taken earlier still count from the old origin and need taking again.
void CTime::Zeroize() { StartUpTime = EngineScaledTime(); }

double CTime::GetTime() const { return EngineScaledTime() - StartUpTime; }

float CTime::GetDeltaTime() const { return engine::HasContext() ? engine::Ctx().time.GetDeltaTime() : 0.0f; }

double CTime::GetTimeDiff(double ref_time) const { return GetTime() - ref_time; }

// Strictly greater: at exactly elp_duration the span has not yet elapsed.
bool CTime::ElpTime(double ref_time, float elp_duration) const { return GetTime() - ref_time > elp_duration; }

bool CTime::ElpTimeMs(double ref_time, float elp_duration_ms) const {
    return GetTime() - ref_time > elp_duration_ms * 0.001f;
}

double CTime::GetTimeFromStartup() const {
    // StartUpTime is not subtracted, so Zeroize has no effect on this reading.
    return engine::HasContext() ? engine::Ctx().time.GetRealtimeSinceStartup() : 0.0;
}

float CTime::GetFreq() const {
    // Without a context a 0.02 s step is assumed, giving 50 steps per second.
    float step = engine::HasContext() ? engine::Ctx().time.GetFixedDeltaTime() : 0.02f;
    return 1.0f / step;
}

// ---- CTickTock -----------------------------------------------------------------------------

CTickTock::CTickTock() : RefTime(CTime::GetInstance().GetTime()) {}

double CTickTock::Tick() {
    RefTime = CTime::GetInstance().GetTime();
    return RefTime;
}

double CTickTock::Tock() const { return CTime::GetInstance().GetTime() - RefTime; }

bool CTickTock::TockPeriodic(float period) {
    if (Tock() >= period) {
        // Restarts from now, not from the missed deadline: with period 1, a poll at 1.3 returns
        // true and the next is due at 2.3.
        Tick();
        return true;
    }
    return false;
}

// Poll repeatedly: the first call draws a wait and returns false, later ones return true once it
// has passed. The range is read only when drawing, so changing it mid-wait does nothing. RefTime
// is shared with Tick and TockPeriodic, and restarting it there prolongs the wait.
bool CTickTock::RandomWait(float min_time, float max_time) {
    switch (RandomWaitState) {
        case ERandomWaitState::Init:
            RandomWaitTime = engine::Ctx().random.Range(min_time, max_time);
            Tick();
            RandomWaitState = ERandomWaitState::Wait;
            return false;
        case ERandomWaitState::Wait:
            if (Tock() >= RandomWaitTime) {
                // The next call draws a new wait, so true is returned once per wait.
                RandomWaitState = ERandomWaitState::Init;
                return true;
            }
            return false;
    }
    return false;
}

// Puts the reference so far back that Tock exceeds any practical period until the next Tick; the
// first TockPeriodic then fires immediately.
void CTickTock::CreatedSinceTheBegining() { RefTime = std::numeric_limits<float>::lowest(); }

// ---- CTimeTf / CUnscaledTimeTf -------------------------------------------------------------

CTimeTf::CTimeTf(float duration, bool is_clamp)
    : TimeRefSec(EngineScaledTime()), Duration(duration), IsClamp(is_clamp) {}

// Uses the engine clock directly, as TimeRefSec does, so CTime::Zeroize cannot disturb a running
// fraction.
float CTimeTf::GetTf() const { return TimeFraction(EngineScaledTime(), TimeRefSec, Duration, IsClamp); }

void CTimeTf::ResetTime() { TimeRefSec = EngineScaledTime(); }

CUnscaledTimeTf::CUnscaledTimeTf(float duration, bool is_clamp)
    : TimeRefSec(EngineUnscaledTime()), Duration(duration), IsClamp(is_clamp) {}

// Both times must come from the unscaled clock; mixing in scaled time would skew the difference.
float CUnscaledTimeTf::GetTf() const { return TimeFraction(EngineUnscaledTime(), TimeRefSec, Duration, IsClamp); }

void CUnscaledTimeTf::ResetTime() { TimeRefSec = EngineUnscaledTime(); }
