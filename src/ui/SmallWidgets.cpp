// Small widgets: clip pop, slide-in button, star reveals, staged progress strip.
#include "ui/SmallWidgets.h"

#include <algorithm>
#include <string>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/Log.h"
#include "util/Easing.h"

namespace {

float Dt() { return engine::Ctx().time.GetDeltaTime(); }

// An unset or dead reference is skipped quietly, so a reveal keeps its timing when one of its
// clips is missing.
void PlayClip(const engine::Ref<CUIClipAnimation>& clip) {
    if (CUIClipAnimation* c = clip.Get()) c->Play();
}

}  // namespace

// --- CUIClipAnimation ---

void CUIClipAnimation::VisitFields(engine::FieldVisitor& v) {
    v("DurationSec", DurationSec);
    v("HiddenUntilPlayed", HiddenUntilPlayed);
    v("HoldSec", HoldSec);
}

void CUIClipAnimation::Awake() {
    // Hiding by scale leaves the object active, so Play can still start its routine on it.
    if (HiddenUntilPlayed) GetTransform().SetLocalScale(engine::Vec3::Zero());
}

void CUIClipAnimation::Play() {
    ++plays_;
    // The running pop is stopped first; otherwise two routines would write the scale in the same
    // frame. The play count above includes such restarts.
    engine::StopRoutine(routine_);
    routine_ = engine::StartRoutine(*this, Pop());
}

engine::Routine CUIClipAnimation::Pop() {
    float t = 0.0f;
    // Progress per second: 0.5 seconds gives 2, so a 0.1 second frame adds 0.2. A duration of 0 or
    // less avoids the division and finishes in one frame of a millisecond or longer.
    float rate = DurationSec > 0.0f ? 1.0f / DurationSec : 1000.0f;
    while (t < 1.0f) {
        t += Dt() * rate;
        GetTransform().SetLocalScale(engine::Vec3::One() * Easing::ElasticOutSmall(std::min(t, 1.0f)));
        co_await engine::NextFrame();
    }
    GetTransform().SetLocalScale(engine::Vec3::One());
    // Without a hold the object stays at full scale and the routine ends, so IsPlaying turns
    // false.
    if (HoldSec <= 0.0f) co_return;
    for (float held = 0.0f; held < HoldSec; held += Dt()) co_await engine::NextFrame();
    // Shrinking reuses the same rate and so takes DurationSec again, linearly this time. The loop
    // leaves before writing a scale of 0 or below, hence the explicit zero after it.
    for (t = 1.0f; t > 0.0f; t -= Dt() * rate) {
        GetTransform().SetLocalScale(engine::Vec3::One() * t);
        co_await engine::NextFrame();
    }
    GetTransform().SetLocalScale(engine::Vec3::Zero());
}

// --- CSlideInButton ---

void CSlideInButton::VisitFields(engine::FieldVisitor& v) {
    v("SlideInTransform", SlideInTransform);
    v("SlideVector", SlideVector);
    v("TestIn", TestIn);
    v("TestOut", TestOut);
    v("ButtonState", ButtonState);
}

engine::Transform& CSlideInButton::Target() const {
    return SlideInTransform ? SlideInTransform->GetTransform() : GetTransform();
}

void CSlideInButton::Awake() {
    if (!SlideInTransform) SlideInTransform.Reset(GetSceneObject().GetComponent<engine::RectTransform>());
    // The position laid out in the scene is taken as the shown one, so it must be read before
    // Start moves the button away.
    InPosition = Target().GetLocalPosition();
    if (engine::RectTransform* r = SlideInTransform.Get()) Size = r->GetSize();
    // Hidden means shifted by the button's own size along SlideVector: shown at (50, 10) with size
    // 200 by 80 and vector (1, 0), it hides at (250, 10).
    OutPosition = {InPosition.x + Size.x * SlideVector.x, InPosition.y + Size.y * SlideVector.y, 0.0f};
}

void CSlideInButton::Start() { Target().SetLocalPosition(OutPosition); }

void CSlideInButton::Update() {
    if (TestIn) {
        TestIn = false;
        SlideIn();
    }
    if (TestOut) {
        TestOut = false;
        SlideOut();
    }
}

void CSlideInButton::SlideIn() {
    // ButtonState changes only when a slide ends, so the routine check is what rejects calls
    // during one. Rejected calls are dropped, not queued.
    if (ButtonState != EButtonState::Disabled || routine_.IsRunning()) return;
    routine_ = engine::StartRoutine(*this, Slide(true));
}

void CSlideInButton::SlideOut() {
    if (ButtonState != EButtonState::Enabled || routine_.IsRunning()) return;
    routine_ = engine::StartRoutine(*this, Slide(false));
}

engine::Routine CSlideInButton::Slide(bool in) {
    engine::Vec3 from = in ? OutPosition : InPosition;
    engine::Vec3 to = in ? InPosition : OutPosition;
    float t = 0.0f;
    while (t < 1.0f) {
        // Sliding in takes half a second and sliding out a third of a second.
        t += (in ? 2.0f : 3.0f) * Dt();
        float k = in ? Easing::ElasticOutSmall(std::min(t, 1.0f)) : Easing::InCubic(std::min(t, 1.0f));
        Target().SetLocalPosition(from + (to - from) * k);
        co_await engine::NextFrame();
    }
    // Lands exactly on the target whatever the easing returned last; only then does the state
    // allow the opposite slide.
    Target().SetLocalPosition(to);
    ButtonState = in ? EButtonState::Enabled : EButtonState::Disabled;
}

// --- CStarRatingUI ---

void CStarRatingUI::VisitFields(engine::FieldVisitor& v) {
    v("BackgroundAnimation", BackgroundAnimation);
    v("StarAnimations", StarAnimations);
    v("TestRating", TestRating);
    v("Test", Test);
}

// The rating goes into a static slot shared by all instances, and the first enabled one to update
// takes it. With enable false, a disabled component leaves the rating waiting until something
// enables it.
void CStarRatingUI::PlayStarRating(int32_t rating, bool enable) {
    StoredRating = rating;
    if (enable) SetEnabled(true);
}

void CStarRatingUI::Update() {
    if (Test) {
        Test = false;
        StoredRating = TestRating;
    }
    if (StoredRating < 0) return;
    // The routine gets its own copy of the rating, so the slot can be cleared right away. The
    // component then switches itself off and picks up the next rating only once enabled again.
    engine::StartRoutine(*this, Reveal(StoredRating));
    StoredRating = -1;
    SetEnabled(false);
}

engine::Routine CStarRatingUI::Reveal(int32_t rating) {
    // Counted from the start, the background plays at 0.75 seconds and the stars at 2.75, 3.25 and
    // 3.75.
    co_await engine::WaitSeconds(0.75f);
    PlayClip(BackgroundAnimation);
    co_await engine::WaitSeconds(2.0f);
    // A rating above the number of stars plays the stars there are; a rating of 0 plays the
    // background alone.
    int n = std::min<int>(rating, static_cast<int>(StarAnimations.size()));
    for (int i = 0; i < n; ++i) {
        PlayClip(StarAnimations[static_cast<size_t>(i)]);
        co_await engine::WaitSeconds(0.5f);
    }
}

// --- CThreeStarRatingUIV2 ---

void CThreeStarRatingUIV2::VisitFields(engine::FieldVisitor& v) {
    v("StarAnimations", StarAnimations);
    v("BeginningAnim", BeginningAnim);
}

void CThreeStarRatingUIV2::PlayThreeStarRating(int32_t rating) {
    if (rating < 0) {
        engine::Ctx().log.Error("Rating is smaller than 0!!!");
        return;
    }
    // Only the first valid rating is shown. Negative ones are turned away earlier and so don't use
    // up that one play.
    if (IsPlayed) return;
    IsPlayed = true;
    engine::StartRoutine(*this, Reveal(rating));
}

engine::Routine CThreeStarRatingUIV2::Reveal(int32_t rating) {
    int n = std::min<int>(rating, static_cast<int>(StarAnimations.size()));
    PlayClip(BeginningAnim);
    co_await engine::WaitSeconds(0.5f);
    for (int i = 0; i < n; ++i) {
        PlayClip(StarAnimations[static_cast<size_t>(i)]);
        co_await engine::WaitSeconds(0.5f);
    }
    // Published after the last star's own half second: at about 2.0 seconds for three stars, and
    // at 0.5 when no star is due.
    CObserverArgs args;
    CSOA::Publish(CGameSubjects::OnThreeStarUIShowUpComplete, &args);
}

// --- CStagedUIItem ---

void CStagedUIItem::VisitFields(engine::FieldVisitor& v) {
    v("FillImage", FillImage);
    v("StageText", StageText);
    v("CompleteColor", CompleteColor);
    v("InCompleteColor", InCompleteColor);
}

void CStagedUIItem::Awake() {
    if (!FillImage) FillImage.Reset(GetSceneObject().GetComponent<engine::Image>());
    Ramp.SetRampRate(2.0f);
    Ramp.Start(0.0f);
}

void CStagedUIItem::Update() {
    // The ramp advances even without an image, so GetFill keeps following the progress.
    float v = Ramp.Update();
    if (engine::Image* img = FillImage.Get()) img->SetFillAmount(v);
}

// Only the target is set here; the fill moves towards it in Update. Nothing divides by 100 on the
// way.
void CStagedUIItem::SetProgressPercent(float percent) { Ramp.SetTargetVal(percent); }

void CStagedUIItem::SetInComplete() {
    engine::Image* img = FillImage.Get();
    if (!img) {
        CError::Log("There isn't Image Component.Add Image Component");
        return;
    }
    img->color = InCompleteColor;
}

void CStagedUIItem::SetComplete() {
    if (engine::Image* img = FillImage.Get()) img->color = CompleteColor;
}

void CStagedUIItem::SetStageToText(int32_t n) {
    if (StageText) StageText->text = "Stage " + std::to_string(n);
}

float CStagedUIItem::GetFill() const { return Ramp.GetCurrentVal(); }

// --- CStagedProgressUI ---

void CStagedProgressUI::VisitFields(engine::FieldVisitor& v) {
    v("Container", Container);
    v("CellTemplate", CellTemplate);
    v("LevelText", LevelText);
    v("NextLevelText", NextLevelText);
}

// The routine waits for a stage count, so SetStageCount may be called before or after this.
void CStagedProgressUI::Start() { engine::StartRoutine(*this, Process()); }

void CStagedProgressUI::SetStageCount(int32_t count) { StageCount = count; }

void CStagedProgressUI::SetIsStageFinish(bool finished) {
    // Finishes reported before the cells are built, or after the last stage is done, are ignored.
    if (!finished || !processing_) return;
    // Without a cell template the list is empty, yet the index below still advances, so Process
    // can reach its end.
    if (CurrentStageIndex < static_cast<int32_t>(Items.size()))
        if (CStagedUIItem* item = Items[static_cast<size_t>(CurrentStageIndex)].Get()) item->SetComplete();
    ++CurrentStageIndex;
}

void CStagedProgressUI::SetProgressPercents(int32_t stage, float percent) {
    // Before Process has built the cells the list is empty, so progress sent that early is lost.
    if (stage < 0 || stage >= static_cast<int32_t>(Items.size())) return;
    if (CStagedUIItem* item = Items[static_cast<size_t>(stage)].Get()) item->SetProgressPercent(percent);
}

void CStagedProgressUI::SetLevels(int32_t level) {
    if (LevelText) LevelText->text = std::to_string(level);
    if (NextLevelText) NextLevelText->text = std::to_string(level + 1);
}

// Resets colours and ramps only; CurrentStageIndex keeps its value.
void CStagedProgressUI::SetInCompleteAllStagesProgress() {
    for (auto& ref : Items) {
        if (CStagedUIItem* item = ref.Get()) {
            item->SetInComplete();
            item->Ramp.Reset();
        }
    }
}

engine::Routine CStagedProgressUI::Process() {
    co_await engine::WaitUntil([this] { return StageCount > 0; });
    CError::Log("Stage Count:" + std::to_string(StageCount));
    engine::SceneObject* parent = Container.Get() ? Container.Get() : &GetSceneObject();
    if (engine::SceneObject* tmpl = CellTemplate.Get()) {
        for (int32_t i = 0; i < StageCount; ++i) {
            engine::SceneObject& cell = GetEngine().Instantiate(*tmpl, parent);
            cell.GetTransform().SetLocalScale(engine::Vec3::One());
            // The template may be kept inactive in the scene, so each copy is switched on
            // explicitly.
            cell.SetActive(true);
            CStagedUIItem* item = cell.GetComponent<CStagedUIItem>();
            if (!item) item = &cell.AddComponent<CStagedUIItem>();
            Items.emplace_back(item);
            item->SetInComplete();
            // Cells are numbered from 1 on screen, while stage indices start at 0.
            item->SetStageToText(i + 1);
        }
    }
    processing_ = true;
    // With three stages, the finishes move the index from 0 to 1, 2 and 3, and the third one ends
    // the wait.
    co_await engine::WaitUntil([this] { return CurrentStageIndex >= StageCount; });
    CError::Log("All Stages Done!");
    processing_ = false;
}
