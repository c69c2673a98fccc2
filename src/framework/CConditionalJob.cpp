// Preconditions and triggers of chained jobs.
#include "framework/CConditionalJob.h"

#include <cassert>
#include <string>

#include "engine/context/Context.h"

// With `add_as_precondition` the link runs both ways: this job signals `job` on completion, and
// `job` is not eligible until this one is complete.
void CConditionalJob::AddTriggerJobWhenComplete(CJobBase* job, bool add_as_precondition) {
    if (job == nullptr) return;
    JobsTriggeredWhenCompleted.emplace_back(job);
    if (!add_as_precondition) return;
    auto* conditional = dynamic_cast<CConditionalJob*>(job);
    assert(conditional != nullptr && "AddTriggerJobWhenComplete: a precondition needs a CConditionalJob");
    // Where asserts are compiled out, a job of another type keeps its trigger but gets no
    // precondition.
    if (conditional != nullptr) conditional->AddPreconditionJob(this);
}

bool CConditionalJob::GetIsEligbleToStart() {
    for (const engine::Ref<CJobBase>& ref : PreconditionalJobs) {
        CJobBase* job = ref.Get();
        // A null reference counts as unmet, while an empty list makes the job eligible at once.
        if (job == nullptr || !job->GetIsComplete()) return false;
    }
    return true;
}

void CConditionalJob::OnComplete() {
    if (JobOnCompleteCallBack) JobOnCompleteCallBack(this);
}

void CConditionalJob::OnPostComplete() {
    engine::Log& log = engine::Ctx().log;
    log.Info("Triggering Job Id: " + std::to_string(JobId));
    for (const engine::Ref<CJobBase>& ref : JobsTriggeredWhenCompleted) {
        CJobBase* job = ref.Get();
        if (job == nullptr) continue;
        log.Info("Triggered Job Id: " + std::to_string(job->JobId));
        // Eligibility is not checked here: a job triggered by two preconditions is signalled when
        // the first completes, with the second still pending.
        job->SetStartSignalReceived(true);
    }
}
