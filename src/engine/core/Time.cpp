// Frame and fixed-step bookkeeping of the engine clocks.
#include "engine/core/Time.h"

#include <cassert>

namespace engine {

void Time::SetFixedDeltaTime(float seconds) {
    assert(seconds > 0 && "fixed step must be positive");
    fixed_delta_time_ = seconds > 0 ? seconds : fixed_delta_time_;
}

void Time::SetTimeScale(float scale) { time_scale_ = scale < 0 ? 0 : scale; }

void Time::SetMaximumDeltaTime(float seconds) {
    if (seconds > 0) maximum_delta_time_ = seconds;
}

void Time::BeginFrame(float unscaled_dt) {
    if (unscaled_dt < 0) unscaled_dt = 0;
    ++frame_count_;
    realtime_ += unscaled_dt;
    unscaled_delta_time_ = unscaled_dt;
    unscaled_time_ += unscaled_dt;
    float scaled = unscaled_dt * time_scale_;
    if (scaled > maximum_delta_time_) scaled = maximum_delta_time_;
    delta_time_ = scaled;
    time_ += scaled;
}

bool Time::NextFixedStep() {
    // Fixed steps catch the fixed clock up with game time; a stopped clock runs none. The small
    // tolerance keeps rounding from dropping a step when the frame's dt equals the fixed step.
    // A step taken within the tolerance reads the frame's time (GetTime), so game time read
    // through a frame (fixed steps, then Update) never goes backwards.
    if (time_scale_ <= 0) {
        in_fixed_step_ = false;
        return false;
    }
    if (fixed_time_ + fixed_delta_time_ <= time_ + fixed_delta_time_ * 1e-3) {
        fixed_time_ += fixed_delta_time_;
        in_fixed_step_ = true;
        return true;
    }
    in_fixed_step_ = false;
    return false;
}

}  // namespace engine
