// CJobGroup (jobs that complete together or not at all) and CJobManagerBase (the scene
// component that steps a feature's jobs itself, e.g. a tutorial's steps).
#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "framework/CJobBase.h"

/// A completion unit over several jobs. Not a component: its manager owns it.
class CJobGroup {
public:
    void AddToGroup(CJobBase* job) { Jobs.emplace_back(job); }
    /// Loads every job's stored count; true when each reached its LoopCountForJobComplete.
    /// An empty group counts as completed; a destroyed job is left out.
    bool GetIsCompleted();
    /// When the group is not completed, every job's count := 0 and is saved, so a half-done
    /// group starts over as a whole.
    void CheckGroupedCompletion();

    std::vector<engine::Ref<CJobBase>> Jobs;
};

/// Steps ActiveJobs every frame while enabled, as the runner would; its jobs are usually
/// UpdatedByHost so nothing else steps them. Right Shift + T flips IsEnabled (debug).
class CJobManagerBase : public engine::Component {
    SA_COMPONENT(CJobManagerBase)
public:
    void Awake() override {}
    /// Calls Setup().
    void Start() override;
    /// Empty hook for subclasses, called at start.
    virtual void Setup() {}
    /// Appends to ActiveJobs and makes this the job's manager.
    virtual void AddJob(CJobBase* job);
    /// Removes the job from ActiveJobs (every occurrence).
    virtual void RemoveJob(CJobBase* job);
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    void Update() override;

    /// A new group, kept by the manager; the reference stays valid while the manager lives.
    CJobGroup& CreateGroup();
    void SetIsEnabled(bool val) { IsEnabled = val; }
    bool GetIsEnabled() const { return IsEnabled; }

    /// A copy starts with no jobs and no groups: those are the original's, and the copy's own
    /// Setup lists its jobs.
    CJobManagerBase() = default;
    CJobManagerBase(const CJobManagerBase& other) : engine::Component(other), IsEnabled(other.IsEnabled) {}

    std::vector<std::unique_ptr<CJobGroup>> JobGroups;
    std::vector<engine::Ref<CJobBase>> ActiveJobs;
    bool IsEnabled = false;
};
