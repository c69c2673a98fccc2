// The job life cycle: registration, stepping, the state machine and the stored count.
#include "framework/CJobBase.h"

#include "engine/context/Context.h"
#include "framework/CGameSubjects.h"
#include "framework/CJobManagerBase.h"
#include "framework/CJobRunner.h"
#include "framework/CPrefKeyManager.h"
#include "framework/Time.h"

namespace {

// False only for UpdatedByHost, the one policy under which a job needs no runner.
bool IsRunnerStepped(EUpdateMethod policy) { return policy != EUpdateMethod::UpdatedByHost; }
}  // namespace

void CJobBase::UpdateObserver(CObserverArgs* obj) {
    // The null test must come first, since the key is read through the same pointer.
    if (obj == nullptr || obj->Key != CGameSubjects::AllKeyDeleted) return;
    TotalCompleteCount = 0;
    Save();
}

void CJobBase::OnEnable() {
    if (!engine::Ctx().is_playing) return;
    if (CJobRunner::Instance != nullptr) {
        CJobRunner::Instance->Register(this);
    } else if (IsRunnerStepped(UpdatePolicy)) {
        engine::Ctx().log.Error("CJobBase: no CJobRunner in the scene, job " + std::to_string(JobId) +
                                " is not stepped");
    }
}

void CJobBase::OnDisable() {
    if (!engine::Ctx().is_playing) return;
    // The instance is null once the runner is destroyed, so a job disabled after that has no list
    // to leave.
    if (CJobRunner::Instance != nullptr) CJobRunner::Instance->UnRegister(this);
}

void CJobBase::Start() {
    if (!engine::Ctx().is_playing) return;
    Load();
}

// JobId 7 gives "job_7_completecount"; persistent jobs that share an id therefore share one stored
// count.
std::string CJobBase::StoreKey() const { return "job_" + std::to_string(JobId) + "_completecount"; }

void CJobBase::Save() {
    if (!SaveEnabled || !IsPersistent) return;
    CPrefKeyManager::SetKeyVal(StoreKey(), TotalCompleteCount);
}

void CJobBase::Load() {
    if (!LoadEnabled || !IsPersistent) return;
    // Overwrites the count in memory, so an increment that was not saved is lost here.
    CPrefKeyManager::GetKeyVal(StoreKey(), TotalCompleteCount, 0);
}

void CJobBase::OnStarted() {
    if (JobOnStartedCallBack) JobOnStartedCallBack(this);
}

void CJobBase::OnComplete() {
    if (JobOnCompleteCallBack) JobOnCompleteCallBack(this);
}

// Because the count is kept, a job with count 1 of 1 goes from Init to PreviouslyCompleted on its
// next step, not back to Idle.
void CJobBase::Reset() {
    JobState = EJobstate::Init;
    StartSignalReceived = false;
    CompleteSignalReceived = false;
    IsCompleted = false;
}

// Handles one state per call, so a full cycle from Idle takes at least five steps.
void CJobBase::JobStateMachine() {
    switch (JobState) {
        case EJobstate::Init:
            InitOnce();
            JobState = TotalCompleteCount < LoopCountForJobComplete ? EJobstate::Idle : EJobstate::PreviouslyCompleted;
            break;
        case EJobstate::Idle:
            // A start signal refused by GetIsEligbleToStart stays set and is tried again on the
            // next step.
            if ((StartSignalReceived && GetIsEligbleToStart()) || AutoStartEnabled) {
                StartSignalReceived = false;
                // Drops a complete signal that arrived before the start; one raised later, in
                // OnStarted, survives and ends the cycle after a single OnUpdate.
                CompleteSignalReceived = false;
                IsCompleted = false;
                JobState = EJobstate::Started;
            }
            break;
        case EJobstate::Started:
            OnStarted();
            // Assigned after the hook, so a Reset called inside OnStarted does not keep the job in
            // Init.
            JobState = EJobstate::Updating;
            break;
        case EJobstate::Updating:
            OnUpdate();
            if (CompleteSignalReceived) JobState = EJobstate::Completed;
            break;
        case EJobstate::Completed:
            OnComplete();
            PostCompleteTimeRefSec = GameNow();
            JobState = EJobstate::PostComplete;
            break;
        case EJobstate::PostComplete:
            // The comparison is strict: even with PostWaitSec 0, game time must move on before the
            // pause ends.
            if (GameNow() - PostCompleteTimeRefSec > PostWaitSec) {
                IsCompleted = true;
                // Counted before OnPostComplete so the hook sees the new total, and saved after it
                // so a change made there is stored too. With a limit of 2, the first cycle gives 1
                // and returns to Idle, the second gives 2 and ends in LoopCompleted.
                ++TotalCompleteCount;
                OnPostComplete();
                Save();
                JobState = TotalCompleteCount < LoopCountForJobComplete ? EJobstate::Idle : EJobstate::LoopCompleted;
            }
            break;
        // Replays the completion hooks without OnStarted, a pause or another count.
        case EJobstate::PreviouslyCompleted:
            IsCompleted = true;
            OnComplete();
            OnSkipped();
            OnPostComplete();
            JobState = EJobstate::LoopCompleted;
            break;
        case EJobstate::WaitCommand:
        case EJobstate::LoopCompleted: break;
    }
}

void CJobBase::ExternalUpdate(float delta_time) {
    DeltaTimeSec = delta_time;
    if (CanUpdate()) JobStateMachine();
}

bool CJobBase::CanUpdate() const {
    // The component's own switch, as hosts step jobs whose objects may be hidden.
    if (!GetEnabled()) return false;
    if (UpdateStartMode == EUpdateStartMode::Immediate) return true;
    // The emptiness test guards the call, as invoking an empty std::function throws.
    return !IsGameRunning || IsGameRunning();
}

// JobState is untouched: a job in LoopCompleted runs again only after Reset.
void CJobBase::InvalidateLoopComplete() {
    TotalCompleteCount = 0;
    Save();
}

bool CJobBase::GetIsLoopCompleted() {
    Load();
    return TotalCompleteCount >= LoopCountForJobComplete;
}

void CJobBase::SetJobManager(CJobManagerBase* val) { JobManager = val; }

CJobManagerBase* CJobBase::GetJobManager() const { return JobManager.Get(); }
