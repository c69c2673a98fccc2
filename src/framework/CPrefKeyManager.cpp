// CPrefKeyManager and the key-group helpers over engine::Ctx().prefs.
#include "framework/CPrefKeyManager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <variant>

#include "engine/context/Context.h"

namespace {

// Both the context and its preference store must exist before any function in this file runs,
// since the pointer is dereferenced without a test.
engine::PrefStore& Store() { return *engine::Ctx().prefs; }

/// The stored value of type T under `key`, or nullptr when absent or of another type (the
/// latter is logged: a store written by something else must not pass for a first run silently).
template <class T>
const T* FindTyped(std::string_view key, const char* type_name) {
    const engine::PrefValue* stored = Store().Find(key);
    if (!stored) return nullptr;
    // get_if gives null when the variant holds another type, so callers see a mismatch exactly as
    // they see an absent key. The pointer refers to the stored value itself, and callers copy from
    // it straight away.
    const T* typed = std::get_if<T>(stored);
    if (!typed) {
        engine::Ctx().log.Error("CPrefKeyManager: key '" + std::string(key) + "' does not hold " + type_name +
                                "; the default is used");
    }
    return typed;
}

// Prefix "Level" and index 3 give "Level3". Nothing separates the two parts, so prefix "A" with
// index 12 and prefix "A1" with index 2 share the key "A12"; prefixes have to be chosen to avoid
// that.
std::string ElementKey(const std::string& prefix, int32_t ind) { return prefix + std::to_string(ind); }

/// Stores the "_inited" marker the first time an array with this prefix is set up.
void MarkInited(const std::string& prefix) {
    const std::string marker = prefix + "_inited";
    // An existing marker is left untouched. The Init methods do not consult it when loading: each
    // element falls back to its own default if its key is absent.
    if (!Store().HasKey(marker)) Store().SetInt(marker, 1);
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned
// number. For size 3 the accepted indices are 0, 1 and 2.
bool InRange(int32_t ind, size_t size) { return ind >= 0 && static_cast<size_t>(ind) < size; }

}  // namespace

// --- CPrefKeyManager ---------------------------------------------------------------------------

bool CPrefKeyManager::SetKeyVal(std::string_view key, bool val) { return Store().SetInt(key, val ? 1 : 0); }

bool CPrefKeyManager::GetKeyVal(std::string_view key, bool& val, bool default_value) {
    val = default_value;
    const int* stored = FindTyped<int>(key, "an int");
    if (!stored) return false;
    // A stored 2 gives false in val but still returns true, because the key was present with the
    // right type.
    val = *stored == 1;
    return true;
}

bool CPrefKeyManager::SetKeyVal(std::string_view key, int32_t val) { return Store().SetInt(key, val); }

bool CPrefKeyManager::GetKeyVal(std::string_view key, int32_t& val, int32_t default_value) {
    val = default_value;
    const int* stored = FindTyped<int>(key, "an int");
    if (!stored) return false;
    val = *stored;
    return true;
}

bool CPrefKeyManager::SetKeyVal(std::string_view key, float val) { return Store().SetFloat(key, val); }

bool CPrefKeyManager::GetKeyVal(std::string_view key, float& val, float default_value) {
    val = default_value;
    const float* stored = FindTyped<float>(key, "a float");
    if (!stored) return false;
    // Every stored float is a time, a position or a setting: NaN would never compare as more
    // (a best time stuck for good) and an infinity is no amount either.
    if (!std::isfinite(*stored)) {
        engine::Ctx().log.Error("CPrefKeyManager: key '" + std::string(key) + "' holds " + std::to_string(*stored) +
                                ", not a finite float; the default is used");
        // val still holds the default assigned at the top, so the caller gets a usable number
        // along with the false answer.
        return false;
    }
    val = *stored;
    return true;
}

bool CPrefKeyManager::SetKeyVal(std::string_view key, const std::string& val) { return Store().SetString(key, val); }

bool CPrefKeyManager::GetKeyVal(std::string_view key, std::string& val, const std::string& default_val) {
    // Copy first: `default_val` may alias `val`.
    std::string fallback = default_val;
    val = std::move(fallback);
    const std::string* stored = FindTyped<std::string>(key, "a string");
    if (!stored) return false;
    val = *stored;
    return true;
}

bool CPrefKeyManager::SetKeyVal(std::string_view key, engine::Vec3 val) {
    const std::string k(key);
    // Each result goes into its own variable so that all three writes are attempted. Chaining the
    // calls with && would skip y and z after a failed x.
    const bool x = Store().SetFloat(k + ".x", val.x);
    const bool y = Store().SetFloat(k + ".y", val.y);
    const bool z = Store().SetFloat(k + ".z", val.z);
    return x && y && z;
}

bool CPrefKeyManager::GetKeyVal(std::string_view key, engine::Vec3& val, engine::Vec3 default_value) {
    // The whole vector is set first because the early returns below skip the later components.
    // With default (0, 0, 0) and only ".x" stored as 5, val ends as (5, 0, 0) and the answer is
    // false.
    val = default_value;
    const std::string k(key);
    if (!GetKeyVal(k + ".x", val.x, default_value.x)) return false;
    if (!GetKeyVal(k + ".y", val.y, default_value.y)) return false;
    return GetKeyVal(k + ".z", val.z, default_value.z);
}

// --- CBinaryKeySaverLoader ---------------------------------------------------------------------

void CBinaryKeySaverLoader::Init(const std::string& prefix, int32_t max_key) {
    assert(max_key >= 0);
    Prefix = prefix;
    // Where asserts are compiled out, a negative count becomes 0 here; -3 then gives an empty
    // array instead of a huge size after the cast.
    MaxKey = std::max(max_key, 0);
    Keys.assign(static_cast<size_t>(MaxKey), false);
    MarkInited(Prefix);
    for (int32_t i = 0; i < MaxKey; ++i) {
        // The value is read into a local because an element of vector<bool> is a proxy and cannot
        // bind to the bool& that GetKeyVal takes.
        bool val = false;
        CPrefKeyManager::GetKeyVal(ElementKey(Prefix, i), val, false);
        Keys[static_cast<size_t>(i)] = val;
    }
}

void CBinaryKeySaverLoader::SetKey(int32_t ind, bool val) {
    assert(InRange(ind, Keys.size()));
    // The assert stops a debug build; with asserts disabled, an index out of range is ignored and
    // neither memory nor the store changes.
    if (!InRange(ind, Keys.size())) return;
    Keys[static_cast<size_t>(ind)] = val;
    // The store's answer is dropped, so after a failed write the element keeps the new value in
    // memory for this run.
    CPrefKeyManager::SetKeyVal(ElementKey(Prefix, ind), val);
}

bool CBinaryKeySaverLoader::GetKey(int32_t ind) const {
    assert(InRange(ind, Keys.size()));
    return InRange(ind, Keys.size()) && Keys[static_cast<size_t>(ind)];
}

// --- CIntegerKeySaverLoader --------------------------------------------------------------------

void CIntegerKeySaverLoader::Init(const std::string& prefix, int32_t max_key) {
    assert(max_key >= 0);
    Prefix = prefix;
    MaxKey = std::max(max_key, 0);
    // Calling Init again discards the elements in memory and rebuilds them from the store under
    // the new prefix and count.
    Keys.assign(static_cast<size_t>(MaxKey), 0);
    MarkInited(Prefix);
    for (int32_t i = 0; i < MaxKey; ++i)
        CPrefKeyManager::GetKeyVal(ElementKey(Prefix, i), Keys[static_cast<size_t>(i)], 0);
}

void CIntegerKeySaverLoader::SetKey(int32_t ind, int32_t val) {
    assert(InRange(ind, Keys.size()));
    if (!InRange(ind, Keys.size())) return;
    Keys[static_cast<size_t>(ind)] = val;
    CPrefKeyManager::SetKeyVal(ElementKey(Prefix, ind), val);
}

int32_t CIntegerKeySaverLoader::GetKey(int32_t ind) const {
    assert(InRange(ind, Keys.size()));
    // An index out of range reads as 0 when asserts are disabled, the same value as an element
    // that was never stored.
    return InRange(ind, Keys.size()) ? Keys[static_cast<size_t>(ind)] : 0;
}

void CIntegerKeySaverLoader::IncreaseBy(int32_t ind, int32_t val) {
    // Stored counts are outside input: a huge one must saturate, not overflow.
    const int64_t sum = static_cast<int64_t>(GetKey(ind)) + val;
    // The limits are int64 because std::clamp needs all three arguments of one type. With
    // 2147483000 stored and 1000 added, the sum 2147484000 is held at 2147483647, and the cast
    // back to int32 then loses nothing.
    const int64_t lo = std::numeric_limits<int32_t>::min();
    const int64_t hi = std::numeric_limits<int32_t>::max();
    SetKey(ind, static_cast<int32_t>(std::clamp(sum, lo, hi)));
}

// --- CEntityPrefsKey ---------------------------------------------------------------------------

std::string CEntityPrefsKey::GetKey(std::string_view param_name) const {
    // PublicKey "Door", PrivateKeyInd 2 and param_name "Level" give "pubDoorpriv2Level". Values
    // already stored are found only by this exact text, so changing the format or an entity's two
    // fields makes them read as absent.
    std::string key = "pub";
    key += PublicKey;
    key += "priv";
    key += std::to_string(PrivateKeyInd);
    key += param_name;
    return key;
}
