// The engine clocks: scaled and unscaled time, frame delta, time scale, fixed step, frame count.
// Advanced only by the engine's frame; everything else reads it. Running totals are double, so
// a long run neither drifts nor stops (a float clock stops at 2^15 s at millisecond steps);
// per-frame deltas are float.
#pragma once

namespace engine {

class Time {
public:
    /// seconds of scaled game time since the engine started; inside a fixed step, the time of
    /// that step (so game time advances step by step through a frame's fixed steps)
    double GetTime() const { return in_fixed_step_ && fixed_time_ < time_ ? fixed_time_ : time_; }
    /// seconds of unscaled time since the engine started
    double GetUnscaledTime() const { return unscaled_time_; }
    /// scaled seconds of this frame; inside a fixed step, the fixed step
    float GetDeltaTime() const { return in_fixed_step_ ? fixed_delta_time_ : delta_time_; }
    /// unscaled seconds of this frame
    float GetUnscaledDeltaTime() const { return unscaled_delta_time_; }
    /// game time of the current (or last) fixed step, seconds
    double GetFixedTime() const { return fixed_time_; }
    /// seconds of game time per fixed step (default 0.02)
    float GetFixedDeltaTime() const { return fixed_delta_time_; }
    void SetFixedDeltaTime(float seconds);
    /// true while the engine runs the fixed steps of a frame (FixedUpdate, physics)
    bool InFixedStep() const { return in_fixed_step_; }
    /// 1 = real speed, 0 = stopped; never negative
    float GetTimeScale() const { return time_scale_; }
    void SetTimeScale(float scale);
    /// frames started since the engine started (the first frame is 1)
    int GetFrameCount() const { return frame_count_; }
    /// seconds the platform has fed to the engine since start (real time when windowed,
    /// the fixed step's sum when headless)
    double GetRealtimeSinceStartup() const { return realtime_; }
    /// requested frames per second; -1 = platform default
    int GetTargetFrameRate() const { return target_frame_rate_; }
    void SetTargetFrameRate(int fps) { target_frame_rate_ = fps; }
    /// maximum scaled seconds of one frame, so a long stall cannot run hundreds of fixed steps
    float GetMaximumDeltaTime() const { return maximum_delta_time_; }
    void SetMaximumDeltaTime(float seconds);

    // Driven by the engine's frame.
    void BeginFrame(float unscaled_dt);
    /// Returns true and advances the fixed clock while a fixed step is due this frame; until
    /// EndFixedSteps, GetTime and GetDeltaTime read that step's time and the fixed step.
    bool NextFixedStep();
    void EndFixedSteps() { in_fixed_step_ = false; }

private:
    double time_ = 0, unscaled_time_ = 0, fixed_time_ = 0, realtime_ = 0;
    float delta_time_ = 0, unscaled_delta_time_ = 0, fixed_delta_time_ = 0.02f, time_scale_ = 1;
    float maximum_delta_time_ = 1.0f / 3.0f;
    int frame_count_ = 0, target_frame_rate_ = -1;
    bool in_fixed_step_ = false;
};

}  // namespace engine
