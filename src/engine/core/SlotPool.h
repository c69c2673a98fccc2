// SlotPool: numbered slots with generations, the identity behind every engine handle (objects,
// routines, tweens). A SlotHandle names a pool, a slot and the use of that slot it was made for;
// it resolves only while that use lasts, so a handle to something gone reads as null.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class SlotPool;

namespace detail {

/// The part of a pool its handles share. The pool holds one reference and every handle one;
/// when the pool goes it empties every slot first, so a handle that outlives its pool (kept by
/// a test, a static, a record of a dead engine) reads as null instead of dangling.
struct SlotTable {
    struct Slot {
        void* item = nullptr;     // null unless the slot is in use
        uint32_t generation = 1;  // bumped when a use ends: handles to the old use stop matching
        bool taken = false;       // allocated and not yet freed (may be retired)
    };
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never used: the null handle's
    std::vector<uint32_t> free;                      // freed slots, reused last-freed first
    size_t taken = 0;
    uint32_t refs = 1;  // main thread only, like everything that holds handles

    void* Resolve(uint32_t index, uint32_t generation) const {
        const Slot& s = slots[index];
        return s.generation == generation ? s.item : nullptr;
    }
    static void Acquire(SlotTable* table) {
        if (table) ++table->refs;
    }
    // GCC 12's use-after-free check, following two handles to one table inlined side by side,
    // takes the second handle's decrement for a read of the table the first one freed; the
    // count reaches zero only once, so no path reads a freed table.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    static void Release(SlotTable* table) {
        if (table && --table->refs == 0) delete table;
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
};

}  // namespace detail

/// A weak reference to one use of one slot. Copyable; Get() is null once that use ended (the
/// slot was retired or freed) or the pool is gone, and stays null when the slot is reused.
class SlotHandle {
public:
    SlotHandle() = default;
    SlotHandle(const SlotHandle& o) : table_(o.table_), index_(o.index_), generation_(o.generation_) {
        detail::SlotTable::Acquire(table_);
    }
    SlotHandle(SlotHandle&& o) noexcept
        : table_(std::exchange(o.table_, nullptr)), index_(o.index_), generation_(o.generation_) {}
    SlotHandle& operator=(SlotHandle o) noexcept {
        std::swap(table_, o.table_);
        index_ = o.index_;
        generation_ = o.generation_;
        return *this;
    }
    ~SlotHandle() { detail::SlotTable::Release(table_); }

    /// the item of the use this handle was made for, or nullptr once that use ended
    void* Get() const { return table_ ? table_->Resolve(index_, generation_) : nullptr; }
    /// true for a default-made handle (which resolves to nothing)
    bool IsNull() const { return table_ == nullptr; }
    /// same pool, slot and use; two handles to different ended uses are not equal
    bool operator==(const SlotHandle& o) const {
        return table_ == o.table_ && index_ == o.index_ && generation_ == o.generation_;
    }

private:
    template <class T>
    friend class SlotPool;
    SlotHandle(detail::SlotTable* table, uint32_t index, uint32_t generation)
        : table_(table), index_(index), generation_(generation) {
        detail::SlotTable::Acquire(table_);
    }
    detail::SlotTable* table_ = nullptr;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

/// Slots holding pointers to `T` (not owned). A slot's life: Allocate (in use; handles made now
/// resolve to its item), Retire (the use ends: those handles read null; the slot stays taken, so
/// its owner can still tidy up the item), Free (back for reuse). Slot numbers start at 1.
template <class T>
class SlotPool {
public:
    SlotPool() : table_(new detail::SlotTable()) {}
    ~SlotPool() {
        for (auto& s : table_->slots) s.item = nullptr;
        detail::SlotTable::Release(table_);
    }
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    /// Takes a slot (the last freed one first) for `item`, which may be set later with Set.
    uint32_t Allocate(T* item = nullptr) {
        uint32_t index;
        if (!table_->free.empty()) {
            index = table_->free.back();
            table_->free.pop_back();
        } else {
            index = static_cast<uint32_t>(table_->slots.size());
            table_->slots.emplace_back();
        }
        detail::SlotTable::Slot& s = table_->slots[index];
        assert(!s.taken);
        s.taken = true;
        s.item = item;
        ++table_->taken;
        return index;
    }
    /// Points a taken slot at `item` (an owner that picks its pooled item after the slot). A
    /// taken slot without an item resolves nothing and cannot be retired.
    void Set(uint32_t index, T* item) {
        assert(table_->slots[index].taken && "set on a free slot");
        table_->slots[index].item = item;
    }
    /// Ends the slot's current use: every handle made for it reads null from now on. The slot
    /// stays taken until Free. Retiring a retired slot does nothing.
    void Retire(uint32_t index) {
        detail::SlotTable::Slot& s = table_->slots[index];
        assert(s.taken);
        if (!s.item) return;
        s.item = nullptr;
        ++s.generation;
    }
    /// Retires the slot if it is still in use and gives it back for reuse.
    void Free(uint32_t index) {
        detail::SlotTable::Slot& s = table_->slots[index];
        assert(s.taken && "slot freed twice");
        if (s.item) {
            s.item = nullptr;
            ++s.generation;
        }
        s.taken = false;
        --table_->taken;
        table_->free.push_back(index);
    }

    /// the item of slot `index` while its use `generation` lasts, else nullptr
    T* Get(uint32_t index, uint32_t generation) const {
        return index < table_->slots.size() ? static_cast<T*>(table_->Resolve(index, generation)) : nullptr;
    }
    /// the item a handle resolves to, when the handle comes from this pool
    T* Get(const SlotHandle& handle) const { return handle.table_ == table_ ? static_cast<T*>(handle.Get()) : nullptr; }
    /// a handle to the slot's current use; the null handle for a slot not in use (a handle to
    /// a retired slot's generation would come alive again when the slot is reused)
    SlotHandle Handle(uint32_t index) const {
        if (!IsLive(index)) return {};
        return SlotHandle(table_, index, table_->slots[index].generation);
    }
    bool IsLive(uint32_t index) const {
        return index < table_->slots.size() && table_->slots[index].taken && table_->slots[index].item;
    }
    /// slots taken (in use or retired and not yet freed)
    size_t TakenCount() const { return table_->taken; }
    /// slots ever made (diagnostics: stays flat while items come and go)
    size_t Capacity() const { return table_->slots.size() - 1; }

private:
    detail::SlotTable* table_;
};

}  // namespace engine
