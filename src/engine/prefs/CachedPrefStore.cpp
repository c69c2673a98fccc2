// Cache-served reads and store-then-cache writes shared by the preference backends.
#include "engine/prefs/CachedPrefStore.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace engine {

// Serves preference reads from memory and passes changes to the backend before the cache takes
// them. Set and DeleteKey follow one path: check that the batch still accepts changes, store,
// remember the old value, then update the cache. DeleteAll does the same with the whole map.
// Batches nest by a depth counter, and only the outermost CommitBatch commits or, after a failure,
// rolls the backend back and replays the undo list over the cache.
bool CachedPrefStore::HasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

const PrefValue* CachedPrefStore::Find(std::string_view key) const {
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : &it->second;
}

// The stored type must match exactly, with no conversion: after SetFloat("a", 3.0f), GetInt("a",
// 7) returns 7. The float and string getters work the same way.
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
    if (!BatchAccepts(key)) return false;
    if (!StoreValue(key, value)) {
        // Inside a batch one failed write condemns the rest of it; outside, the failure concerns
        // this call alone.
        batch_failed_ = InBatch();
        return false;
    }
    // Must come before the cache changes, since it copies the value still held there.
    Remember(key);
    auto it = cache_.find(key);
    if (it != cache_.end()) {
        it->second = std::move(value);
    } else {
        cache_.emplace(std::string(key), std::move(value));
    }
    return true;
}

// Deleting an absent key succeeds without touching the backend, even in a batch that has already
// failed.
bool CachedPrefStore::DeleteKey(std::string_view key) {
    auto it = cache_.find(key);
    if (it == cache_.end()) return true;  // the backend does not hold it either: nothing to commit
    if (!BatchAccepts(key)) return false;
    if (!StoreErase(key)) {
        batch_failed_ = InBatch();
        return false;
    }
    Remember(key);
    cache_.erase(it);
    return true;
}

bool CachedPrefStore::DeleteAll() {
    if (!BatchAccepts("every key")) return false;
    if (!StoreEraseAll()) {
        batch_failed_ = InBatch();
        return false;
    }
    // Moves the whole map into the undo list instead of copying it. The clear() that follows is
    // still needed, as a moved-from map has no guaranteed content.
    if (InBatch()) undo_.push_back({std::string(), std::nullopt, std::move(cache_)});
    cache_.clear();
    return true;
}

// ---- Batches ----

Status CachedPrefStore::BeginBatch() {
    // Only the outermost call opens a transaction; nested ones just raise the depth.
    if (batch_depth_++ > 0) return Status::Ok();
    batch_failed_ = false;
    batch_error_.clear();
    undo_.clear();
    Status begun = BatchBegin();
    // The depth stays raised after a failed start, so the caller still owes a CommitBatch; until
    // then changes are refused.
    if (!begun) {
        batch_failed_ = true;
        batch_error_ = begun.Message();
    }
    return begun;
}

Status CachedPrefStore::CommitBatch() {
    assert(batch_depth_ > 0 && "CommitBatch without BeginBatch");
    // An inner commit only lowers the depth, so its Ok does not mean anything is stored yet. With
    // asserts compiled out, an unmatched call returns Ok and does nothing.
    if (batch_depth_ == 0 || --batch_depth_ > 0) return Status::Ok();
    Status committed = Status::Ok();
    if (batch_failed_) {
        // Only a failed BatchBegin leaves its own text; a failed write gets this general one.
        if (batch_error_.empty()) batch_error_ = "a change in it failed";
        committed = Status::Error("the batch was not stored: " + batch_error_);
    } else {
        committed = BatchCommit();
    }
    if (!committed) {
        // Backend and cache go back together, also when BatchCommit itself failed, so that they
        // agree again.
        BatchRollback();
        Restore();
    }
    undo_.clear();
    batch_failed_ = false;
    return committed;
}

bool CachedPrefStore::BatchAccepts(std::string_view) { return !(InBatch() && batch_failed_); }

// Records the key's present value, or its absence, for each change, even if the key was changed
// earlier in the batch.
void CachedPrefStore::Remember(std::string_view key) {
    if (!InBatch()) return;
    const PrefValue* old = Find(key);
    undo_.push_back({std::string(key), old ? std::optional<PrefValue>(*old) : std::nullopt, std::nullopt});
}

void CachedPrefStore::Restore() {
    // Newest first, so the oldest value wins. If "a" went 1, 2, 3, the list holds 1 then 2; going
    // backwards writes 2, then 1.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        if (it->old_cache) {
            cache_ = std::move(*it->old_cache);
        } else if (it->old_value) {
            cache_.insert_or_assign(it->key, std::move(*it->old_value));
        } else {
            cache_.erase(it->key);
        }
    }
}

void CachedPrefStore::ForEach(const std::function<void(const std::string& key, const PrefValue& value)>& fn) const {
    // The map has no order; sorting pointers once per call is fine for a run summary.
    std::vector<const PrefMap::value_type*> entries;
    entries.reserve(cache_.size());
    // These point into the live map, so `fn` must not remove keys while the loop below runs.
    for (const auto& entry : cache_) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) fn(entry->first, entry->second);
}

}  // namespace engine
