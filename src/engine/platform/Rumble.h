// Rumble: the platform's force-feedback device (a game controller's motors, through SDL). The
// haptics back-end plays its patterns here when a device is attached.
#pragma once

namespace engine {

class Rumble {
public:
    /// The process's one rumble device; opens the platform's controller subsystem on first use.
    static Rumble& Get();

    /// True when a controller with rumble motors is attached (looked up again when none was).
    bool HasDevice();
    /// Runs the low- and high-frequency motors at 0..1 for `duration_ms` milliseconds; false
    /// when there is no device or it refused.
    bool Play(float low_frequency, float high_frequency, int duration_ms);

    ~Rumble();
    Rumble(const Rumble&) = delete;
    Rumble& operator=(const Rumble&) = delete;

private:
    Rumble();
    void* controller_ = nullptr;  // SDL_GameController*, kept out of this header
    bool subsystem_ = false;
};

}  // namespace engine
