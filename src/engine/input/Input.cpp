// Key names and the edge bookkeeping of the input state.
#include "engine/input/Input.h"

#include <string>

namespace engine {

namespace {
// Maps keys to and from their script names, and turns press and release events into held state
// plus one-frame edges. The feeding calls raise an edge only when the held state really changes.
// BeginFrame wipes the edges but keeps what is held, so it has to run before a frame's events are
// fed, or they are lost. The name table is indexed by a key's numeric value, so its order must
// match the enum's.
constexpr std::string_view kNames[] = {"None",
                                       "A",
                                       "B",
                                       "C",
                                       "D",
                                       "E",
                                       "F",
                                       "G",
                                       "H",
                                       "I",
                                       "J",
                                       "K",
                                       "L",
                                       "M",
                                       "N",
                                       "O",
                                       "P",
                                       "Q",
                                       "R",
                                       "S",
                                       "T",
                                       "U",
                                       "V",
                                       "W",
                                       "X",
                                       "Y",
                                       "Z",
                                       "Alpha0",
                                       "Alpha1",
                                       "Alpha2",
                                       "Alpha3",
                                       "Alpha4",
                                       "Alpha5",
                                       "Alpha6",
                                       "Alpha7",
                                       "Alpha8",
                                       "Alpha9",
                                       "LeftShift",
                                       "RightShift",
                                       "LeftControl",
                                       "RightControl",
                                       "LeftAlt",
                                       "RightAlt",
                                       "LeftMeta",
                                       "RightMeta",
                                       "Escape",
                                       "Backspace",
                                       "Space",
                                       "Return",
                                       "Tab",
                                       "UpArrow",
                                       "DownArrow",
                                       "LeftArrow",
                                       "RightArrow"};
// Catches a missing or extra name at compile time, but not two names in swapped places.
static_assert(std::size(kNames) == static_cast<size_t>(Key::Count));
}  // namespace

Key KeyFromName(std::string_view name) {
    // Starts at 1 because entry 0 is None, which is also the answer for no match. The comparison
    // is exact, so "a" does not find "A".
    for (size_t i = 1; i < std::size(kNames); ++i)
        if (kNames[i] == name) return static_cast<Key>(i);
    return Key::None;
}

std::string_view KeyName(Key key) {
    int i = static_cast<int>(key);
    // Count is rejected too: its value is one past the last name.
    if (i < 0 || i >= static_cast<int>(Key::Count)) return "None";
    return kNames[i];
}

void Input::PressKey(Key k) {
    if (k == Key::None) return;
    // A repeated press while the key is held raises no second edge. A press and release within one
    // frame leave both edges set and held false, so a quick tap still shows.
    if (!held_[Index(k)]) {
        down_[Index(k)] = true;
        any_down_ = true;
    }
    held_[Index(k)] = true;
}

void Input::ReleaseKey(Key k) {
    if (k == Key::None) return;
    if (held_[Index(k)]) up_[Index(k)] = true;
    held_[Index(k)] = false;
}

void Input::PointerDown(Vec2 pixel_pos) {
    pointer_pos_ = pixel_pos;
    // The position moves even when the pointer is already held; only the edge is withheld.
    if (!pointer_held_) pointer_down_ = true;
    pointer_held_ = true;
}

void Input::PointerUp() {
    if (pointer_held_) pointer_up_ = true;
    pointer_held_ = false;
}

void Input::SetPointerOverlay(bool on) {
    // Must read overlay_ before it is overwritten below. Only a change from open to closed counts,
    // so a repeated false cannot alter the flag in mid-touch.
    if (!on && overlay_) held_over_overlay_ = pointer_held_;
    overlay_ = on;
}

void Input::SetJoystickOverride(std::optional<Vec2> deflection) {
    // The flag tells a supplied centred deflection from no override at all.
    has_joystick_ = deflection.has_value();
    joystick_ = deflection.value_or(Vec2{});
}

void Input::BeginFrame() {
    down_.fill(false);
    up_.fill(false);
    any_down_ = false;
    // The release of a touch that began over a closed overlay was the overlay's: the game
    // reads the pointer again from the next frame on.
    if (!pointer_held_) held_over_overlay_ = false;
    pointer_down_ = false;
    pointer_up_ = false;
}

}  // namespace engine
