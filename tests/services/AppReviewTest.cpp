// Tests of the app-review service: the ask-once rule over "AppRatedKey", its reset, the debug
// shortcut, and the implementor that records requests in the log.
#include <gtest/gtest.h>

#include <memory>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "services/CAppReview.h"
#include "services/CNativeAppReviewImplementor.h"

namespace {

/// One launch is one engine over the same context, so the preference store carries across.
class AppReviewTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.log.AddSink(&log); }
    void TearDown() override { engine.reset(); }

    /// Starts a launch: the bus, then the review service with (or without) its implementor.
    CAppReview& Launch(bool with_implementor = true) {
        // The old engine is destroyed here, before its successor is built. Without this, the
        // assignment below would construct the new engine while the old one still lived over the
        // same context.
        engine.reset();
        CSubjectCreator::ResetForTests();
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("s");
        scene.CreateObject("bus").AddComponent<CSubjectCreator>();
        engine::SceneObject& o = scene.CreateObject("review");
        // The object stays inactive until its reference is set. Creation reads AppReviewComponent
        // and stops early when it is empty, so activating sooner would leave the key unwritten in
        // every test.
        o.SetActive(false);
        implementor = with_implementor ? &o.AddComponent<CNativeAppReviewImplementor>() : nullptr;
        CAppReview& review = o.AddComponent<CAppReview>();
        review.AppReviewComponent.Reset(implementor);
        o.SetActive(true);
        engine->Tick(0.02f);
        return review;
    }
    // The default of -1 tells a key that was never written from a stored 0 (not asked) or 1
    // (asked).
    int Rated() const { return ctx.prefs->GetInt(CAppReview::AppRatedKey, -1); }

    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    // Members are destroyed in reverse order, so the engine goes first, then this scope, then the
    // context and the log sink they use.
    engine::ScopedContext scope{ctx};
    std::unique_ptr<engine::StandardEngine> engine;
    // Owned by the scene object and replaced by each Launch, so its RequestCount starts again with
    // every launch.
    CNativeAppReviewImplementor* implementor = nullptr;
};

TEST_F(AppReviewTest, AsksOnceUntilTheDataIsReset) {
    CAppReview& review = Launch();
    EXPECT_EQ(CAppReview::Instance, &review);
    EXPECT_EQ(Rated(), 0) << "written at creation when absent";

    review.AskForReviewNow();
    EXPECT_EQ(implementor->RequestCount, 1);
    EXPECT_TRUE(log.Contains("AppReview: AskForReviewNow"));
    EXPECT_EQ(Rated(), 1);

    review.AskForReviewNow();
    // Both ways of asking read the same stored flag, so the 1 left by the first request blocks
    // this one too.
    review.AskForReview();
    EXPECT_EQ(implementor->RequestCount, 1) << "asked already";

    // The reset reaches the service over the bus that Launch created. It puts the key back to 0,
    // which lets the next request through.
    CSOA::Publish(CGameSubjects::ResetAllNonvolatileData, nullptr);
    EXPECT_EQ(Rated(), 0);
    review.AskForReviewNow();
    EXPECT_EQ(implementor->RequestCount, 2);
}

TEST_F(AppReviewTest, TheAnswerSurvivesALaunch) {
    // The returned reference is used only within this statement, because the second Launch
    // destroys the service behind it.
    Launch().AskForReview();
    EXPECT_TRUE(log.Contains("AppReview: AskForReview"));
    CAppReview& again = Launch();
    EXPECT_EQ(Rated(), 1) << "creation leaves a stored key alone";
    again.AskForReviewNow();
    // This counter belongs to the second launch's implementor. Zero shows that the 1 stored by the
    // first launch stopped the request.
    EXPECT_EQ(implementor->RequestCount, 0);
}

TEST_F(AppReviewTest, WithoutImplementorNothingHappens) {
    CAppReview& review = Launch(false);
    EXPECT_EQ(Rated(), -1) << "creation stops before the key";
    review.AskForReviewNow();
    EXPECT_EQ(Rated(), -1);
}

TEST_F(AppReviewTest, ShiftOAndPressingPAsks) {
    Launch();
    engine->SetEventPump([](engine::Input& in) {
        in.PressKey(engine::Key::LeftShift);
        in.PressKey(engine::Key::O);
    });
    engine->Tick(0.02f);
    EXPECT_EQ(implementor->RequestCount, 0) << "P not pressed yet";
    // Only P is pressed in this frame. The request still fires, so Shift and O count as held from
    // the frame before.
    engine->SetEventPump([](engine::Input& in) { in.PressKey(engine::Key::P); });
    engine->Tick(0.02f);
    engine->SetEventPump(nullptr);
    EXPECT_EQ(implementor->RequestCount, 1);
    EXPECT_EQ(Rated(), 1);
}

}  // namespace
