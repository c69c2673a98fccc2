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

    /// primary pointer held this frame; false while a full-screen overlay takes the pointer
    bool GetPointer() const { return pointer_held_ && !PointerTaken(); }
    /// pressed during this frame (false while an overlay takes the pointer)
    bool GetPointerDown() const { return pointer_down_ && !PointerTaken(); }
    /// released during this frame (false while an overlay takes the pointer)
    bool GetPointerUp() const { return pointer_up_ && !PointerTaken(); }
    /// The pointer as the UI system sees it, overlay or not: it routes the pointer to the
    /// overlay's own widgets.
    bool GetUiPointer() const { return pointer_held_; }
    bool GetUiPointerDown() const { return pointer_down_; }
    bool GetUiPointerUp() const { return pointer_up_; }
    /// Whether a full-screen overlay (an ad screen) has the pointer: the game behind reads none.
    bool PointerTaken() const { return overlay_ || held_over_overlay_; }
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
    /// A full-screen overlay opened (true) or closed (false). A touch that began over the
    /// overlay stays the overlay's until it is released, so the game behind never sees half a
    /// tap it did not get the start of.
    void SetPointerOverlay(bool on);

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
    bool overlay_ = false;
    bool held_over_overlay_ = false;
};

}  // namespace engine
