// UI animation components that run as routines on the frame's delta time (so they follow the
// time scale): the multi-purpose animator (scale, counter text, fill, colour, group alpha), the
// button shaker, the elastic width reveal, the one-shot size fitter and the fill / alpha lerper.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "ui/IGameplayUIParts.h"

namespace engine {
class RectTransform;
class Text;
class Image;
class CanvasGroup;
}  // namespace engine

/// The finish callbacks of one animation family: replace, append, clear; called in order on a
/// normal end, never when the family's routine is replaced.
class CUIAnimationCallbacks {
public:
    using Callback = std::function<void()>;
    void Set(Callback cb) {
        list_.clear();
        if (cb) list_.push_back(std::move(cb));
    }
    void Add(Callback cb) {
        if (cb) list_.push_back(std::move(cb));
    }
    void Reset() { list_.clear(); }
    void Invoke() const {
        // a copy: a callback may replace the list (start the next animation) while it runs
        std::vector<Callback> now = list_;
        for (const Callback& cb : now) cb();
    }

private:
    std::vector<Callback> list_;
};

class CUIAnimations : public engine::Component, public ICounterTextAnimation {
    SA_COMPONENT(CUIAnimations)
public:
    using EasingFn = float (*)(float);

    engine::Ref<engine::RectTransform> m_Rectangle;
    engine::RoutineHandle ScaleRoutine;
    CUIAnimationCallbacks OnScaleAnimationFinished;
    engine::Ref<engine::Text> m_Text;
    engine::RoutineHandle TextRoutine;
    int32_t CounterTextVal = 0;
    CUIAnimationCallbacks OnTextAnimationFinished;
    engine::Ref<engine::Image> m_Image;
    engine::RoutineHandle FillAmountRoutine;
    engine::RoutineHandle ColorRoutine;
    CUIAnimationCallbacks OnFillAnimationFinished;
    CUIAnimationCallbacks OnColorAnimationFinished;
    engine::Ref<engine::CanvasGroup> m_CanvasGroup;
    engine::RoutineHandle GroupAlphaRoutine;
    CUIAnimationCallbacks OnGroupAlphaAnimationFinished;

    void VisitFields(engine::FieldVisitor& v) override;

    // Scale family: uniform local scale of m_Rectangle.
    void ScaleFromToLinear(float from, float to, float speed);
    void ScaleFromTo(float from, float to, float speed, EasingFn easing);
    void ScaleFromToElasticOut(float from, float to, float speed);
    /// dips to `scale` in 1/15 s, then springs back to 1 in about 0.83 s
    void ScaleDownUpElastic(float scale);
    /// 0 to 1 in 1.25 s with an elastic overshoot
    void ScaleZeroOneElastic();

    // Counter family: m_Text shows whole numbers.
    void AnimateCounterText(int32_t from, int32_t to) override;
    /// from CounterTextVal to `to` (nothing when equal), then CounterTextVal := to
    void AnimateCounterText(int32_t to);
    int32_t GetCounterTextVal() const override { return CounterTextVal; }
    void SetCounterTextVal(int32_t val) override { CounterTextVal = val; }

    // Fill family (one routine slot for all of them): m_Image's fill amount.
    void FillImageFromToLinear(float from, float to, float speed);
    void FillImageElastic(float from, float to, float speed);
    void FillImageInCubicSmall(float from, float to, float speed);
    void FillImageZeroOne() { FillImageElastic(0.0f, 1.0f, 1.5f); }
    void FillImageOneZero() { FillImageInCubicSmall(1.0f, 0.0f, 3.0f); }

    // Colour family: m_Image's colour.
    void ColorFromToLinear(engine::Color from, engine::Color to, float speed);
    void ColorCurrentToLinear(engine::Color to, float speed);

    // Group alpha family.
    void GroupAlphaFromToLinear(float from, float to, float speed);

    void SetOnScaleAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnScaleAnimationFinished.Set(std::move(cb));
    }
    void AddOnScaleAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnScaleAnimationFinished.Add(std::move(cb));
    }
    void ResetOnScaleAnimationFinished() { OnScaleAnimationFinished.Reset(); }
    void SetOnTextAnimationFinished(CUIAnimationCallbacks::Callback cb) { OnTextAnimationFinished.Set(std::move(cb)); }
    void AddOnTextAnimationFinished(CUIAnimationCallbacks::Callback cb) { OnTextAnimationFinished.Add(std::move(cb)); }
    void ResetOnTextAnimationFinished() { OnTextAnimationFinished.Reset(); }
    void SetOnFillAnimationFinished(CUIAnimationCallbacks::Callback cb) { OnFillAnimationFinished.Set(std::move(cb)); }
    void AddOnFillAnimationFinished(CUIAnimationCallbacks::Callback cb) { OnFillAnimationFinished.Add(std::move(cb)); }
    void ResetOnFillAnimationFinished() { OnFillAnimationFinished.Reset(); }
    void SetOnColorAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnColorAnimationFinished.Set(std::move(cb));
    }
    void AddOnColorAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnColorAnimationFinished.Add(std::move(cb));
    }
    void ResetOnColorAnimationFinished() { OnColorAnimationFinished.Reset(); }
    void SetOnGroupAlphaAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnGroupAlphaAnimationFinished.Set(std::move(cb));
    }
    void AddOnGroupAlphaAnimationFinished(CUIAnimationCallbacks::Callback cb) {
        OnGroupAlphaAnimationFinished.Add(std::move(cb));
    }
    void ResetOnGroupAlphaAnimationFinished() { OnGroupAlphaAnimationFinished.Reset(); }

private:
    /// The one loop every family shares: t from 0 by dt x rate per frame, `apply(t)` each frame,
    /// then at the first frame with t >= 1 `apply_end()` and the callbacks.
    engine::Routine Run(float rate, std::function<void(float)> apply, std::function<void()> apply_end,
                        const CUIAnimationCallbacks* done);
    engine::Routine DownUp(float scale);
    void Restart(engine::RoutineHandle& slot, engine::Routine routine);
    void SetScale(float s);
    void SetFill(float f);
    void ShowNumber(int32_t value);
};

/// Shakes its object along a local axis with a sine that speeds up; requests during a shake
/// and its cool-down are ignored.
class CUIShaker : public engine::Component {
    SA_COMPONENT(CUIShaker)
public:
    engine::RoutineHandle ShakeCoId;
    /// seconds: the visible shake takes 30 %, the rest is a cool-down
    float DurationSec = 0.5f;
    engine::Vec3 ShakeLocalAxis{1, 0, 0};
    /// canvas units at the peak
    float ShakeMagnitudeMeter = 10.0f;
    /// cycles per second (times the elapsed seconds: the oscillation quickens)
    float ShakeFreq = 8.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Shake() { Shake(DurationSec, ShakeLocalAxis, ShakeMagnitudeMeter, ShakeFreq); }
    void Shake(float duration_sec, engine::Vec3 shake_local_axis, float shake_mag_meter, float shake_freq);
    bool IsShaking() const { return ShakeCoId.IsRunning(); }

private:
    engine::Routine ShakeRoutine(float duration, engine::Vec3 axis, float magnitude, float freq);
};

/// Elastic width reveal: collapses the rectangle, waits, then springs its width open.
class CUIAnimatedFadeIn : public engine::Component {
    SA_COMPONENT(CUIAnimatedFadeIn)
public:
    void Animate(float delay);

private:
    engine::Routine Reveal(float delay);
    engine::RoutineHandle routine_;
};

/// Sizes its rectangle once from its parent's each time it is enabled, then switches itself off.
class CUIScaler : public engine::Component {
    SA_COMPONENT(CUIScaler)
public:
    engine::Ref<engine::RectTransform> ThisRect;
    engine::Ref<engine::RectTransform> ParentRect;
    /// fractions of the parent's size; -1 = not set (at least one must be set)
    float heightRatio = -1.0f;
    float widthRatio = -1.0f;
    float InitialHeight = 0.0f;
    float InitialWidth = 0.0f;
    float AspectRatio = 1.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// runs once after each enable: fits, then disables itself
    void Update() override;
};

/// Lerps an image's fill amount or alpha through a curve at a speed.
class CImageLerp : public engine::Component {
    SA_COMPONENT(CImageLerp)
public:
    engine::AnimationCurve Curve = engine::AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    engine::Ref<engine::Image> m_Image;
    /// per second; <= 0 sets at once
    float Speed = 1.0f;
    /// called when a lerp ends (the content's event list, bound in code)
    std::vector<std::function<void()>> CallMethods;
    engine::RoutineHandle RoutineLerpAlpha;
    engine::RoutineHandle RoutineLerpFill;

    void VisitFields(engine::FieldVisitor& v) override;
    void SetSpeed(float speed) { Speed = speed; }
    void SetFillAmount(float value);
    void SetColorAlpha(float value);
    void LerpFillAmount(float value);
    void LerpColorAlpha(float value);
    void StopLerpFillAmount() { engine::StopRoutine(RoutineLerpFill); }
    void StopLerpColorAlpha() { engine::StopRoutine(RoutineLerpAlpha); }

private:
    engine::Routine Lerp(float from, float to, bool fill);
};
