// Level-fail reasons: bounded list, timestamps and hand-over to analytics.
#include "framework/CErrorManagerBase.h"

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "framework/Time.h"

void CErrorManagerBase::Awake() {
    if (!Instance) Instance = this;
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void CErrorManagerBase::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void CErrorManagerBase::AddLevelFailReason(int reason_code) {
    // the fail record, and the analytics event it becomes, carry the time as a float
    AddLevelFailReason(reason_code, static_cast<float>(UnscaledNow()));
}

void CErrorManagerBase::AddLevelFailReason(int reason_code, float time_sec) {
    // The capacity is authored per scene; a non-positive one means "keep none" rather than
    // removing from an empty list.
    if (MaxLevelFailReasonCount <= 0) {
        FailReasons.clear();
        return;
    }
    if (static_cast<int64_t>(FailReasons.size()) >= MaxLevelFailReasonCount) FailReasons.erase(FailReasons.begin());
    FailReasons.push_back(CLevelFailReason{reason_code, time_sec});
}

void CErrorManagerBase::SendFailReasonsToAnalyticsAndResetFailReasonList() {
    if (FailReasonReceiver)
        for (const CLevelFailReason& r : FailReasons) FailReasonReceiver->LogFailReason(r.FailReason, r.FailTimeSec);
    FailReasons.clear();
}
