// The key-value preference store: int, float and string values under case-sensitive keys.
// Reads come from an in-memory cache; every change is committed before the setter returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Status.h"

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

    /// Batches: every change between BeginBatch and the matching CommitBatch is stored in one
    /// commit, all of it or none of it (a kill or a failed write leaves the store as it was before
    /// BeginBatch). Reads inside a batch see its changes. Batches nest: an inner pair joins the
    /// outermost one, which alone commits. Once a change in the batch fails, the later ones are
    /// refused, and CommitBatch rolls the store and its cache back and returns the error. Use
    /// PrefBatch rather than calling these. A store that cannot batch keeps these defaults and
    /// commits each change alone.
    virtual Status BeginBatch() { return Status::Ok(); }
    [[nodiscard]] virtual Status CommitBatch() { return Status::Ok(); }

    /// Visits every key in ascending key order.
    virtual void ForEach(const std::function<void(const std::string& key, const PrefValue& value)>& fn) const = 0;
};

/// Groups the changes made during its life into one all-or-nothing commit of `store`:
///
///     engine::PrefBatch batch(*engine::Ctx().prefs);
///     store.SetInt("CurrentSceneInd", 3);
///     store.SetInt("LoopCount", 1);
///     // committed here (or by batch.Commit(), which says whether it worked)
///
/// A failed commit is logged by the store; the destructor has nobody to tell.
class PrefBatch {
public:
    explicit PrefBatch(PrefStore& store) : store_(&store) { (void)store_->BeginBatch(); }
    ~PrefBatch() {
        if (store_) (void)Commit();
    }
    PrefBatch(const PrefBatch&) = delete;
    PrefBatch& operator=(const PrefBatch&) = delete;

    /// Ends the batch; on failure nothing of it is stored. Call at most once.
    [[nodiscard]] Status Commit() {
        PrefStore* store = store_;
        store_ = nullptr;
        return store ? store->CommitBatch() : Status::Ok();
    }

private:
    PrefStore* store_;
};

/// A store that lives in memory only (tests, and the fallback when no file can be opened).
std::unique_ptr<PrefStore> MakeMemoryPrefStore();

/// Opens (or creates) the SQLite store at `db_path`, creating missing folders. A damaged file
/// (no database, failed integrity check, another program's "prefs" table) is renamed aside, kept
/// with a time-stamped suffix, an error line naming both paths goes to `log`, and a fresh store is
/// started in its place. Any other failure (locked by another program, read-only, no permission,
/// a full disk, a folder in its place) touches no file and is returned: the caller then runs
/// with a memory store and says so. `log` must outlive the store (its final sync may report).
[[nodiscard]] Result<std::unique_ptr<PrefStore>> OpenSqlitePrefStore(const std::string& db_path, Log& log);

}  // namespace engine
