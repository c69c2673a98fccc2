// The result screen's reward-multiplier wheel: a needle swinging harmonically over a dial of
// sections (CTachometerUIBase), the rating table and its start / stop rules
// (CTachometerControllerBase), and a touch source that can drive it (CTapTimeController).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/tween/Tween.h"
#include "framework/CObserverArgs.h"

namespace engine {
class Image;
class CanvasGroup;
class RectTransform;
}  // namespace engine

enum class EDirection : int32_t {
    Forward = 0,
    Backward = 1,
    Left = 2,
    Right = 3,
    ForwardRight = 4,
    ForwardLeft = 5,
    BackwardRight = 6,
    BackwardLeft = 7,
};

/// One dial section: the 1-based section numbers it covers (the field names say angles; they
/// are compared with the section the needle is on) and its multiplier.
struct CTachometerSplitEntity {
    static constexpr std::string_view kTypeName = "CTachometerSplitEntity";
    float MinimumAngleInDegrees = 0.0f;
    float MaximumAngleInDegrees = 0.0f;
    float RatingForThisSection = 1.0f;
    template <class V>
    void VisitFields(V& v) {
        v("MinimumAngleInDegrees", MinimumAngleInDegrees);
        v("MaximumAngleInDegrees", MaximumAngleInDegrees);
        v("RatingForThisSection", RatingForThisSection);
    }
};

/// The record of OnTachoSelected.
class CTachometerObserverArg : public CObserverArgs {
public:
    float TachometerRating = 0.0f;
};

/// Hold to start, tap to stop: the wheel's optional touch source.
class CTapTimeController : public engine::Component {
    SA_COMPONENT(CTapTimeController)
public:
    using Tap = std::function<void()>;
    using Timed = std::function<void(float seconds)>;
    std::vector<Tap> OnFingerTap;
    std::vector<Timed> OnFingerHolding;
    std::vector<Timed> OnFingerReleased;
    bool TapInvocation = true;
    bool HoldInvocation = true;
    bool ReleaseInvocation = true;
    /// game time of the last press, seconds
    double TapTime = 0.0;
    bool IsTouching = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Update() override;
};

class CTachometerUIBase : public engine::Component {
    SA_COMPONENT(CTachometerUIBase)
public:
    engine::Ref<engine::Image> Needle;
    engine::Ref<engine::Image> NeedleInv;
    float NeedleFill = 0.0f;
    bool IsBonusActive = false;
    engine::Ref<engine::CanvasGroup> BonusGroup;
    engine::Ref<engine::RectTransform> ArrowPivot;
    /// degrees
    float ArrowRotation = 0.0f;
    bool IsEndLevel = false;
    bool IsPercentSelected = false;
    /// seconds of swing
    float TimeParameter = 0.0f;
    bool IsPlaying = false;
    /// degrees
    float AngleOffset = 0.0f;
    /// radians
    float BeginningPhase = 0.0f;
    EDirection Direction = EDirection::Left;
    /// degrees, the whole swing
    float AngleRange = 180.0f;
    /// seconds per swing cycle
    float OneTourPeriod = 1.0f;
    int32_t PartCount = 5;
    bool AlignWithAnimation = false;
    float AnimationSpeed = 1.0f;
    engine::Ref<CTapTimeController> TapTimeController;
    engine::TweenHandle FadeTween;
    /// the section under the needle, 1-based
    int32_t CurrentValue = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void StartTachometer(float phase_deg, EDirection direction, float offset_deg, float range_deg, float period_sec,
                         int32_t part_count);
    void StopTachometer();
    int32_t GetSelectedPart() const;
    int32_t GetSelectedPartInDegrees() const { return GetSelectedPart(); }
    int32_t GetCurrentValue() const { return CurrentValue; }
    bool GetIsPercentSelected() const { return IsPercentSelected; }
    /// within 18 degrees of zero
    bool GetIsArrowInArea() const { return ArrowRotation * ArrowRotation <= 324.0f; }
    void SetIsEndLevel(bool val) { IsEndLevel = val; }
    void ResetTachometer() { TimeParameter = 0.0f; }

protected:
    /// fades the wheel's group in (2 per second) or out (4 per second)
    engine::Routine CrBonusFade(bool fade_in);
};

class CTachometerControllerBase : public engine::Component {
    SA_COMPONENT(CTachometerControllerBase)
public:
    float PeriodInSec = 2.0f;
    float AngleOffsetInDegrees = 0.0f;
    float StartPhaseAngleInDegrees = 15.0f;
    float AngleRangeInDegrees = 90.0f;
    int32_t PartCount = 5;
    EDirection StartDirectionTo = EDirection::Right;
    bool WriteTachometerAnglesInDegree = false;
    std::vector<CTachometerSplitEntity> TachometerSplitEntities;
    engine::Ref<CTachometerUIBase> Tachometer;
    engine::Ref<CTapTimeController> TapTimeController;
    float LastSelectedRating = 0.0f;
    bool Activated = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    virtual void Init();
    virtual void StartTachometer(float span_time);
    virtual void StopTachometer();
    /// the rating of the first section entry covering `section`; -1 when none does
    virtual float FindSelectedRating(float selected_angle_in_degrees) const;
    virtual float GetSelectedRating();

    /// A table that leaves a section of 1 .. PartCount + 1 uncovered pays -1 there: an error
    /// naming the first gap, or ok.
    [[nodiscard]] engine::Status CheckTable() const;
};

class CProductSpecificTachometerController : public CTachometerControllerBase {
    SA_COMPONENT(CProductSpecificTachometerController)
};

SA_ENUM_NAMES(EDirection, {EDirection::Forward, "Forward"}, {EDirection::Backward, "Backward"},
              {EDirection::Left, "Left"}, {EDirection::Right, "Right"}, {EDirection::ForwardRight, "ForwardRight"},
              {EDirection::ForwardLeft, "ForwardLeft"}, {EDirection::BackwardRight, "BackwardRight"},
              {EDirection::BackwardLeft, "BackwardLeft"});
