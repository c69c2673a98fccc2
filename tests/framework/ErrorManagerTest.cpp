// The level-fail reason collector: bounded list, timestamps, hand-over to analytics and its
// run-wide instance.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CErrorManagerBase.h"

namespace {

// Keeps reasons and times in call order, so one vector comparison checks both the content of the
// hand-over and its order.
class RecordingReceiver : public IFailReasonReceiver {
public:
    void LogFailReason(int reason, float time_sec) override { received.emplace_back(reason, time_sec); }
    std::vector<std::pair<int, float>> received;
};

class ErrorManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.CreateActiveScene("level");
        manager = &engine.ActiveScene().CreateObject("errors").AddComponent<CErrorManagerBase>();
    }
    // The receiver is a static pointer and one test points it at a local object. Without clearing
    // it, a later test could call into a receiver that no longer exists.
    void TearDown() override { CErrorManagerBase::FailReasonReceiver = nullptr; }

    static std::vector<int> Reasons(const CErrorManagerBase& m) {
        std::vector<int> out;
        for (const auto& r : m.FailReasons) out.push_back(r.FailReason);
        return out;
    }

    // Members are built top down and destroyed bottom up, so the engine has its context and scope
    // for its whole life.
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    CErrorManagerBase* manager = nullptr;
};

TEST_F(ErrorManagerTest, KeepsTheLatestReasonsOldestFirst) {
    struct Case {
        int capacity;
        int added;  // reasons 1 .. added
        std::vector<int> kept;
    };
    // With capacity 10 and 12 reasons, 1 and 2 are pushed out and 3 to 12 stay. A capacity of zero
    // or below keeps nothing.
    const Case cases[] = {
        {10, 12, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {3, 2, {1, 2}}, {1, 3, {3}}, {0, 2, {}}, {-1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        manager->ResetLevelFailReasonList();
        manager->MaxLevelFailReasonCount = c.capacity;
        for (int i = 1; i <= c.added; ++i) manager->AddLevelFailReason(i, static_cast<float>(i) * 0.5f);
        EXPECT_EQ(Reasons(*manager), c.kept);
        // back() on an empty vector is undefined, so cases that keep nothing skip the time check.
        // For 12 reasons the last time is 12 * 0.5 = 6 s.
        if (!c.kept.empty()) {
            EXPECT_FLOAT_EQ(manager->FailReasons.back().FailTimeSec, c.added * 0.5f);
        }
    }
}

TEST_F(ErrorManagerTest, ReasonWithoutTimeIsStampedWithUnscaledTime) {
    // Two ticks of 0.25 s at half speed move unscaled time by 0.5 s and scaled time by 0.25 s,
    // which tells the two clocks apart.
    ctx.time.SetTimeScale(0.5f);
    engine.Tick(0.25f);
    engine.Tick(0.25f);
    manager->AddLevelFailReason(7);
    ASSERT_EQ(manager->FailReasons.size(), 1u);
    EXPECT_FLOAT_EQ(manager->FailReasons[0].FailTimeSec, 0.5f) << "scaled time would be 0.25";
}

TEST_F(ErrorManagerTest, SendingHandsEveryReasonOverOldestFirstAndEmptiesTheList) {
    manager->AddLevelFailReason(4, 1.5f);
    manager->AddLevelFailReason(2, 3.0f);
    RecordingReceiver analytics;
    CErrorManagerBase::FailReasonReceiver = &analytics;
    manager->SendFailReasonsToAnalyticsAndResetFailReasonList();
    EXPECT_EQ(analytics.received, (std::vector<std::pair<int, float>>{{4, 1.5f}, {2, 3.0f}}));
    EXPECT_TRUE(manager->FailReasons.empty());

    CErrorManagerBase::FailReasonReceiver = nullptr;
    manager->AddLevelFailReason(9, 1.0f);
    manager->SendFailReasonsToAnalyticsAndResetFailReasonList();
    EXPECT_TRUE(manager->FailReasons.empty()) << "emptied even with no analytics manager";
    EXPECT_EQ(analytics.received.size(), 2u);
}

TEST_F(ErrorManagerTest, FirstManagerIsTheInstanceAndEveryCopySurvivesSceneLoads) {
    EXPECT_EQ(CErrorManagerBase::Instance, manager);
    EXPECT_NE(engine.PersistentScene().Find("errors"), nullptr);

    engine.CreateActiveScene("next");
    auto& later = engine.ActiveScene().CreateObject("errors_again").AddComponent<CErrorManagerBase>();
    EXPECT_EQ(CErrorManagerBase::Instance, manager);
    EXPECT_EQ(&later.GetScene(), &engine.PersistentScene());

    // The second manager is still alive here, so a null Instance also shows that it does not take
    // over from the first.
    engine.Destroy(&manager->GetSceneObject());
    engine.Tick(0.02f);
    EXPECT_EQ(CErrorManagerBase::Instance, nullptr) << "no dangling instance";
}

}  // namespace
