// Subscription list of one bus channel, and the observer side of the subscription record.
#include "framework/CSubject.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

#include "engine/context/Context.h"

namespace {

void LogInfo(std::string_view message) {
    if (engine::HasContext()) engine::Ctx().log.Info(message);
    else std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace

// ---- IObserver -----------------------------------------------------------------------------

IObserver::~IObserver() {
    for (const Subscription& s : subscribed_subjects_) {
        s.subject->DropEntry(s.index);
        s.subject->CompactIfIdle();
    }
}

IObserver::Subscription* IObserver::Find(const CSubject* subject) {
    for (Subscription& s : subscribed_subjects_)
        if (s.subject == subject) return &s;
    return nullptr;
}

void IObserver::ForgetSubject(CSubject* subject) {
    Subscription* s = Find(subject);
    assert(s && "observer and subject disagree on a subscription");
    if (!s) return;
    *s = subscribed_subjects_.back();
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
    if (observer->Find(this)) {
        LogInfo("Already Added Observer");
        return;
    }
    observers.push_back(CObserverContainer{observer, unsubscribe_when_scene_unload});
    observer->subscribed_subjects_.push_back({this, observers.size() - 1});
}

void CSubject::Unsubscribe(IObserver* observer) {
    if (!observer) return;
    const IObserver::Subscription* s = observer->Find(this);
    if (!s) return;
    RemoveEntry(s->index);
    CompactIfIdle();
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

void CSubject::CompactIfIdle() {
    if (notify_depth_ > 0 || removed_count_ == 0) return;
    // Removed entries wait while they are few against the list (a publication skips them):
    // each erase then pays for a quarter of the list's length in removals.
    constexpr size_t kFewRemoved = 16;
    if (removed_count_ < std::max(kFewRemoved, observers.size() / 4)) return;
    size_t kept = 0;
    for (size_t i = 0; i < observers.size(); ++i) {
        if (!observers[i].Observer) continue;
        if (kept != i) {
            observers[kept] = observers[i];
            observers[kept].Observer->Find(this)->index = kept;
        }
        ++kept;
    }
    observers.resize(kept);
    removed_count_ = 0;
}
