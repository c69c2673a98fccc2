// UI animation components: every animation is one routine stepping t by the frame delta.
#include "ui/CUIAnimations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/context/Context.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "util/Easing.h"

namespace {

// Animates scale, text, fill, colour, alpha, position and size of UI objects over successive
// frames. In CUIAnimations a public call builds a step and an end function, wraps them in Run and
// hands the routine to Restart, which keeps one slot per family: a new call replaces its own
// family's animation while other families carry on. CUIShaker refuses a request while busy, and
// CUIAnimatedFadeIn starts over. CImageLerp has its own loop and reports through CallMethods.
// CUIScaler uses no routine and fits its rectangle in a single Update.
float Dt() { return engine::Ctx().time.GetDeltaTime(); }

// Does not clamp t, so a step past 1 goes beyond b: 0.2 to 0.8 at t = 1.05 gives 0.83.
engine::Color LerpChannels(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

// --- CUIAnimations ---

void CUIAnimations::VisitFields(engine::FieldVisitor& v) {
    v("m_Rectangle", m_Rectangle);
    v("m_Text", m_Text);
    v("CounterTextVal", CounterTextVal);
    v("m_Image", m_Image);
    v("m_CanvasGroup", m_CanvasGroup);
}

void CUIAnimations::Restart(engine::RoutineHandle& slot, engine::Routine routine) {
    // Stop before start: otherwise two routines would write the same target, and the slot would
    // lose its hold on the older one.
    engine::StopRoutine(slot);
    slot = engine::StartRoutine(*this, std::move(routine));
}

// The duration is 1 / rate seconds, and rate must be positive, or t never reaches 1 and the
// routine never ends. The list behind done is read only at the end, so callbacks added during the
// run are called too; null means no callbacks.
engine::Routine CUIAnimations::Run(float rate, std::function<void(float)> apply, std::function<void()> apply_end,
                                   const CUIAnimationCallbacks* done) {
    float t = 0.0f;
    for (;;) {
        // Tested before the step, so the end value comes one pass after the step that crossed 1.
        // With rate 4 and 0.1 s frames, t goes 0.4, 0.8, 1.2, then apply_end sets the exact value.
        // The callbacks follow it and so see the final state.
        if (t >= 1.0f) {
            apply_end();
            if (done) done->Invoke();
            co_return;
        }
        // not clamped: the frame that crosses 1 may overshoot a little, the end value follows
        t += Dt() * rate;
        apply(t);
        co_await engine::NextFrame();
    }
}

void CUIAnimations::SetScale(float s) {
    if (engine::RectTransform* r = m_Rectangle.Get()) r->GetTransform().SetLocalScale(engine::Vec3::One() * s);
}

void CUIAnimations::SetFill(float f) {
    if (engine::Image* img = m_Image.Get()) img->SetFillAmount(f);
}

void CUIAnimations::ShowNumber(int32_t value) {
    if (engine::Text* text = m_Text.Get()) text->text = std::to_string(value);
}

void CUIAnimations::ScaleFromToLinear(float from, float to, float speed) {
    Restart(ScaleRoutine, Run(
                              speed, [=, this](float t) { SetScale(from + (to - from) * t); },
                              [=, this] { SetScale(to); }, &OnScaleAnimationFinished));
}

// The easing receives t slightly above 1 on the last step, so it must accept that. The run ends on
// `to` whatever easing(1) returns.
void CUIAnimations::ScaleFromTo(float from, float to, float speed, EasingFn easing) {
    Restart(ScaleRoutine, Run(
                              speed, [=, this](float t) { SetScale(from + (to - from) * easing(t)); },
                              [=, this] { SetScale(to); }, &OnScaleAnimationFinished));
}

void CUIAnimations::ScaleFromToElasticOut(float from, float to, float speed) {
    ScaleFromTo(from, to, speed, &Easing::ElasticOutSmall);
}

// The dip plays its easing backwards by passing 1 - t. With scale 0.8, an eased value of 1 gives
// 1.0 and 0 gives 0.8. It passes no callbacks, so listeners hear once, after the spring.
engine::Routine CUIAnimations::DownUp(float scale) {
    // down from 1 to `scale` quickly, then spring back to 1
    co_await Run(
        15.0f, [=, this](float t) { SetScale(scale + (1.0f - scale) * Easing::OutCubicSmall(1.0f - t)); },
        [=, this] { SetScale(scale); }, nullptr);
    co_await Run(
        1.2f, [=, this](float t) { SetScale(scale + (1.0f - scale) * Easing::ElasticOutSmall(t)); },
        [this] { SetScale(1.0f); }, &OnScaleAnimationFinished);
}

void CUIAnimations::ScaleDownUpElastic(float scale) { Restart(ScaleRoutine, DownUp(scale)); }

void CUIAnimations::ScaleZeroOneElastic() {
    Restart(ScaleRoutine, Run(
                              0.8f, [this](float t) { SetScale(Easing::ElasticOutSmall(t)); },
                              [this] { SetScale(1.0f); }, &OnScaleAnimationFinished));
}

void CUIAnimations::AnimateCounterText(int32_t from, int32_t to) {
    Restart(TextRoutine, Run(
                             1.5f,
                             [=, this](float t) {
                                 // Widening to double first keeps the difference from overflowing
                                 // int32_t, as -2000000000 to 2000000000 would. Rounding is to the
                                 // nearest number, so 2.6 shows as 3.
                                 double v = from + (static_cast<double>(to) - from) * Easing::InOutCubic(t);
                                 ShowNumber(static_cast<int32_t>(std::lround(v)));
                             },
                             [=, this] { ShowNumber(to); }, &OnTextAnimationFinished));
}

void CUIAnimations::AnimateCounterText(int32_t to) {
    // An equal target starts nothing, so the finish callbacks are not called either.
    if (to == CounterTextVal) return;
    AnimateCounterText(CounterTextVal, to);
    // Stored at the start, not at the end: a call during the run counts from the previous target,
    // not from the number on screen. The two-argument overload leaves this value alone.
    CounterTextVal = to;
}

void CUIAnimations::FillImageFromToLinear(float from, float to, float speed) {
    Restart(FillAmountRoutine, Run(
                                   speed, [=, this](float t) { SetFill(from + (to - from) * t); },
                                   [=, this] { SetFill(to); }, &OnFillAnimationFinished));
}

void CUIAnimations::FillImageElastic(float from, float to, float speed) {
    Restart(FillAmountRoutine,
            Run(
                speed, [=, this](float t) { SetFill(from + (to - from) * Easing::ElasticOutSmall(t)); },
                [=, this] { SetFill(to); }, &OnFillAnimationFinished));
}

void CUIAnimations::FillImageInCubicSmall(float from, float to, float speed) {
    Restart(FillAmountRoutine,
            Run(
                speed, [=, this](float t) { SetFill(to + (from - to) * Easing::OutCubicSmall(1.0f - t)); },
                [=, this] { SetFill(to); }, &OnFillAnimationFinished));
}

void CUIAnimations::ColorFromToLinear(engine::Color from, engine::Color to, float speed) {
    auto set = [this](engine::Color c) {
        // The image is looked up on every step; without one the run still goes its full length and
        // calls its callbacks.
        if (engine::Image* img = m_Image.Get()) img->color = c;
    };
    Restart(ColorRoutine,
            Run(
                speed, [=](float t) { set(LerpChannels(from, to, t)); }, [=] { set(to); }, &OnColorAnimationFinished));
}

void CUIAnimations::ColorCurrentToLinear(engine::Color to, float speed) {
    engine::Image* img = m_Image.Get();
    // Reads the colour before the restart, so a fade that interrupts another continues from the
    // colour reached so far.
    ColorFromToLinear(img ? img->color : to, to, speed);
}

void CUIAnimations::GroupAlphaFromToLinear(float from, float to, float speed) {
    auto set = [this](float a) {
        if (engine::CanvasGroup* g = m_CanvasGroup.Get()) g->alpha = a;
    };
    Restart(GroupAlphaRoutine, Run(
                                   speed, [=](float t) { set(from + (to - from) * t); }, [=] { set(to); },
                                   &OnGroupAlphaAnimationFinished));
}

// --- CUIShaker ---

void CUIShaker::VisitFields(engine::FieldVisitor& v) {
    v("DurationSec", DurationSec);
    v("ShakeLocalAxis", ShakeLocalAxis);
    v("ShakeMagnitudeMeter", ShakeMagnitudeMeter);
    v("ShakeFreq", ShakeFreq);
}

void CUIShaker::Shake(float duration_sec, engine::Vec3 shake_local_axis, float shake_mag_meter, float shake_freq) {
    // Starting afresh in mid-shake would record a displaced position as the rest position, and the
    // object would drift.
    if (ShakeCoId.IsRunning()) return;
    ShakeCoId = engine::StartRoutine(*this, ShakeRoutine(duration_sec, shake_local_axis, shake_mag_meter, shake_freq));
}

engine::Routine CUIShaker::ShakeRoutine(float duration, engine::Vec3 axis, float magnitude, float freq) {
    engine::Transform& t = GetTransform();
    const engine::Vec3 rest = t.GetLocalPosition();
    const double start = engine::Ctx().time.GetTime();
    for (;;) {
        float e = static_cast<float>(engine::Ctx().time.GetTime() - start);
        // The visible part is 30 % of the duration: 0.5 s gives 0.15 s of shake and 0.35 s of
        // cool-down. A duration of zero or less skips the shake and avoids the division.
        float tf = duration > 0.0f ? e / (0.3f * duration) : 1.0f;
        if (tf >= 1.0f) break;
        // The phase is freq * e * e cycles, so the momentary rate is 2 * freq * e: with freq 40 it
        // is 8 cycles per second at 0.1 s. The sine starts at 0, so the object leaves its rest
        // position without a jump.
        t.SetLocalPosition(rest + axis * (magnitude * std::sin(2.0f * engine::kPi * freq * e * e)));
        co_await engine::NextFrame();
    }
    t.SetLocalPosition(rest);
    // The routine stays alive while it waits, which is what makes Shake refuse requests during the
    // cool-down.
    co_await engine::WaitSeconds(0.7f * duration);
    t.SetLocalPosition(rest);
    // the handle stops reading as running when this returns: new shakes are taken again
}

// --- CUIAnimatedFadeIn ---

void CUIAnimatedFadeIn::Animate(float delay) {
    engine::StopRoutine(routine_);
    routine_ = engine::StartRoutine(*this, Reveal(delay));
}

engine::Routine CUIAnimatedFadeIn::Reveal(float delay) {
    auto* rect = GetSceneObject().GetComponent<engine::RectTransform>();
    if (!rect) co_return;
    // Read before the collapse, since this is the size the reveal grows back to.
    const engine::Vec2 size = rect->GetSize();
    co_await engine::NextFrame();
    rect->SetSize({0.0f, 0.0f});
    co_await engine::WaitSeconds(delay);
    float t = 0.0f;
    while (t < 1.0f) {
        t += 3.0f * Dt();
        // Height returns in full on the first step; only the width springs, over about a third of
        // a second.
        rect->SetSize({size.x * Easing::ElasticOutBig(t), size.y});
        co_await engine::NextFrame();
    }
    // The last t may lie past 1, so the exact size is set once more.
    rect->SetSize(size);
}

// --- CUIScaler ---

void CUIScaler::VisitFields(engine::FieldVisitor& v) {
    // The initial sizes and AspectRatio are not visited because Awake computes them.
    v("ThisRect", ThisRect);
    v("ParentRect", ParentRect);
    v("heightRatio", heightRatio);
    v("widthRatio", widthRatio);
}

void CUIScaler::Awake() {
    if (!ThisRect) ThisRect.Reset(GetSceneObject().GetComponent<engine::RectTransform>());
    if (engine::RectTransform* r = ThisRect.Get()) {
        engine::Vec2 s = r->GetSize();
        InitialWidth = s.x;
        InitialHeight = s.y;
        // Width over height, taken before Update resizes the rectangle; a zero height falls back
        // to 1 instead of dividing.
        AspectRatio = s.y != 0.0f ? s.x / s.y : 1.0f;
    }
}

void CUIScaler::Update() {
    engine::RectTransform* self = ThisRect.Get();
    engine::RectTransform* parent = ParentRect.Get();
    if (self && parent) {
        engine::Vec2 p = parent->GetSize();
        // Any negative ratio counts as not set, while 0 is a real ratio and gives a zero size.
        bool has_h = heightRatio >= 0.0f, has_w = widthRatio >= 0.0f;
        if (!has_h && !has_w) {
            engine::Ctx().log.Error("CUIScaler on '" + GetSceneObject().GetName() + "': set widthRatio or heightRatio");
        } else {
            float h = has_h ? p.y * heightRatio : 0.0f;
            float w = has_w ? p.x * widthRatio : 0.0f;
            // At most one side is missing here, and it follows from the other through AspectRatio.
            // A parent 600 high with heightRatio 0.5 and aspect 2 gives 300 high and 600 wide.
            // With both ratios set, the aspect plays no part.
            if (!has_h) h = AspectRatio != 0.0f ? w / AspectRatio : 0.0f;
            if (!has_w) w = h * AspectRatio;
            self->SetSize({w, h});
        }
    }
    // Reached on every path, so a missing ratio is logged once per enable and not on every frame.
    SetEnabled(false);
}

// --- CImageLerp ---

void CImageLerp::VisitFields(engine::FieldVisitor& v) {
    v("Curve", Curve);
    v("m_Image", m_Image);
    v("Speed", Speed);
}

void CImageLerp::SetFillAmount(float value) {
    if (engine::Image* img = m_Image.Get()) img->SetFillAmount(value);
}

void CImageLerp::SetColorAlpha(float value) {
    if (engine::Image* img = m_Image.Get()) img->color.a = value;
}

void CImageLerp::LerpFillAmount(float value) {
    engine::Image* img = m_Image.Get();
    // This path sets the value without a routine, so CallMethods is not called.
    if (Speed <= 0.0f || !img) {
        SetFillAmount(value);
        return;
    }
    RoutineLerpFill = engine::StartRoutine(*this, Lerp(img->GetFillAmount(), value, true));
}

void CImageLerp::LerpColorAlpha(float value) {
    engine::Image* img = m_Image.Get();
    if (Speed <= 0.0f || !img) {
        SetColorAlpha(value);
        return;
    }
    RoutineLerpAlpha = engine::StartRoutine(*this, Lerp(img->color.a, value, false));
}

engine::Routine CImageLerp::Lerp(float from, float to, bool fill) {
    float t = 0.0f;
    for (;;) {
        if (t >= 1.0f) {
            // Fill and alpha lerps share this list, so a listener cannot tell which one ended. The
            // loop walks the live vector: a method must not add or remove entries.
            for (const auto& m : CallMethods)
                if (m) m();
            co_return;
        }
        // Clamped so that the last step evaluates the curve at exactly 1. There is no separate end
        // value: a curve that ends at 0.5 leaves a 0 to 1 lerp at 0.5. Speed is read every frame,
        // so SetSpeed also affects a lerp under way.
        t = std::min(1.0f, t + Dt() * Speed);
        float v = from + Curve.Evaluate(t) * (to - from);
        if (fill) {
            SetFillAmount(v);
        } else {
            SetColorAlpha(v);
        }
        co_await engine::NextFrame();
    }
}
