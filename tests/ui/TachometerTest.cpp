// The multiplier wheel: sections under the needle, the swing's direction and range, the start
// and stop rules of the controller, ratings and table gaps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
#include "framework/CSubjectCreator.h"
#include "framework/Time.h"
#include "ui/Tachometer.h"

using namespace engine;

namespace {

// Drives a needle and its controller through real engine ticks and checks the angle, the section
// and the published rating. The fixture builds a canvas, a wheel and a needle, links them while
// waking is deferred, then wakes them. Control runs from the controller's Init or StartTachometer
// into the needle's swing, and StopTachometer sends the rating through CSOA to the recorder.
// Frames advance by a fixed step, so n frames are n x 0.02 s and timings can be worked out by
// hand.
constexpr float kDt = 0.02f;

class RatingRecorder : public IObserver {
public:
    std::vector<float> ratings;
    void UpdateObserver(CObserverArgs* obj) override {
        // Arguments of another type fail the cast and are skipped, so the size of the list is the
        // number of ratings published.
        if (auto* a = dynamic_cast<CTachometerObserverArg*>(obj)) ratings.push_back(a->TachometerRating);
    }
};

class TachometerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        // The creator must exist before the subscription below, and the reset drops what an
        // earlier test left in the shared subjects.
        CSubjectCreator::ResetForTests();
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        CSOA::Subscribe(CGameSubjects::OnTachoSelected, &recorder, false);
        // Waking is held back while the objects are built, so the needle and the controller wake
        // with their references and table already set.
        auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
        SceneObject& canvas = engine.ActiveScene().CreateObject("Canvas");
        canvas.AddComponent<RectTransform>();
        canvas.AddComponent<Canvas>();
        SceneObject& wheel = engine.ActiveScene().CreateObject("Wheel");
        wheel.GetTransform().SetParent(&canvas, false);
        wheel.AddComponent<RectTransform>();
        group = &wheel.AddComponent<CanvasGroup>();
        SceneObject& needle_obj = engine.ActiveScene().CreateObject("Needle");
        needle_obj.GetTransform().SetParent(&wheel, false);
        pivot = &needle_obj.AddComponent<RectTransform>();
        needle = &needle_obj.AddComponent<CTachometerUIBase>();
        needle->BonusGroup.Reset(group);
        needle->ArrowPivot.Reset(pivot);
        controller = &wheel.AddComponent<CProductSpecificTachometerController>();
        controller->Tachometer.Reset(needle);
        // Each entry is first section, last section, rating. The last one spans 5 to 6 because the
        // needle can report section 6 at the very end of its range.
        controller->TachometerSplitEntities = {{1, 1, 1.5f}, {2, 2, 2.0f}, {3, 3, 3.0f}, {4, 4, 2.0f}, {5, 6, 1.5f}};
        // The scope has to end before the explicit wake calls, which then bring up the finished
        // hierarchy.
        defer.reset();
        engine.WakeSubtree(canvas);
        engine.WakeSubtree(wheel);
    }
    // The recorder is a fixture member and dies with the test, so it must leave the subject first.
    void TearDown() override { CSOA::Unsubscribe(CGameSubjects::OnTachoSelected, &recorder); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }

    // Members are destroyed in reverse order: the engine goes before the sink and the context it
    // was built on.
    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    RatingRecorder recorder;
    CanvasGroup* group = nullptr;
    RectTransform* pivot = nullptr;
    CTachometerUIBase* needle = nullptr;
    CTachometerControllerBase* controller = nullptr;
};

TEST_F(TachometerTest, SectionsAreNumberedFromThePositiveEnd) {
    // the needle's own defaults: range 180, offset 0, five sections
    struct Case {
        float angle;
        // Five sections over 180 degrees are 36 degrees wide, so the first runs from 90 down to
        // 54. The border value 54 still counts as section 1 and 53 is section 2; the far end, -90,
        // gives 6.
        int section;
    } cases[] = {{90.0f, 1}, {0.0f, 3}, {-89.0f, 5}, {-90.0f, 6}, {54.0f, 1}, {53.0f, 2}};
    for (const Case& c : cases) {
        needle->ArrowRotation = c.angle;
        EXPECT_EQ(needle->GetSelectedPart(), c.section) << c.angle;
    }
    // 18 is half of a 36 degree section: the area is the middle section around 0, with its border
    // included.
    needle->ArrowRotation = 18.0f;
    EXPECT_TRUE(needle->GetIsArrowInArea());
    needle->ArrowRotation = 18.1f;
    EXPECT_FALSE(needle->GetIsArrowInArea());
}

TEST_F(TachometerTest, StartNeedsInitAndALongEnoughHold) {
    EXPECT_FALSE(needle->GetEnabled()) << "idle until started";
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    controller->StartTachometer(0.2f);
    Frames(2);
    EXPECT_FALSE(needle->IsPlaying) << "not before Init";
    // Sets the flag directly instead of calling Init, so the refusal that follows can only come
    // from the short hold.
    controller->Activated = true;
    controller->StartTachometer(0.05f);
    Frames(2);
    EXPECT_FALSE(needle->IsPlaying) << "a hold of 0.05 s is too short";
    controller->StopTachometer();
    EXPECT_TRUE(recorder.ratings.empty()) << "stopping a still needle publishes nothing";
}

TEST_F(TachometerTest, ControllerDefaultsSwingTowardsNegativeAnglesWithinTheRange) {
    controller->Init();
    Frames(1);
    float first = needle->ArrowRotation;
    Frames(1);
    EXPECT_LT(needle->ArrowRotation, first) << "the first movement goes towards negative angles";
    // The limits start far outside any angle, so the first sample replaces both.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 100; ++i) {  // one whole 2 s cycle
        Frames(1);
        lo = std::min(lo, needle->ArrowRotation);
        hi = std::max(hi, needle->ArrowRotation);
    }
    // The controller's default swing spans 90 degrees, half of the needle's own 180. The tolerance
    // is needed because frames sample the swing and may miss the exact turning point.
    EXPECT_NEAR(lo, -45.0f, 0.5f);
    EXPECT_NEAR(hi, 45.0f, 0.5f);
    EXPECT_GT(group->alpha, 0.99f) << "the wheel faded in";
}

TEST_F(TachometerTest, StopFreezesTheNeedleAndPublishesItsRatingOnce) {
    controller->Init();
    // 13 frames are 0.26 s, which leaves the needle somewhere inside its swing.
    Frames(13);
    controller->StopTachometer();
    float frozen = needle->ArrowRotation;
    int section = needle->GetSelectedPart();
    // An assertion rather than an expectation, because the next line indexes the list.
    ASSERT_EQ(recorder.ratings.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.ratings[0], controller->FindSelectedRating(static_cast<float>(section)));
    // Further frames must change neither the angle nor the rating kept by the controller.
    Frames(10);
    EXPECT_FLOAT_EQ(needle->ArrowRotation, frozen);
    EXPECT_FALSE(needle->IsPlaying);
    EXPECT_FLOAT_EQ(controller->GetSelectedRating(), recorder.ratings[0]);
    // The needle is already still, so a second stop must not publish again.
    controller->StopTachometer();
    EXPECT_EQ(recorder.ratings.size(), 1u);
}

TEST_F(TachometerTest, TableGapsRateMinusOneAndAreReported) {
    EXPECT_TRUE(controller->CheckTable().IsOk());
    // Section 7 lies past the last entry, and -1 marks a section without a rating.
    EXPECT_FLOAT_EQ(controller->FindSelectedRating(7.0f), -1.0f);
    // Entries 1 to 2 and 4 to 6 leave only section 3 open, and the message names it. The check
    // counts six sections, not five, to include the end value.
    controller->TachometerSplitEntities = {{1, 2, 2.0f}, {4, 6, 1.0f}};
    EXPECT_EQ(controller->CheckTable().Message(), "section 3 of 6 is not covered by any entry");
    // An empty table covers no section, so it must fail the check as well.
    controller->TachometerSplitEntities.clear();
    EXPECT_FALSE(controller->CheckTable().IsOk());
}

}  // namespace
