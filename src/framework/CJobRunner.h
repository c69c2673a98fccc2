// CJobRunner: the scene component that steps the runner-updated jobs of its scene in the
// engine's update, fixed-update and late-update phases.
#pragma once

#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "framework/CJobBase.h"

/// One per scene. Jobs register with the current Instance when enabled, so the runner's object
/// must be created before the first job of its scene. The lists hold handles: a job destroyed
/// while listed is skipped and dropped rather than called.
class CJobRunner : public engine::Component {
    SA_COMPONENT(CJobRunner)
public:
    using JobList = std::vector<engine::Ref<CJobBase>>;

    /// the runner of the latest scene; null before the first one and after it is destroyed
    static inline CJobRunner* Instance = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    /// Appends to the run list of the job's UpdatePolicy; UpdatedByHost jobs are not listed.
    /// Registering a job that waits in a drop list cancels that drop instead (the entry stays
    /// there, passed over), so a job disabled and enabled again within a frame keeps one place
    /// and is stepped once. Constant time: the job carries where it is listed.
    void Register(CJobBase* job);
    /// Appends to the drop list of the run list that holds the job; it leaves after the
    /// current pass (or the next one, between passes), in one walk for all the pass's drops.
    /// A job not listed is ignored. Constant time.
    void UnRegister(CJobBase* job);
    /// OnPrerunOnce on every listed job: update, then fixed-update, then late-update list.
    void OnPrerunOnce();
    /// OnLevelEnded on every listed job, in the same order.
    void OnLevelEnded();

    JobList RunInUpdateJobList;
    JobList RunInFixedUpdateJobList;
    JobList RunInLateUpdateJobList;
    JobList DestroyListInUpdateJobList;
    JobList DestroyListInFixedUpdateJobList;
    JobList DestroyListInLateUpdateJobList;

private:
    /// One pass over the phase's run list: the jobs listed at its start, then the drops.
    void RunPass(int phase);
    JobList* RunListOf(EUpdateMethod policy);
    JobList* DropListOf(EUpdateMethod policy);
    JobList& RunList(int phase);
    JobList& DropList(int phase);
    /// The job's membership bits, made this runner's (cleared when they described another).
    CJobBase::RunnerMembership& TakeMembership(CJobBase& job) const;

    // Tells this runner's membership bits from another's (0 is nobody's).
    static inline uint32_t next_serial_ = 1;
    uint32_t serial_ = next_serial_++;
};
