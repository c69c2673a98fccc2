// The parts of the flying reward copies: the amount a copy carries (CRewardData), its lifetime
// and scale-in (CLifeController), its flight (CObjectTransformer) and the flight with a hop
// first (CObjectJumpTransformer); and the data container that holds the single coin icon.
// Positions are screen pixels (origin bottom left), as the HUD canvas lays them out.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/Time.h"

namespace engine {
class Text;
class Image;
class SceneObject;
}  // namespace engine

/// Screen position of a UI object (its rectangle's pivot), or of a plain object's x, y.
engine::Vec3 GetScreenPoint(const engine::SceneObject& object);
void SetScreenPoint(engine::SceneObject& object, engine::Vec3 screen);

class CRewardData : public engine::Component {
    SA_COMPONENT(CRewardData)
public:
    /// coins this copy carries
    int32_t Reward = 0;
    /// the screens controller's ledger entry for the coins in flight; 0 = none
    int32_t CreditTicket = 0;
    engine::Ref<engine::Text> mText;
    engine::Ref<engine::Image> mImage;

    void VisitFields(engine::FieldVisitor& v) override;
};

/// Called with the copy when a lifetime or a flight ends.
using CObjectNotifier = std::function<void(engine::SceneObject&)>;

class CLifeController : public engine::Component {
    SA_COMPONENT(CLifeController)
public:
    bool DestroyObjectWhenFinished = true;
    float LifeTimeSec = 0.0f;
    /// <= 0: no scale-in
    float ScaleTimeSec = -1.0f;
    engine::Vec3 StartScale{1, 1, 1};
    engine::Vec3 EndScale{1, 1, 1};
    CObjectNotifier LifeTimeNotifier;
    CTickTock Timer_;
    bool UseObjectPoolingSystem = true;
    bool RepoolObjectWhenDestroyed = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

class CObjectTransformer : public engine::Component {
    SA_COMPONENT(CObjectTransformer)
public:
    bool DestroyObjectWhenFinished = true;
    engine::Vec3 StartPoint{};
    engine::Vec3 EndPoint{};
    float TravelTimeSec = 0.5f;
    CObjectNotifier LifeTimeNotifier;
    CTickTock Timer_;
    bool UseObjectPoolingSystem = true;
    bool Repool = true;
    /// one-shot request for a side-swept approach
    float Offset = 0.0f;
    engine::Vec3 EndOffset{};
    float EndScale = 1.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

protected:
    /// one frame of the travel; false once it has ended (the component may be gone)
    bool Travel();
    void Finish();
    /// the window's shape the flight's screen points were taken at
    void NoteScreen();
    /// The window changed shape since: the points no longer lie where they were meant to, so
    /// the flight lands at once (paying what it carries) rather than crossing the wrong place.
    bool LandIfScreenChanged();

private:
    int flight_screen_width_ = 0;
    int flight_screen_height_ = 0;
};

class CObjectJumpTransformer : public CObjectTransformer {
    SA_COMPONENT(CObjectJumpTransformer)
public:
    float JumpDurationSec = 0.5f;
    float JumpHeightMin = 150.0f;
    float JumpHeightMax = 200.0f;
    float Radius = 180.0f;
    float Ratio = 0.4f;
    bool JumpFinished = false;
    engine::Vec3 JumpPoint{};
    engine::Vec3 JumpHeight{};
    float MidDelay = 0.0f;
    /// 0: hop then travel; -1: straight line; > 0: one-shot mirrored hop shifted left
    float JumpOffset = 0.0f;
    /// the hop's draws come from the screens controller's own generator (a reward's looks must
    /// not change the game's later draws); off, from the game's
    bool UseScreenRandom = false;

    void VisitFields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

/// Scene data the reward animations share: the single coin icon of the scattered-money and
/// spend-money animations.
class CDataContainerManagerBase : public engine::Component {
    SA_COMPONENT(CDataContainerManagerBase)
public:
    static inline CDataContainerManagerBase* Instance = nullptr;
    engine::Ref<engine::SceneObject> TextRewardForAnimatedScatteredMoney;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};
