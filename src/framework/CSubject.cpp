// Subscription list of one bus channel, and the observer side of the subscription record.
#include "framework/CSubject.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

#include "engine/core/Context.h"

namespace {

void LogInfo(std::string_view message) {
    if (engine::HasContext()) engine::Ctx().log.Info(message);
    else std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace

// ---- IObserver -----------------------------------------------------------------------------

IObserver::~IObserver() {
    // DropObserver leaves subscribed_subjects_ alone. Unsubscribe would call back into
    // ForgetSubject and shrink the vector this loop is walking.
    for (CSubject* subject : subscribed_subjects_) subject->DropObserver(this);
}

// Fills the gap with the last element, so order is not kept: forgetting A in [A, B, C] leaves [C,
// B].
void IObserver::ForgetSubject(CSubject* subject) {
    auto it = std::find(subscribed_subjects_.begin(), subscribed_subjects_.end(), subject);
    assert(it != subscribed_subjects_.end() && "observer and subject disagree on a subscription");
    // With asserts compiled out, this keeps the code below from writing through end().
    if (it == subscribed_subjects_.end()) return;
    *it = subscribed_subjects_.back();
    subscribed_subjects_.pop_back();
}

// ---- CSubject ------------------------------------------------------------------------------

CSubject::~CSubject() {
    assert(notify_depth_ == 0 && "a subject was destroyed by one of its own handlers");
    // Observers may outlive the subject. A pointer left in their records would make ~IObserver
    // call into a destroyed subject.
    for (const CObserverContainer& entry : observers)
        if (entry.Observer) entry.Observer->ForgetSubject(this);
}

void CSubject::Subscribe(IObserver* observer, bool unsubscribe_when_scene_unload) {
    assert(observer && "subscribing a null observer");
    if (!observer) return;
    // Removed entries are null and never match, so an observer that unsubscribes and resubscribes
    // during a walk gets a new entry at the end.
    for (const CObserverContainer& entry : observers) {
        if (entry.Observer == observer) {
            LogInfo("Already Added Observer");
            return;
        }
    }
    observers.push_back(CObserverContainer{observer, unsubscribe_when_scene_unload});
    // Both lists must change together: this back link is what lets the observer's destructor find
    // the subject.
    observer->subscribed_subjects_.push_back(this);
}

void CSubject::Unsubscribe(IObserver* observer) {
    if (!observer) return;
    for (size_t i = 0; i < observers.size(); ++i) {
        if (observers[i].Observer == observer) {
            RemoveEntry(i);
            CompactIfIdle();
            return;
        }
    }
}

// The walk stops at the size the list had when it began, so entries appended by handlers wait
// for the next publication; removals only null an entry while a walk runs, so indices stay put.
void CSubject::Notify(CObserverArgs* args) {
    // The key is stamped once, before the walk. A handler that publishes the same record under
    // another key changes what the remaining observers read, so nested publications need their own
    // record.
    if (args) args->Key = SubjectKey;

    // The destructor also runs when a handler throws, so the depth always comes back down and
    // compaction is not blocked for good.
    struct WalkGuard {
        CSubject& subject;
        explicit WalkGuard(CSubject& s) : subject(s) { ++subject.notify_depth_; }
        ~WalkGuard() {
            --subject.notify_depth_;
            subject.CompactIfIdle();
        }
    } guard(*this);

    const size_t end = observers.size();
    for (size_t i = 0; i < end; ++i) {
        // The entry is read afresh by index, because a handler's Subscribe may reallocate the
        // vector and a removal may have nulled the entry.
        IObserver* observer = observers[i].Observer;
        if (observer) observer->UpdateObserver(args);
    }
}

void CSubject::RemoveAllObservers() {
    for (size_t i = 0; i < observers.size(); ++i)
        if (observers[i].Observer) RemoveEntry(i);
    CompactIfIdle();
}

void CSubject::UnsubscribeAllSceneDependentSubscribers() {
    for (size_t i = 0; i < observers.size(); ++i)
        if (observers[i].Observer && observers[i].UnsubscribeWhenSceneUnload) RemoveEntry(i);
    CompactIfIdle();
}

void CSubject::RemoveEntry(size_t index) {
    // This must precede DropEntry, which nulls the pointer used here.
    observers[index].Observer->ForgetSubject(this);
    DropEntry(index);
}

// The entry must still be live, since a second drop would count it twice and make GetObserverCount
// too low.
void CSubject::DropEntry(size_t index) {
    observers[index].Observer = nullptr;
    ++removed_count_;
}

void CSubject::DropObserver(IObserver* observer) {
    for (size_t i = 0; i < observers.size(); ++i) {
        if (observers[i].Observer == observer) {
            DropEntry(i);
            CompactIfIdle();
            return;
        }
    }
}

void CSubject::CompactIfIdle() {
    // If an entry is removed at depth 2, the inner guard lowers the depth to 1 and erases nothing;
    // the outer one reaches 0 and erases it.
    if (notify_depth_ > 0 || removed_count_ == 0) return;
    std::erase_if(observers, [](const CObserverContainer& e) { return e.Observer == nullptr; });
    removed_count_ = 0;
}
