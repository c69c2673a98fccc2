// The saw arena's HUD widgets driven by CProductSpecificGamePlayUI: the experience bar with the
// survival timer, the floating experience numbers, the kill counter, the result numbers, and the
// off-screen arrows that point at tutorial targets.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"

namespace engine {
class Text;
class Image;
}  // namespace engine

/// Whole seconds as the HUD shows durations, minutes and two-digit seconds as a stopwatch reads:
/// "2:05", "0:45". Negative values (never passed in play) come out as plain seconds, "-3s".
std::string FormatDuration(int32_t seconds);

/// The experience bar: current and next level, the fill (0..1) with its percentage, and the
/// survival timer. The fill eases to each new value in FillTweenSec; a lower value (the bar
/// wrapped at a level-up) first runs the fill to full, then from empty to the new value.
class CExperienceProgressBar : public engine::Component {
    SA_COMPONENT(CExperienceProgressBar)
public:
    /// seconds of each fill tween
    static constexpr float FillTweenSec = 0.2f;

    engine::Ref<engine::Text> CurrentLevelText;
    engine::Ref<engine::Text> NextLevelText;
    /// a filled image, fill 0..1
    engine::Ref<engine::Image> FillImage;
    engine::Ref<engine::Text> PercentText;
    engine::Ref<engine::Text> DurationText;
    /// the running fill tween, inert when none
    engine::TweenHandle CurrentTweener;
    /// the run-to-full half of a wrap-around, inert when none
    engine::TweenHandle CurrentFillCompleteTweener;
    /// 0..1, where a running wrap-around ends
    float CurrentTargetProgress = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;

    /// CurrentLevelText := level, NextLevelText := level + 1
    void SetLevelText(int32_t level);
    /// FormatDuration(seconds)
    void SetDurationText(int32_t seconds);
    /// progress 0..1 (values outside are clamped by the image)
    void SetProgress(float progress);
    /// the image's fill now, 0 without an image
    float GetFill() const;

private:
    void TweenFill(engine::TweenHandle& slot, float from, float to);
};

/// The floating "+N" over a killed zombie: rises ScreenHeightFraction of the screen in
/// LifetimeSec of game time, fading to the Lerped colours over its last FadeStartFraction.
/// The engine's Text has no outline effect: the outline colour is kept in OutlineColor for the
/// renderer.
class CAddedXPTextUI : public engine::Component {
    SA_COMPONENT(CAddedXPTextUI)
public:
    static constexpr float LifetimeSec = 0.7f;
    static constexpr float ScreenHeightFraction = 0.08f;
    /// the fade runs over the part of the life after this fraction
    static constexpr float FadeStartFraction = 0.8f;

    /// found at creation on this object
    engine::Ref<engine::Text> mText;
    /// colours reached at the end of the fade (set per scene)
    engine::Color LerpedColor{1, 1, 1, 0};
    engine::Color LerpedOutlineColor{0, 0, 0, 0};
    /// captured at creation from the label and OutlineColor
    engine::Color FirstColor{1, 1, 1, 1};
    engine::Color FirstOutlineColor{0, 0, 0, 1};
    /// shape of the rise: progress 0..1 to the fraction of the climb (clamped to 0..1)
    engine::AnimationCurve MovementRoutine = engine::AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    /// the label's outline colour (what the outline effect would show)
    engine::Color OutlineColor{0, 0, 0, 1};

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// A pooled copy comes back with its first colours.
    void OnEnable() override;
    /// Starts the rise from where the object stands now; it returns itself to the pool at the end.
    void StartRise();
    bool IsRising() const { return routine_.IsRunning(); }

private:
    engine::Routine Rise();
    engine::RoutineHandle routine_;
};

/// The kill counter: a pop of its clip animation and the count.
class CKillCountUI : public engine::Component {
    SA_COMPONENT(CKillCountUI)
public:
    engine::Ref<engine::Text> CountText;
    /// found at creation: a component of this object implementing IClipAnimation, or none
    engine::Ref<engine::Component> mAnimation;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void SetKillCount(int32_t count);
};

/// The numbers of a finished run.
class CGameResultUI : public engine::Component {
    SA_COMPONENT(CGameResultUI)
public:
    engine::Ref<engine::Text> AlivedDurationText;
    engine::Ref<engine::Text> RecordDurationText;
    engine::Ref<engine::Text> KillCountText;

    void VisitFields(engine::FieldVisitor& v) override;
    /// durations in whole seconds (FormatDuration), kills in decimal
    void Set(int32_t alived_duration_in_seconds, int32_t record_duration_in_seconds, int32_t kill_count);
};

/// An arrow on the screen's border pointing at a world point that is off screen. It stays
/// clear of the coin display (top right, MoneyUIMarginPixel) and the settings button (top
/// left, SettingsUIMarginPixel), and follows its spot exponentially (FollowRate per second).
class COffScreenUIV2 : public engine::Component {
    SA_COMPONENT(COffScreenUIV2)
public:
    static constexpr float MoneyUIMarginPixel = 270.0f;
    static constexpr float SettingsUIMarginPixel = 170.0f;
    /// the band below the top edge where the two displays sit
    static constexpr float TopBandPixel = 150.0f;
    static constexpr float TopEdgePixel = 25.0f;
    static constexpr float FollowRate = 10.0f;

    /// found at creation on this object when not set
    engine::Ref<engine::Image> mImage;
    /// screen pixels kept free along every edge
    float BorderSizePixel = 75.0f;
    bool IsActive = true;
    engine::Vec3 TargetPosOnWorldSpace{};
    bool IsOffScreen = false;
    bool IsOffScreenOnUp = false;
    bool IsOffScreenOnMoneyUI = false;
    bool IsOffScreenOnSettingsUI = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// the image shows exactly when `v` and IsActive
    void SetVisible(bool v);
    void SetTarget(engine::Vec3 world) { TargetPosOnWorldSpace = world; }
    /// Placement (needs a main camera; without one the arrow stays where it is).
    void LateUpdate() override;
    /// the screen point (x, y, depth sign x depth) the arrow moves towards this frame
    engine::Vec3 ComputeScreenSpot(engine::Vec3 screen_point);
};

/// On a world object the player should find: keeps an off-screen arrow on it while it is out
/// of the main camera's view. The arrow is handed back to the pool when this object goes.
class CArrowTo : public engine::Component {
    SA_COMPONENT(CArrowTo)
public:
    /// its arrow (made at start through the HUD), or none
    engine::Ref<COffScreenUIV2> OffScreenUI;

    void Start() override;
    void Update() override;
    void OnDisable() override { ReleaseArrow(); }
    void OnDestroy() override { ReleaseArrow(); }

private:
    void ReleaseArrow();
};
