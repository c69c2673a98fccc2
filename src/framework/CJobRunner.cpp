// The job runner's passes and its run and drop lists.
#include "framework/CJobRunner.h"

#include <algorithm>

#include "engine/context/Context.h"

namespace {
// A phase's bit in a job's membership bits: update, fixed update, late update.
int PhaseOf(EUpdateMethod policy) {
    switch (policy) {
        case EUpdateMethod::UpdateByJobRunnerInUpdate: return 0;
        case EUpdateMethod::UpdateByJobRunnerInFixedUpdate: return 1;
        case EUpdateMethod::UpdateByJobRunnerInLateUpdate: return 2;
        case EUpdateMethod::UpdatedByHost: break;
    }
    return -1;
}
}  // namespace

void CJobRunner::Awake() { Instance = this; }

void CJobRunner::OnDestroy() {
    // A newer runner's Awake may already have replaced Instance, and clearing it unconditionally
    // would lose that runner.
    if (Instance == this) Instance = nullptr;
}

void CJobRunner::Update() { RunPass(0); }

void CJobRunner::FixedUpdate() { RunPass(1); }

void CJobRunner::LateUpdate() { RunPass(2); }

CJobBase::RunnerMembership& CJobRunner::TakeMembership(CJobBase& job) const {
    CJobBase::RunnerMembership& m = job.runner_membership_;
    if (m.runner != serial_) m.runner = serial_, m.listed = m.dropping = 0;
    return m;
}

void CJobRunner::RunPass(int phase) {
    JobList& run = RunList(phase);
    JobList& drop = DropList(phase);
    // Jobs registered during the pass are appended beyond `count` and wait for the next pass.
    // The time step is read per job: inside the fixed phase it is the fixed step.
    const size_t count = run.size();
    bool gone = false;
    for (size_t i = 0; i < count; ++i) {
        CJobBase* job = run[i].Get();
        if (job == nullptr) {
            gone = true;
            continue;
        }
        job->ExternalUpdate(engine::Ctx().time.GetDeltaTime());
    }
    if (drop.empty() && !gone) return;
    // The drops, and the destroyed jobs (they unregister on their way out; this catches ones
    // that could not), leave in one walk that keeps the others' order: one walk however many
    // zombies of a wave left, where a search per drop made a wave's deaths quadratic. A drop
    // cancelled since (the job registered again) has its bit cleared and is passed over.
    const uint8_t bit = static_cast<uint8_t>(1u << phase);
    for (const engine::Ref<CJobBase>& ref : drop) {
        CJobBase* job = ref.Get();
        if (job == nullptr || job->runner_membership_.runner != serial_) continue;
        CJobBase::RunnerMembership& m = job->runner_membership_;
        if (!(m.dropping & bit)) continue;
        m.dropping = static_cast<uint8_t>(m.dropping & ~bit);
        m.listed = static_cast<uint8_t>(m.listed & ~bit);
    }
    drop.clear();
    // A job whose bits describe another runner (it registered there since) stays, as it did
    // when it was found by search.
    std::erase_if(run, [&](const engine::Ref<CJobBase>& ref) {
        const CJobBase* job = ref.Get();
        return job == nullptr || (job->runner_membership_.runner == serial_ && !(job->runner_membership_.listed & bit));
    });
}

CJobRunner::JobList& CJobRunner::RunList(int phase) {
    return phase == 0 ? RunInUpdateJobList : phase == 1 ? RunInFixedUpdateJobList : RunInLateUpdateJobList;
}

CJobRunner::JobList& CJobRunner::DropList(int phase) {
    return phase == 0   ? DestroyListInUpdateJobList
           : phase == 1 ? DestroyListInFixedUpdateJobList
                        : DestroyListInLateUpdateJobList;
}

CJobRunner::JobList* CJobRunner::RunListOf(EUpdateMethod policy) {
    const int phase = PhaseOf(policy);
    return phase < 0 ? nullptr : &RunList(phase);
}

CJobRunner::JobList* CJobRunner::DropListOf(EUpdateMethod policy) {
    const int phase = PhaseOf(policy);
    return phase < 0 ? nullptr : &DropList(phase);
}

void CJobRunner::Register(CJobBase* job) {
    if (job == nullptr) return;
    const int phase = PhaseOf(job->GetUpdatePolicy());
    if (phase < 0) return;
    const uint8_t bit = static_cast<uint8_t>(1u << phase);
    CJobBase::RunnerMembership& m = TakeMembership(*job);
    // Waiting in the drop list: the drop is cancelled (its entry there is passed over).
    m.dropping = static_cast<uint8_t>(m.dropping & ~bit);
    if (m.listed & bit) return;
    m.listed = static_cast<uint8_t>(m.listed | bit);
    RunList(phase).push_back(engine::Ref<CJobBase>(job));
}

void CJobRunner::UnRegister(CJobBase* job) {
    if (job == nullptr) return;
    CJobBase::RunnerMembership& m = TakeMembership(*job);
    // Every phase: the job's policy may have changed since it registered.
    for (int phase = 0; phase < 3; ++phase) {
        const uint8_t bit = static_cast<uint8_t>(1u << phase);
        if (!(m.listed & bit) || (m.dropping & bit)) continue;
        m.dropping = static_cast<uint8_t>(m.dropping | bit);
        DropList(phase).push_back(engine::Ref<CJobBase>(job));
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
