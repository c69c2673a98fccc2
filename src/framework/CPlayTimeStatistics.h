// CPlayTimeStatistics: total and per-session play time and the session count, kept in the
// preference store under keys that begin with two underscores.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/scene/Component.h"

/// The scene manager adds it to its persistent object at start-up, so it lives for the whole
/// run. Totals are loaded at creation and keep growing across runs; each creation counts one
/// session. Times are unscaled seconds (a paused time scale still counts as play time). The
/// running totals are double, so they keep growing past 2^15 s at millisecond frames; the store
/// keeps them as floats (the stored form of these keys), about 4 ms apart at 9 hours.
class CPlayTimeStatistics : public engine::Component {
    SA_COMPONENT(CPlayTimeStatistics)
public:
    static constexpr std::string_view TotalPlayTimeKey = "__TotalPlayTimeSec";
    static constexpr std::string_view LastSessionTimeKey = "__LastSessionTimeSec";
    static constexpr std::string_view TotalSessionCountKey = "__TotalSessionCount";

    ~CPlayTimeStatistics() override;

    /// Registers as Instance, loads the stored totals and counts this run as a session.
    void Awake() override;
    void Update() override;
    /// Stores the totals on pause and on resume.
    void OnApplicationPause(bool paused) override;
    /// Stores the totals: a desktop run may end without a pause.
    void OnApplicationQuit() override;

    /// Loads the three stored values (0 when absent).
    void Init();
    double GetTotalPlayTimeSec() const { return TotalPlayTimeSec; }
    double GetSessionTimeSec() const { return SessionTimeSec; }

    /// the last one awoken; null once it is destroyed
    static inline CPlayTimeStatistics* Instance = nullptr;

    /// seconds over every run
    double TotalPlayTimeSec = 0.0;
    /// seconds of this run
    double SessionTimeSec = 0.0;
    /// runs so far, this one included once it has awoken
    int32_t TotalSessionCount = 0;
    /// seconds of the previous run, as loaded; the current run's time is stored under its key
    float LastSessionTimeSec = 0.0f;

private:
    void Store() const;
};
