// The arena HUD widgets: experience bar, floating numbers, kill counter, result numbers, arrows.
#include "ui/ArenaHUD.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/context/Context.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphics.h"
#include "ui/CProductSpecificGamePlayUI.h"
#include "ui/IGameplayUIParts.h"
#include "ui/RewardAnimations.h"
#include "util/CEngineUtil.h"
#include "util/CObjectPoolingSystem.h"

namespace {

/// label := value in decimal, reusing the label's storage (the timer changes every second).
void SetNumber(engine::Text* label, int32_t value) {
    if (!label) return;
    // The longest int32, "-2147483648", takes 11 characters, so the conversion always fits.
    // std::to_chars writes no terminator, which is why the length comes from the returned end
    // pointer.
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    label->text.assign(buf, static_cast<size_t>(end - buf));
}

}  // namespace

std::string FormatDuration(int32_t seconds) {
    // Short enough for the string's inline buffer: the per-frame timer allocates nothing.
    if (seconds < 0) return std::to_string(seconds) + 's';
    // Minutes are not split into hours: 125 gives 125 / 60 = 2 and a remainder of 5, hence "2:05",
    // and 3600 gives "60:00". The remainder's digits are appended one by one so that a value under
    // ten keeps its leading zero.
    std::string out = std::to_string(seconds / 60);
    const int32_t s = seconds % 60;
    out += ':';
    out += static_cast<char>('0' + s / 10);
    out += static_cast<char>('0' + s % 10);
    return out;
}

// ---- CExperienceProgressBar --------------------------------------------------------------------

void CExperienceProgressBar::VisitFields(engine::FieldVisitor& v) {
    v("CurrentLevelText", CurrentLevelText);
    v("NextLevelText", NextLevelText);
    v("FillImage", FillImage);
    v("PercentText", PercentText);
    v("DurationText", DurationText);
}

void CExperienceProgressBar::SetLevelText(int32_t level) {
    SetNumber(CurrentLevelText.Get(), level);
    SetNumber(NextLevelText.Get(), level + 1);
}

void CExperienceProgressBar::SetDurationText(int32_t seconds) {
    if (DurationText) DurationText->text = FormatDuration(seconds);
}

float CExperienceProgressBar::GetFill() const { return FillImage ? FillImage->GetFillAmount() : 0.0f; }

void CExperienceProgressBar::TweenFill(engine::TweenHandle& slot, float from, float to) {
    // Only `this` is captured, so the callback fits std::function's inline buffer and a pickup
    // allocates nothing; the tween dies with this component (its target), so `this` stays valid.
    slot = GetEngine()
               .Get<engine::TweenManager>()
               .TweenFloat(from, to, FillTweenSec,
                           [this](float f) {
                               if (engine::Image* img = FillImage.Get()) img->SetFillAmount(f);
                           })
               .SetTarget(*this);
}

// The percentage jumps to the new value at once while the fill eases after it. With the fill at
// 0.8, a call with 0.1 shows "10%" and runs the image from 0.8 to 1, then from 0 to 0.1, 0.2 s
// each.
void CExperienceProgressBar::SetProgress(float progress) {
    if (PercentText) {
        // The cast cuts the fraction, so 0.999 shows as 99%. SetNumber replaces the whole text, so
        // the sign appended next never piles up.
        SetNumber(PercentText.Get(), static_cast<int32_t>(progress * 100.0f));
        PercentText->text += '%';
    }
    // During the run to full only the end of the wrap-around moves; its second half reads it.
    if (CurrentFillCompleteTweener.IsActive()) {
        CurrentTargetProgress = progress;
        return;
    }
    // The old tween must stop first, or two tweens would write the same fill. The new one starts
    // from the fill as it stands now, so a change in mid-run shows no jump.
    CurrentTweener.Kill();
    const float fill = GetFill();
    if (progress < fill) {
        CurrentTargetProgress = progress;
        TweenFill(CurrentFillCompleteTweener, fill, 1.0f);
        // CurrentTargetProgress is read when the first half completes, not captured now, so values
        // that arrive during the run to full still decide where the second half ends.
        CurrentFillCompleteTweener.OnComplete([this] { TweenFill(CurrentTweener, 0.0f, CurrentTargetProgress); });
        return;
    }
    TweenFill(CurrentTweener, fill, progress);
}

// ---- CAddedXPTextUI ------------------------------------------------------------------------

void CAddedXPTextUI::VisitFields(engine::FieldVisitor& v) {
    v("LerpedColor", LerpedColor);
    v("LerpedOutlineColor", LerpedOutlineColor);
    v("MovementRoutine", MovementRoutine);
    v("OutlineColor", OutlineColor);
}

void CAddedXPTextUI::Awake() {
    // The colours are taken before a rise can fade them. OnEnable puts them back, since a reused
    // copy would otherwise start in the faded colours its last rise ended with.
    mText = GetSceneObject().GetComponent<engine::Text>();
    if (mText) FirstColor = mText->color;
    FirstOutlineColor = OutlineColor;
}

void CAddedXPTextUI::OnEnable() {
    if (mText) mText->color = FirstColor;
    OutlineColor = FirstOutlineColor;
}

void CAddedXPTextUI::StartRise() {
    engine::StopRoutine(routine_);
    if (!GetSceneObject().GetActiveInHierarchy()) return;  // a copy under a hidden panel does not rise
    routine_ = GetEngine().Get<engine::RoutineRunner>().Start(*this, Rise());
}

engine::Routine CAddedXPTextUI::Rise() {
    engine::SceneObject& self = GetSceneObject();
    // Start and climb are fixed once: on a screen 1000 pixels high the text rises 1000 x 0.08 = 80
    // pixels.
    const engine::Vec3 first = GetScreenPoint(self);
    const engine::Vec3 target =
        first + engine::Vec3::Up() * (static_cast<float>(engine::Ctx().screen.height) * ScreenHeightFraction);
    const double t0 = engine::Ctx().time.GetTime();
    float progress = 0.0f;
    for (;;) {
        // Testing before the step lets the frame that reaches 1 still be placed, fully faded and
        // shown; the loop ends on the turn after it.
        if (progress >= 1.0f) break;
        progress = static_cast<float>(engine::Ctx().time.GetTime() - t0) / LifetimeSec;
        const float e = std::clamp(MovementRoutine.Evaluate(progress), 0.0f, 1.0f);
        SetScreenPoint(self, first + (target - first) * e);
        if (progress > FadeStartFraction) {
            // Maps the last fifth of the life to 0..1: progress 0.9 gives (0.9 - 0.8) / 0.2 = 0.5,
            // half way to the Lerped colours. The clamp is needed because the last step can land
            // past 1.
            const float x = std::clamp((progress - FadeStartFraction) / (1.0f - FadeStartFraction), 0.0f, 1.0f);
            if (mText) mText->color = LerpColor(FirstColor, LerpedColor, x);
            OutlineColor = LerpColor(FirstOutlineColor, LerpedOutlineColor, x);
        }
        co_await engine::NextFrame{};
    }
    // Back to the pool for the next kill; a copy the pool did not make is simply destroyed.
    CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance;
    if (pool && self.GetComponent<CObjectPoolingSystem::CPooledObjectTag>()) CEngineUtil::Destroy(&self, *pool, true);
    else CEngineUtil::Destroy(&self);
}

// ---- CKillCountUI / CGameResultUI ----------------------------------------------------------------

void CKillCountUI::VisitFields(engine::FieldVisitor& v) { v("CountText", CountText); }

void CKillCountUI::Awake() { mAnimation = FindComponentImplementing<IClipAnimation>(&GetSceneObject()); }

void CKillCountUI::SetKillCount(int32_t count) {
    // A hidden counter still counts; only a visible one plays its pop (an animation cannot run on
    // an inactive object).
    if (auto* anim = dynamic_cast<IClipAnimation*>(mAnimation.Get()); anim && GetSceneObject().GetActiveInHierarchy()) {
        // Stopping first makes the pop start over when kills come faster than the clip lasts.
        anim->Stop();
        anim->Play();
    }
    SetNumber(CountText.Get(), count);
}

void CGameResultUI::VisitFields(engine::FieldVisitor& v) {
    v("AlivedDurationText", AlivedDurationText);
    v("RecordDurationText", RecordDurationText);
    v("KillCountText", KillCountText);
}

void CGameResultUI::Set(int32_t alived_duration_in_seconds, int32_t record_duration_in_seconds, int32_t kill_count) {
    if (AlivedDurationText) AlivedDurationText->text = FormatDuration(alived_duration_in_seconds);
    if (RecordDurationText) RecordDurationText->text = FormatDuration(record_duration_in_seconds);
    SetNumber(KillCountText.Get(), kill_count);
}

// ---- COffScreenUIV2 / CArrowTo -----------------------------------------------------------------

void COffScreenUIV2::VisitFields(engine::FieldVisitor& v) {
    v("mImage", mImage);
    v("BorderSizePixel", BorderSizePixel);
    v("IsActive", IsActive);
}

void COffScreenUIV2::Awake() {
    if (!mImage) mImage = GetSceneObject().GetComponent<engine::Image>();
}

void COffScreenUIV2::SetVisible(bool v) {
    if (mImage) mImage->SetEnabled(v && IsActive);
}

engine::Vec3 COffScreenUIV2::ComputeScreenSpot(engine::Vec3 p) {
    const float b = BorderSizePixel;
    const float w = static_cast<float>(engine::Ctx().screen.width);
    const float h = static_cast<float>(engine::Ctx().screen.height);
    // A point behind the camera projects mirrored; flipping it puts the arrow on the side the
    // target really is.
    const float s = p.z >= 0.0f ? 1.0f : -1.0f;
    float x = p.x * s;
    float y = p.y * s;
    IsOffScreen = false;
    // The edges are tested in a fixed order, left, top, right, bottom, each working on the x and y
    // left by the one before. On a 1080 x 1920 screen with a border of 75, a point at (-200, 1900)
    // first gets x = 75 + 170 = 245, then the top test brings y to 1920 - 100 = 1820. There 245
    // still counts as the settings corner, so x stays clear of the button.
    if (x <= b) {
        IsOffScreen = true;
        IsOffScreenOnUp = y >= h - (b + TopBandPixel);
        x = b + (IsOffScreenOnUp ? SettingsUIMarginPixel : 0.0f);
    }
    if (y >= h - (b + TopEdgePixel)) {
        IsOffScreen = true;
        IsOffScreenOnMoneyUI = x >= w - (b + MoneyUIMarginPixel);
        IsOffScreenOnSettingsUI = x <= b + SettingsUIMarginPixel;
        y = h - (b + TopEdgePixel);
        if (IsOffScreenOnMoneyUI) x = w - (b + MoneyUIMarginPixel);
        else if (IsOffScreenOnSettingsUI) x = b + SettingsUIMarginPixel;
    }
    if (x >= w - b) {
        IsOffScreen = true;
        // On the right edge only the upper band moves the arrow in from the corner: with the same
        // screen the band starts at 1920 - 225 = 1695, so at y = 1750 x becomes 1080 - 345 = 735
        // instead of 1005.
        IsOffScreenOnUp = y >= h - (b + TopBandPixel);
        x = IsOffScreenOnUp ? w - (b + MoneyUIMarginPixel) : w - b;
    }
    if (y <= b) {
        IsOffScreen = true;
        y = b;
    }
    return {x, y, p.z * s};
}

void COffScreenUIV2::LateUpdate() {
    const engine::Camera* cam = engine::Camera::Main(GetEngine());
    if (!cam) return;
    const engine::Vec3 spot = ComputeScreenSpot(cam->WorldToScreenPoint(TargetPosOnWorldSpace));
    const engine::Vec3 now = GetScreenPoint(GetSceneObject());
    // The step is a share of the remaining gap: a frame of 0.016 s covers 0.16 of it. From 0.1 s
    // up the clamp lands the arrow on its spot, where a larger share would overshoot.
    const float k = std::clamp(engine::Ctx().time.GetDeltaTime() * FollowRate, 0.0f, 1.0f);
    SetScreenPoint(GetSceneObject(), now + (spot - now) * k);
}

void CArrowTo::Start() {
    CProductSpecificGamePlayUI* hud = CProductSpecificGamePlayUI::ProductSpecificGamePlayUIInstance;
    if (!hud) return;
    engine::SceneObject* arrow = hud->CreateOffScreenUITutorialArrow();
    if (!arrow) return;
    OffScreenUI = arrow->GetComponent<COffScreenUIV2>();
    if (OffScreenUI) OffScreenUI->SetTarget(GetSceneObject().GetTransform().GetPosition());
}

void CArrowTo::Update() {
    COffScreenUIV2* arrow = OffScreenUI.Get();
    const engine::Camera* cam = engine::Camera::Main(GetEngine());
    if (!arrow || !cam) return;
    const engine::Vec3 world = GetSceneObject().GetTransform().GetPosition();
    const engine::Vec3 vp = cam->WorldToViewportPoint(world);
    // A point behind the camera projects mirrored into the view rectangle: it is not in view.
    if (vp.z > 0.0f && vp.x > 0.0f && vp.x < 1.0f && vp.y > 0.0f && vp.y < 1.0f) {
        arrow->SetVisible(false);
        return;
    }
    arrow->SetVisible(true);
    arrow->SetTarget(world);
}

void CArrowTo::ReleaseArrow() {
    COffScreenUIV2* arrow = OffScreenUI.Get();
    // OnDisable and OnDestroy both come here. Clearing the reference before the hand-back makes a
    // second call find no arrow, so it is not returned twice.
    OffScreenUI = nullptr;
    if (!arrow) return;
    engine::SceneObject* obj = &arrow->GetSceneObject();
    if (CObjectPoolingSystem* pool = CObjectPoolingSystem::Instance) CEngineUtil::Destroy(obj, *pool);
    else CEngineUtil::Destroy(obj);
}
