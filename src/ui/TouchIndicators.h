// Touch tutorial indicators: the tap-and-drag hand the game manager's tutorial shows, the
// waypoint hand, the hand particle that keeps its size on screen, and the scripted gesture
// player. All purely visual: they never take the player's input (the gesture player may stop
// itself on a touch or a swipe). Positions are viewport fractions (0..1 across the screen).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/Time.h"
#include "ui/IGameplayUIParts.h"

namespace engine {
// Forward declarations are enough because this header names these types just as Ref targets and
// returned pointers; a source file that reaches into one needs its real header.
class RectTransform;
class Image;
class Text;
class CanvasGroup;
class ParticleSystem;
class SceneObject;
}  // namespace engine

// Reached either through the static Instance or through ITapAndDragIndicator, whose
// SetDragPositions override lets a caller supply positions without knowing this class.
class CTouchDragUI : public engine::Component, public ITapAndDragIndicator {
    SA_COMPONENT(CTouchDragUI)
public:
    // A plain non-owning pointer that starts null, so code that reads it has to allow for there
    // being no indicator.
    static inline CTouchDragUI* Instance = nullptr;

    // The negative y puts the hand below the bottom edge before it comes in; EndPosition does the
    // same for the way out. Both still lie inside the [-1, 2] band that CheckPositions accepts.
    engine::Vec2 StartPosition{0.7f, -0.3f};
    engine::Vec2 TouchPosition{0.5f, 0.4f};
    engine::Vec2 DragPosition{0.5f, 0.6f};
    std::vector<engine::Vec2> DragPositions;
    std::vector<float> DragDurations;
    engine::Vec2 EndPosition{0.7f, -0.4f};
    engine::Vec2 StartPositionScreen{}, TouchPositionScreen{}, DragPositionScreen{}, EndPositionScreen{};
    engine::Ref<engine::RectTransform> TouchDragTransform;
    engine::Ref<engine::RectTransform> GrowTransform;
    engine::Ref<engine::Image> FillImage;
    bool TapAndHold = false;
    float EnterDuration = 1.0f, HoldDuration = 0.5f, DragDuration = 1.0f;
    float ReleaseDuration = 0.2f, ExitDuration = 0.5f, WaitDuration = 1.0f;
    float ScaleDuration = 0.3f;
    float TouchScale = 0.7f;
    engine::Vec3 TouchSize{}, StartSize{};
    engine::RoutineHandle PlayTouchDrag;
    bool DragParticleEffect = false;
    bool IsDragging = false;
    engine::Ref<engine::SceneObject> DragParticles;
    engine::Ref<engine::ParticleSystem> DragParticleSystem;
    engine::Vec3 ParticlePosition{};
    bool IsStopping = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void LateUpdate() override;

    // Takes world points, while the public position fields are viewport fractions, so the
    // arguments need projecting through a camera before they can serve as such.
    void SetDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world) override;
    void Play();
    // Raises a flag and returns: the PlayTouchDrag handle is not touched here, so nothing has
    // ended yet when this call comes back.
    void Stop() { IsStopping = true; }

    /// Viewport positions outside [-1, 2] on either axis are a content error (the hand would
    /// never be seen): reported once at start, and clamped.
    [[nodiscard]] engine::Status CheckPositions() const;

private:
    engine::Routine Loop();
    engine::Routine Pass();
    void ConvertPositions();
    void Place(engine::Vec2 screen, engine::Vec3 scale);
    bool sizes_taken_ = false;
};

class CInputIndicatorController : public engine::Component {
    SA_COMPONENT(CInputIndicatorController)
public:
    // Refs rather than pointers, since a waypoint object can be destroyed while this list still
    // names it; Get() then gives null.
    std::vector<engine::Ref<engine::SceneObject>> WayPoints;
    float TotalAnimTimeSec = 1.5f;
    engine::Ref<engine::SceneObject> HandIndicator;
    // As an index into WayPoints, 1 is the second entry, so a list with one waypoint has no such
    // element.
    int32_t TargetWayPointIndex = 1;
    engine::Vec3 TargetPos{};
    CTickTock LerpTimer;
    float LerpTimeSec = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

class CHandIndicator : public engine::Component {
    SA_COMPONENT(CHandIndicator)
public:
    engine::Ref<engine::ParticleSystem> HandParticle;

    void Awake() override;
    void Update() override;

private:
    void Resize();
};

// Values are distinct powers of two so that one action can combine several: Move with ParticleOn
// is 1 + 8 = 9. A new member needs the next free bit, 1024. Visitors see the combined number and
// not the names, so renumbering changes the meaning of data already written with the old values.
enum class ETouchGestureActionType : int32_t {
    Move = 1,
    Scale = 2,
    SetAlpha = 4,
    ParticleOn = 8,
    ParticleOff = 16,
    TouchEffect = 32,
    HoldEffect = 64,
    TextOn = 128,
    TextOff = 256,
    OverrideText = 512,
};

// Plain data for one step of a gesture. The bits in ActionType say which effects the step asks
// for; the other fields hold their values and keep their defaults even when the matching bit is
// off.
struct CTouchGestureAction {
    static constexpr std::string_view kTypeName = "CTouchGestureAction";
    /// bit set of ETouchGestureActionType
    int32_t ActionType = static_cast<int32_t>(ETouchGestureActionType::Move);
    engine::Vec2 Position{0.5f, 0.5f};
    engine::Ref<engine::SceneObject> ScenePosition;
    bool UpdatePosition = false;
    engine::Vec2 Scale{1, 1};
    float Alpha = 1.0f;
    float Duration = 1.0f;
    // Shares its name with ETouchGestureActionType::OverrideText. The scoped enum keeps the two
    // apart, so the flag has to be written with its type name.
    std::string OverrideText;
    // With ActionType 9 (Move and ParticleOn), Has(ParticleOn) computes 9 & 8 = 8 and is true,
    // while Has(Scale) computes 9 & 2 = 0 and is false. An ActionType of 0 has no action at all.
    bool Has(ETouchGestureActionType t) const { return (ActionType & static_cast<int32_t>(t)) != 0; }
    // Accepts a visitor callable with a name and a field. Fields are passed as non-const
    // references, so the same list can serve reading and writing. A field added to the struct
    // stays invisible to visitors until it gets a line here.
    template <class V>
    void VisitFields(V& v) {
        // Visited as the raw integer, so a combination such as 9, which matches no single
        // enumerator, passes through intact.
        v("ActionType", ActionType);
        v("Position", Position);
        v("ScenePosition", ScenePosition);
        v("UpdatePosition", UpdatePosition);
        v("Scale", Scale);
        v("Alpha", Alpha);
        v("Duration", Duration);
        v("OverrideText", OverrideText);
    }
};

class CTouchGestureUI : public engine::Component {
    SA_COMPONENT(CTouchGestureUI)
public:
    engine::Ref<engine::RectTransform> TouchTransform;
    engine::Ref<engine::CanvasGroup> TouchAlpha;
    engine::Ref<engine::Image> HoldFill;
    engine::Ref<engine::RectTransform> HoldDilate;
    engine::Ref<engine::SceneObject> ParticleTemplate;
    engine::Ref<engine::SceneObject> ParticleParent;
    engine::Ref<engine::ParticleSystem> TouchEffect;
    engine::Ref<engine::Text> Title;
    engine::Ref<engine::CanvasGroup> TitleAlpha;
    bool ShowTitleOnAwake = false;
    float TitleBlinkSpeed = -1.0f;
    float TitleBlinkInterval = 0.5f;
    bool StopOnTouch = false;
    /// fraction of the screen diagonal; <= 0 off
    float StopOnSwipeLength = -1.0f;
    bool PlayOnAwake = false;
    int32_t LoopLimit = 1;
    // Empty by default, and calling an empty std::function throws, so it has to be tested before
    // the call. Whatever a callback captures by reference must outlive this component.
    std::function<void()> OnTouchGestureMainLoopCompletedCallback;
    bool UseUnScaledTime = false;
    // Starts with one default action rather than none: a Move to the screen centre (0.5, 0.5) with
    // a duration of 1.
    std::vector<CTouchGestureAction> GestureActions{CTouchGestureAction{}};
    int32_t ParticlePoolCount = 3;
    bool StopWhenFinished = false;
    bool TouchDetected = false;
    engine::Vec3 TouchStartPosition{};
    float ScreenToViewport = 0.0f;
    int32_t CurrentTouchGestureActionIndex = 0;
    std::vector<std::function<void()>> CallMethods;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Play();
    void Stop();
    void ShowTitle(bool show);
    // Looks at the gesture routine alone; a title that is still blinking through blink_ does not
    // count as playing.
    bool IsPlaying() const { return script_.IsRunning(); }
    int32_t PassesPlayed() const { return passes_; }

private:
    engine::Routine Script();
    engine::Routine Blink();
    float Dt() const;
    engine::Vec2 StepScreenPosition(const CTouchGestureAction& a) const;
    engine::ParticleSystem* TakeTrail();
    void ReleaseTrail();
    std::vector<engine::Ref<engine::SceneObject>> pool_;
    std::vector<engine::Ref<engine::SceneObject>> pending_;
    // A Ref, so an object destroyed elsewhere shows up as gone. The pointer TakeTrail returns
    // gives no such sign and should not be kept for later.
    engine::Ref<engine::SceneObject> trail_;
    // Two handles, so that the gesture and the title blink can be started and stopped
    // independently.
    engine::RoutineHandle script_, blink_;
    int32_t passes_ = 0;
};
