// The engine clocks: game time through the fixed steps of a frame, and running totals that
// neither drift nor stop over a long run.
#include <gtest/gtest.h>

#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"

using namespace engine;

namespace {

/// Records the clock as each per-frame hook sees it.
class ClockProbe : public Component {
    SA_COMPONENT(ClockProbe)
public:
    std::vector<double> fixed_times, update_times;
    std::vector<float> fixed_deltas;
    void FixedUpdate() override {
        fixed_times.push_back(GetEngine().Context().time.GetTime());
        fixed_deltas.push_back(GetEngine().Context().time.GetDeltaTime());
    }
    void Update() override { update_times.push_back(GetEngine().Context().time.GetTime()); }
};

TEST(EngineClock, GameTimeAdvancesStepByStepThroughAFramesFixedSteps) {
    EngineContext ctx;
    StandardEngine engine(ctx);
    engine.CreateActiveScene("clock");
    auto& probe = engine.ActiveScene().CreateObject("probe").AddComponent<ClockProbe>();
    engine.Tick(0.05f);  // two fixed steps (0.02, 0.04), the frame ends at 0.05
    engine.Tick(0.05f);  // three (0.06, 0.08, 0.10)
    const std::vector<double> steps{0.02, 0.04, 0.06, 0.08, 0.10};
    ASSERT_EQ(probe.fixed_times.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_NEAR(probe.fixed_times[i], steps[i], 1e-6) << "fixed step " << i;
        EXPECT_FLOAT_EQ(probe.fixed_deltas[i], 0.02f);
    }
    ASSERT_EQ(probe.update_times.size(), 2u);
    EXPECT_NEAR(probe.update_times[0], 0.05, 1e-6) << "Update reads the frame's time";
    EXPECT_NEAR(probe.update_times[1], 0.10, 1e-6);
    // Read in frame order, game time never goes backwards.
    EXPECT_LE(probe.fixed_times[1], probe.update_times[0]);
    EXPECT_LE(probe.update_times[0], probe.fixed_times[2]);
}

TEST(EngineClock, ALongRunNeitherDriftsNorStops) {
    Time time;
    for (int i = 0; i < 50000; ++i) time.BeginFrame(0.02f);
    EXPECT_NEAR(time.GetTime(), 1000.0, 1e-3) << "1000 s of 0.02 s frames";
    EXPECT_NEAR(time.GetUnscaledTime(), 1000.0, 1e-3);

    // Jump to 2^15 s, then millisecond frames: a float clock no longer moves there.
    time.SetMaximumDeltaTime(1e6f);
    time.BeginFrame(32768.0f - 1000.0f);
    const double at = time.GetTime();
    for (int i = 0; i < 1000; ++i) time.BeginFrame(0.001f);
    EXPECT_NEAR(time.GetTime() - at, 1.0, 1e-6);
    EXPECT_NEAR(time.GetUnscaledTime(), 32769.0, 1e-3);
    EXPECT_NEAR(time.GetRealtimeSinceStartup(), 32769.0, 1e-3);
}

}  // namespace
