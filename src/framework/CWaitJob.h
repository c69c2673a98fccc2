// CWaitJob: a conditional job whose update completes once a set span of game time has passed
// since it started; its count is never stored.
#pragma once

#include "framework/CConditionalJob.h"

class CWaitJob : public CConditionalJob {
    SA_COMPONENT(CWaitJob)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        CConditionalJob::VisitFields(v);
        v("WaitDurationSec", WaitDurationSec);
    }

    /// Switches saving and loading off: a wait is repeated on every run.
    void Awake() override;
    bool GetIsEligbleToStart() override { return CConditionalJob::GetIsEligbleToStart(); }
    /// Invokes JobOnStartedCallBack when set; StartTime := game time.
    void OnStarted() override;
    /// Sets the complete signal once more than WaitDurationSec game seconds passed.
    void OnUpdate() override;

    /// seconds of game time to wait, >= 0
    float WaitDurationSec = 0.0f;
    /// engine scaled time at the start, seconds
    double StartTime = 0.0;
};
