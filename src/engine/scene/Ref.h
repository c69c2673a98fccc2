// Ref<T>: a weak, generational handle to an engine object. It reads as null once its target is
// destroyed, so code that keeps references across frames can null-check instead of dangling.
#pragma once

#include <cstddef>
#include <type_traits>

#include "engine/scene/Object.h"

namespace engine {

/// Copying costs a counter increment (the handle shares its engine's slot table, so a Ref kept
/// past its engine reads as null too); resolving is two loads and a compare.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) { Reset(object); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : handle_(other.handle_) {}

    /// Points at `object`; an object that has not joined an engine yet gives a null handle.
    void Reset(T* object = nullptr) {
        if (object) handle_ = static_cast<const Object*>(object)->Handle();
        else handle_ = SlotHandle();
    }

    /// the target, or nullptr once it was destroyed
    T* Get() const { return static_cast<T*>(static_cast<Object*>(handle_.Get())); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    /// same target (two dead handles to different targets are not equal)
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return handle_ == o.handle_;
    }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    bool operator==(const T* p) const { return Get() == p; }

private:
    template <class U>
    friend class Ref;
    SlotHandle handle_;
};

}  // namespace engine
