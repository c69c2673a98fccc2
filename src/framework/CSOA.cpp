// The bus: key lookup, the missing-key error path and scene teardown over all subjects.
#include "framework/CSOA.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "engine/context/Context.h"

namespace {

void LogError(std::string_view message) {
    // Subjects can be used before a context exists, so the message then goes to stderr. The
    // precision in the format is needed because a string_view need not end in a null character.
    if (engine::HasContext()) engine::Ctx().log.Error(message);
    else std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

void ReportMissingKey(std::string_view operation, int key) {
    LogError(std::string(operation) + ": no subject for key " + std::to_string(key));
}

}  // namespace

// ---- CSubjectContainer ---------------------------------------------------------------------

ISubject* CSubjectContainer::AddSubject(int key, std::unique_ptr<ISubject> subject) {
    try {
        // The first subject added under a key wins: a second one is destroyed on return and the
        // caller gets the existing one. Since this lookup precedes the null test, passing null for
        // a known key also returns the existing subject.
        if (auto it = Subjects.find(key); it != Subjects.end()) return it->second.get();
        if (!subject) {
            LogError("Subject Creation error during at no subject given " + std::to_string(key));
            return nullptr;
        }
        // The map owns the subject; the returned raw pointer is only borrowed and stays valid
        // until Reset.
        ISubject* added = Subjects.emplace(key, std::move(subject)).first->second.get();
        added->SetKey(key);
        return added;
    } catch (const std::exception& e) {
        // An exception, such as a failed allocation, ends here as a log line and a null result, so
        // callers test the pointer instead of catching.
        LogError("Subject Creation error during at " + std::string(e.what()) + " " + std::to_string(key));
        return nullptr;
    }
}

bool CSubjectContainer::SubscribeToSubject(int key, IObserver* observer) {
    ISubject* subject = GetSubject(key);
    if (!subject) {
        ReportMissingKey("CSubjectContainer::SubscribeToSubject", key);
        return false;
    }
    // Subscriptions made through the container are always flagged to end with the scene;
    // CSOA::Subscribe lets the caller choose.
    subject->Subscribe(observer, true);
    return true;
}

bool CSubjectContainer::Unsubscribe(int key, IObserver* observer) {
    ISubject* subject = GetSubject(key);
    if (!subject) {
        ReportMissingKey("CSubjectContainer::Unsubscribe", key);
        return false;
    }
    subject->Unsubscribe(observer);
    // True means that a subject exists for the key, not that the observer was subscribed to it.
    return true;
}

ISubject* CSubjectContainer::GetSubject(int key) const {
    auto it = Subjects.find(key);
    return it == Subjects.end() ? nullptr : it->second.get();
}

// This destroys the subjects themselves, so pointers obtained from AddSubject or GetSubject dangle
// afterwards and each key must be added again before use. RemoveAllObservers, by contrast, keeps
// the subjects and their keys.
void CSubjectContainer::Reset() { Subjects.clear(); }

void CSubjectContainer::RemoveAllObservers() {
    for (auto& [key, subject] : Subjects) subject->RemoveAllObservers();
}

// Only CSubject keeps the per-subscription scene flag; other ISubject kinds have nothing to drop.
void CSubjectContainer::UnsubscribeAllSceneDependentSubscribers() {
    for (auto& [key, subject] : Subjects)
        if (auto* s = dynamic_cast<CSubject*>(subject.get())) s->UnsubscribeAllSceneDependentSubscribers();
}

// ---- CSOA ----------------------------------------------------------------------------------

CSOA& CSOA::GetInstance() {
    // The bus is created on first use, with no subjects in it. A Subscribe or Publish that runs
    // before the matching AddSubject therefore logs a missing key and returns false.
    if (!Instance) Instance.reset(new CSOA());
    return *Instance;
}

bool CSOA::Subscribe(int subject_key, IObserver* subscriber, bool unsubscribe_when_scene_unload) {
    ISubject* subject = GetInstance().Container.GetSubject(subject_key);
    if (!subject) {
        ReportMissingKey("CSOA::Subscribe", subject_key);
        return false;
    }
    subject->Subscribe(subscriber, unsubscribe_when_scene_unload);
    return true;
}

bool CSOA::Publish(int subject_key, CObserverArgs* args) {
    ISubject* subject = GetInstance().Container.GetSubject(subject_key);
    if (!subject) {
        ReportMissingKey("CSOA::Publish", subject_key);
        return false;
    }
    // args is handed on unchecked, and true says only that the subject was found, not that anyone
    // was listening.
    subject->Notify(args);
    return true;
}

bool CSOA::Unsubscribe(int subject_key, IObserver* observer) {
    ISubject* subject = GetInstance().Container.GetSubject(subject_key);
    if (!subject) {
        ReportMissingKey("CSOA::Unsubscribe", subject_key);
        return false;
    }
    subject->Unsubscribe(observer);
    return true;
}

// Subscriptions made with unsubscribe_when_scene_unload set to false are meant to outlast this
// call, so their observers must unsubscribe themselves before they are destroyed.
void CSOA::OnSceneDestroyed() { GetInstance().Container.UnsubscribeAllSceneDependentSubscribers(); }

ISubject* CSOA::AddSubject(int key, std::unique_ptr<CSubject> subject) {
    // Taking a CSubject here, where the container accepts any ISubject, ensures that subjects
    // added through the bus pass the dynamic_cast in the scene teardown.
    return GetInstance().Container.AddSubject(key, std::move(subject));
}

// Only the container is emptied; the CSOA instance stays, so references from GetInstance remain
// valid.
void CSOA::Reset() { GetInstance().Container.Reset(); }
