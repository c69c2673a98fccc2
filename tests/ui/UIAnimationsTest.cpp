// UI animation components stepped frame by frame: end values exact, finish callbacks only on a
// normal end, the counter's rounding and skip, the shaker's cool-down, the size fitter and the
// curve-driven alpha lerp.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/Time.h"
#include "ui/CUIAnimations.h"

using namespace engine;

namespace {

// Starts UI animations on one widget and samples them after a counted number of 0.02 s frames. The
// widget carries a rectangle, text, image and canvas group, and the animation component is linked
// to all four; the shaker, scaler and alpha lerp are added by the tests that need them. Speeds are
// rates, so a run lasts 1 / speed seconds, and the frame counts are chosen to fall before, inside
// or after that time. End values are compared exactly, as a finished run must land on its target.
constexpr float kDt = 0.02f;

class UIAnimationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&sink);
        CTime::GetInstance().Zeroize();
        engine.CreateActiveScene("test");
        SceneObject& canvas_obj = engine.ActiveScene().CreateObject("Canvas");
        canvas_obj.AddComponent<RectTransform>();
        canvas_obj.AddComponent<Canvas>();
        SceneObject& o = engine.ActiveScene().CreateObject("widget");
        o.GetTransform().SetParent(&canvas_obj, false);
        rect = &o.AddComponent<RectTransform>();
        text = &o.AddComponent<Text>();
        image = &o.AddComponent<Image>();
        group = &o.AddComponent<CanvasGroup>();
        anim = &o.AddComponent<CUIAnimations>();
        anim->m_Rectangle.Reset(rect);
        anim->m_Text.Reset(text);
        anim->m_Image.Reset(image);
        anim->m_CanvasGroup.Reset(group);
    }
    // The step can be changed per call; the tests here rely on the default.
    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }
    // Reads x alone.
    float Scale() const { return rect->GetTransform().GetLocalScale().x; }

    EngineContext ctx;
    ScopedContext scope{ctx};
    CaptureLogSink sink;
    StandardEngine engine{ctx};
    RectTransform* rect = nullptr;
    Text* text = nullptr;
    Image* image = nullptr;
    CanvasGroup* group = nullptr;
    CUIAnimations* anim = nullptr;
};

TEST_F(UIAnimationsTest, CounterRollsToTheExactValueAndSkipsWhenUnchanged) {
    // The stored value equals the target, so the call must leave the text alone; the word stays as
    // proof that nothing wrote to it.
    anim->CounterTextVal = 500;
    text->text = "keep";
    anim->AnimateCounterText(500);
    Frames(5);
    EXPECT_EQ(text->text, "keep") << "same value: nothing runs";

    anim->CounterTextVal = 0;
    int finished = 0;
    anim->SetOnTextAnimationFinished([&] { ++finished; });
    anim->AnimateCounterText(500);
    // The target is stored at the call, while the text still has to roll towards it. Code that
    // reads this field gets the final number, not the one on screen.
    EXPECT_EQ(anim->CounterTextVal, 500);
    // 0.32 s x 1.5 is 0.48 of the way, about 240; the wide limits leave room for the frame on
    // which the run starts.
    Frames(16);  // 0.32 s: about half way, with plain digits
    int mid = std::stoi(text->text);
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 400);
    // Needed besides the parse above, because stoi stops at a point and would accept a fraction.
    EXPECT_EQ(text->text.find('.'), std::string::npos);
    Frames(20);  // 0.72 s > 1 / 1.5
    EXPECT_EQ(text->text, "500");
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationsTest, ReplacingARoutineSkipsItsCallbackAndEasingShapesTheValue) {
    int finished = 0;
    anim->AddOnScaleAnimationFinished([&] { ++finished; });
    anim->ScaleZeroOneElastic();
    Frames(3);
    // Both calls use the same scale routine, so this one ends the elastic run three frames in. The
    // registered callback stays and fires when the new run ends.
    anim->ScaleFromTo(0.0f, 1.0f, 1.0f, [](float t) { return t * t; });
    EXPECT_EQ(finished, 0) << "a replaced routine never reports finished";
    Frames(24);  // t = 25 x 0.02 = 0.5 after the first frame's step
    EXPECT_NEAR(Scale(), 0.25f, 0.03f) << "t squared: a quarter of the way at t = 0.5";
    // 64 frames are 1.28 s, past the 1 s that speed 1 takes.
    Frames(40);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    EXPECT_EQ(finished, 1);
    // After the reset a run that ends normally must leave the count at 1. Speed 10 takes 0.1 s and
    // 10 frames are 0.2 s.
    anim->ResetOnScaleAnimationFinished();
    anim->ScaleFromToLinear(1.0f, 2.0f, 10.0f);
    Frames(10);
    EXPECT_FLOAT_EQ(Scale(), 2.0f);
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationsTest, DownUpDipsThenSpringsBackToOne) {
    anim->ScaleDownUpElastic(0.8f);
    // 4 frames are 0.08 s against a dip of 0.067 s, so the scale is sampled early in the spring,
    // still under 1.
    Frames(4);  // past the 1/15 s dip
    EXPECT_LT(Scale(), 1.0f);
    Frames(50);  // ~0.83 s spring
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
}

TEST_F(UIAnimationsTest, FillColourAndAlphaFamiliesReachTheirEnds) {
    anim->FillImageZeroOne();
    anim->FillImageOneZero();  // one fill slot: replaces the first
    // Colour and group alpha run beside the fill without replacing it, since each family has its
    // own routine.
    anim->ColorFromToLinear(Color{0, 0, 0, 1}, Color{1, 0.5f, 0, 1}, 2.0f);
    anim->GroupAlphaFromToLinear(1.0f, 0.0f, 4.0f);
    Frames(60);
    // Zero is the end of the second fill; had the first one won, the amount would be 1.
    EXPECT_FLOAT_EQ(image->GetFillAmount(), 0.0f);
    EXPECT_FLOAT_EQ(image->color.g, 0.5f);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
}

TEST_F(UIAnimationsTest, PausedGameHoldsTheAnimation) {
    anim->ScaleFromToLinear(0.0f, 1.0f, 1.0f);
    Frames(10);
    float held = Scale();
    ctx.time.SetTimeScale(0.0f);
    // 100 frames would be 2 s of game time, twice what the animation needs, so an unscaled clock
    // would show up here.
    Frames(100);
    EXPECT_FLOAT_EQ(Scale(), held);
}

TEST_F(UIAnimationsTest, ShakerIgnoresRequestsUntilItsCoolDownEnds) {
    auto& shaker = rect->GetSceneObject().AddComponent<CUIShaker>();
    // A rest position other than zero shows that the shaker returns to where it started and not to
    // the origin.
    rect->GetTransform().SetLocalPosition({5, 0, 0});
    shaker.Shake(1.0f, {1, 0, 0}, 10.0f, 4.0f);
    Frames(5);
    EXPECT_NE(rect->GetTransform().GetLocalPosition().x, 5.0f);
    Frames(12);  // 0.34 s: the visible 0.3 s is over
    EXPECT_FLOAT_EQ(rect->GetTransform().GetLocalPosition().x, 5.0f);
    // The position is back, yet the shaker still counts as busy: IsShaking covers the cool-down as
    // well as the visible part.
    EXPECT_TRUE(shaker.IsShaking());
    shaker.Shake();
    Frames(5);
    EXPECT_FLOAT_EQ(rect->GetTransform().GetLocalPosition().x, 5.0f) << "ignored during the cool-down";
    // 62 frames in all, 1.24 s after the first request, by which time a new one is accepted.
    Frames(40);
    EXPECT_FALSE(shaker.IsShaking());
    shaker.Shake();
    EXPECT_TRUE(shaker.IsShaking());
}

TEST_F(UIAnimationsTest, ScalerFitsToItsParentOnceThenSwitchesOff) {
    SceneObject& parent_obj = engine.ActiveScene().CreateObject("parent");
    parent_obj.GetTransform().SetParent(engine.Find("Canvas"), false);
    auto& parent = parent_obj.AddComponent<RectTransform>();
    parent.SetSize({1000, 500});
    SceneObject& child = engine.ActiveScene().CreateObject("fitted");
    child.GetTransform().SetParent(&parent_obj, false);
    // The scaler fits itself once, so its parent and ratio must be in place before it wakes.
    auto defer = std::make_unique<Engine::DeferAwakeScope>(engine);
    auto& child_rect = child.AddComponent<RectTransform>();
    child_rect.SetSize({200, 100});
    auto& scaler = child.AddComponent<CUIScaler>();
    scaler.ParentRect.Reset(&parent);
    scaler.widthRatio = 0.5f;
    defer.reset();
    engine.WakeSubtree(child);
    Frames(1);
    // Half of the parent's 1000 is 500, and 250 keeps the child's own 2 to 1 shape.
    EXPECT_NEAR(child_rect.GetSize().x, 500.0f, 1e-3f);
    EXPECT_NEAR(child_rect.GetSize().y, 250.0f, 1e-3f);
    EXPECT_FALSE(scaler.GetEnabled());
}

TEST_F(UIAnimationsTest, AlphaLerpFollowsTheFlatCurveAndCallsItsMethods) {
    auto& lerp = rect->GetSceneObject().AddComponent<CImageLerp>();
    lerp.m_Image.Reset(image);
    // Speed 1 makes the fade last 1 s, or 50 frames.
    lerp.Speed = 1.0f;
    int called = 0;
    lerp.CallMethods.push_back([&] { ++called; });
    image->color.a = 1.0f;
    lerp.LerpColorAlpha(0.0f);
    EXPECT_GT(image->color.a, 0.99f) << "flat tangents: a slow start";
    Frames(25);  // a routine started between frames takes its next step a frame later
    EXPECT_NEAR(image->color.a, 0.5f, 0.02f);
    // 49 frames bring the time to 0.98 at most. A straight line would still be at 0.02 there, so a
    // value under 0.01 shows the curve flattening out.
    Frames(24);
    EXPECT_LT(image->color.a, 0.01f) << "and a slow end";
    // The methods wait for the real end, not for a value that is merely close to it.
    EXPECT_EQ(called, 0);
    Frames(5);
    EXPECT_FLOAT_EQ(image->color.a, 0.0f);
    EXPECT_EQ(called, 1);

    // Zero speed must not be treated as an endless run: the fill is set inside the call.
    lerp.Speed = 0.0f;
    lerp.LerpFillAmount(0.3f);
    EXPECT_FLOAT_EQ(image->GetFillAmount(), 0.3f) << "no speed: at once";
}

}  // namespace
