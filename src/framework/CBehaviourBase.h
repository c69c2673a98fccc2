// The base of timed agent behaviours (AI bots): a wait-idle-active-off life cycle on the game
// clock, with a random pass test between idling and activity.
#pragma once

#include <limits>

#include "engine/core/Reflect.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"
#include "framework/Time.h"

enum class EBehaviourLifeCycleState { WaitStart = 0, Idle = 1, Active = 2, Off = 3, Stopped = 4 };
SA_ENUM_NAMES(EBehaviourLifeCycleState, {EBehaviourLifeCycleState::WaitStart, "WaitStart"},
              {EBehaviourLifeCycleState::Idle, "Idle"}, {EBehaviourLifeCycleState::Active, "Active"},
              {EBehaviourLifeCycleState::Off, "Off"}, {EBehaviourLifeCycleState::Stopped, "Stopped"});

/// The output of a behaviour; derived commands add their own fields (a bot adds a velocity).
class CCommandBase {
public:
    virtual ~CCommandBase() = default;
    float Command = 0.0f;
};

/// Steps the life cycle once per frame and calls Compute() on every frame that ends Active.
/// With the defaults (Active, endless activity) it computes every frame from the first one.
class CBehaviourBase : public engine::Component {
    SA_COMPONENT(CBehaviourBase)
public:
    /// seconds idling before the pass test; typically 0 .. 10
    float IdlePeriodSec = 0.0f;
    /// seconds active before switching off; +infinity = never
    float ActivityPeriodSec = std::numeric_limits<float>::infinity();
    /// seconds off before idling again
    float OffPeriodSec = 0.0f;
    /// chance, 0 .. 100 percent, that an elapsed idle period leads to activity
    float IdleToActivePassPercent = 100.0f;
    /// leave WaitStart without waiting for the start signal
    bool AutoStart = true;
    EBehaviourLifeCycleState BehaviourLifeCycleState = EBehaviourLifeCycleState::Active;
    /// time in the current state
    CTickTock Timer;
    /// the start signal: set when the component starts, consumed by WaitStart
    bool StartCmdReceived = false;

    void VisitFields(engine::FieldVisitor& v) override {
        v("IdlePeriodSec", IdlePeriodSec);
        v("ActivityPeriodSec", ActivityPeriodSec);
        v("OffPeriodSec", OffPeriodSec);
        v("IdleToActivePassPercent", IdleToActivePassPercent);
    }

    void Awake() override;
    void Start() override;
    virtual void StartBehaviour() {}
    virtual void StopBehaviour() { BehaviourLifeCycleState = EBehaviourLifeCycleState::Stopped; }
    void Update() override;
    /// A subclass computes its command here; called on frames that end Active.
    virtual void Compute() {}
    /// the last computed command, or null (the base computes none)
    virtual CCommandBase* GetCommand() { return nullptr; }
    void OnDestroy() override {}

    bool IsBehaviourActive() const { return BehaviourLifeCycleState == EBehaviourLifeCycleState::Active; }
    bool IsBehaviourIdle() const { return BehaviourLifeCycleState == EBehaviourLifeCycleState::Idle; }
    bool IsBehaviourOff() const { return BehaviourLifeCycleState == EBehaviourLifeCycleState::Off; }

private:
    void UpdateLifeCycle();
};
