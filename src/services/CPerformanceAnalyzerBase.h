// CPerformanceAnalyzerBase: measures the frame rate in fixed windows of unscaled time while the
// game asks for it (menu and play), classifies the device once as low-, mid- or high-end from
// the first window, and reports every window's average, minimum and maximum to analytics.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "services/EFPSClass.h"

enum class EPerformanceAnayzerPerformanceLevel : int32_t {
    Low = 0,
    Mid = 1,
    High = 2,
    Undefined = 10,
};

SA_ENUM_NAMES(EPerformanceAnayzerPerformanceLevel, {EPerformanceAnayzerPerformanceLevel::Low, "Low"},
              {EPerformanceAnayzerPerformanceLevel::Mid, "Mid"}, {EPerformanceAnayzerPerformanceLevel::High, "High"},
              {EPerformanceAnayzerPerformanceLevel::Undefined, "Undefined"});

/// One band of the device classification, frames per second: MinFpsIncluded <= f < MaxFpsExcluded.
class CFPSMinMaxVal {
public:
    static constexpr std::string_view kTypeName = "CFPSMinMaxVal";
    float MinFpsIncluded = 0.0f;
    float MaxFpsExcluded = 0.0f;

    template <class V>
    void VisitFields(V& v) {
        v("MinFpsIncluded", MinFpsIncluded);
        v("MaxFpsExcluded", MaxFpsExcluded);
    }
};

/// Scene component, one for the whole run: the first one created becomes Instance and
/// survives scene loads; later ones stay inert. The measuring switch is driven from outside
/// (the application controller sets it every frame while the main menu waits, the scene
/// manager clears it before a load); the analyzer clears it itself when the application is
/// paused or resumed, which drops the window in progress.
class CPerformanceAnalyzerBase : public engine::Component {
    SA_COMPONENT(CPerformanceAnalyzerBase)
public:
    enum : int32_t { StateIdle = 0, StateMeasuring = 1, StateEvaluating = 2 };

    /// the first analyzer created; null before that and once it is destroyed
    static inline CPerformanceAnalyzerBase* Instance = nullptr;

    /// set per scene: run the state machine at all
    bool Enabled = false;
    /// set per scene: call the classification hooks
    bool EvaluatePerformanceCheck = false;
    /// window length, unscaled seconds, > 0 (a value that is not is refused for 2)
    float MeasurementPeriodSec = 2.0f;
    /// the measuring switch
    bool StartPerformanceMeasure = false;
    /// set per scene: the low, mid and high bands, in this order, e.g. [0, 25), [25, 45), [45, 1000)
    std::vector<CFPSMinMaxVal> LowToHighEndMinMaxFPSParams;
    /// frames per second averaged over the last completed window
    float AverageFPS = 0.0f;
    /// extremes of the instantaneous rate (1 / unscaled frame time) in the current window
    float MinFPS = 0.0f;
    float MaxFPS = 0.0f;
    /// unscaled time at the window's start, seconds
    double StartTimeSec = 0.0;
    /// the engine's frame counter at the window's start and end
    int32_t StartFrameCount = 0;
    int32_t EndFrameCount = 0;
    /// the classification, made once per run from the first evaluated window
    EPerformanceAnayzerPerformanceLevel LastPerformanceResult = EPerformanceAnayzerPerformanceLevel::Undefined;
    /// a window has been completed
    bool HasAverageFPSMeasurement = false;
    /// StateIdle, StateMeasuring or StateEvaluating
    int32_t State = StateIdle;

    void VisitFields(engine::FieldVisitor& v) override;

    /// Registers the first analyzer and keeps it across scene loads.
    void Awake() override;
    void OnDestroy() override;
    /// One step of the state machine, while Enabled (the registered analyzer only).
    void Update() override;
    /// Pausing or resuming clears the switch.
    void OnApplicationPause(bool paused) override;

    void SetPerformanceAnalyzerStart(bool val) { StartPerformanceMeasure = val; }
    bool GetHasAverageFPSMeasurement() const { return HasAverageFPSMeasurement; }
    EPerformanceAnayzerPerformanceLevel GetLastPerformanceLevel() const { return LastPerformanceResult; }
    /// The band `fps` falls in; negative and not-a-number rates fall in the lowest.
    static EFPSClass ComputeFpsClass(float fps);

    // --- overridable, in this order ---
    /// Classifies from the first window (calling the hook when EvaluatePerformanceCheck),
    /// then reports the window every time through the analytics manager's LogFPS, when there is one.
    virtual void EvaluatePerformance();
    /// log "HighEndPerformance detected"
    virtual void AdjustHighEndPerformance();
    /// log "MidPerformance detected"
    virtual void AdjustMidPerformance();
    /// log "LowEndPerformance detected"
    virtual void AdjustLowEndPerformance();
};
