// The multiplier wheel: needle swing and section, controller rules and ratings, touch source.
#include "ui/Tachometer.h"

#include <cmath>
#include <string>

#include "app/CGameManagerBase.h"
#include "app/CGameSounds.h"
#include "engine/context/Context.h"
#include "engine/core/Status.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/Log.h"
#include "services/CVibrationManager.h"
#include "util/Easing.h"

// --- CTapTimeController ---

void CTapTimeController::VisitFields(engine::FieldVisitor& v) {
    v("TapInvocation", TapInvocation);
    v("HoldInvocation", HoldInvocation);
    v("ReleaseInvocation", ReleaseInvocation);
}

void CTapTimeController::Update() {
    CGameManagerBase* gm = CGameManagerBase::Instance;
    if (!gm || !gm->GetIsGameRunning()) return;
    const engine::Input& in = engine::Ctx().input;
    double now = engine::Ctx().time.GetTime();
    // The order of the three checks matters. On the frame of a press, listeners get the tap and
    // then a hold of 0 seconds; on the frame of a release, the flag is cleared first, so no hold
    // follows.
    if (in.GetPointerDown()) {
        IsTouching = true;
        TapTime = now;
        // The loop walks the live list, so a handler must not add or remove handlers while it
        // runs.
        if (TapInvocation)
            for (const Tap& f : OnFingerTap) f();
    }
    if (in.GetPointerUp()) {
        IsTouching = false;
        if (ReleaseInvocation)
            for (const Timed& f : OnFingerReleased) f(static_cast<float>(now - TapTime));
    }
    if (IsTouching && HoldInvocation)
        for (const Timed& f : OnFingerHolding) f(static_cast<float>(now - TapTime));
}

// --- CTachometerUIBase ---

void CTachometerUIBase::VisitFields(engine::FieldVisitor& v) {
    v("Needle", Needle);
    v("NeedleInv", NeedleInv);
    v("NeedleFill", NeedleFill);
    v("BonusGroup", BonusGroup);
    v("ArrowPivot", ArrowPivot);
    v("Direction", Direction);
    v("AngleRange", AngleRange);
    v("OneTourPeriod", OneTourPeriod);
    v("PartCount", PartCount);
    v("AlignWithAnimation", AlignWithAnimation);
    v("AnimationSpeed", AnimationSpeed);
    v("TapTimeController", TapTimeController);
}

void CTachometerUIBase::Awake() {
    if (Needle) Needle->SetFillAmount(0.0f);
    // The same value Update writes for an empty needle: 0.5 plus the 0.004 overlap.
    if (NeedleInv) NeedleInv->SetFillAmount(0.504f);
    if (BonusGroup) BonusGroup->alpha = 0.0f;
    if (ArrowPivot) ArrowPivot->GetTransform().SetLocalRotation(engine::Quat::Identity());
    IsBonusActive = false;
    // The wheel stays idle until StartTachometer enables it.
    SetEnabled(false);
}

void CTachometerUIBase::OnEnable() {
    if (CTapTimeController* tap = TapTimeController.Get()) tap->OnFingerTap.push_back([] {});
}

void CTachometerUIBase::OnDisable() {
    if (CTapTimeController* tap = TapTimeController.Get(); tap && !tap->OnFingerTap.empty())
        tap->OnFingerTap.pop_back();
}

void CTachometerUIBase::StartTachometer(float phase_deg, EDirection direction, float offset_deg, float range_deg,
                                        float period_sec, int32_t part_count) {
    Direction = direction;
    // Only the phase is converted to radians, because it goes straight into the sine; the range
    // and offset stay in degrees like ArrowRotation.
    BeginningPhase = phase_deg * engine::kDegToRad;
    AngleRange = range_deg;
    PartCount = part_count;
    OneTourPeriod = period_sec;
    AngleOffset = offset_deg;
    SetEnabled(true);
    IsEndLevel = true;
    IsPercentSelected = false;
    GetSceneObject().SetActive(true);
    // An earlier fade is ended first, so two tweens never pull the alpha in different directions.
    FadeTween.Kill();
    if (engine::CanvasGroup* group = BonusGroup.Get()) {
        // The tween's callbacks hold a reference instead of the raw pointer, so they can tell when
        // the group is gone before the fade is over.
        engine::Ref<engine::CanvasGroup> ref(group);
        FadeTween = GetEngine().Get<engine::TweenManager>().To([ref] { return ref ? ref->alpha : 1.0f; },
                                                               [ref](float a) {
                                                                   if (ref) ref->alpha = a;
                                                               },
                                                               1.0f, 0.3f);
        FadeTween.SetTarget(*group);
    }
}

// Only raises the flag. The next Update clears IsPlaying, and ArrowRotation and CurrentValue keep
// what the last moving frame gave them.
void CTachometerUIBase::StopTachometer() {
    if (CVibrationManager* v = CVibrationManager::Instance) v->Haptic(EHapticTypes::LightImpact);
    IsPercentSelected = true;
}

int32_t CTachometerUIBase::GetSelectedPart() const {
    // Avoids dividing by zero; a wheel without a range always reads section 1.
    if (AngleRange == 0.0f) return 1;
    // Sections count down as the angle grows. With range 180, offset 0 and 5 parts, +90 degrees
    // gives 1, 0 degrees gives 3 (2.5 cut to 2, plus 1), and exactly -90 gives 6, one more than
    // PartCount.
    float f = engine::Clamp01((ArrowRotation + AngleRange * 0.5f - AngleOffset) / AngleRange);
    return static_cast<int32_t>(static_cast<float>(PartCount) * (1.0f - f)) + 1;
}

void CTachometerUIBase::Update() {
    if (IsPercentSelected) {
        IsPlaying = false;
        return;
    }
    // The two fills share half a circle and overlap by 0.004: a NeedleFill of 0.25 gives 0.125 and
    // 0.379.
    if (Needle) Needle->SetFillAmount(NeedleFill * 0.5f);
    if (NeedleInv) NeedleInv->SetFillAmount(0.5f - NeedleFill * 0.5f + 0.004f);
    if (IsEndLevel) {
        IsBonusActive = true;
        IsPlaying = true;
        TimeParameter += engine::Ctx().time.GetDeltaTime();
        float a = 2.0f * TimeParameter;
        float speed = AlignWithAnimation ? AnimationSpeed : 1.0f;
        // A period of 0 is replaced by one second to keep the division valid.
        float period = OneTourPeriod != 0.0f ? OneTourPeriod : 1.0f;
        // The doubled time multiplied by pi makes one full sine cycle, there and back, per period
        // at speed 1. With a period of 2 seconds and phase 0, the needle reaches its first extreme
        // after half a second.
        float s = std::sin(BeginningPhase + a * engine::kPi * speed / period);
        // Right mirrors the swing, so from phase 0 the angle first falls below the offset instead
        // of rising above it.
        float d = Direction == EDirection::Right ? -1.0f : 1.0f;
        ArrowRotation = AngleOffset + d * (AngleRange * 0.5f) * s;
        if (ArrowPivot) ArrowPivot->GetTransform().SetLocalRotation(engine::Quat::AngleAxis(ArrowRotation, {0, 0, 1}));
    } else {
        IsBonusActive = false;
    }
    // Refreshed on each frame until the stop, which makes it the section GetSelectedRating later
    // pays by.
    CurrentValue = GetSelectedPart();
}

engine::Routine CTachometerUIBase::CrBonusFade(bool fade_in) {
    float t = 0.0f;
    while (t < 1.0f) {
        // Fading in takes half a second, fading out a quarter.
        t += engine::Ctx().time.GetDeltaTime() * (fade_in ? 2.0f : 4.0f);
        float k = engine::Clamp01(t);
        // Fading out feeds the easing a falling value, so it retraces the fade-in curve backwards.
        if (BonusGroup) BonusGroup->alpha = Easing::OutCubicSmall(fade_in ? k : 1.0f - k);
        co_await engine::NextFrame();
    }
}

// --- CTachometerControllerBase ---

void CTachometerControllerBase::VisitFields(engine::FieldVisitor& v) {
    v("PeriodInSec", PeriodInSec);
    v("AngleOffsetInDegrees", AngleOffsetInDegrees);
    v("StartPhaseAngleInDegrees", StartPhaseAngleInDegrees);
    v("AngleRangeInDegrees", AngleRangeInDegrees);
    v("PartCount", PartCount);
    v("StartDirectionTo", StartDirectionTo);
    v("WriteTachometerAnglesInDegree", WriteTachometerAnglesInDegree);
    v("TachometerSplitEntities", TachometerSplitEntities);
    v("Tachometer", Tachometer);
    v("TapTimeController", TapTimeController);
}

void CTachometerControllerBase::Awake() {
    // Content is checked once, where the scene is loaded: a gap in the table would pay -1.
    if (engine::Status s = CheckTable(); !s)
        engine::Ctx().log.Error("CTachometerControllerBase on '" + GetSceneObject().GetName() + "': " + s.Message());
}

engine::Status CTachometerControllerBase::CheckTable() const {
    if (TachometerSplitEntities.empty()) return engine::Status::Error("the wheel has no sections");
    // Runs one past PartCount because a needle at the very low end of its range reads PartCount +
    // 1: five parts need entries for 1 to 6. An entry with a negative rating counts as a gap too,
    // since -1 is the mark for no match.
    for (int32_t section = 1; section <= PartCount + 1; ++section)
        if (FindSelectedRating(static_cast<float>(section)) < 0.0f)
            return engine::Status::Error("section " + std::to_string(section) + " of " + std::to_string(PartCount + 1) +
                                         " is not covered by any entry");
    return engine::Status::Ok();
}

void CTachometerControllerBase::OnEnable() {
    if (CTapTimeController* tap = TapTimeController.Get()) {
        // Holding starts the needle and a new tap stops it. Both handlers capture this component,
        // so they must not stay in the lists after it is gone.
        tap->OnFingerHolding.push_back([this](float held) { StartTachometer(held); });
        tap->OnFingerTap.push_back([this] { StopTachometer(); });
    }
}

void CTachometerControllerBase::OnDisable() {
    if (CTapTimeController* tap = TapTimeController.Get()) {
        if (!tap->OnFingerHolding.empty()) tap->OnFingerHolding.pop_back();
        if (!tap->OnFingerTap.empty()) tap->OnFingerTap.pop_back();
    }
}

void CTachometerControllerBase::Update() {
    if (!WriteTachometerAnglesInDegree) return;
    // Repeating this each frame is harmless while the needle moves, because StartTachometer
    // returns early when it is already playing.
    Init();
    if (CTachometerUIBase* needle = Tachometer.Get())
        CError::Log("Tachometer Degree: " + std::to_string(needle->GetSelectedPartInDegrees()));
}

void CTachometerControllerBase::Init() {
    Activated = true;
    // Any value above the 0.1 second threshold in StartTachometer would do; it stands in for a
    // finger held long enough.
    StartTachometer(0.2f);
}

void CTachometerControllerBase::StartTachometer(float span_time) {
    CTachometerUIBase* needle = Tachometer.Get();
    // A touch of 0.1 seconds or less doesn't start the wheel, and no hold does until Init has set
    // Activated.
    if (span_time <= 0.1f || !Activated || !needle || needle->IsPlaying) return;
    // A stopped needle still reads as moving until its next frame; the result screen hides it
    // in the frame it is stopped, so it stays stopped while the game remains over.
    needle->StartTachometer(StartPhaseAngleInDegrees, StartDirectionTo, AngleOffsetInDegrees, AngleRangeInDegrees,
                            PeriodInSec, PartCount);
}

void CTachometerControllerBase::StopTachometer() {
    CTachometerUIBase* needle = Tachometer.Get();
    // A tap while the needle is not playing has nothing to select, so it makes no sound and
    // publishes nothing.
    if (!needle || !needle->IsPlaying) return;
    needle->StopTachometer();
    CGameSounds::Play(EGameSound::Wheel);
    LastSelectedRating = FindSelectedRating(static_cast<float>(needle->GetSelectedPartInDegrees()));
    // The argument lives on the stack, so observers must copy the rating and not keep the pointer.
    CTachometerObserverArg args;
    args.TachometerRating = LastSelectedRating;
    CSOA::Publish(CGameSubjects::OnTachoSelected, &args);
}

// Despite their names, the entry limits are compared with section numbers. Both ends are included
// and the first match in table order wins: with entries 1 to 2 and 2 to 3, section 2 gets the
// first one's rating.
float CTachometerControllerBase::FindSelectedRating(float section) const {
    for (const CTachometerSplitEntity& e : TachometerSplitEntities)
        if (e.MinimumAngleInDegrees <= section && section <= e.MaximumAngleInDegrees) return e.RatingForThisSection;
    return -1.0f;
}

// Looks the rating up afresh from CurrentValue and overwrites LastSelectedRating. Without a needle
// it searches for section 0, which gives -1 unless an entry reaches down to 0.
float CTachometerControllerBase::GetSelectedRating() {
    CTachometerUIBase* needle = Tachometer.Get();
    LastSelectedRating = FindSelectedRating(needle ? static_cast<float>(needle->CurrentValue) : 0.0f);
    return LastSelectedRating;
}
