// UiEvent: the listener list behind Button::on_click, Toggle/Slider::on_value_changed and the
// like. Invoking it allocates nothing; listeners may add or remove listeners while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

/// Names one listener of one UiEvent, for RemoveListener. Never 0.
using ListenerId = uint32_t;

/// Listeners run in the order they were added. While an invocation is under way:
/// - a listener added is kept but first runs on the next invocation;
/// - a listener removed (or all of them, with RemoveAllListeners) is skipped at once, even
///   later in the same invocation; its std::function is destroyed only when the outermost
///   invocation has returned, so a listener may remove itself safely.
/// Nested invocations (a listener that makes the event fire again) are fine.
///
/// Copying an event gives an empty one: listeners hold captures of whoever added them, so a
/// cloned widget starts with none.
template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    UiEvent() = default;
    UiEvent(const UiEvent&) {}
    UiEvent& operator=(const UiEvent&) = delete;

    ListenerId AddListener(Listener fn) {
        const ListenerId id = next_id_++;
        if (next_id_ == 0) next_id_ = 1;
        (depth_ > 0 ? added_ : entries_).push_back(Entry{id, std::move(fn), false});
        return id;
    }

    /// Returns false when no live listener has that id.
    bool RemoveListener(ListenerId id) {
        for (std::vector<Entry>* list : {&entries_, &added_})
            for (Entry& e : *list)
                if (e.id == id && !e.removed) {
                    Drop(e);
                    Settle();
                    return true;
                }
        return false;
    }

    void RemoveAllListeners() {
        for (Entry& e : entries_) Drop(e);
        for (Entry& e : added_) Drop(e);
        Settle();
    }

    /// listeners that will run on the next invocation
    size_t ListenerCount() const {
        size_t n = 0;
        for (const Entry& e : entries_) n += e.removed ? 0 : 1;
        for (const Entry& e : added_) n += e.removed ? 0 : 1;
        return n;
    }

    void Invoke(Args... args) {
        // Only `entries_` is walked, and nothing reallocates or destroys it until the
        // outermost invocation ends, so the running std::function never moves.
        struct Depth {
            UiEvent& e;
            explicit Depth(UiEvent& ev) : e(ev) { ++e.depth_; }
            ~Depth() {
                --e.depth_;
                e.Settle();
            }
        } depth(*this);
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i)
            if (!entries_[i].removed) entries_[i].fn(args...);
    }

private:
    struct Entry {
        ListenerId id;
        Listener fn;
        bool removed;
    };

    void Drop(Entry& e) {
        e.removed = true;
        has_removed_ = true;
    }

    /// Applies removals and additions once no invocation is running.
    void Settle() {
        if (depth_ > 0) return;
        if (has_removed_) {
            std::erase_if(entries_, [](const Entry& e) { return e.removed; });
            std::erase_if(added_, [](const Entry& e) { return e.removed; });
            has_removed_ = false;
        }
        if (!added_.empty()) {
            for (Entry& e : added_) entries_.push_back(std::move(e));
            added_.clear();
        }
    }

    std::vector<Entry> entries_;
    std::vector<Entry> added_;  // added during an invocation, joined after it
    int depth_ = 0;
    bool has_removed_ = false;
    ListenerId next_id_ = 1;
};

}  // namespace engine
