// Job groups and the job manager's own stepping and debug toggle.
#include "framework/CJobManagerBase.h"

#include <algorithm>

#include "engine/context/Context.h"

bool CJobGroup::GetIsCompleted() {
    bool completed = true;
    // Every job loads, even after one fell short, so all counts are fresh afterwards.
    for (const engine::Ref<CJobBase>& ref : Jobs) {
        CJobBase* job = ref.Get();
        if (job == nullptr) continue;
        job->Load();
        if (job->TotalCompleteCount < job->LoopCountForJobComplete) completed = false;
    }
    return completed;
}

void CJobGroup::CheckGroupedCompletion() {
    if (GetIsCompleted()) return;
    for (const engine::Ref<CJobBase>& ref : Jobs) {
        CJobBase* job = ref.Get();
        if (job == nullptr) continue;
        job->TotalCompleteCount = 0;
        job->Save();
    }
}

void CJobManagerBase::Start() { Setup(); }

void CJobManagerBase::AddJob(CJobBase* job) {
    if (job == nullptr) return;
    ActiveJobs.emplace_back(job);
    job->SetJobManager(this);
}

void CJobManagerBase::RemoveJob(CJobBase* job) {
    const engine::Ref<CJobBase> ref(job);
    std::erase_if(ActiveJobs, [&](const engine::Ref<CJobBase>& j) { return j == ref; });
}

CJobGroup& CJobManagerBase::CreateGroup() {
    JobGroups.push_back(std::make_unique<CJobGroup>());
    return *JobGroups.back();
}

void CJobManagerBase::Update() {
    if (IsEnabled) {
        const float dt = engine::Ctx().time.GetDeltaTime();
        // Index loop: a job's step may add jobs; those wait for the next frame.
        const size_t count = ActiveJobs.size();
        for (size_t i = 0; i < count && i < ActiveJobs.size(); ++i)
            if (CJobBase* job = ActiveJobs[i].Get()) job->ExternalUpdate(dt);
    }
    const engine::Input& input = engine::Ctx().input;
    if (input.GetKey(engine::Key::RightShift) && input.GetKeyDown(engine::Key::T)) {
        IsEnabled = !IsEnabled;
        if (IsEnabled) {
            OnEnabled();
        } else {
            OnDisabled();
        }
    }
}
