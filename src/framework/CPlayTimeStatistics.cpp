// CPlayTimeStatistics: accumulating play time and sessions in the preference store.
#include "framework/CPlayTimeStatistics.h"

#include <limits>

#include "engine/core/Context.h"
#include "framework/CPrefKeyManager.h"

CPlayTimeStatistics::~CPlayTimeStatistics() {
    if (Instance == this) Instance = nullptr;
}

void CPlayTimeStatistics::Awake() {
    Instance = this;
    Init();
    // A stored count is outside input: a maxed-out one stays at the maximum.
    if (TotalSessionCount < std::numeric_limits<int32_t>::max()) ++TotalSessionCount;
    CPrefKeyManager::SetKeyVal(TotalSessionCountKey, TotalSessionCount);
}

void CPlayTimeStatistics::Update() {
    const float dt = engine::Ctx().time.GetUnscaledDeltaTime();
    TotalPlayTimeSec += dt;
    SessionTimeSec += dt;
}

void CPlayTimeStatistics::OnApplicationPause(bool /*paused*/) { Store(); }

void CPlayTimeStatistics::OnApplicationQuit() { Store(); }

void CPlayTimeStatistics::Init() {
    CPrefKeyManager::GetKeyVal(TotalPlayTimeKey, TotalPlayTimeSec, 0.0f);
    CPrefKeyManager::GetKeyVal(LastSessionTimeKey, LastSessionTimeSec, 0.0f);
    CPrefKeyManager::GetKeyVal(TotalSessionCountKey, TotalSessionCount, 0);
}

void CPlayTimeStatistics::Store() const {
    CPrefKeyManager::SetKeyVal(TotalPlayTimeKey, TotalPlayTimeSec);
    CPrefKeyManager::SetKeyVal(LastSessionTimeKey, SessionTimeSec);
    CPrefKeyManager::SetKeyVal(TotalSessionCountKey, TotalSessionCount);
}
