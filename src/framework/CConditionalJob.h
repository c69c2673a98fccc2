// CConditionalJob: a job that may start on a signal once its precondition jobs are complete,
// and that signals the jobs it triggers after its own completion.
#pragma once

#include <vector>

#include "engine/scene/Ref.h"
#include "framework/CJobBase.h"

/// Chains jobs: A.AddTriggerJobWhenComplete(B, true) starts B (with AutoStartEnabled off) once
/// A's post-complete step has marked A completed and signalled B.
class CConditionalJob : public CJobBase {
    SA_COMPONENT(CConditionalJob)
public:
    void AddPreconditionJob(CJobBase* job) { PreconditionalJobs.emplace_back(job); }
    /// Appends `job` to the triggered list; with `add_as_precondition` also makes this job a
    /// precondition of `job`, which must then be a CConditionalJob (asserted).
    void AddTriggerJobWhenComplete(CJobBase* job, bool add_as_precondition);

    /// True when every precondition job reports GetIsComplete(); true with none. A destroyed
    /// precondition can never complete, so it keeps the job from starting.
    bool GetIsEligbleToStart() override;
    /// Invokes JobOnCompleteCallBack when set.
    void OnComplete() override;
    /// Logs "Triggering Job Id: <id>", then for each triggered job in order logs
    /// "Triggered Job Id: <its id>" and sets its start signal.
    void OnPostComplete() override;

    std::vector<engine::Ref<CJobBase>> PreconditionalJobs;
    std::vector<engine::Ref<CJobBase>> JobsTriggeredWhenCompleted;
};
