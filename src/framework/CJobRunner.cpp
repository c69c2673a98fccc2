// The job runner's passes and its run and drop lists.
#include "framework/CJobRunner.h"

#include <algorithm>

#include "engine/core/Context.h"

namespace {
// Steps listed jobs once per engine phase and puts off their removal until stepping is over. Each
// phase has a run list and a drop list; the phase callbacks hand their own pair to RunPass, which
// steps the jobs first and applies the drops after. Register and UnRegister pick the lists through
// RunListOf and DropListOf, and UnRegister only marks a job, so a run list does not shrink while
// RunPass walks it.
bool Contains(const CJobRunner::JobList& list, const engine::Ref<CJobBase>& job) {
    return std::find(list.begin(), list.end(), job) != list.end();
}
}  // namespace

void CJobRunner::Awake() { Instance = this; }

void CJobRunner::OnDestroy() {
    // A newer runner's Awake may already have replaced Instance, and clearing it unconditionally
    // would lose that runner.
    if (Instance == this) Instance = nullptr;
}

void CJobRunner::Update() { RunPass(RunInUpdateJobList, DestroyListInUpdateJobList); }

void CJobRunner::FixedUpdate() { RunPass(RunInFixedUpdateJobList, DestroyListInFixedUpdateJobList); }

void CJobRunner::LateUpdate() { RunPass(RunInLateUpdateJobList, DestroyListInLateUpdateJobList); }

void CJobRunner::RunPass(JobList& run, JobList& drop) {
    // Jobs registered during the pass are appended beyond `count` and wait for the next pass.
    // The time step is read per job: inside the fixed phase it is the fixed step.
    const size_t count = run.size();
    // Indexing survives the reallocation a push_back can cause when a step registers a job;
    // range-for iterators would not.
    for (size_t i = 0; i < count; ++i) {
        CJobBase* job = run[i].Get();
        if (job == nullptr) continue;
        job->ExternalUpdate(engine::Ctx().time.GetDeltaTime());
    }
    // With run {A, B, C}, if A's step unregisters B, B is still stepped in this pass and the run
    // list then becomes {A, C}.
    for (const engine::Ref<CJobBase>& gone : drop) {
        auto it = std::find(run.begin(), run.end(), gone);
        if (it != run.end()) run.erase(it);
    }
    drop.clear();
    // Destroyed jobs unregister on their way out; this only catches ones that could not.
    std::erase_if(run, [](const engine::Ref<CJobBase>& job) { return !job; });
}

CJobRunner::JobList* CJobRunner::RunListOf(EUpdateMethod policy) {
    switch (policy) {
        case EUpdateMethod::UpdateByJobRunnerInUpdate: return &RunInUpdateJobList;
        case EUpdateMethod::UpdateByJobRunnerInFixedUpdate: return &RunInFixedUpdateJobList;
        case EUpdateMethod::UpdateByJobRunnerInLateUpdate: return &RunInLateUpdateJobList;
        case EUpdateMethod::UpdatedByHost: break;
    }
    return nullptr;
}

// Must return null for the same policies as RunListOf, because Register checks only the run list
// before it dereferences this result.
CJobRunner::JobList* CJobRunner::DropListOf(EUpdateMethod policy) {
    switch (policy) {
        case EUpdateMethod::UpdateByJobRunnerInUpdate: return &DestroyListInUpdateJobList;
        case EUpdateMethod::UpdateByJobRunnerInFixedUpdate: return &DestroyListInFixedUpdateJobList;
        case EUpdateMethod::UpdateByJobRunnerInLateUpdate: return &DestroyListInLateUpdateJobList;
        case EUpdateMethod::UpdatedByHost: break;
    }
    return nullptr;
}

void CJobRunner::Register(CJobBase* job) {
    if (job == nullptr) return;
    JobList* run = RunListOf(job->GetUpdatePolicy());
    if (run == nullptr) return;
    const engine::Ref<CJobBase> ref(job);
    JobList& drop = *DropListOf(job->GetUpdatePolicy());
    if (auto it = std::find(drop.begin(), drop.end(), ref); it != drop.end()) {
        drop.erase(it);
        // The job was still listed, so cancelling the drop is enough and its position in the run
        // list is kept.
        if (Contains(*run, ref)) return;
    }
    if (!Contains(*run, ref)) run->push_back(ref);
}

void CJobRunner::UnRegister(CJobBase* job) {
    if (job == nullptr) return;
    const engine::Ref<CJobBase> ref(job);
    // Search every phase: the job's policy may have changed since it registered.
    for (EUpdateMethod policy :
         {EUpdateMethod::UpdateByJobRunnerInUpdate, EUpdateMethod::UpdateByJobRunnerInFixedUpdate,
          EUpdateMethod::UpdateByJobRunnerInLateUpdate}) {
        JobList& run = *RunListOf(policy);
        JobList& drop = *DropListOf(policy);
        // One drop entry per job is a rule: Register erases a single entry, so a second one would
        // still remove a job that had been registered again.
        if (Contains(run, ref) && !Contains(drop, ref)) drop.push_back(ref);
    }
}

void CJobRunner::OnPrerunOnce() {
    // Unlike RunPass, these loops read size() on every turn, so a job that a callback appends to
    // the current or a later list is called in the same walk.
    for (JobList* list : {&RunInUpdateJobList, &RunInFixedUpdateJobList, &RunInLateUpdateJobList})
        for (size_t i = 0; i < list->size(); ++i)
            if (CJobBase* job = (*list)[i].Get()) job->OnPrerunOnce();
}

void CJobRunner::OnLevelEnded() {
    for (JobList* list : {&RunInUpdateJobList, &RunInFixedUpdateJobList, &RunInLateUpdateJobList})
        for (size_t i = 0; i < list->size(); ++i)
            if (CJobBase* job = (*list)[i].Get()) job->OnLevelEnded();
}
