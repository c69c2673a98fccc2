// Small self-contained widgets: a clip animation (pop), the slide-in button, the two star-rating
// reveals and the staged progress strip.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "ui/IGameplayUIParts.h"
#include "util/Ramps.h"

namespace engine {
class RectTransform;
class Image;
class Text;
class SceneObject;
}  // namespace engine

/// A clip animation on a UI object: a pop from zero scale to one with an elastic overshoot
/// (stars, captions, badges). Stop leaves it where it is.
class CUIClipAnimation : public engine::Component, public IClipAnimation {
    SA_COMPONENT(CUIClipAnimation)
public:
    /// seconds the pop takes
    float DurationSec = 0.5f;
    /// hide the object's scale at creation until the first play
    bool HiddenUntilPlayed = true;
    /// seconds the popped object stays before it shrinks away again; 0 keeps it (a caption that
    /// should not cover the arena for the rest of the run sets this)
    float HoldSec = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Play() override;
    void Stop() override { engine::StopRoutine(routine_); }
    bool IsPlaying() const { return routine_.IsRunning(); }
    int PlayCount() const { return plays_; }

private:
    engine::Routine Pop();
    engine::RoutineHandle routine_;
    int plays_ = 0;
};

enum class EButtonState : int32_t { Enabled = 0, Disabled = 1 };

class CSlideInButton : public engine::Component {
    SA_COMPONENT(CSlideInButton)
public:
    engine::Ref<engine::RectTransform> SlideInTransform;
    engine::Vec3 InPosition{};
    engine::Vec3 OutPosition{};
    engine::Vec2 SlideVector{1, 0};
    engine::Vec2 Size{};
    bool TestIn = false;
    bool TestOut = false;
    /// Enabled = shown, Disabled = hidden
    EButtonState ButtonState = EButtonState::Disabled;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    void SlideIn();
    void SlideOut();

private:
    engine::Routine Slide(bool in);
    engine::Transform& Target() const;
    engine::RoutineHandle routine_;
};

class CStarRatingUI : public engine::Component {
    SA_COMPONENT(CStarRatingUI)
public:
    engine::Ref<CUIClipAnimation> BackgroundAnimation;
    std::vector<engine::Ref<CUIClipAnimation>> StarAnimations;
    int32_t TestRating = 3;
    bool Test = false;
    /// the rating waiting to be revealed on the next frame; -1 none
    static inline int32_t StoredRating = -1;

    void VisitFields(engine::FieldVisitor& v) override;
    void Update() override;

    void PlayStarRating(int32_t rating, bool enable);
    static void PlayStarRatingStatic(int32_t rating) { StoredRating = rating; }

private:
    engine::Routine Reveal(int32_t rating);
};

class CThreeStarRatingUIV2 : public engine::Component {
    SA_COMPONENT(CThreeStarRatingUIV2)
public:
    std::vector<engine::Ref<CUIClipAnimation>> StarAnimations;
    engine::Ref<CUIClipAnimation> BeginningAnim;
    bool IsPlayed = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void PlayThreeStarRating(int32_t rating);

private:
    engine::Routine Reveal(int32_t rating);
};

/// One cell of the staged strip.
class CStagedUIItem : public engine::Component {
    SA_COMPONENT(CStagedUIItem)
public:
    engine::Ref<engine::Image> FillImage;
    engine::Ref<engine::Text> StageText;
    engine::Color CompleteColor{0.21f, 0.89f, 0.96f, 1};
    engine::Color InCompleteColor{0.5f, 0.5f, 0.5f, 1};
    CRampGeneric Ramp;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    void SetProgressPercent(float percent);
    void SetInComplete();
    void SetComplete();
    void SetStageToText(int32_t n);
    float GetFill() const;
};

class CStagedProgressUI : public engine::Component {
    SA_COMPONENT(CStagedProgressUI)
public:
    engine::Ref<engine::SceneObject> Container;
    engine::Ref<engine::SceneObject> CellTemplate;
    engine::Ref<engine::Text> LevelText;
    engine::Ref<engine::Text> NextLevelText;
    int32_t StageCount = 0;
    int32_t CurrentStageIndex = 0;
    std::vector<engine::Ref<CStagedUIItem>> Items;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;

    void SetStageCount(int32_t count);
    void SetIsStageFinish(bool finished);
    void SetProgressPercents(int32_t stage, float percent);
    void SetLevels(int32_t level);
    void SetInCompleteAllStagesProgress();
    bool IsProcessing() const { return processing_; }

private:
    engine::Routine Process();
    bool processing_ = false;
};

SA_ENUM_NAMES(EButtonState, {EButtonState::Enabled, "Enabled"}, {EButtonState::Disabled, "Disabled"});
