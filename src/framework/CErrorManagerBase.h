// The run-wide collector of level-fail reasons, sent to analytics with the level-end report.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

/// What the analytics manager offers the error manager: one fail reason at a time.
class IFailReasonReceiver {
public:
    /// `reason` is the game manager's fail-reason code; `time_sec` when it happened, seconds.
    virtual void LogFailReason(int reason, float time_sec) = 0;

protected:
    ~IFailReasonReceiver() = default;
};

/// Keeps the latest MaxLevelFailReasonCount fail reasons, oldest first. The first one created
/// becomes Instance; every copy survives scene loads.
class CErrorManagerBase : public engine::Component {
    SA_COMPONENT(CErrorManagerBase)
public:
    struct CLevelFailReason {
        int32_t FailReason = 0;
        float FailTimeSec = 0.0f;  ///< seconds
    };

    /// the error manager of the run, or null before the first one is created
    static inline CErrorManagerBase* Instance = nullptr;
    /// Set by the analytics manager while it exists (and cleared when it goes); null means
    /// reasons are dropped when sent.
    static inline IFailReasonReceiver* FailReasonReceiver = nullptr;

    /// capacity of FailReasons; typically 10. Zero or less keeps nothing.
    int32_t MaxLevelFailReasonCount = 10;
    std::vector<CLevelFailReason> FailReasons;

    void VisitFields(engine::FieldVisitor& v) override { v("MaxLevelFailReasonCount", MaxLevelFailReasonCount); }

    void Awake() override;
    void OnDestroy() override;

    /// Appends a reason stamped with the engine's unscaled time now.
    void AddLevelFailReason(int reason_code);
    /// Appends a reason stamped with `time_sec`; when full, the oldest goes first.
    void AddLevelFailReason(int reason_code, float time_sec);
    /// Sends every reason, oldest first, to FailReasonReceiver when there is one, then empties
    /// the list either way.
    void SendFailReasonsToAnalyticsAndResetFailReasonList();
    void ResetLevelFailReasonList() { FailReasons.clear(); }
    /// Generic errors are not collected; kept so callers need not know that.
    void AddGenericError(int /*error_code*/) {}
};
