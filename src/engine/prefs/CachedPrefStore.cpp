// Cache-served reads and store-then-cache writes shared by the preference backends.
#include "engine/prefs/CachedPrefStore.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace engine {

bool CachedPrefStore::HasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

const PrefValue* CachedPrefStore::Find(std::string_view key) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : &it->second;
}

int CachedPrefStore::GetInt(std::string_view key, int default_value) const {
    const PrefValue* value = Find(key);
    const int* stored = value ? std::get_if<int>(value) : nullptr;
    return stored ? *stored : default_value;
}

float CachedPrefStore::GetFloat(std::string_view key, float default_value) const {
    const PrefValue* value = Find(key);
    const float* stored = value ? std::get_if<float>(value) : nullptr;
    return stored ? *stored : default_value;
}

std::string CachedPrefStore::GetString(std::string_view key, std::string_view default_value) const {
    const PrefValue* value = Find(key);
    const std::string* stored = value ? std::get_if<std::string>(value) : nullptr;
    return stored ? *stored : std::string(default_value);
}

bool CachedPrefStore::SetInt(std::string_view key, int value) { return Set(key, PrefValue(value)); }

bool CachedPrefStore::SetFloat(std::string_view key, float value) { return Set(key, PrefValue(value)); }

bool CachedPrefStore::SetString(std::string_view key, std::string_view value) {
    return Set(key, PrefValue(std::string(value)));
}

bool CachedPrefStore::Set(std::string_view key, PrefValue value) {
    if (!StoreValue(key, value)) return false;
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        it->second = std::move(value);
    } else {
        cache_.emplace(std::string(key), std::move(value));
    }
    return true;
}

bool CachedPrefStore::DeleteKey(std::string_view key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return true;  // the backend does not hold it either: nothing to commit
    if (!StoreErase(key)) return false;
    cache_.erase(it);
    return true;
}

bool CachedPrefStore::DeleteAll() {
    if (!StoreEraseAll()) return false;
    cache_.clear();
    return true;
}

void CachedPrefStore::ForEach(const std::function<void(const std::string& key, const PrefValue& value)>& fn) const {
    // The map has no order; sorting pointers once per call is fine for a run summary.
    std::vector<const PrefMap::value_type*> entries;
    entries.reserve(cache_.size());
    for (const auto& entry : cache_) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) fn(entry->first, entry->second);
}

}  // namespace engine
