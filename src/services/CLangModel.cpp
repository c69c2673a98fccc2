// CLangModel: adding and looking up translations.
#include "services/CLangModel.h"

// Stores translations per language, creating a language on its first text, and falls back to the
// key itself when a lookup finds nothing.
engine::Status CLangModel::AddItem(const std::string& lang, const std::string& key, const std::string& val) {
    auto [it, created] = Items.try_emplace(lang);
    if (created) it->second.Lang = lang;
    // try_emplace keeps the first text, so a duplicate changes nothing and returns an error.
    if (!it->second.Translations.try_emplace(key, val).second)
        return engine::Status::Error("duplicate text key '" + key + "' in language '" + lang + "'");
    return engine::Status::Ok();
}

std::string CLangModel::GetText(std::string_view lang, std::string_view key) const {
    const auto items = Items.find(lang);
    if (items == Items.end()) return std::string(key);
    const auto text = items->second.Translations.find(key);
    // An empty translation counts as missing.
    if (text == items->second.Translations.end() || text->second.empty()) return std::string(key);
    return text->second;
}
