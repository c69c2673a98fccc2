// The translation table: per language (CLangItems), and all languages together (CLangModel).
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/core/Status.h"

/// The translations of one language, by text key.
class CLangItems {
public:
    /// the language name as the translation file spells it, e.g. "English"
    std::string Lang;
    std::map<std::string, std::string, std::less<>> Translations;
};

class CLangModel {
public:
    /// Adds key -> val under `lang`, creating the language on first use. A key already present
    /// in that language is an error: the first translation stays.
    engine::Status AddItem(const std::string& lang, const std::string& key, const std::string& val);
    /// The translation, or `key` itself when the language or the key is missing or the
    /// translation is empty, so a caller always has something to show.
    std::string GetText(std::string_view lang, std::string_view key) const;

    /// by language name
    std::map<std::string, CLangItems, std::less<>> Items;
};
