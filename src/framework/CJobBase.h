// CJobBase: the scene component with a fixed life cycle (init, idle, start, update, complete,
// post-complete pause, then another cycle or done) that gameplay controllers are built on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Reflect.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"

/// The job's life-cycle state. The values are compared and logged by number.
enum class EJobstate : int32_t {
    Init = 0,
    Idle = 1,
    Started = 2,
    Updating = 3,
    Completed = 4,
    PostComplete = 5,
    PreviouslyCompleted = 6,
    WaitCommand = 7,
    LoopCompleted = 8,
};
SA_ENUM_NAMES(EJobstate, {EJobstate::Init, "Init"}, {EJobstate::Idle, "Idle"}, {EJobstate::Started, "Started"},
              {EJobstate::Updating, "Updating"}, {EJobstate::Completed, "Completed"},
              {EJobstate::PostComplete, "PostComplete"}, {EJobstate::PreviouslyCompleted, "PreviouslyCompleted"},
              {EJobstate::WaitCommand, "WaitCommand"}, {EJobstate::LoopCompleted, "LoopCompleted"});

/// Who steps the job: a host object through ExternalUpdate, or the scene's CJobRunner in one
/// of the engine's three update phases.
enum class EUpdateMethod : int32_t {
    UpdatedByHost = 0,
    UpdateByJobRunnerInUpdate = 1,
    UpdateByJobRunnerInFixedUpdate = 2,
    UpdateByJobRunnerInLateUpdate = 3,
};
SA_ENUM_NAMES(EUpdateMethod, {EUpdateMethod::UpdatedByHost, "UpdatedByHost"},
              {EUpdateMethod::UpdateByJobRunnerInUpdate, "UpdateByJobRunnerInUpdate"},
              {EUpdateMethod::UpdateByJobRunnerInFixedUpdate, "UpdateByJobRunnerInFixedUpdate"},
              {EUpdateMethod::UpdateByJobRunnerInLateUpdate, "UpdateByJobRunnerInLateUpdate"});

/// Immediate: step whenever asked. SyncWithGameManagerStart: step only while play runs.
enum class EUpdateStartMode : int32_t {
    Immediate = 0,
    SyncWithGameManagerStart = 1,
};
SA_ENUM_NAMES(EUpdateStartMode, {EUpdateStartMode::Immediate, "Immediate"},
              {EUpdateStartMode::SyncWithGameManagerStart, "SyncWithGameManagerStart"});

class CJobBase;
class CJobManagerBase;

/// Called with the job whose stage was reached (tutorial steps set these).
using JobStageCompleteDelagete = std::function<void(CJobBase*)>;

/// The base of every job. Abstract: subclasses add SA_COMPONENT and override the stage hooks
/// (OnStarted, OnUpdate, ...). A job completes a cycle by calling
/// SetCompleteSignalReceived(true) from OnUpdate. Subclasses that override Awake, OnEnable,
/// OnDisable or Start call the base first: registration and the stored count live there.
class CJobBase : public engine::Component, public IObserver {
public:
    /// The question "does play run?", answered by the game manager (in Run). The game manager
    /// sets it while it exists and clears it when it goes; empty means play runs, so scenes
    /// without a game manager still step SyncWithGameManagerStart jobs.
    static inline std::function<bool()> IsGameRunning;

    CJobBase() = default;
    CJobBase(const CJobBase&) = default;
    ~CJobBase() override = default;

    void VisitFields(engine::FieldVisitor& v) override {
        v("JobId", JobId);
        v("LoopCountForJobComplete", LoopCountForJobComplete);
        v("AutoStartEnabled", AutoStartEnabled);
        v("UpdatePolicy", UpdatePolicy);
        v("UpdateStartMode", UpdateStartMode);
        v("IsPersistent", IsPersistent);
    }

    // ---- virtual operations, in slot order ----------------------------------------------

    /// AllKeyDeleted: the stored count goes back to 0. The base does not subscribe by itself.
    void UpdateObserver(CObserverArgs* obj) override;
    void Awake() override {}
    /// Registers with the current CJobRunner (outside edit mode).
    void OnEnable() override;
    /// Unregisters from the current CJobRunner (outside edit mode).
    void OnDisable() override;
    /// Loads the stored count (outside edit mode).
    void Start() override;
    /// Stores TotalCompleteCount under StoreKey() when SaveEnabled and IsPersistent.
    virtual void Save();
    /// Reads TotalCompleteCount back (0 when absent) when LoadEnabled and IsPersistent.
    virtual void Load();
    virtual void InitOnce() {}
    /// Invokes JobOnStartedCallBack when set.
    virtual void OnStarted();
    virtual void OnUpdate() {}
    /// Invokes JobOnCompleteCallBack when set.
    virtual void OnComplete();
    /// Called when the job was already done in an earlier run and its cycle is skipped.
    virtual void OnSkipped() {}
    virtual void OnPostComplete() {}
    void OnApplicationPause(bool /*paused*/) override {}
    void OnApplicationQuit() override {}
    /// Play begins (called through CJobRunner::OnPrerunOnce).
    virtual void OnPrerunOnce() {}
    /// The level has ended (called through CJobRunner::OnLevelEnded).
    virtual void OnLevelEnded() {}
    virtual void CheckComplete() {}
    /// Whether a start signal may start the job from Idle; the base never lets it.
    virtual bool GetIsEligbleToStart() { return false; }
    virtual bool GetIsComplete() { return IsCompleted; }
    /// Back to Init with both signals and IsCompleted cleared; the count is kept.
    virtual void Reset();
    /// One step of the life cycle.
    virtual void JobStateMachine();

    // ---- stepping --------------------------------------------------------------------------

    /// For hosts: DeltaTimeSec := delta_time (seconds); one JobStateMachine step if CanUpdate.
    void ExternalUpdate(float delta_time);
    /// Not while the component is switched off; with SyncWithGameManagerStart only while play
    /// runs (IsGameRunning).
    bool CanUpdate() const;

    // ---- signals, count, store -----------------------------------------------------------

    void SetStartSignalReceived(bool val) { StartSignalReceived = val; }
    void SetCompleteSignalReceived(bool val) { CompleteSignalReceived = val; }
    /// TotalCompleteCount := 0, then Save().
    void InvalidateLoopComplete();
    /// Load(), then whether TotalCompleteCount reached LoopCountForJobComplete.
    bool GetIsLoopCompleted();
    /// "job_" + JobId + "_completecount"
    std::string StoreKey() const;

    // ---- setters and getters ---------------------------------------------------------------

    void SetUpdatePolicy(EUpdateMethod val) { UpdatePolicy = val; }
    EUpdateMethod GetUpdatePolicy() const { return UpdatePolicy; }
    void SetUpdateStartMode(EUpdateStartMode val) { UpdateStartMode = val; }
    EUpdateStartMode GetUpdateStartMode() const { return UpdateStartMode; }
    void SetIsPersistent(bool val) { IsPersistent = val; }
    bool GetIsPersistent() const { return IsPersistent; }
    void SetAutoStartEnabled(bool val) { AutoStartEnabled = val; }
    bool GetAutoStartEnabled() const { return AutoStartEnabled; }
    void SetPostCompleteWaitSec(float val) { PostWaitSec = val; }
    float GetPostCompleteWaitSec() const { return PostWaitSec; }
    void SetLoopCountForJobComplete(int32_t val) { LoopCountForJobComplete = val; }
    int32_t GetLoopCountForJobComplete() const { return LoopCountForJobComplete; }
    void SetJobManager(CJobManagerBase* val);
    /// the manager, or null (none set, or it was destroyed)
    CJobManagerBase* GetJobManager() const;
    void SetJobId(int32_t id, const std::string& tutorial_name) {
        JobId = id;
        JobName = tutorial_name;
    }
    int32_t GetJobId() const { return JobId; }
    EJobstate GetJobState() const { return JobState; }
    int32_t GetTotalCompleteCount() const { return TotalCompleteCount; }
    void SetTutorialJobOnCompleteCallBack(JobStageCompleteDelagete del) { JobOnCompleteCallBack = std::move(del); }
    void SetTutorialJobOnStartedCallBack(JobStageCompleteDelagete del) { JobOnStartedCallBack = std::move(del); }

    // ---- fields ----------------------------------------------------------------------------

    /// identity; also names the stored count
    int32_t JobId = 0;
    /// cycles needed for the job to count as done, typically 1
    int32_t LoopCountForJobComplete = 1;
    /// leave Idle without a start signal
    bool AutoStartEnabled = true;
    EUpdateMethod UpdatePolicy = EUpdateMethod::UpdateByJobRunnerInUpdate;
    EUpdateStartMode UpdateStartMode = EUpdateStartMode::SyncWithGameManagerStart;
    /// remember the completed cycles across runs
    bool IsPersistent = false;
    EJobstate JobState = EJobstate::Init;
    bool SaveEnabled = true;
    bool LoadEnabled = true;
    /// the time step given for the current step, seconds
    float DeltaTimeSec = 0.0f;
    bool StartSignalReceived = false;
    bool CompleteSignalReceived = false;
    bool IsCompleted = false;
    /// completed cycles, >= 0
    int32_t TotalCompleteCount = 0;
    std::string JobName;
    /// pause after each completion, seconds of game time
    float PostWaitSec = 0.0f;
    /// engine scaled time when the post-complete pause began, seconds
    double PostCompleteTimeRefSec = 0.0;
    /// the manager holding the job, if any
    engine::Ref<CJobManagerBase> JobManager;
    JobStageCompleteDelagete JobOnCompleteCallBack;
    JobStageCompleteDelagete JobOnStartedCallBack;

private:
    friend class CJobRunner;
    /// Where the runner holds this job, so that registering and unregistering never search its
    /// lists (thousands of zombies, each with jobs, join and leave a wave at a time). A copy
    /// (a pooled clone) is listed nowhere.
    struct RunnerMembership {
        uint32_t runner = 0;   // the serial of the runner these bits describe; 0 none
        uint8_t listed = 0;    // a bit per phase: in that run list
        uint8_t dropping = 0;  // a bit per phase: in that drop list
        RunnerMembership() = default;
        RunnerMembership(const RunnerMembership&) {}
        RunnerMembership& operator=(const RunnerMembership&) { return *this; }
    };
    RunnerMembership runner_membership_;
};
