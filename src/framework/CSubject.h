// One channel of the bus (CSubject, behind ISubject) and the subscriber interface (IObserver).
// Observers and subjects know each other only through the subscription list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/CObserverArgs.h"

class CSubject;

/// The subscriber interface. A class listening to several keys implements UpdateObserver once
/// and dispatches on obj->Key. An observer unsubscribes itself from every subject when it is
/// destroyed, so a destroyed component is never called.
class IObserver {
public:
    /// `obj` is the publisher's record (null when the publisher passed null); valid only
    /// during the call.
    virtual void UpdateObserver(CObserverArgs* obj) = 0;

protected:
    IObserver() = default;
    // A copy (a cloned component) is a new listener: it starts with no subscriptions, and
    // assigning keeps the target's own ones.
    IObserver(const IObserver&) {}
    IObserver& operator=(const IObserver&) { return *this; }
    virtual ~IObserver();

private:
    friend class CSubject;
    void ForgetSubject(CSubject* subject);
    // Where this observer stands on a subject's list: subscribing and unsubscribing look here
    // (a handful of entries) instead of searching lists thousands long.
    struct Subscription {
        CSubject* subject;
        size_t index;  // into the subject's list
    };
    Subscription* Find(const CSubject* subject);
    // Subjects that list this observer, one entry per subscription; usually a handful.
    std::vector<Subscription> subscribed_subjects_;
};

/// The channel interface, in the order its implementations define the operations.
class ISubject {
public:
    virtual ~ISubject() = default;
    virtual void Subscribe(IObserver* observer, bool unsubscribe_when_scene_unload) = 0;
    virtual void Unsubscribe(IObserver* observer) = 0;
    virtual void SetKey(int val) = 0;
    virtual void Notify(CObserverArgs* args) = 0;
    virtual void RemoveAllObservers() = 0;
};

/// An ordered list of subscriptions. Publication calls each observer in subscription order.
/// Handlers may change the list of the subject that is notifying them: an entry removed during
/// the walk is not called, an entry added is first called on the next publication.
class CSubject : public ISubject {
public:
    /// One subscription. A removed entry's Observer is null until the list is compacted.
    struct CObserverContainer {
        IObserver* Observer = nullptr;
        bool UnsubscribeWhenSceneUnload = true;
    };

    CSubject() = default;
    ~CSubject() override;
    CSubject(const CSubject&) = delete;
    CSubject& operator=(const CSubject&) = delete;

    /// Appends a subscription; an observer already on the list stays as it was, with its
    /// first flag, and "Already Added Observer" is logged. `observer` must not be null.
    void Subscribe(IObserver* observer, bool unsubscribe_when_scene_unload) override;
    /// Removes the observer's subscription; an observer not on the list is ignored silently.
    void Unsubscribe(IObserver* observer) override;
    void SetKey(int val) override { SubjectKey = val; }
    /// Stamps args->Key with this subject's key (when args is not null), then calls every
    /// observer in order. An exception from a handler stops the walk and reaches the caller.
    void Notify(CObserverArgs* args) override;
    void RemoveAllObservers() override;

    int GetKey() const { return SubjectKey; }
    /// Drops the subscriptions made with unsubscribe_when_scene_unload = true; the others
    /// keep their order.
    void UnsubscribeAllSceneDependentSubscribers();
    /// live subscriptions
    size_t GetObserverCount() const { return observers.size() - removed_count_; }

private:
    friend class IObserver;
    // Takes the entry out of the observer's own record and off the list.
    void RemoveEntry(size_t index);
    // Takes the entry off the list only (the observer is going away).
    void DropEntry(size_t index);
    // Erases removed entries unless a walk is running (a walk indexes into the list), once
    // they are a good part of the list: one erase for many removals, so a wave of deaths
    // costs no walk per zombie. The live entries keep their order.
    void CompactIfIdle();

    std::vector<CObserverContainer> observers;
    int32_t SubjectKey = 0;
    int notify_depth_ = 0;      // nested Notify calls on this subject in progress
    size_t removed_count_ = 0;  // entries with a null Observer, waiting for compaction
};
