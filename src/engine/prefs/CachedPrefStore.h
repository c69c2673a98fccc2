// The part both preference backends share: the in-memory cache every read is served from, and
// setters that change it only after the backend has stored the change.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/prefs/PrefStore.h"

namespace engine {

/// Hashes std::string and std::string_view alike, so a lookup by string_view builds no string.
struct PrefKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

/// Node-based, so a pointer from Find() stays valid while other keys come and go.
using PrefMap = std::unordered_map<std::string, PrefValue, PrefKeyHash, std::equal_to<>>;

/// A store whose reads never leave memory. A subclass supplies the three Store*() hooks; the
/// cache changes only when a hook reports success, so it never holds what the backend lacks.
/// Batches: the subclass opens and ends its transaction in the Batch*() hooks; the cache keeps
/// what each change replaced, to put it back when the batch does not commit.
/// Not thread-safe: the engine uses its store from the main thread only.
class CachedPrefStore : public PrefStore {
public:
    bool HasKey(std::string_view key) const override;
    int GetInt(std::string_view key, int default_value) const override;
    float GetFloat(std::string_view key, float default_value) const override;
    std::string GetString(std::string_view key, std::string_view default_value) const override;
    const PrefValue* Find(std::string_view key) const override;

    bool SetInt(std::string_view key, int value) override;
    bool SetFloat(std::string_view key, float value) override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view key) override;
    bool DeleteAll() override;

    Status BeginBatch() override;
    [[nodiscard]] Status CommitBatch() override;

    void ForEach(const std::function<void(const std::string& key, const PrefValue& value)>& fn) const override;

protected:
    /// Stores `value` under `key` (insert or replace); false when the write failed.
    virtual bool StoreValue(std::string_view key, const PrefValue& value) = 0;
    /// Removes `key`, which the cache holds; false when the write failed.
    virtual bool StoreErase(std::string_view key) = 0;
    /// Removes every key; false when the write failed.
    virtual bool StoreEraseAll() = 0;

    /// Opens the backend's transaction for the outermost batch.
    virtual Status BatchBegin() { return Status::Ok(); }
    /// Commits it; on failure the backend is to hold what it held before BatchBegin.
    virtual Status BatchCommit() { return Status::Ok(); }
    /// Drops it (after a failed change, or a failed BatchBegin).
    virtual void BatchRollback() {}

    /// Fills the cache from the backend at open, bypassing the Store*() hooks.
    PrefMap& Cache() { return cache_; }
    /// Inside a batch (nested or not).
    bool InBatch() const { return batch_depth_ > 0; }

private:
    /// What one change in a batch replaced: a key's old value (none: it was absent), or the whole
    /// cache before a DeleteAll.
    struct Undo {
        std::string key;
        std::optional<PrefValue> old_value;
        std::optional<PrefMap> old_cache;
    };

    bool Set(std::string_view key, PrefValue value);
    /// False when the batch has already failed: the rest is refused (its commit reports it).
    bool BatchAccepts(std::string_view key);
    void Remember(std::string_view key);
    void Restore();

    PrefMap cache_;
    int batch_depth_ = 0;
    /// the first failure in the open batch; empty while all went well
    std::string batch_error_;
    bool batch_failed_ = false;
    std::vector<Undo> undo_;
};

}  // namespace engine
