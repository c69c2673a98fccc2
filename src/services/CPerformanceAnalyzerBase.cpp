// CPerformanceAnalyzerBase: the measuring state machine, the classification and the report.
#include "services/CPerformanceAnalyzerBase.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/scene/Engine.h"
#include "services/CAnalyticsManager.h"

// Only the authored settings are visited; the switch, the state and the measured values are left
// out and start from their in-class initialisers.
void CPerformanceAnalyzerBase::VisitFields(engine::FieldVisitor& v) {
    v("Enabled", Enabled);
    v("EvaluatePerformanceCheck", EvaluatePerformanceCheck);
    v("MeasurementPeriodSec", MeasurementPeriodSec);
    v("LowToHighEndMinMaxFPSParams", LowToHighEndMinMaxFPSParams);
}

void CPerformanceAnalyzerBase::Awake() {
    // A later analyzer leaves here, before DontDestroyOnLoad, and Update then turns it away
    // because Instance is not itself.
    if (Instance) return;
    Instance = this;
    // The negated comparisons also catch NaN, which fails both. Zero would divide by zero in
    // Update's average, and an infinite period would never end a window.
    if (!(MeasurementPeriodSec > 0.0f) || !(MeasurementPeriodSec < std::numeric_limits<float>::infinity())) {
        engine::Ctx().log.Error("CPerformanceAnalyzerBase: MeasurementPeriodSec " +
                                engine::NumberText(MeasurementPeriodSec) +
                                " is not a positive number of seconds; 2 is used");
        MeasurementPeriodSec = 2.0f;
    }
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void CPerformanceAnalyzerBase::OnDestroy() {
    // The test keeps the destruction of an inert duplicate from unregistering the analyzer in use.
    if (Instance == this) Instance = nullptr;
}

// Only the switch changes here; the next Update sees it cleared and returns to StateIdle.
// Measuring resumes once the switch is set again from outside.
void CPerformanceAnalyzerBase::OnApplicationPause(bool /*paused*/) { StartPerformanceMeasure = false; }

void CPerformanceAnalyzerBase::Update() {
    if (Instance != this || !Enabled) return;
    const engine::Time& time = engine::Ctx().time;
    switch (State) {
        case StateIdle:
            if (StartPerformanceMeasure) {
                StartTimeSec = time.GetUnscaledTime();
                StartFrameCount = time.GetFrameCount();
                // The extremes start inverted, so the first sampled frame replaces both.
                MinFPS = std::numeric_limits<float>::max();
                MaxFPS = -std::numeric_limits<float>::max();
                State = StateMeasuring;
            }
            break;
        case StateMeasuring: {
            int32_t next = StateMeasuring;
            if (time.GetUnscaledTime() - StartTimeSec >= MeasurementPeriodSec) {
                EndFrameCount = time.GetFrameCount();
                // Frames counted since the window opened, over the configured period: 120 frames
                // with a period of 2 s give 60.
                AverageFPS = static_cast<float>(EndFrameCount - StartFrameCount) / MeasurementPeriodSec;
                next = StateEvaluating;
            } else if (const float dt = time.GetUnscaledDeltaTime(); dt > 0.0f) {
                // A frame of 0.02 s gives 50. A zero delta is skipped, which avoids dividing by
                // zero, and the frame that closes the window is not sampled.
                const float fps = 1.0f / dt;
                MinFPS = std::min(MinFPS, fps);
                MaxFPS = std::max(MaxFPS, fps);
            }
            // Tested last, so that a cleared switch wins even in the frame that completes the
            // window.
            if (!StartPerformanceMeasure) next = StateIdle;  // the window is dropped
            State = next;
            break;
        }
        case StateEvaluating:
            // Runs one Update after the window closed; a switch cleared in between skips the
            // report. If it is still set, the next Update opens a new window from StateIdle.
            if (StartPerformanceMeasure) EvaluatePerformance();
            HasAverageFPSMeasurement = true;
            State = StateIdle;
            break;
        default: State = StateIdle; break;
    }
}

EFPSClass CPerformanceAnalyzerBase::ComputeFpsClass(float fps) {
    // The order must stay descending, since the first lower bound reached decides: 58 fails 100,
    // 75 and 60 and returns FPS_GET55LT60. Rates under 5 match no entry and take the final return.
    static constexpr EFPSClass kDescending[] = {
        EFPSClass::FPS_GET100,    EFPSClass::FPS_GET75LT100, EFPSClass::FPS_GET60LT75, EFPSClass::FPS_GET55LT60,
        EFPSClass::FPS_GET50LT55, EFPSClass::FPS_GET45LT50,  EFPSClass::FPS_GET40LT45, EFPSClass::FPS_GET35LT40,
        EFPSClass::FPS_GET30LT35, EFPSClass::FPS_GET25LT30,  EFPSClass::FPS_GET20LT25, EFPSClass::FPS_GET15LT20,
        EFPSClass::FPS_GET10LT15, EFPSClass::FPS_GET5LT10,
    };
    // Each class's value is its band's lower bound; NaN fails every comparison.
    for (EFPSClass c : kDescending)
        if (fps >= static_cast<float>(static_cast<int32_t>(c))) return c;
    return EFPSClass::FPS_GET0LT5;
}

void CPerformanceAnalyzerBase::EvaluatePerformance() {
    int level = -1;
    // The first matching band wins if bands overlap. The upper bound is excluded, so with [0, 25)
    // and [25, 45) an average of 25 gives level 1; no match leaves -1.
    for (size_t i = 0; i < LowToHighEndMinMaxFPSParams.size(); ++i) {
        const CFPSMinMaxVal& band = LowToHighEndMinMaxFPSParams[i];
        if (band.MinFpsIncluded <= AverageFPS && AverageFPS < band.MaxFpsExcluded) {
            level = static_cast<int>(i);
            break;
        }
    }
    // The flag is still false only for the first evaluation. LastPerformanceResult is set before
    // the hook runs, so an override can already read it.
    if (!HasAverageFPSMeasurement) {
        switch (level) {
            case 0:
                LastPerformanceResult = EPerformanceAnayzerPerformanceLevel::Low;
                if (EvaluatePerformanceCheck) AdjustLowEndPerformance();
                break;
            case 1:
                LastPerformanceResult = EPerformanceAnayzerPerformanceLevel::Mid;
                if (EvaluatePerformanceCheck) AdjustMidPerformance();
                break;
            case 2:
                LastPerformanceResult = EPerformanceAnayzerPerformanceLevel::High;
                if (EvaluatePerformanceCheck) AdjustHighEndPerformance();
                break;
            default:  // no band, or a fourth one: the device stays unclassified
                break;
        }
        // Set even when no band matched, so a first average outside the bands leaves the result
        // Undefined for later windows too.
        HasAverageFPSMeasurement = true;
    }
    // Outside the block above, so later windows are reported as well. The average goes out as a
    // number and a class, the extremes as classes only.
    if (CAnalyticsManager* analytics = CAnalyticsManager::AnalyticsManagerInstance)
        analytics->LogFPS(AverageFPS, ComputeFpsClass(AverageFPS), ComputeFpsClass(MinFPS), ComputeFpsClass(MaxFPS));
}

// The three base hooks only log; a subclass overrides them to change settings.
void CPerformanceAnalyzerBase::AdjustHighEndPerformance() { engine::Ctx().log.Info("HighEndPerformance detected"); }
void CPerformanceAnalyzerBase::AdjustMidPerformance() { engine::Ctx().log.Info("MidPerformance detected"); }
void CPerformanceAnalyzerBase::AdjustLowEndPerformance() { engine::Ctx().log.Info("LowEndPerformance detected"); }
