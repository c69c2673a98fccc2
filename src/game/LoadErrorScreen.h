// The screen a player sees when a scene of the content fails to load: the error in words on a
// plain plate over a dark backdrop, and a button that closes the game. Built in code from engine
// widgets only, so a broken template file cannot break it too.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace game {

/// names of the screen's objects, for input scripts and tests
inline constexpr const char* kLoadErrorScreenName = "LoadErrorScreen";
inline constexpr const char* kLoadErrorCloseButtonName = "LoadErrorCloseButton";

/// `text` broken into lines of at most `width` characters at spaces; a longer word is cut.
/// Lines past `max_lines` are dropped and the last kept line ends in "...".
std::string WrapText(std::string_view text, size_t width, size_t max_lines);

/// Replaces the active scene (what the failed load left of it) with the error screen showing
/// `message`; `on_close` runs when the player presses its close button.
void ShowLoadErrorScreen(engine::Engine& engine, std::string_view message, std::function<void()> on_close);

}  // namespace game
