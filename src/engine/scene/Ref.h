// Ref<T>: a weak, generational handle to an engine object. It reads as null once its target is
// destroyed, so code that keeps references across frames can null-check instead of dangling.
#pragma once

#include <type_traits>

#include "engine/scene/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Reset(object); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) { Reset(other.Get()); }

    void Reset(T* object = nullptr) {
        if (object) {
            const Object* base = object;
            slot_ = base->Slot();
            generation_ = base->Generation();
        } else {
            slot_ = 0;
            generation_ = 0;
        }
    }

    /// the target, or nullptr once it was destroyed
    T* Get() const {
        if (slot_ == 0) return nullptr;
        return static_cast<T*>(ObjectTable::Resolve(slot_, generation_));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    /// same target (two dead handles to different targets are not equal)
    template <class U>
    bool operator==(const Ref<U>& o) const { return slot_ == o.slot_ && generation_ == o.generation_; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    template <class U>
    friend class Ref;
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace engine
