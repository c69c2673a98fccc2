// Input state for one frame: the primary pointer (mouse or first touch) and keyboard keys.
// Fed by the platform layer or by a test script between frames; read by components.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/math/Math.h"

namespace engine {

enum class Key : int {
    None = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    LeftMeta,
    RightMeta,
    Escape,
    Backspace,
    Space,
    Return,
    Tab,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Count
};

/// "LeftShift", "A", "Escape", ... as scripts and the README spell them; Key::None if unknown.
Key KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

class Input {
public:
    // --- read by components ---
    bool GetKey(Key k) const { return held_[Index(k)]; }
    bool GetKeyDown(Key k) const { return down_[Index(k)]; }
    bool GetKeyUp(Key k) const { return up_[Index(k)]; }
    bool AnyKeyDown() const { return any_down_; }

    /// primary pointer held this frame
    bool GetPointer() const { return pointer_held_; }
    /// pressed during this frame
    bool GetPointerDown() const { return pointer_down_; }
    /// released during this frame
    bool GetPointerUp() const { return pointer_up_; }
    /// pixels, origin bottom-left (as screen coordinates usually are in engines)
    Vec2 GetPointerPosition() const { return pointer_pos_; }

    /// Deflection of the on-screen joystick, each axis in [-1, 1]; a script may set it directly.
    Vec2 GetJoystickOverride() const { return joystick_; }
    bool HasJoystickOverride() const { return has_joystick_; }

    // --- fed by the platform or a script, between frames ---
    void PressKey(Key k);
    void ReleaseKey(Key k);
    void PointerDown(Vec2 pixel_pos);
    void PointerMove(Vec2 pixel_pos) { pointer_pos_ = pixel_pos; }
    void PointerUp();
    void SetJoystickOverride(std::optional<Vec2> deflection);

    /// Clears the per-frame edges (pressed / released this frame). The engine calls it at the
    /// start of each frame, before the platform feeds that frame's events.
    void BeginFrame();

private:
    static int Index(Key k) { return static_cast<int>(k); }
    static constexpr int kKeys = static_cast<int>(Key::Count);
    std::array<bool, kKeys> held_{}, down_{}, up_{};
    bool any_down_ = false;
    bool pointer_held_ = false, pointer_down_ = false, pointer_up_ = false;
    Vec2 pointer_pos_{};
    Vec2 joystick_{};
    bool has_joystick_ = false;
};

}  // namespace engine
