// The framework's game clock (CTime), the stopwatch that timed components embed (CTickTock)
// and the normalised time fractions that drive animations (CTimeTf, CUnscaledTimeTf). Points in
// time are double seconds, as the engine clock keeps them, so a clock neither drifts nor stops
// on a long run; durations passed in are float.
#pragma once

#include <memory>

/// The zeroable game clock over the engine's scaled time. A process-wide singleton made on
/// first use; it lives to the end of the process. While no engine context is installed the
/// engine clocks read 0, so objects built before the engine starts time from 0.
class CTime {
public:
    static CTime& GetInstance();

    /// engine scaled time at the last Zeroize, seconds; 0 until the first Zeroize
    static inline double StartUpTime = 0.0;

    /// Makes "now" the game clock's zero point. Done once at start-up by the subject creator;
    /// tests call it to start each case from a clean clock.
    void Zeroize();
    /// seconds of scaled game time since the last Zeroize
    double GetTime() const;
    /// scaled seconds of the current frame (typically 0.016 .. 0.033)
    float GetDeltaTime() const;
    /// GetTime() - ref_time, seconds
    double GetTimeDiff(double ref_time) const;
    /// true once strictly more than elp_duration seconds passed since ref_time
    bool ElpTime(double ref_time, float elp_duration) const;
    /// as ElpTime with the duration in milliseconds
    bool ElpTimeMs(double ref_time, float elp_duration_ms) const;
    /// real (wall-clock) seconds since the application started, unaffected by the time scale
    double GetTimeFromStartup() const;
    /// physics steps per second (50 with the default 0.02 s step)
    float GetFreq() const;

private:
    CTime() = default;
    static inline std::unique_ptr<CTime> Instance;
};

/// The engine's scaled clock now, seconds since the engine started (not CTime's zeroable
/// clock). The layer's reference times are taken from it and kept as double: a float would
/// step by 2 ms after a day and a half of play and by whole frames after some weeks.
double GameNow();
/// The engine's unscaled clock now, seconds: runs on while the time scale pauses the game.
double UnscaledNow();

enum class ERandomWaitState { Init = 0, Wait = 1 };

/// A stopwatch on the game clock. Starts timing when constructed.
class CTickTock {
public:
    CTickTock();

    /// Restarts the stopwatch; returns the game-clock time it stored (seconds).
    double Tick();
    /// game seconds since the last Tick, >= 0 while the clock runs forward
    double Tock() const;
    /// True (and restarts) once at least `period` seconds passed; a period of 0 is true on
    /// every call.
    bool TockPeriodic(float period);
    /// Called once per frame, answers true once per random interval drawn uniformly from
    /// min_time .. max_time seconds (both ends possible); the next interval is drawn on the
    /// call after a true.
    bool RandomWait(float min_time, float max_time);
    /// Pretends the stopwatch was ticked at the dawn of time, so every elapsed-time test
    /// passes on the next check (Tock() is then about 3.4e38).
    void CreatedSinceTheBegining();
    double GetRefTime() const { return RefTime; }

    /// game-clock time of the last Tick, seconds
    double RefTime = 0.0;
    /// the interval drawn by the last RandomWait, seconds
    float RandomWaitTime = 0.0f;
    ERandomWaitState RandomWaitState = ERandomWaitState::Init;
};

/// Fraction of a duration elapsed on the engine's scaled time (not the zeroable game clock):
/// 0 at construction or ResetTime, 1 after `Duration` seconds. Duration must be positive.
class CTimeTf {
public:
    CTimeTf(float duration, bool is_clamp);

    /// (now - TimeRefSec) / Duration; limited to 0 .. 1 when IsClamp
    float GetTf() const;
    void ResetTime();

    /// engine scaled time at construction or the last ResetTime, seconds
    double TimeRefSec = 0.0;
    /// seconds, > 0
    float Duration = 1.0f;
    bool IsClamp = true;
};

/// As CTimeTf on the engine's unscaled time, so it keeps running while the game is paused
/// through the time scale.
class CUnscaledTimeTf {
public:
    CUnscaledTimeTf(float duration, bool is_clamp);

    float GetTf() const;
    void ResetTime();

    /// engine unscaled time at construction or the last ResetTime, seconds
    double TimeRefSec = 0.0;
    /// seconds, > 0
    float Duration = 1.0f;
    bool IsClamp = true;
};
