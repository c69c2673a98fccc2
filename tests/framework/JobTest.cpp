// The job system on a headless engine: the life cycle state by state, the runner's three
// phases and its run/drop lists, host stepping, the play-runs seam, the stored completion count
// across engines, chained and wait jobs, groups, the job manager and the delayed runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CConditionalJob.h"
#include "framework/CDelayedRunner.h"
#include "framework/CJobBase.h"
#include "framework/CJobManagerBase.h"
#include "framework/CJobRunner.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSubjectCreator.h"
#include "framework/CWaitJob.h"

namespace {

using S = EJobstate;

// The engine phase running now, set by PhaseMarker ahead of the runner in each phase.
const char* g_phase = "none";

// Publishes the phase through g_phase so that a job can note which engine callback it was stepped
// from. It also counts fixed steps, because their number per frame depends on the frame length and
// a test cannot simply assume it.
class PhaseMarker : public engine::Component {
    SA_COMPONENT(PhaseMarker)
public:
    int fixed_steps = 0;
    void Update() override { g_phase = "update"; }
    void FixedUpdate() override {
        g_phase = "fixed";
        ++fixed_steps;
    }
    void LateUpdate() override { g_phase = "late"; }
};

/// Records every hook, every state change and the phase and time step of every step.
class ProbeJob : public CJobBase {
    SA_COMPONENT(ProbeJob)
public:
    bool complete_at_once = true;
    bool eligible = false;
    int steps = 0;
    std::vector<std::string> hooks;
    std::vector<S> states;  // the state after each step that changed it
    std::vector<std::string> phases;
    std::function<void(ProbeJob&)> on_update;

    // Steps are counted even when nothing changes, while states grows only on a change. A job
    // waiting in Idle for three steps therefore adds 3 to steps and nothing to states. The phase
    // is noted before the base runs, so hooks fired by the step already find it recorded.
    void JobStateMachine() override {
        ++steps;
        phases.push_back(g_phase);
        const S before = JobState;
        CJobBase::JobStateMachine();
        if (JobState != before) states.push_back(JobState);
    }
    bool GetIsEligbleToStart() override { return eligible; }
    void InitOnce() override { hooks.push_back("InitOnce"); }
    void OnStarted() override {
        hooks.push_back("OnStarted");
        CJobBase::OnStarted();
    }
    // on_update runs before the completion signal is raised, so a test can act from inside a
    // runner pass. With complete_at_once off, the job stays in Updating until the test signals
    // completion itself.
    void OnUpdate() override {
        hooks.push_back("OnUpdate");
        if (on_update) on_update(*this);
        if (complete_at_once) SetCompleteSignalReceived(true);
    }
    void OnComplete() override {
        hooks.push_back("OnComplete");
        CJobBase::OnComplete();
    }
    void OnSkipped() override { hooks.push_back("OnSkipped"); }
    void OnPostComplete() override { hooks.push_back("OnPostComplete"); }
    void OnPrerunOnce() override { hooks.push_back("OnPrerunOnce"); }
    void OnLevelEnded() override { hooks.push_back("OnLevelEnded"); }
};

/// Writes its hook and policy to a shared list, so the order across run lists shows.
class OrderJob : public CJobBase {
    SA_COMPONENT(OrderJob)
public:
    std::vector<std::string>* calls = nullptr;
    void OnPrerunOnce() override { calls->push_back("OnPrerunOnce " + std::string(engine::EnumToName(UpdatePolicy))); }
    void OnLevelEnded() override { calls->push_back("OnLevelEnded " + std::string(engine::EnumToName(UpdatePolicy))); }
};

/// Counts its hooks so the debug toggle's calls show.
class ProbeManager : public CJobManagerBase {
    SA_COMPONENT(ProbeManager)
public:
    int setups = 0, enabled = 0, disabled = 0;
    void Setup() override { ++setups; }
    void OnEnabled() override { ++enabled; }
    void OnDisabled() override { ++disabled; }
};

/// Adds T to a new object with `setup` applied before Awake and OnEnable run, as content
/// loading does with authored fields.
template <class T>
T& AddBefore(engine::Engine& e, const std::string& name, const std::function<void(T&)>& setup) {
    engine::SceneObject& o = e.ActiveScene().CreateObject(name);
    o.SetActive(false);
    T& c = o.AddComponent<T>();
    // An empty std::function throws when called, and callers may pass {} to mean that no fields
    // need setting.
    if (setup) setup(c);
    o.SetActive(true);
    return c;
}

class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        // The hook is static and shared by all jobs, so it is cleared before and after each test.
        // One test stores a lambda that refers to a local variable, which must not be called once
        // that test has returned.
        CJobBase::IsGameRunning = nullptr;
        engine.CreateActiveScene("s");
        // The marker is created ahead of the runner so that its callback comes first in a phase.
        // With the order swapped, jobs would record the phase that ran before their own.
        marker = &engine.ActiveScene().CreateObject("marker").AddComponent<PhaseMarker>();
        runner = &engine.ActiveScene().CreateObject("runner").AddComponent<CJobRunner>();
    }
    void TearDown() override { CJobBase::IsGameRunning = nullptr; }

    // Immediate is set before the caller's setup runs, so a test can still override it, as the
    // synced job does. The default keeps jobs independent of the play-runs hook.
    ProbeJob& AddJob(const std::string& name, const std::function<void(ProbeJob&)>& setup = {}) {
        return AddBefore<ProbeJob>(engine, name, [&](ProbeJob& j) {
            j.UpdateStartMode = EUpdateStartMode::Immediate;
            if (setup) setup(j);
        });
    }
    void Frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }

    // The sink is declared before the context because the log is given its address. Destruction
    // runs in reverse, so the sink outlives the log that refers to it.
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    PhaseMarker* marker = nullptr;
    CJobRunner* runner = nullptr;
};

// ---- life cycle ------------------------------------------------------------------------------

TEST_F(JobTest, TwoLoopsPassEveryStageTwiceAndEndLoopCompleted) {
    // Eleven state changes are expected, and a step makes one of them, so 20 frames leave room to
    // spare. The second loop re-enters at Idle rather than Init, which is why InitOnce appears
    // once in the hooks while the others appear twice.
    ProbeJob& job = AddJob("job", [](ProbeJob& j) { j.LoopCountForJobComplete = 2; });
    Frames(20);
    const std::vector<S> expected = {S::Idle,    S::Started,  S::Updating,  S::Completed,    S::PostComplete, S::Idle,
                                     S::Started, S::Updating, S::Completed, S::PostComplete, S::LoopCompleted};
    EXPECT_EQ(job.states, expected);
    EXPECT_EQ(job.TotalCompleteCount, 2);
    EXPECT_TRUE(job.IsCompleted);
    const std::vector<std::string> hooks = {"InitOnce",  "OnStarted", "OnUpdate",   "OnComplete",    "OnPostComplete",
                                            "OnStarted", "OnUpdate",  "OnComplete", "OnPostComplete"};
    EXPECT_EQ(job.hooks, hooks);
}

TEST_F(JobTest, PostCompletePauseWaitsMoreThanPostWaitSecOfGameTime) {
    // Frames of 0.1 s are run until the pause begins, so the checks below do not depend on how
    // many steps the earlier states take.
    ProbeJob& job = AddJob("job", [](ProbeJob& j) { j.PostWaitSec = 0.5f; });
    while (job.JobState != S::PostComplete) Frames(1, 0.1f);
    Frames(4, 0.1f);  // 0.4 s of the pause
    EXPECT_EQ(job.JobState, S::PostComplete);
    // Reaching PostComplete does not count as a finished loop yet. The count rises when the job
    // leaves that state, so a job cut off during the pause has not been counted.
    EXPECT_EQ(job.TotalCompleteCount, 0);
    ctx.time.SetTimeScale(0.0f);  // game time stands still: the pause does too
    Frames(5, 0.1f);
    EXPECT_EQ(job.JobState, S::PostComplete);
    ctx.time.SetTimeScale(1.0f);
    // The five frozen frames would have covered another 0.5 s on an unscaled clock and ended the
    // pause early. These two frames carry game time past the limit, and the job moves on.
    Frames(2, 0.1f);
    EXPECT_EQ(job.JobState, S::LoopCompleted);
    EXPECT_EQ(job.TotalCompleteCount, 1);
}

TEST_F(JobTest, IdleStartsOnAutoStartOrOnAStartSignalTheJobIsEligibleFor) {
    struct Case {
        bool auto_start, signal, eligible, starts;
    };
    // The first case shows that eligibility without a signal starts nothing, and the second that a
    // signal without eligibility does not either. In the last case auto start needs neither.
    const Case cases[] = {{false, false, true, false},
                          {false, true, false, false},
                          {false, true, true, true},
                          {true, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "auto " << c.auto_start << " signal " << c.signal << " eligible "
                                        << c.eligible);
        ProbeJob& job = AddJob("job", [&](ProbeJob& j) {
            j.AutoStartEnabled = c.auto_start;
            j.eligible = c.eligible;
            j.complete_at_once = false;
        });
        Frames(1);  // Init -> Idle
        job.SetStartSignalReceived(c.signal);
        job.SetCompleteSignalReceived(true);  // left over: starting must clear it
        // A starting job goes Idle to Started, then Started to Updating, and then spends a step in
        // OnUpdate. It stays in Updating because complete_at_once is off and the left-over
        // completion signal was cleared at the start. Had the signal survived, the job would have
        // run on towards Completed.
        Frames(3);
        if (c.starts) {
            EXPECT_EQ(job.JobState, S::Updating);
            EXPECT_FALSE(job.StartSignalReceived);
            EXPECT_FALSE(job.CompleteSignalReceived);
        } else {
            EXPECT_EQ(job.JobState, S::Idle);
        }
    }
}

TEST_F(JobTest, ResetGoesBackToInitAndKeepsTheCount) {
    ProbeJob& job = AddJob("job");
    Frames(10);
    ASSERT_EQ(job.JobState, S::LoopCompleted);
    // Reset does not replay the work, since the kept count of 1 sends the job from Init straight
    // to PreviouslyCompleted. Running it again would need the count cleared as well.
    job.Reset();
    EXPECT_EQ(job.JobState, S::Init);
    EXPECT_FALSE(job.IsCompleted);
    EXPECT_EQ(job.TotalCompleteCount, 1);
    Frames(1);  // the count already reaches the loop count
    EXPECT_EQ(job.JobState, S::PreviouslyCompleted);
}

TEST_F(JobTest, CallbacksReceiveTheJobOnStartAndOnComplete) {
    std::vector<std::string> seen;
    ProbeJob& job = AddJob("job", [&](ProbeJob& j) {
        j.SetTutorialJobOnStartedCallBack([&](CJobBase* b) { seen.push_back("start " + std::to_string(b->JobId)); });
        j.SetTutorialJobOnCompleteCallBack([&](CJobBase* b) { seen.push_back("done " + std::to_string(b->JobId)); });
        // The id is set after the callbacks are registered, yet both report 4, because they read
        // it from the job they are handed at the moment they fire.
        j.SetJobId(4, "tap");
    });
    Frames(10);
    EXPECT_EQ(seen, (std::vector<std::string>{"start 4", "done 4"}));
    EXPECT_EQ(job.JobName, "tap");
}

// ---- stepping ---------------------------------------------------------------------------------

TEST_F(JobTest, RunnerStepsEachJobInThePhaseOfItsPolicyWithThatPhasesTimeStep) {
    // Fixed steps of 0.01 s against frames of 0.03 s give roughly three fixed steps per frame, so
    // the fixed job must show a different step count and a different time step from the other two.
    ctx.time.SetFixedDeltaTime(0.01f);
    struct Case {
        EUpdateMethod policy;
        const char* phase;
    };
    const Case cases[] = {{EUpdateMethod::UpdateByJobRunnerInUpdate, "update"},
                          {EUpdateMethod::UpdateByJobRunnerInFixedUpdate, "fixed"},
                          {EUpdateMethod::UpdateByJobRunnerInLateUpdate, "late"}};
    std::vector<ProbeJob*> jobs;
    for (const Case& c : cases)
        jobs.push_back(&AddJob("job", [&](ProbeJob& j) {
            j.UpdatePolicy = c.policy;
            j.complete_at_once = false;
        }));
    const int fixed_before = marker->fixed_steps;
    Frames(5, 0.03f);
    const int fixed_steps = marker->fixed_steps - fixed_before;
    // With five fixed steps or fewer, a job stepped once per frame by mistake could pass for one
    // stepped in the fixed phase.
    ASSERT_GT(fixed_steps, 5);
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(cases[i].phase);
        const bool fixed = cases[i].policy == EUpdateMethod::UpdateByJobRunnerInFixedUpdate;
        EXPECT_EQ(jobs[i]->steps, fixed ? fixed_steps : 5);
        // The expected vector repeats one phase name for all the steps taken, so a single step
        // from a wrong phase fails the comparison.
        EXPECT_EQ(jobs[i]->phases, std::vector<std::string>(static_cast<size_t>(jobs[i]->steps), cases[i].phase));
        EXPECT_FLOAT_EQ(jobs[i]->DeltaTimeSec, fixed ? 0.01f : 0.03f);
    }
}

TEST_F(JobTest, FixedPhaseJobWithoutPostWaitCompletesWithinOneFramesFixedSteps) {
    // A 0.2 s frame runs ten fixed steps; Init to PostComplete takes six. The post-complete
    // check needs game time to have moved since Completed, which it does step by step.
    ProbeJob& job = AddJob("job", [](ProbeJob& j) { j.UpdatePolicy = EUpdateMethod::UpdateByJobRunnerInFixedUpdate; });
    Frames(1, 0.2f);
    EXPECT_EQ(job.JobState, S::LoopCompleted);
    EXPECT_TRUE(job.IsCompleted);
    EXPECT_EQ(job.TotalCompleteCount, 1);
}

TEST_F(JobTest, HostSteppedJobMovesOnlyThroughExternalUpdateWithTheHostsStep) {
    ProbeJob& job = AddJob("job", [](ProbeJob& j) { j.UpdatePolicy = EUpdateMethod::UpdatedByHost; });
    // A host-stepped job is not entered in the runner's list at all, so no frame can move it. The
    // zero steps after five frames confirm that.
    EXPECT_TRUE(runner->RunInUpdateJobList.empty());
    Frames(5);
    EXPECT_EQ(job.steps, 0);
    job.ExternalUpdate(0.25f);
    EXPECT_EQ(job.JobState, S::Idle);
    EXPECT_FLOAT_EQ(job.DeltaTimeSec, 0.25f);
    job.SetEnabled(false);
    job.ExternalUpdate(0.5f);
    EXPECT_EQ(job.JobState, S::Idle);  // a switched-off job takes the step time but does not step
    EXPECT_EQ(job.steps, 1);
}

TEST_F(JobTest, SyncedJobWaitsWhilePlayDoesNotRunAndImmediateJobDoesNot) {
    bool running = false;
    // The hook reads the local flag at each call, so flipping running takes effect on the next
    // frame without installing the hook again.
    CJobBase::IsGameRunning = [&] { return running; };
    ProbeJob& synced =
        AddJob("synced", [](ProbeJob& j) { j.UpdateStartMode = EUpdateStartMode::SyncWithGameManagerStart; });
    ProbeJob& immediate = AddJob("immediate");
    Frames(8);
    EXPECT_EQ(synced.JobState, S::Init);
    EXPECT_EQ(synced.steps, 0);
    EXPECT_EQ(immediate.JobState, S::LoopCompleted);
    // One frame with play running takes the synced job from Init to Idle. After play stops it
    // holds at Idle, although an auto-starting job would move on, so the condition is tested on
    // each step and not just once at the start.
    running = true;
    Frames(1);
    EXPECT_EQ(synced.JobState, S::Idle);
    running = false;
    Frames(3);
    EXPECT_EQ(synced.JobState, S::Idle);
}

TEST_F(JobTest, JobUnregisteredDuringAPassIsStillSteppedLaterInItButNotInTheNext) {
    ProbeJob* late = nullptr;
    bool unregistered = false;
    // The lambda refers to late, which is still null when the first job is added. That works
    // because on_update first runs on the fourth frame, after late has been assigned. The flag
    // keeps later updates from unregistering it a second time.
    ProbeJob& first = AddJob("first", [&](ProbeJob& j) {
        j.complete_at_once = false;
        j.on_update = [&](ProbeJob&) {
            if (!unregistered) runner->UnRegister(late);
            unregistered = true;
        };
    });
    late = &AddJob("late", [](ProbeJob& j) { j.complete_at_once = false; });
    Frames(3);  // Init, Idle -> Started, Started -> Updating: first's first OnUpdate comes next
    ASSERT_EQ(first.JobState, S::Updating);
    const int before = late->steps;
    Frames(1);
    // Unregistering only queues the drop, and the queue is applied after the pass, so the late job
    // gets its step in this frame. Removing it at once would change the list while the runner is
    // walking it.
    EXPECT_EQ(late->steps, before + 1);
    Frames(2);
    EXPECT_EQ(late->steps, before + 1);
    EXPECT_EQ(runner->RunInUpdateJobList.size(), 1u);
    EXPECT_TRUE(runner->DestroyListInUpdateJobList.empty());
}

TEST_F(JobTest, JobEnabledDuringAPassIsSteppedFromTheNextPass) {
    ProbeJob* added = nullptr;
    AddJob("adder", [&](ProbeJob& j) {
        j.complete_at_once = false;
        j.on_update = [&](ProbeJob&) {
            // The new job registers while the runner is in the middle of its list. The pass must
            // cope with the list growing, and it must leave the newcomer for the next frame, hence
            // zero steps first and one step after another frame.
            if (!added) added = &AddJob("added");
        };
    });
    Frames(4);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->steps, 0);
    Frames(1);
    EXPECT_EQ(added->steps, 1);
}

TEST_F(JobTest, JobDisabledAndEnabledWithinAFrameStaysListedOnceAndStepsOncePerPass) {
    ProbeJob& job = AddJob("job", [](ProbeJob& j) { j.complete_at_once = false; });
    Frames(1);
    job.GetSceneObject().SetActive(false);
    job.GetSceneObject().SetActive(true);
    Frames(3);
    // One frame before the toggle and three after make 4 steps. A second listing would give 1 + 3
    // * 2 = 7, and a drop left pending by the disable would stop the job short of 4.
    EXPECT_EQ(job.steps, 4);
    EXPECT_EQ(runner->RunInUpdateJobList.size(), 1u);
}

TEST_F(JobTest, DestroyedJobLeavesTheRunListAndIsNeverSteppedAgain) {
    ProbeJob& doomed = AddJob("doomed", [](ProbeJob& j) { j.complete_at_once = false; });
    ProbeJob& other = AddJob("other", [](ProbeJob& j) { j.complete_at_once = false; });
    Frames(2);
    engine.Destroy(&doomed.GetSceneObject());
    Frames(3);
    // The check looks at the run list and not at the destroyed job's step counter, because the
    // job's memory may be gone by now and reading it would be undefined.
    EXPECT_EQ(runner->RunInUpdateJobList.size(), 1u);
    EXPECT_EQ(runner->RunInUpdateJobList[0].Get(), &other);
}

TEST_F(JobTest, PrerunAndLevelEndedReachUpdateThenFixedThenLateJobsButNotHostJobs) {
    std::vector<std::string> calls;
    // Jobs are added late, host, fixed, update, which differs from the expected call order. The
    // result therefore comes from the runner going through its lists in turn, not from the order
    // of registration. The host job is in none of those lists and adds no call.
    for (EUpdateMethod p : {EUpdateMethod::UpdateByJobRunnerInLateUpdate, EUpdateMethod::UpdatedByHost,
                            EUpdateMethod::UpdateByJobRunnerInFixedUpdate, EUpdateMethod::UpdateByJobRunnerInUpdate}) {
        AddBefore<OrderJob>(engine, "job", [&](OrderJob& j) {
            j.UpdatePolicy = p;
            j.calls = &calls;
        });
    }
    runner->OnPrerunOnce();
    runner->OnLevelEnded();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "OnPrerunOnce UpdateByJobRunnerInUpdate", "OnPrerunOnce UpdateByJobRunnerInFixedUpdate",
                         "OnPrerunOnce UpdateByJobRunnerInLateUpdate", "OnLevelEnded UpdateByJobRunnerInUpdate",
                         "OnLevelEnded UpdateByJobRunnerInFixedUpdate", "OnLevelEnded UpdateByJobRunnerInLateUpdate"}));
}

// Uses no fixture because JobTest::SetUp adds a runner. The log entry is expected as soon as the
// job is enabled, before any frame, and the tick at the end checks that a frame still runs with
// such a job in the scene.
TEST(JobRunnerMissing, RunnerSteppedJobLogsAnErrorAndHostJobDoesNot) {
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    ctx.log.AddSink(&sink);
    engine::ScopedContext scope(ctx);
    engine::StandardEngine e(ctx);
    e.CreateActiveScene("s");
    // This also relies on runners from earlier tests having cleared the static instance when their
    // engines went away.
    ASSERT_EQ(CJobRunner::Instance, nullptr);
    AddBefore<ProbeJob>(e, "host", [](ProbeJob& j) { j.UpdatePolicy = EUpdateMethod::UpdatedByHost; });
    EXPECT_TRUE(sink.Entries().empty());
    AddBefore<ProbeJob>(e, "stepped", [](ProbeJob& j) { j.JobId = 9; });
    EXPECT_TRUE(sink.ContainsError("job 9"));
    e.Tick(0.02f);
}

// ---- stored count ----------------------------------------------------------------------------

TEST(JobPersistence, StoredCountSurvivesASecondEngineAndReplaysCompletionAsSkipped) {
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    CJobBase::IsGameRunning = nullptr;
    auto make_job = [](engine::Engine& e) -> ProbeJob& {
        e.CreateActiveScene("s");
        // The runner has to exist before the job is enabled, as a runner-stepped job looks for it
        // at that point and logs an error if there is none.
        e.ActiveScene().CreateObject("runner").AddComponent<CJobRunner>();
        return AddBefore<ProbeJob>(e, "job", [](ProbeJob& j) {
            j.JobId = 7;
            j.IsPersistent = true;
            j.UpdateStartMode = EUpdateStartMode::Immediate;
        });
    };
    {
        engine::StandardEngine first(ctx);
        ProbeJob& job = make_job(first);
        for (int i = 0; i < 10; ++i) first.Tick(0.02f);
        ASSERT_EQ(job.JobState, S::LoopCompleted);
    }
    int32_t stored = -1;
    // The key is made from the job id, so two persistent jobs sharing an id would share a count.
    // It is read here while no engine exists, which shows that the stored value does not depend on
    // one. Starting from -1 keeps an untouched variable from looking like a result.
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("job_7_completecount", stored, 0));
    EXPECT_EQ(stored, 1);
    {
        engine::StandardEngine second(ctx);
        ProbeJob& job = make_job(second);
        for (int i = 0; i < 10; ++i) second.Tick(0.02f);
        // The stored count of 1 already reaches the loop count, so the job skips Idle, Started and
        // Updating. OnComplete still fires, so whatever hangs on completion happens again, while
        // OnStarted and OnUpdate do not appear.
        EXPECT_EQ(job.states, (std::vector<S>{S::PreviouslyCompleted, S::LoopCompleted}));
        EXPECT_EQ(job.hooks, (std::vector<std::string>{"InitOnce", "OnComplete", "OnSkipped", "OnPostComplete"}));
        EXPECT_TRUE(job.IsCompleted);
        EXPECT_TRUE(job.GetIsLoopCompleted());
    }
}

TEST_F(JobTest, CountIsStoredOnlyWhenPersistentAndSaveEnabled) {
    struct Case {
        bool persistent, save_enabled, stored;
    };
    const Case cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "persistent " << c.persistent << " save " << c.save_enabled);
        ProbeJob& job = AddJob("job", [&](ProbeJob& j) {
            // The setup runs once per job, so the cases get ids 21, 22 and 23 and thus separate
            // keys. With a shared id, a count stored by one case could be found by another.
            j.JobId = ++id;
            j.IsPersistent = c.persistent;
            j.SaveEnabled = c.save_enabled;
        });
        Frames(10);
        // The loop is counted in memory in all three cases. What differs is whether the count
        // reaches the store.
        ASSERT_EQ(job.TotalCompleteCount, 1);
        int32_t v = 0;
        EXPECT_EQ(CPrefKeyManager::GetKeyVal(job.StoreKey(), v, 0), c.stored);
    }
}

TEST_F(JobTest, AllKeyDeletedAndInvalidateClearTheStoredCount) {
    // Subjects are kept in static state, so they are reset on both sides of the test, and the
    // creator must exist before the job can subscribe.
    CSubjectCreator::ResetForTests();
    engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
    ProbeJob& job = AddJob("job", [](ProbeJob& j) {
        j.JobId = 3;
        j.IsPersistent = true;
    });
    ASSERT_TRUE(CSOA::Subscribe(CGameSubjects::AllKeyDeleted, &job, true));
    Frames(10);
    ASSERT_TRUE(job.GetIsLoopCompleted());

    CObserverArgs other;
    CSOA::Publish(CGameSubjects::GameEnded, &other);  // not subscribed, and ignored if it were
    // Calling the observer directly goes around the subscription and shows that the job itself
    // looks at the subject before it clears anything.
    job.UpdateObserver(&other);
    EXPECT_EQ(job.TotalCompleteCount, 1);

    CObserverArgs args;
    CSOA::Publish(CGameSubjects::AllKeyDeleted, &args);
    EXPECT_EQ(job.TotalCompleteCount, 0);
    EXPECT_FALSE(job.GetIsLoopCompleted());  // reads the store back

    // The count in memory is 0 at this point, so a true result can only come from the 5 in the
    // store. Invalidating must therefore clear the stored value too, or the next query would read
    // the 5 back.
    CPrefKeyManager::SetKeyVal(job.StoreKey(), int32_t{5});
    EXPECT_TRUE(job.GetIsLoopCompleted());
    job.InvalidateLoopComplete();
    EXPECT_FALSE(job.GetIsLoopCompleted());
    CSubjectCreator::ResetForTests();
}

// ---- chained jobs --------------------------------------------------------------------------------

TEST_F(JobTest, TriggeredJobStaysIdleUntilItsPreconditionPostCompletedThenStartsOnItsNextStep) {
    // B steps before A in each pass, so B sees A's signal one step later.
    auto& b = AddBefore<CConditionalJob>(engine, "b", [](CConditionalJob& j) {
        j.JobId = 2;
        j.AutoStartEnabled = false;
        j.UpdateStartMode = EUpdateStartMode::Immediate;
    });
    auto& a = AddBefore<CConditionalJob>(engine, "a", [](CConditionalJob& j) {
        j.JobId = 1;
        j.UpdateStartMode = EUpdateStartMode::Immediate;
    });
    // The call links both ways: a will signal b on completion, and b gains a as a precondition, as
    // the size check below confirms.
    a.AddTriggerJobWhenComplete(&b, true);
    ASSERT_EQ(b.PreconditionalJobs.size(), 1u);
    b.SetStartSignalReceived(true);  // an early signal does not pass the precondition
    Frames(3);                       // A: Init, Idle -> Started, Started -> Updating
    // A plain conditional job does not finish by itself, so a would stay in Updating without this
    // signal.
    a.SetCompleteSignalReceived(true);
    // In the frame where a finishes, b has already had its step and found the precondition unmet.
    // It is therefore still Idle when the loop ends and starts one frame later. If a were listed
    // first, b could start in that same frame.
    while (a.JobState != S::LoopCompleted) {
        ASSERT_EQ(b.JobState, S::Idle);
        Frames(1);
    }
    EXPECT_TRUE(b.StartSignalReceived);
    EXPECT_EQ(b.JobState, S::Idle);
    EXPECT_TRUE(sink.Contains("Triggering Job Id: 1"));
    EXPECT_TRUE(sink.Contains("Triggered Job Id: 2"));
    Frames(1);
    EXPECT_EQ(b.JobState, S::Started);
    EXPECT_FALSE(b.StartSignalReceived);
}

TEST_F(JobTest, ConditionalJobWithoutPreconditionsIsEligible) {
    auto& j = AddBefore<CConditionalJob>(engine, "j", {});
    EXPECT_TRUE(j.GetIsEligbleToStart());
    auto& pre = AddBefore<CConditionalJob>(engine, "pre", {});
    j.AddPreconditionJob(&pre);
    EXPECT_FALSE(j.GetIsEligbleToStart());
    // The flag is set by hand and no frame is run, which shows that eligibility is worked out from
    // the precondition's IsCompleted at the time of asking, not from its state or count.
    pre.IsCompleted = true;
    EXPECT_TRUE(j.GetIsEligbleToStart());
}

TEST_F(JobTest, WaitJobCompletesAfterItsDurationAndNeverStoresItsCount) {
    double started_at = -1.0;
    auto& w = AddBefore<CWaitJob>(engine, "wait", [&](CWaitJob& j) {
        j.JobId = 11;
        // Persistence is asked for on purpose. The wait job has saving and loading switched off
        // all the same, so no key exists at the end even though the job completes.
        j.IsPersistent = true;
        j.WaitDurationSec = 0.3f;
        j.UpdateStartMode = EUpdateStartMode::Immediate;
        j.SetTutorialJobOnStartedCallBack([&](CJobBase*) { started_at = ctx.time.GetTime(); });
    });
    EXPECT_FALSE(w.SaveEnabled);
    EXPECT_FALSE(w.LoadEnabled);
    while (w.JobState != S::Updating) Frames(1, 0.1f);
    EXPECT_DOUBLE_EQ(w.StartTime, started_at);
    // These two frames add 0.2 s, short of the 0.3 s wait. The next two bring the total beyond it,
    // with a margin that keeps float rounding from deciding the result.
    Frames(2, 0.1f);
    EXPECT_FALSE(w.CompleteSignalReceived);
    Frames(2, 0.1f);
    EXPECT_TRUE(w.CompleteSignalReceived);
    Frames(5, 0.1f);
    EXPECT_EQ(w.JobState, S::LoopCompleted);
    int32_t v = 0;
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal(w.StoreKey(), v, 0));
}

// ---- groups and the manager -------------------------------------------------------------------

TEST_F(JobTest, GroupCompletesAllTogetherOrStartsOverAsAWhole) {
    // Both jobs are host-stepped and no host steps them here, so their counts can change only
    // through the store and the group.
    ProbeJob& done = AddJob("done", [](ProbeJob& j) {
        j.JobId = 31;
        j.IsPersistent = true;
        j.UpdatePolicy = EUpdateMethod::UpdatedByHost;
    });
    ProbeJob& half = AddJob("half", [](ProbeJob& j) {
        j.JobId = 32;
        j.IsPersistent = true;
        j.LoopCountForJobComplete = 2;
        j.UpdatePolicy = EUpdateMethod::UpdatedByHost;
    });
    CPrefKeyManager::SetKeyVal(done.StoreKey(), int32_t{1});
    CPrefKeyManager::SetKeyVal(half.StoreKey(), int32_t{1});
    auto& manager = engine.ActiveScene().CreateObject("m").AddComponent<ProbeManager>();
    EXPECT_TRUE(manager.CreateGroup().GetIsCompleted());  // empty

    CJobGroup& group = manager.CreateGroup();
    group.AddToGroup(&done);
    group.AddToGroup(&half);
    // The first job has 1 of 1 loops, but the second has 1 of 2, and one unfinished member makes
    // the whole group unfinished.
    EXPECT_FALSE(group.GetIsCompleted());
    EXPECT_EQ(done.TotalCompleteCount, 1);  // loaded from the store
    group.CheckGroupedCompletion();
    // Reading with a default of -1 tells a key that was written as 0 from a key that is absent.
    // Both counts go to 0, including that of the job which was complete.
    int32_t v = -1;
    CPrefKeyManager::GetKeyVal(done.StoreKey(), v, -1);
    EXPECT_EQ(v, 0);
    CPrefKeyManager::GetKeyVal(half.StoreKey(), v, -1);
    EXPECT_EQ(v, 0);

    CPrefKeyManager::SetKeyVal(done.StoreKey(), int32_t{1});
    CPrefKeyManager::SetKeyVal(half.StoreKey(), int32_t{2});
    EXPECT_TRUE(group.GetIsCompleted());
    // With 1 of 1 and 2 of 2 loops the group is complete, so the same check now leaves the counts
    // alone.
    group.CheckGroupedCompletion();
    EXPECT_EQ(half.TotalCompleteCount, 2);
}

TEST_F(JobTest, ManagerStepsItsJobsWhileEnabledAndRightShiftTTogglesIt) {
    auto& manager = engine.ActiveScene().CreateObject("m").AddComponent<ProbeManager>();
    // The jobs use the host policy because the manager takes the host's part here. Under a runner
    // policy they would be stepped by the runner as well, and the counts below would not show what
    // the manager does.
    ProbeJob& a = AddJob("a", [](ProbeJob& j) {
        j.UpdatePolicy = EUpdateMethod::UpdatedByHost;
        j.complete_at_once = false;
    });
    ProbeJob& b = AddJob("b", [](ProbeJob& j) {
        j.UpdatePolicy = EUpdateMethod::UpdatedByHost;
        j.complete_at_once = false;
    });
    manager.AddJob(&a);
    manager.AddJob(&b);
    EXPECT_EQ(a.GetJobManager(), &manager);
    Frames(3);
    EXPECT_EQ(manager.setups, 1);
    EXPECT_EQ(a.steps, 0);  // the manager starts disabled

    manager.SetIsEnabled(true);
    Frames(3, 0.05f);
    EXPECT_EQ(a.steps, 3);
    EXPECT_EQ(b.steps, 3);
    EXPECT_FLOAT_EQ(a.DeltaTimeSec, 0.05f);

    // After its removal a must stay at 3 steps, while b goes on being stepped as long as the
    // manager is enabled.
    manager.RemoveJob(&a);
    // The keys reach the frame through the pump, as platform events do.
    std::vector<engine::Key> press, release;
    // The lists are emptied once delivered, so a key is pressed in one frame only and stays held
    // until it appears in release. Right Shift is not released in this test, so pressing T again
    // is enough for the second toggle.
    engine.SetEventPump([&](engine::Input& in) {
        for (engine::Key k : press) in.PressKey(k);
        for (engine::Key k : release) in.ReleaseKey(k);
        press.clear();
        release.clear();
    });
    press = {engine::Key::RightShift, engine::Key::T};
    Frames(1);  // steps b, then the toggle switches off
    EXPECT_FALSE(manager.GetIsEnabled());
    EXPECT_EQ(manager.disabled, 1);
    Frames(1);  // T is held, not newly pressed: no second toggle
    EXPECT_FALSE(manager.GetIsEnabled());
    release = {engine::Key::T};
    Frames(1);
    press = {engine::Key::T};
    Frames(1);
    EXPECT_TRUE(manager.GetIsEnabled());
    // The manager has been switched on twice, by SetIsEnabled and by the keys, yet OnEnabled has
    // run once.
    EXPECT_EQ(manager.enabled, 1);
    EXPECT_EQ(a.steps, 3);
    // Three frames before the toggle plus the one that switches off make 4. The frame that
    // switches on again adds none, because the jobs are stepped before the keys are looked at.
    EXPECT_EQ(b.steps, 4);
}

TEST_F(JobTest, DelayedRunnerCallsBackOnceAfterItsDelay) {
    int calls = 0;
    auto& d = engine.ActiveScene().CreateObject("d").AddComponent<CDelayedRunner>();
    d.DelatTimeSec = 0.3f;
    d.RunCallback = [&] { ++calls; };
    Frames(5, 0.1f);
    EXPECT_EQ(calls, 0);  // nothing starts it but Run()
    d.Run();
    // Two frames make 0.2 s of the 0.3 s delay, and the next three bring it to 0.5 s. Five further
    // frames add no call, so the runner stops after firing and does not repeat.
    Frames(2, 0.1f);
    EXPECT_EQ(calls, 0);
    Frames(3, 0.1f);
    EXPECT_EQ(calls, 1);
    Frames(5, 0.1f);
    EXPECT_EQ(calls, 1);
}

/// Writes its label to a shared list at each step, so the order of a pass shows.
class LabelJob : public CJobBase {
    SA_COMPONENT(LabelJob)
public:
    std::string label;
    std::vector<std::string>* order = nullptr;
    // The base is not called, so the job stays in its first state and cannot finish, which leaves
    // the run list to be changed by the test's own actions. The null check matters because order
    // is filled in only after the object is active.
    void JobStateMachine() override {
        if (order) order->push_back(label);
    }
};

// The runner keeps, in each job, where it is listed, so a wave of spawns or deaths never
// searches its lists. The order of a pass must stay what the lists always gave: registration
// order, a drop leaving after the pass, a re-enable within the frame cancelling the drop and
// keeping the place, a destroyed job never stepped, a pooled clone listed once as a new job.
// Checked against that rule, kept as a plain list, over random frames of all of those.
TEST_F(JobTest, PassOrderThroughEnablesDisablesDestroysAndClonesIsRegistrationOrder) {
    std::vector<std::string> order;
    std::vector<LabelJob*> jobs;
    std::vector<std::string> model;  // the run list by label
    std::vector<std::string> drops;  // the pending drops
    std::vector<bool> alive;
    std::vector<std::string> labels;  // by index into jobs (a destroyed job's is still needed)
    // Jobs are addressed by index, which stays valid when the vectors grow. The label is copied to
    // labels because a destroyed job can no longer be asked for its own.
    auto make = [&](LabelJob* job, const std::string& label) {
        job->label = label;
        job->order = &order;
        jobs.push_back(job);
        labels.push_back(label);
        alive.push_back(true);
        if (std::find(model.begin(), model.end(), label) == model.end()) model.push_back(label);
    };
    for (int i = 0; i < 30; ++i) {
        const std::string label = "j" + std::to_string(i);
        make(&AddBefore<LabelJob>(engine, label, [](LabelJob& j) { j.UpdateStartMode = EUpdateStartMode::Immediate; }),
             label);
    }
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // may yield other sequences elsewhere, so nothing below relies on a particular one.
    std::mt19937 rng(11);
    auto pick = [&] { return std::uniform_int_distribution<size_t>(0, jobs.size() - 1)(rng); };
    // If the job is still listed, cancelling the drop keeps its place. If the drop was already
    // applied, it goes to the end. So j3 switched off and on in one frame stays fourth, but
    // switched on a frame later it comes last.
    auto enable = [&](size_t k) {
        const std::string& l = jobs[k]->label;
        drops.erase(std::remove(drops.begin(), drops.end(), l), drops.end());
        if (std::find(model.begin(), model.end(), l) == model.end()) model.push_back(l);
        jobs[k]->GetSceneObject().SetActive(true);
    };
    // A drop is noted only for a listed job and only once, since a job that has already left the
    // list has nothing to be dropped from.
    auto disable = [&](size_t k) {
        const std::string& l = jobs[k]->label;
        if (std::find(model.begin(), model.end(), l) != model.end() &&
            std::find(drops.begin(), drops.end(), l) == drops.end())
            drops.push_back(l);
        jobs[k]->GetSceneObject().SetActive(false);
    };
    int clones = 0;
    std::vector<size_t> doomed;  // destroyed this frame
    for (int frame = 0; frame < 40; ++frame) {
        for (int op = 0; op < 6; ++op) {
            const size_t k = pick();
            if (!alive[k]) continue;
            const bool active = jobs[k]->GetSceneObject().GetActiveSelf();
            switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
                case 0:
                case 1:
                    if (active) disable(k);
                    else enable(k);
                    break;
                case 2:  // off and on again within the frame
                    if (active) disable(k), enable(k);
                    break;
                case 3:  // freed at the end of the next frame, stepped in it while active
                    // Limiting destruction to one frame in five keeps enough jobs alive for the
                    // other operations. Clearing alive makes later picks pass the job over, so its
                    // pointer is not used after it has been freed.
                    if (frame % 5 == 0) {
                        engine.Destroy(&jobs[k]->GetSceneObject());
                        alive[k] = false;
                        doomed.push_back(k);
                    }
                    break;
                case 4:
                    // Only active objects are cloned, because make adds the label to the model at
                    // once and an inactive copy would not have registered with the runner.
                    if (active) {
                        engine::SceneObject& copy = engine.Instantiate(jobs[k]->GetSceneObject());
                        make(copy.GetComponent<LabelJob>(), "c" + std::to_string(clones++));
                    }
                    break;
                default: break;
            }
        }
        // Every listed job steps, one waiting to be dropped included (its component is enabled).
        const std::vector<std::string> want = model;
        order.clear();
        Frames(1);
        ASSERT_EQ(order, want) << "frame " << frame;
        // The model changes after the pass, as the runner's list does. Destroyed jobs leave both
        // the list and the pending drops, so that a stale drop cannot affect a later frame.
        for (const size_t k : doomed) {
            model.erase(std::remove(model.begin(), model.end(), labels[k]), model.end());
            drops.erase(std::remove(drops.begin(), drops.end(), labels[k]), drops.end());
        }
        doomed.clear();
        for (const std::string& l : drops) model.erase(std::remove(model.begin(), model.end(), l), model.end());
        drops.clear();
        // listed once each (the ones freed after this pass leave with the next)
        const auto& run = runner->RunInUpdateJobList;
        // Entries of freed jobs give null and are not counted. Comparing sizes catches a job
        // listed twice, or one left behind after its drop.
        EXPECT_EQ(static_cast<size_t>(std::count_if(run.begin(), run.end(), [](const auto& r) { return r.Get(); })),
                  model.size())
            << "frame " << frame;
    }
    // Guards against a random run that hardly ever cloned, in which case the checks above would
    // have passed without testing clones.
    EXPECT_GT(clones, 3);
}

}  // namespace
