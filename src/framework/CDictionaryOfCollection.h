// CDictionaryOfCollection: sets of component handles filed under int32 keys, and the set type
// it holds (CComponentSet), which keeps insertion order so queries answer the same way on
// every run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/scene/Ref.h"

/// A set of components by handle: each at most once, iterated in the order added. A destroyed
/// member reads as null and is skipped by ForEachLive; it is never handed out.
template <class T>
class CComponentSet {
public:
    /// False when `item` is already in (or null).
    bool Add(T* item) {
        if (item == nullptr || !ids_.insert(IdOf(item)).second) return false;
        items_.emplace_back(item);
        return true;
    }
    /// False when `item` was not in. Keeps the order of the others.
    bool Remove(T* item) {
        if (item == nullptr || ids_.erase(IdOf(item)) == 0) return false;
        const engine::Ref<T> ref(item);
        items_.erase(std::find(items_.begin(), items_.end(), ref));
        return true;
    }
    bool Contains(const T* item) const { return item != nullptr && ids_.contains(IdOf(item)); }
    /// members ever added and not removed, destroyed ones included
    size_t Size() const { return items_.size(); }
    /// Calls `f(T&)` for every live member in order; stops early when `f` returns false.
    template <class F>
    void ForEachLive(F&& f) const {
        for (const engine::Ref<T>& ref : items_)
            if (T* item = ref.Get())
                if (!f(*item)) return;
    }

private:
    // Instance ids are never reused, so a destroyed member cannot be mistaken for a new one.
    static int64_t IdOf(const T* item) { return static_cast<const engine::Object*>(item)->GetInstanceId(); }

    std::vector<engine::Ref<T>> items_;
    std::unordered_set<int64_t> ids_;
};

/// Adding under a missing key creates its set; removing under one does nothing; reading one
/// yields no set.
template <class T>
class CDictionaryOfCollection {
public:
    void Add(int32_t key, T* item) { Collections[key].Add(item); }
    void Remove(int32_t key, T* item) {
        auto it = Collections.find(key);
        if (it != Collections.end()) it->second.Remove(item);
    }
    /// the set under `key`, or null
    const CComponentSet<T>* Get(int32_t key) const {
        auto it = Collections.find(key);
        return it == Collections.end() ? nullptr : &it->second;
    }

    std::unordered_map<int32_t, CComponentSet<T>> Collections;
};
