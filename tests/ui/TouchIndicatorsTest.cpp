// Touch tutorial indicators: the tap-and-drag hand's pass and stop, the waypoint hand's legs,
// and the gesture player's loop limit and swipe stop.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/render/Camera.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/Time.h"
#include "ui/TouchIndicators.h"

using namespace engine;

namespace {

// Plays the tutorial hands on a 1000 x 2000 screen and samples their position, scale and active
// state at chosen times. The fixture supplies a tagged main camera, which turns world points into
// screen fractions, and a canvas that parents the UI objects. Most tests build the indicator under
// a deferred wake, fill in its fields, wake it and then step time. The gesture test also feeds
// pointer input through the engine's event pump.
constexpr float kDt = 0.02f;

class TouchIndicatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        // Round sizes keep the sums simple: a fraction of 0.5 is 500 pixels across and 1000 up.
        ctx.screen.width = 1000;
        ctx.screen.height = 2000;
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
        SceneObject& cam = engine.ActiveScene().CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        canvas = &engine.ActiveScene().CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
    }
    SceneObject& UiObject(const char* name, SceneObject* parent = nullptr) {
        SceneObject& o = engine.ActiveScene().CreateObject(name);
        // Without a parent the object goes under the canvas, so its rectangle resolves against the
        // screen.
        o.GetTransform().SetParent(parent ? parent : canvas, false);
        o.AddComponent<RectTransform>().SetSize({100, 100});
        return o;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Tick(kDt);
    }
    // The added half rounds to the nearest frame; a plain cast would lose one whenever the
    // division lands just under a whole number.
    void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
    /// a press at `pos` for one frame, released the next
    void Touch(Vec2 pos) {
        // The position is captured by value because the pump runs later, inside the tick.
        engine.SetEventPump([pos](Input& in) { in.PointerDown(pos); });
        Frames(1);
        engine.SetEventPump([](Input& in) { in.PointerUp(); });
        Frames(1);
        // Clears the pump so that later frames receive no pointer events.
        engine.SetEventPump(nullptr);
    }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    SceneObject* canvas = nullptr;
};

TEST_F(TouchIndicatorsTest, TapAndDragHandPressesAtTheTapAndLeavesWhereTheDragEnded) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& hand = UiObject("TapAndDragIndicator");
    auto& drag = hand.AddComponent<CTouchDragUI>();
    defer.reset();
    engine.WakeSubtree(hand);
    RectTransform& rect = *hand.GetComponent<RectTransform>();
    // a tap straight ahead of the camera, the drag ending 2 m to its right
    drag.SetDragPositions({0, 0, 10}, {2, 0, 10});
    // A point straight ahead projects to the middle of the screen, and one to its right lands
    // above 0.5.
    EXPECT_NEAR(drag.TouchPosition.x, 0.5f, 1e-4f);
    EXPECT_GT(drag.DragPosition.x, 0.5f);
    // SetDragPositions also moves the end point, so the hand leaves from where the drag stopped.
    EXPECT_EQ(drag.EndPosition, drag.DragPosition);
    drag.SetEnabled(false);
    drag.SetEnabled(true);  // restart the pass with the new positions

    Frames(1);
    EXPECT_GT(rect.GetScreenPosition().x, 500.0f) << "enters from the lower right";
    EXPECT_LT(rect.GetScreenPosition().y, 800.0f);
    // With the first frame this is 1.42 s into the pass. Entering and pressing end at 1.3 s and
    // the hold lasts until 1.8 s, so the hand is at rest on the tap.
    Seconds(1.4f);  // entered (1 s) and pressed (0.3 s)
    EXPECT_NEAR(rect.GetScreenPosition().x, 500.0f, 1.0f);
    EXPECT_NEAR(hand.GetTransform().GetLocalScale().x, 0.7f, 1e-3f) << "pressed at 70 %";
    // Now 2.92 s: the drag ended at 2.8 s and the hand stays at its target while it is released.
    Seconds(1.5f);  // held (0.5 s) and dragged (1 s)
    EXPECT_NEAR(rect.GetScreenPosition().x, drag.DragPositionScreen.x, 1.0f);
    // At 4.02 s the scale has reached zero, but the position must not have jumped back.
    Seconds(1.1f);  // released and shrunk away
    EXPECT_NEAR(hand.GetTransform().GetLocalScale().x, 0.0f, 1e-3f);
    EXPECT_NEAR(rect.GetScreenPosition().x, drag.DragPositionScreen.x, 1.0f) << "leaves where the drag ended";
}

TEST_F(TouchIndicatorsTest, StopLetsThePassFinishThenDeactivates) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& hand = UiObject("Hand");
    auto& drag = hand.AddComponent<CTouchDragUI>();
    defer.reset();
    engine.WakeSubtree(hand);
    Seconds(2.0f);  // mid-drag
    // Stop only asks for an end. The drag runs from 1.8 s to 2.8 s, so at 2 s the pass still has
    // to finish the drag and the release.
    drag.Stop();
    Seconds(1.0f);
    EXPECT_TRUE(hand.GetActiveSelf()) << "the pass goes on";
    Seconds(1.0f);
    EXPECT_FALSE(hand.GetActiveSelf()) << "and the hand goes at its end";
    // Play must undo both effects of the stop: the inactive object and the pending stop flag.
    drag.Play();
    EXPECT_TRUE(hand.GetActiveSelf());
    EXPECT_FALSE(drag.IsStopping);
}

TEST_F(TouchIndicatorsTest, PositionsFarOutsideTheScreenAreReported) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& hand = UiObject("Hand");
    auto& drag = hand.AddComponent<CTouchDragUI>();
    // 5.0 would be 5000 pixels on this screen. It is set before waking, because the error is
    // expected as soon as the object wakes, without a frame.
    drag.TouchPosition = {5.0f, 0.5f};
    defer.reset();
    engine.WakeSubtree(hand);
    EXPECT_TRUE(sink.ContainsError("TouchPosition"));
    // By 1.5 s the hand has entered and rests on the tap, so the clamped value is what is
    // measured.
    Seconds(1.5f);
    EXPECT_LE(hand.GetComponent<RectTransform>()->GetScreenPosition().x, 2000.0f) << "clamped";
}

TEST_F(TouchIndicatorsTest, WaypointHandTakesEachLegInItsShare) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& root = engine.ActiveScene().CreateObject("Tutorial");
    auto& ctl = root.AddComponent<CInputIndicatorController>();
    // A plain scene object outside the canvas, since this hand moves through world positions and
    // not screen fractions.
    SceneObject& hand = engine.ActiveScene().CreateObject("HandIndicator");
    ctl.HandIndicator.Reset(&hand);
    // Three points 3 units apart make two legs.
    for (float x : {0.0f, 3.0f, 6.0f}) {
        SceneObject& w = engine.ActiveScene().CreateObject("wp");
        w.GetTransform().SetPosition({x, 0, 0});
        ctl.WayPoints.emplace_back(&w);
    }
    defer.reset();
    engine.WakeSubtree(root);
    engine.WakeSubtree(hand);
    Frames(1);
    Seconds(0.25f);
    // Halfway through the first leg is x = 1.5. One frame moves the hand 3 x 0.02 / 0.5 = 0.12, so
    // the tolerance allows for a step of one frame.
    EXPECT_NEAR(hand.GetTransform().GetPosition().x, 1.5f, 0.2f) << "half of a 0.5 s leg";
    Seconds(0.27f);
    EXPECT_NEAR(hand.GetTransform().GetPosition().x, 3.0f, 0.3f);
    EXPECT_FLOAT_EQ(ctl.LerpTimeSec, 0.5f);
}

TEST_F(TouchIndicatorsTest, GesturePlayerHonoursItsLoopLimitAndStopsOnASwipe) {
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    SceneObject& root = UiObject("Gesture");
    auto& g = root.AddComponent<CTouchGestureUI>();
    SceneObject& hand = UiObject("Touch", &root);
    SceneObject& title = UiObject("Title", &root);
    g.TouchTransform.Reset(hand.GetComponent<RectTransform>());
    g.Title.Reset(&title.AddComponent<Text>());
    g.ShowTitleOnAwake = true;
    // Zero means no pass at all, not an endless loop, and it must also hide the title that
    // ShowTitleOnAwake brought up.
    g.LoopLimit = 0;
    defer.reset();
    engine.WakeSubtree(root);
    g.Play();
    Frames(2);
    EXPECT_FALSE(g.IsPlaying());
    EXPECT_EQ(g.PassesPlayed(), 0);
    EXPECT_FALSE(title.GetActiveSelf()) << "nothing played, the title hidden";

    g.LoopLimit = 5;
    // The length is a fraction of the screen diagonal, so it does not depend on direction or
    // resolution.
    g.StopOnSwipeLength = 0.25f;
    g.GestureActions = {{1, {0.2f, 0.2f}, {}, false, {1, 1}, 1, 1.0f, ""},
                        {1, {0.8f, 0.8f}, {}, false, {1, 1}, 1, 1.0f, ""}};
    g.Play();
    Seconds(0.5f);
    // Confirms that playback is running, so the stop further down is the work of the swipe.
    EXPECT_TRUE(g.IsPlaying());
    // About 2236 pixels here: the limit of 25 % is 559, the second touch is 447 away from the
    // first and the third 671.
    const float diagonal = std::sqrt(1000.0f * 1000.0f + 2000.0f * 2000.0f);
    Touch({100, 100});
    EXPECT_TRUE(g.IsPlaying()) << "the first touch only records where the swipe starts";
    Touch({100 + 0.2f * diagonal, 100});
    EXPECT_TRUE(g.IsPlaying()) << "20 % of the diagonal is short of the 25 %";
    // The distance is still taken from the first touch. Measured from the second it would be only
    // 10 % of the diagonal and would not stop the player.
    Touch({100 + 0.3f * diagonal, 100});
    EXPECT_FALSE(g.IsPlaying()) << "a swipe of 30 % of the diagonal stops it";
    EXPECT_FALSE(hand.GetActiveSelf());
}

}  // namespace
