// CPlayTimeStatistics: accumulating play time and sessions in the preference store.
#include "framework/CPlayTimeStatistics.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/context/Context.h"
#include "framework/CPrefKeyManager.h"

namespace {

/// The stored form of a running total: a float, held at the largest float rather than
/// overflowing (a float conversion out of range is undefined).
float ToStored(double seconds) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(seconds < kMax ? seconds : kMax);
}

}  // namespace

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
    float stored_total = 0.0f;
    CPrefKeyManager::GetKeyVal(TotalPlayTimeKey, stored_total, 0.0f);
    // A stored value is outside input: a total that is not a time would poison every later sum.
    if (!std::isfinite(stored_total) || stored_total < 0.0f) {
        engine::Ctx().log.Error("CPlayTimeStatistics: stored " + std::string(TotalPlayTimeKey) + " " +
                                std::to_string(stored_total) + " is not a play time; counting from 0");
        stored_total = 0.0f;
    }
    TotalPlayTimeSec = stored_total;
    CPrefKeyManager::GetKeyVal(LastSessionTimeKey, LastSessionTimeSec, 0.0f);
    CPrefKeyManager::GetKeyVal(TotalSessionCountKey, TotalSessionCount, 0);
}

void CPlayTimeStatistics::Store() const {
    CPrefKeyManager::SetKeyVal(TotalPlayTimeKey, ToStored(TotalPlayTimeSec));
    CPrefKeyManager::SetKeyVal(LastSessionTimeKey, ToStored(SessionTimeSec));
    CPrefKeyManager::SetKeyVal(TotalSessionCountKey, TotalSessionCount);
}
