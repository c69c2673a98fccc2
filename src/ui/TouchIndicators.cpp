// Touch tutorial indicators.
#include "ui/TouchIndicators.h"

#include <algorithm>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/core/Status.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "util/Easing.h"

namespace {

// Maps viewport units, where 1 is the full width or height, to pixels: (0.5, 0.5) on a 1920 x 1080
// screen gives (960, 540). Nothing is clamped, so values below 0 or above 1 give points off the
// screen, which the drag hand uses to enter and leave.
engine::Vec2 ViewportToScreen(engine::Vec2 v) {
    const engine::Screen& s = engine::Ctx().screen;
    return {v.x * static_cast<float>(s.width), v.y * static_cast<float>(s.height)};
}

// Without a main camera the centre of the viewport is returned, so the callers still get a usable
// point.
engine::Vec2 WorldToViewport(const engine::Engine& engine, engine::Vec3 world) {
    if (const engine::Camera* cam = engine::Camera::Main(engine)) {
        engine::Vec3 v = cam->WorldToViewportPoint(world);
        return {v.x, v.y};
    }
    return {0.5f, 0.5f};
}

// t is not clamped here; the callers pass fractions already limited to 0 .. 1 and then eased.
engine::Vec2 Lerp2(engine::Vec2 a, engine::Vec2 b, float t) { return a + (b - a) * t; }

// A UI object goes to a screen point through its rectangle, a world object by its x and y.
void SetPositionOf(engine::SceneObject& o, engine::Vec2 screen) {
    if (auto* rect = o.GetComponent<engine::RectTransform>()) rect->SetScreenPosition(screen);
    else o.GetTransform().SetPosition({screen.x, screen.y, o.GetTransform().GetPosition().z});
}

}  // namespace

// --- CTouchDragUI ---

void CTouchDragUI::VisitFields(engine::FieldVisitor& v) {
    // The visited fields are set-up values. Running state such as IsDragging and the converted
    // screen positions is left out and is rebuilt at run time.
    v("StartPosition", StartPosition);
    v("TouchPosition", TouchPosition);
    v("DragPosition", DragPosition);
    v("DragPositions", DragPositions);
    v("DragDurations", DragDurations);
    v("EndPosition", EndPosition);
    v("TouchDragTransform", TouchDragTransform);
    v("GrowTransform", GrowTransform);
    v("FillImage", FillImage);
    v("TapAndHold", TapAndHold);
    v("EnterDuration", EnterDuration);
    v("HoldDuration", HoldDuration);
    v("DragDuration", DragDuration);
    v("ReleaseDuration", ReleaseDuration);
    v("ExitDuration", ExitDuration);
    v("WaitDuration", WaitDuration);
    v("ScaleDuration", ScaleDuration);
    v("TouchScale", TouchScale);
    v("DragParticleEffect", DragParticleEffect);
    v("DragParticles", DragParticles);
}

void CTouchDragUI::Awake() {
    Instance = this;
    if (!TouchDragTransform) TouchDragTransform.Reset(GetSceneObject().GetComponent<engine::RectTransform>());
    if (engine::RectTransform* hand = TouchDragTransform.Get()) {
        // The rest size has to be read here, before the first pass, because Pass scales the hand
        // from zero and back to zero. TouchSize is relative to it: a scale of 1 with a TouchScale
        // of 0.8 presses down to 0.8.
        StartSize = hand->GetTransform().GetLocalScale();
        TouchSize = StartSize * TouchScale;
        sizes_taken_ = true;
    }
    // A bad position is only logged. The indicator still plays, since ConvertPositions clamps to
    // the same -1 .. 2 range.
    if (engine::Status s = CheckPositions(); !s)
        engine::Ctx().log.Error("CTouchDragUI on '" + GetSceneObject().GetName() + "': " + s.Message());
}

// Reports the first position outside -1 .. 2, which allows one whole screen of margin on every
// side. A NaN coordinate fails the comparisons and is reported too. DragPositions is not part of
// the check.
engine::Status CTouchDragUI::CheckPositions() const {
    auto ok = [](engine::Vec2 p) { return p.x >= -1.0f && p.x <= 2.0f && p.y >= -1.0f && p.y <= 2.0f; };
    const std::pair<const char*, engine::Vec2> all[] = {{"StartPosition", StartPosition},
                                                        {"TouchPosition", TouchPosition},
                                                        {"DragPosition", DragPosition},
                                                        {"EndPosition", EndPosition}};
    for (const auto& [name, p] : all)
        if (!ok(p))
            return engine::Status::Error(std::string(name) + " (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                                         ") is far outside the screen (viewport -1 .. 2)");
    return engine::Status::Ok();
}

void CTouchDragUI::OnDestroy() {
    // A newer indicator may have taken Instance over in its Awake, so it is cleared only while it
    // still points to this one.
    if (Instance == this) Instance = nullptr;
}

void CTouchDragUI::Start() {
    if (DragParticleEffect && DragParticles) {
        engine::Camera* cam = engine::Camera::Main(GetEngine());
        // DragParticles arrives as the template and is then pointed at the copy, so later code
        // works on the copy. The copy hangs under the main camera if there is one. LateUpdate does
        // nothing for the trail unless DragParticleSystem is found here.
        engine::SceneObject& copy = GetEngine().Instantiate(*DragParticles, cam ? &cam->GetSceneObject() : nullptr);
        DragParticles.Reset(&copy);
        DragParticleSystem.Reset(copy.GetComponent<engine::ParticleSystem>());
    }
}

void CTouchDragUI::OnEnable() {
    // Disabling in the middle of a drag stops the routine before it can clear the flag, so it is
    // cleared here; otherwise the trail would play during the enter phase.
    IsDragging = false;
    engine::StopRoutine(PlayTouchDrag);
    PlayTouchDrag = engine::StartRoutine(*this, Loop());
}

void CTouchDragUI::OnDisable() { engine::StopRoutine(PlayTouchDrag); }

// Activating the object is enough: OnEnable then starts the loop from its first phase.
void CTouchDragUI::Play() { GetSceneObject().SetActive(true); }

// The world points are projected once, at the time of the call, so later camera movement is not
// followed. EndPosition equals DragPosition, which makes the hand shrink away on the spot where
// the drag ends. StartPosition keeps its value.
void CTouchDragUI::SetDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world) {
    TouchPosition = WorldToViewport(GetEngine(), tap_world);
    DragPosition = WorldToViewport(GetEngine(), drag_end_world);
    EndPosition = DragPosition;
}

// Refreshes the pixel positions that Pass reads. Clamping keeps a wild value near the screen: x =
// 3 becomes 2, which is 3840 pixels on a screen 1920 wide.
void CTouchDragUI::ConvertPositions() {
    auto clamp = [](engine::Vec2 p) {
        return engine::Vec2{std::clamp(p.x, -1.0f, 2.0f), std::clamp(p.y, -1.0f, 2.0f)};
    };
    StartPositionScreen = ViewportToScreen(clamp(StartPosition));
    TouchPositionScreen = ViewportToScreen(clamp(TouchPosition));
    DragPositionScreen = ViewportToScreen(clamp(DragPosition));
    EndPositionScreen = ViewportToScreen(clamp(EndPosition));
}

void CTouchDragUI::LateUpdate() {
    // Converting each frame lets a changed screen size or a SetDragPositions call take effect in
    // the middle of a pass, because Pass reads the screen positions again on every step.
    ConvertPositions();
    engine::ParticleSystem* trail = DragParticleSystem.Get();
    if (!trail) return;
    if (DragParticleEffect && IsDragging && TouchDragTransform) {
        if (const engine::Camera* cam = engine::Camera::Main(GetEngine())) {
            engine::Vec2 p = TouchDragTransform->GetScreenPosition();
            // The depth lies 0.5 beyond the near plane, so the trail is drawn close to the camera
            // without being clipped by it.
            ParticlePosition = cam->ScreenToWorldPoint({p.x, p.y, cam->near_clip + 0.5f});
            trail->GetTransform().SetPosition(ParticlePosition);
        }
        // Play and Stop are called only when the state changes, so a running trail is not started
        // again every frame.
        if (!trail->IsPlaying()) trail->Play();
    } else if (trail->IsPlaying()) {
        trail->Stop();
    }
}

// Pass moves and scales the hand through this method. With no hand it does nothing, and the phases
// still run for their full time.
void CTouchDragUI::Place(engine::Vec2 screen, engine::Vec3 scale) {
    engine::RectTransform* hand = TouchDragTransform.Get();
    if (!hand) return;
    hand->SetScreenPosition(screen);
    hand->GetTransform().SetLocalScale(scale);
}

// Repeats passes with a pause between them until the routine is stopped, either by OnDisable or by
// the next OnEnable.
engine::Routine CTouchDragUI::Loop() {
    for (;;) {
        co_await Pass();
        co_await engine::WaitSeconds(WaitDuration);
    }
}

// Plays one gesture. Each timed phase adds up the frame time and draws the eased fraction; the
// loops end before showing the fraction 1, so the exact end pose is set afterwards or by the next
// phase. A phase with a duration of zero is skipped.
engine::Routine CTouchDragUI::Pass() {
    // The first pass can begin before any LateUpdate has run, so the screen positions are computed
    // here as well.
    ConvertPositions();
    const auto dt = [] { return engine::Ctx().time.GetDeltaTime(); };
    // Gives the finished part of a phase: 0.25 s of 0.5 s is 0.5. A duration of zero or less
    // counts as finished, which avoids dividing by zero.
    const auto frac = [](float t, float d) { return d > 0.0f ? engine::Clamp01(t / d) : 1.0f; };
    // 1. enter from below with the size growing
    for (float t = 0.0f; t < EnterDuration; t += dt()) {
        float e = Easing::InOutCubic(frac(t, EnterDuration));
        Place(Lerp2(StartPositionScreen, TouchPositionScreen, e), StartSize * e);
        co_await engine::NextFrame();
    }
    // 2. press
    for (float t = 0.0f; t < ScaleDuration; t += dt()) {
        Place(TouchPositionScreen, LerpVec(StartSize, TouchSize, Easing::InCubic(frac(t, ScaleDuration))));
        co_await engine::NextFrame();
    }
    // Fixes the pressed pose exactly, and is the only step that sets it when ScaleDuration is
    // zero.
    Place(TouchPositionScreen, TouchSize);
    // 3. hold
    if (TapAndHold && GrowTransform) GrowTransform->GetSceneObject().SetActive(true);
    // The wait takes HoldDuration in either mode; only with TapAndHold do the ring's scale and the
    // fill grow from 0 to 1 meanwhile.
    for (float t = 0.0f; t < HoldDuration; t += dt()) {
        if (TapAndHold) {
            float k = frac(t, HoldDuration);
            if (GrowTransform) GrowTransform->GetTransform().SetLocalScale(engine::Vec3::One() * k);
            if (FillImage) FillImage->SetFillAmount(k);
        }
        co_await engine::NextFrame();
    }
    if (TapAndHold && GrowTransform) GrowTransform->GetSceneObject().SetActive(false);
    // 4. drag (one segment: further drag points are not played)
    IsDragging = true;
    for (float t = 0.0f; t < DragDuration; t += dt()) {
        Place(Lerp2(TouchPositionScreen, DragPositionScreen, Easing::InOutCubic(frac(t, DragDuration))), TouchSize);
        co_await engine::NextFrame();
    }
    Place(DragPositionScreen, TouchSize);
    // LateUpdate shows the trail while this flag is set, so it must be cleared before the release
    // phase or the trail would go on after the finger lifts.
    IsDragging = false;
    // 5. release
    for (float t = 0.0f; t < ScaleDuration; t += dt()) {
        Place(DragPositionScreen, LerpVec(TouchSize, StartSize, Easing::InOutCubic(frac(t, ScaleDuration))));
        co_await engine::NextFrame();
    }
    Place(DragPositionScreen, StartSize);
    // The lift itself is timed by ScaleDuration, like the press; ReleaseDuration is the pause
    // after it.
    co_await engine::WaitSeconds(ReleaseDuration);
    // 6. exit, shrinking away
    for (float t = 0.0f; t < ExitDuration; t += dt()) {
        float e = Easing::InCubic(frac(t, ExitDuration));
        Place(Lerp2(DragPositionScreen, EndPositionScreen, e), StartSize * (1.0f - e));
        co_await engine::NextFrame();
    }
    // Zero scale keeps the hand invisible during the WaitDuration that follows in Loop.
    Place(EndPositionScreen, engine::Vec3::Zero());
    // A stop request is honoured only here, so the current gesture is played to its end. The flag
    // is cleared before deactivation, because OnDisable stops this routine and a flag left set
    // would end the next run after one pass.
    if (IsStopping) {
        IsStopping = false;
        GetSceneObject().SetActive(false);
    }
}

// --- CInputIndicatorController ---

void CInputIndicatorController::VisitFields(engine::FieldVisitor& v) {
    v("WayPoints", WayPoints);
    v("TotalAnimTimeSec", TotalAnimTimeSec);
    v("HandIndicator", HandIndicator);
}

// Puts the hand on waypoint 0 and aims at waypoint 1. TargetWayPointIndex is the end of the
// current leg, so it has to stay at 1 or above for Update to read the waypoint before it.
void CInputIndicatorController::Start() {
    LerpTimer.Tick();
    TargetWayPointIndex = 1;
    if (HandIndicator && !WayPoints.empty() && WayPoints[0])
        HandIndicator->GetTransform().SetPosition(WayPoints[0]->GetTransform().GetPosition());
    if (WayPoints.size() > 1 && WayPoints[1]) TargetPos = WayPoints[1]->GetTransform().GetPosition();
}

void CInputIndicatorController::Update() {
    if (!HandIndicator || WayPoints.size() < 2) return;
    // Every leg gets the same time whatever its length: 8 s over 4 waypoints is 2 s a leg.
    LerpTimeSec = TotalAnimTimeSec / static_cast<float>(WayPoints.size());
    engine::Transform& hand = HandIndicator->GetTransform();
    // Arrival is measured by distance, not time. Since k reaches 1 at the end of the leg, the hand
    // lands on TargetPos and the test succeeds. The timer restarts here so that the next leg
    // begins at k = 0.
    if (Distance(hand.GetPosition(), TargetPos) < 0.1f) {
        LerpTimer.Tick();
        ++TargetWayPointIndex;
        // waypoint 0 is only the start: after the last the hand goes round from 0 to 1 again
        if (TargetWayPointIndex >= static_cast<int32_t>(WayPoints.size())) TargetWayPointIndex = 1;
        if (WayPoints[static_cast<size_t>(TargetWayPointIndex)])
            TargetPos = WayPoints[static_cast<size_t>(TargetWayPointIndex)]->GetTransform().GetPosition();
    }
    const auto& from = WayPoints[static_cast<size_t>(TargetWayPointIndex - 1)];
    if (!from) return;
    // A leg time of zero or less puts the hand on the target at once.
    float k = LerpTimeSec > 0.0f ? engine::Clamp01(static_cast<float>(LerpTimer.Tock()) / LerpTimeSec) : 1.0f;
    hand.SetPosition(LerpVec(from->GetTransform().GetPosition(), TargetPos, k));
}

// --- CHandIndicator ---

void CHandIndicator::Awake() {
    if (!HandParticle) HandParticle.Reset(GetSceneObject().GetComponent<engine::ParticleSystem>());
    Resize();
}

void CHandIndicator::Update() { Resize(); }

void CHandIndicator::Resize() {
    engine::ParticleSystem* p = HandParticle.Get();
    const engine::Camera* cam = engine::Camera::Main(GetEngine());
    if (!p || !cam) return;
    // The size grows in step with the camera distance, so the particle looks about equally large
    // near and far under a perspective camera: 10 units away gives 1.5. Update repeats this
    // because either object may move.
    p->start_size = 0.15f * Distance(GetTransform().GetPosition(), cam->GetTransform().GetPosition());
}

// --- CTouchGestureUI ---

void CTouchGestureUI::VisitFields(engine::FieldVisitor& v) {
    // CallMethods and OnTouchGestureMainLoopCompletedCallback are not visited, so they have to be
    // set from code.
    v("TouchTransform", TouchTransform);
    v("TouchAlpha", TouchAlpha);
    v("HoldFill", HoldFill);
    v("HoldDilate", HoldDilate);
    v("ParticleTemplate", ParticleTemplate);
    v("ParticleParent", ParticleParent);
    v("TouchEffect", TouchEffect);
    v("Title", Title);
    v("TitleAlpha", TitleAlpha);
    v("ShowTitleOnAwake", ShowTitleOnAwake);
    v("TitleBlinkSpeed", TitleBlinkSpeed);
    v("TitleBlinkInterval", TitleBlinkInterval);
    v("StopOnTouch", StopOnTouch);
    v("StopOnSwipeLength", StopOnSwipeLength);
    v("PlayOnAwake", PlayOnAwake);
    v("LoopLimit", LoopLimit);
    v("UseUnScaledTime", UseUnScaledTime);
    v("GestureActions", GestureActions);
    v("ParticlePoolCount", ParticlePoolCount);
}

// Choosing unscaled time lets the steps and the title fade go on while game time is slowed or
// paused.
float CTouchGestureUI::Dt() const {
    return UseUnScaledTime ? engine::Ctx().time.GetUnscaledDeltaTime() : engine::Ctx().time.GetDeltaTime();
}

void CTouchGestureUI::Awake() {
    if (ParticleTemplate) {
        engine::SceneObject* parent = ParticleParent ? ParticleParent.Get() : &GetSceneObject();
        // The trail copies are made in advance and kept inactive; being inactive is what marks a
        // copy as free for TakeTrail.
        for (int32_t i = 0; i < ParticlePoolCount; ++i) {
            engine::SceneObject& copy = GetEngine().Instantiate(*ParticleTemplate, parent);
            copy.SetActive(false);
            pool_.emplace_back(&copy);
        }
    }
    if (HoldDilate) HoldDilate->GetSceneObject().SetActive(false);
    if (HoldFill) HoldFill->GetSceneObject().SetActive(false);
    if (TouchTransform) TouchTransform->GetSceneObject().SetActive(false);
    ShowTitle(ShowTitleOnAwake);
    const engine::Screen& s = engine::Ctx().screen;
    float diagonal = std::sqrt(static_cast<float>(s.width) * s.width + static_cast<float>(s.height) * s.height);
    // Turns a pixel distance into a fraction of the screen diagonal. At 1920 x 1080 the diagonal
    // is about 2203 pixels, so a StopOnSwipeLength of 0.1 means a swipe of about 220 pixels.
    ScreenToViewport = diagonal > 0.0f ? 1.0f / diagonal : 0.0f;
}

void CTouchGestureUI::OnEnable() {
    if (PlayOnAwake) Play();
}

void CTouchGestureUI::OnDisable() { Stop(); }

void CTouchGestureUI::Play() {
    if (ShowTitleOnAwake) ShowTitle(true);
    StopWhenFinished = false;
    TouchDetected = false;
    if (TouchTransform) TouchTransform->GetSceneObject().SetActive(true);
    // Ends a script still running, so that calling Play twice restarts the gesture instead of
    // having two scripts move one hand.
    engine::StopRoutine(script_);
    passes_ = 0;
    script_ = engine::StartRoutine(*this, Script());
}

void CTouchGestureUI::Stop() {
    engine::StopRoutine(script_);
    // This must come before the loop below: it moves the current trail into pending_, where it is
    // switched off with the others and becomes free at once instead of dying out slowly.
    ReleaseTrail();
    for (auto& p : pending_)
        if (p) p->SetActive(false);
    pending_.clear();
    if (TouchTransform) TouchTransform->GetSceneObject().SetActive(false);
    ShowTitle(false);
}

void CTouchGestureUI::ShowTitle(bool show) {
    if (Title) Title->GetSceneObject().SetActive(show);
    // The old blink is stopped in both cases, so two fades never compete for the alpha. A new one
    // starts only on an active object, and a blink speed of zero leaves the title steady.
    engine::StopRoutine(blink_);
    if (show && TitleAlpha && TitleBlinkSpeed > 0.0f && GetSceneObject().GetActiveInHierarchy())
        blink_ = engine::StartRoutine(*this, Blink());
}

// Fades the title in and out, with a pause at each end. TitleBlinkSpeed is alpha per second, so 2
// makes a fade last half a second. The exact 1 and 0 are set after the loops because the last step
// shown falls short of them.
engine::Routine CTouchGestureUI::Blink() {
    for (;;) {
        for (float a = 0.0f; a < 1.0f; a += TitleBlinkSpeed * Dt()) {
            if (TitleAlpha) TitleAlpha->alpha = a;
            co_await engine::NextFrame();
        }
        if (TitleAlpha) TitleAlpha->alpha = 1.0f;
        co_await engine::WaitSeconds(TitleBlinkInterval);
        for (float a = 1.0f; a > 0.0f; a -= TitleBlinkSpeed * Dt()) {
            if (TitleAlpha) TitleAlpha->alpha = a;
            co_await engine::NextFrame();
        }
        if (TitleAlpha) TitleAlpha->alpha = 0.0f;
        co_await engine::WaitSeconds(TitleBlinkInterval);
    }
}

void CTouchGestureUI::Update() {
    // the trail particles waiting to die out go back to the pool once they have
    std::erase_if(pending_, [](const engine::Ref<engine::SceneObject>& p) {
        if (!p) return true;
        auto* ps = p->GetComponent<engine::ParticleSystem>();
        // A copy stays active while its particles live, which also keeps TakeTrail from picking it
        // and cutting the old trail short.
        if (ps && ps->IsAlive()) return false;
        p->SetActive(false);
        return true;
    });
    if (!script_.IsRunning()) return;
    const engine::Input& in = engine::Ctx().input;
    if (!in.GetPointerDown()) return;
    engine::Vec2 p = in.GetPointerPosition();
    if (StopOnTouch) {
        Stop();
        return;
    }
    if (StopOnSwipeLength > 0.0f) {
        // The first press seen only records the starting point; the distance is compared on later
        // frames.
        if (!TouchDetected) {
            TouchDetected = true;
            TouchStartPosition = {p.x, p.y, 0.0f};
        } else if (Distance(engine::Vec3{p.x, p.y, 0.0f}, TouchStartPosition) * ScreenToViewport > StopOnSwipeLength) {
            Stop();
        }
    }
}

// A scene object takes precedence over the fixed viewport position, and is projected anew on each
// call.
engine::Vec2 CTouchGestureUI::StepScreenPosition(const CTouchGestureAction& a) const {
    if (a.ScenePosition)
        return ViewportToScreen(WorldToViewport(GetEngine(), a.ScenePosition->GetTransform().GetPosition()));
    return ViewportToScreen(a.Position);
}

// Lets go of the current trail, then takes the first inactive copy. When all copies are busy, or
// the pool is empty, trail_ stays empty and the step runs without a trail.
engine::ParticleSystem* CTouchGestureUI::TakeTrail() {
    ReleaseTrail();
    for (auto& p : pool_) {
        if (p && !p->GetActiveSelf()) {
            p->SetActive(true);
            trail_ = p;
            auto* ps = p->GetComponent<engine::ParticleSystem>();
            if (ps) ps->Play();
            return ps;
        }
    }
    return nullptr;
}

void CTouchGestureUI::ReleaseTrail() {
    if (!trail_) return;
    // Stopping ends the emission; the copy is parked in pending_ until Update finds its particles
    // gone.
    if (auto* ps = trail_->GetComponent<engine::ParticleSystem>()) ps->Stop();
    pending_.push_back(trail_);
    trail_.Reset(nullptr);
}

engine::Routine CTouchGestureUI::Script() {
    engine::RectTransform* hand = TouchTransform.Get();
    // A LoopLimit of zero or less, or an empty action list, plays nothing.
    for (int32_t pass = 0; pass < LoopLimit && !GestureActions.empty(); ++pass) {
        passes_ = pass + 1;
        // The first step starts from its own position and scale, so a Move there holds the hand in
        // place rather than bringing it in from elsewhere.
        engine::Vec2 prev_pos = StepScreenPosition(GestureActions[0]);
        engine::Vec2 prev_scale = GestureActions[0].Scale;
        for (size_t i = 0; i < GestureActions.size(); ++i) {
            // This reference is held across frames, so GestureActions must not be resized or
            // reassigned while the script runs.
            const CTouchGestureAction& a = GestureActions[i];
            if (a.Has(ETouchGestureActionType::ParticleOn)) TakeTrail();
            if (a.Has(ETouchGestureActionType::TextOn)) ShowTitle(true);
            if (a.Has(ETouchGestureActionType::OverrideText) && Title) Title->text = a.OverrideText;
            const bool hold = a.Has(ETouchGestureActionType::HoldEffect);
            if (hold && HoldDilate) HoldDilate->GetSceneObject().SetActive(true);
            if (hold && HoldFill) HoldFill->GetSceneObject().SetActive(true);
            // The fade starts from the alpha the hand has now: from 1 to a target of 0.2, halfway
            // through the easing gives 0.6.
            const float alpha0 = TouchAlpha ? TouchAlpha->alpha : 1.0f;
            engine::Vec2 target = StepScreenPosition(a);
            for (float t = 0.0f; t < a.Duration; t += Dt()) {
                float e = Easing::InOutCubic(a.Duration > 0.0f ? engine::Clamp01(t / a.Duration) : 1.0f);
                // Follows a scene object or camera that moves during the step; otherwise the
                // target found at the start of the step is kept.
                if (a.UpdatePosition) target = StepScreenPosition(a);
                if (hand && a.Has(ETouchGestureActionType::Move)) hand->SetScreenPosition(Lerp2(prev_pos, target, e));
                if (hand && a.Has(ETouchGestureActionType::Scale)) {
                    engine::Vec2 s = Lerp2(prev_scale, a.Scale, e);
                    hand->GetTransform().SetLocalScale({s.x, s.y, 1.0f});
                }
                if (TouchAlpha && a.Has(ETouchGestureActionType::SetAlpha))
                    TouchAlpha->alpha = alpha0 + (a.Alpha - alpha0) * e;
                if (hold) {
                    float k = a.Duration > 0.0f ? engine::Clamp01(t / a.Duration) : 1.0f;
                    if (HoldDilate) HoldDilate->GetTransform().SetLocalScale(engine::Vec3::One() * k);
                    if (HoldFill) HoldFill->SetFillAmount(k);
                }
                if (trail_ && hand) {
                    engine::Vec2 p = hand->GetScreenPosition();
                    SetPositionOf(*trail_, p);
                }
                co_await engine::NextFrame();
            }
            if (hold && HoldDilate) HoldDilate->GetSceneObject().SetActive(false);
            if (hold && HoldFill) HoldFill->GetSceneObject().SetActive(false);
            // Only a Move step changes where the next move begins, so a hold or fade between two
            // moves does not break the path. Scale is carried over in the same way.
            if (a.Has(ETouchGestureActionType::Move)) prev_pos = target;
            if (a.Has(ETouchGestureActionType::Scale)) prev_scale = a.Scale;
            if (a.Has(ETouchGestureActionType::TouchEffect) && TouchEffect) {
                // The effect is moved to the hand before it emits, so the burst appears at the
                // place the step ended.
                if (hand) SetPositionOf(TouchEffect->GetSceneObject(), hand->GetScreenPosition());
                TouchEffect->Emit(1);
            }
            if (a.Has(ETouchGestureActionType::ParticleOff)) ReleaseTrail();
            if (a.Has(ETouchGestureActionType::TextOff)) ShowTitle(false);
            CurrentTouchGestureActionIndex =
                static_cast<int32_t>((static_cast<size_t>(CurrentTouchGestureActionIndex) + 1) % GestureActions.size());
        }
        for (const auto& m : CallMethods)
            if (m) m();
        if (OnTouchGestureMainLoopCompletedCallback) OnTouchGestureMainLoopCompletedCallback();
        // Tested after the callbacks, so one of them can set the flag to make this pass the last.
        if (StopWhenFinished) break;
    }
    ShowTitle(false);
}
