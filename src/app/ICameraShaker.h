// ICameraShaker: the noise-driven shake of a level's virtual camera.
#pragma once

/// Implemented by the camera shaker component that sits on the virtual camera's object; the
/// game manager finds it there when a level hands over its camera rig.
class ICameraShaker {
public:
    /// amplitude and frequency gains of the camera noise (0.5 .. 10 and 10 .. 20 in the game's
    /// profiles), held for `duration` seconds of game time
    virtual void Shake(float amplitude, float frequency, float duration) = 0;

protected:
    ~ICameraShaker() = default;
};
