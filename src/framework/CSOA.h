// The bus's face (CSOA, static operations only) and the key-to-subject map behind it
// (CSubjectContainer). Main thread only; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSubject.h"

/// Owns the subjects, one per key. The creator fills it with keys 1 .. 256 at start-up.
class CSubjectContainer {
public:
    CSubjectContainer() = default;
    CSubjectContainer(const CSubjectContainer&) = delete;
    CSubjectContainer& operator=(const CSubjectContainer&) = delete;

    /// Registers `subject` under `key` and sets its key. When the key is taken the first
    /// subject stays and is returned (the new one is dropped unchanged). Null on failure,
    /// with "Subject Creation error during at <error> <key>" in the log.
    ISubject* AddSubject(int key, std::unique_ptr<ISubject> subject);
    /// Subscribes a scene-bound observer (dropped at scene teardown). False (and an error
    /// line) when no subject has the key.
    bool SubscribeToSubject(int key, IObserver* observer);
    /// False (and an error line) when no subject has the key.
    bool Unsubscribe(int key, IObserver* observer);
    /// the subject of `key`, or null
    ISubject* GetSubject(int key) const;
    /// Drops every subject (and with them every subscription).
    void Reset();
    void RemoveAllObservers();
    void UnsubscribeAllSceneDependentSubscribers();

    std::unordered_map<int32_t, std::unique_ptr<ISubject>> Subjects;
};

/// The bus. One instance, made on first use by any operation and kept to the end of the
/// process. Subscribe, Publish and Unsubscribe on a key without a subject (0, negative, above
/// 256, or any key before the creator ran) change nothing, log an error line naming the
/// operation and the key, and return false.
class CSOA {
public:
    static CSOA& GetInstance();

    static bool Subscribe(int subject_key, IObserver* subscriber, bool unsubscribe_when_scene_unload);
    /// Delivers `args` (may be null) to the key's observers before returning; handlers may
    /// publish further, depth-first. A handler's exception stops delivery and propagates.
    static bool Publish(int subject_key, CObserverArgs* args);
    static bool Unsubscribe(int subject_key, IObserver* observer);
    /// Drops every scene-bound subscription; called when the scene is torn down.
    static void OnSceneDestroyed();
    /// Registers a subject (the creator's job); see CSubjectContainer::AddSubject.
    static ISubject* AddSubject(int key, std::unique_ptr<CSubject> subject);
    /// Drops every subject (the creator's job, before it makes them).
    static void Reset();

    CSubjectContainer Container;

private:
    CSOA() = default;
    static inline std::unique_ptr<CSOA> Instance;
};
