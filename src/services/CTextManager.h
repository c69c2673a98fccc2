// CTextManager: the game's door for displayed texts; every text is shown as written.
#pragma once

#include <string>
#include <string_view>

class CTextManager {
public:
    CTextManager() = delete;
    /// `key` unchanged (e.g. "LV. " for the level label): the game ships in one language.
    static std::string GetText(std::string_view key) { return std::string(key); }
};
