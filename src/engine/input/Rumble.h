// Rumble: the platform's force-feedback device (a game controller's motors, through SDL). Each
// engine context has one (EngineContext::rumble); the haptics back-end plays its patterns there
// when a device is attached.
#pragma once

namespace engine {

class Rumble {
public:
    Rumble() = default;
    /// Closes the controller and the controller subsystem, if they were opened.
    ~Rumble();
    Rumble(const Rumble&) = delete;
    Rumble& operator=(const Rumble&) = delete;

    /// True when a controller with rumble motors is attached (looked up again when none was).
    /// The first call opens the platform's controller subsystem.
    bool HasDevice();
    /// Runs the low- and high-frequency motors at 0..1 for `duration_ms` milliseconds; false
    /// when there is no device or it refused.
    bool Play(float low_frequency, float high_frequency, int duration_ms);

private:
    void* controller_ = nullptr;  // SDL_GameController*, kept out of this header
    bool opened_ = false;         // the subsystem was asked for (once)
    bool subsystem_ = false;      // and came up
};

}  // namespace engine
