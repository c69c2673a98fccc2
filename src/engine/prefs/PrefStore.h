// The key-value preference store: int, float and string values under case-sensitive keys.
// Reads come from an in-memory cache; every change is committed before the setter returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Log;

/// A stored value. A key holds one type at a time; reading it as another type gives the default.
using PrefValue = std::variant<int, float, std::string>;

class PrefStore {
public:
    virtual ~PrefStore() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual int GetInt(std::string_view key, int default_value = 0) const = 0;
    virtual float GetFloat(std::string_view key, float default_value = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view default_value = {}) const = 0;
    /// The stored value of any type, or nullptr when absent. Valid until the next change.
    virtual const PrefValue* Find(std::string_view key) const = 0;

    /// Each setter stores the value durably and returns true; on a failed write it logs an error
    /// naming the key and returns false (the cached value then stays the old one).
    virtual bool SetInt(std::string_view key, int value) = 0;
    virtual bool SetFloat(std::string_view key, float value) = 0;
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool DeleteKey(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;

    /// Makes every committed change survive a power loss (a full checkpoint). Called at level end
    /// and when the application pauses or quits.
    virtual bool Sync() = 0;

    /// Visits every key in ascending key order.
    virtual void ForEach(const std::function<void(const std::string& key, const PrefValue& value)>& fn) const = 0;
};

/// A store that lives in memory only (tests, and the fallback when no file can be opened).
std::unique_ptr<PrefStore> MakeMemoryPrefStore();

/// Opens (or creates) the SQLite store at `db_path`. A file that cannot be opened or fails its
/// integrity check is renamed aside (kept, with a time-stamped suffix), an error naming the path
/// goes to `log`, and a fresh store is started in its place. Returns nullptr only when even a
/// fresh file cannot be created; the caller then falls back to a memory store. `log` must outlive
/// the store (the destructor's final sync may report through it).
std::unique_ptr<PrefStore> OpenSqlitePrefStore(const std::string& db_path, Log& log);

}  // namespace engine
