// CNavMeshDriver and CNavmeshBasedMotionController: joystick deflection turned into the velocity
// of the nav-mesh agent that carries the saw, and the small motion operations on that agent.
#pragma once

#include <functional>
#include <string_view>

#include "engine/math/Math.h"
#include "engine/nav/NavComponents.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/ui/Joystick.h"
#include "gameplay/CJoystickDriverBase.h"
#include "util/Ramps.h"

class CNavmeshBasedMotionController;
class CNavMeshDriver;

/// Owns the agent on its object and offers the motion operations of the saw and the abilities.
class CNavmeshBasedMotionController : public engine::Component {
    SA_COMPONENT(CNavmeshBasedMotionController)
public:
    static constexpr float Epsilon = 0.001f;

    /// declared steering options; nothing reads them
    bool FastSteering = true;
    float FastSteeringActivationAngleDifferenceDeg = 60.0f;
    engine::Ref<engine::NavMeshAgent> mNavMeshAgent;
    engine::Vec3 LastDestination{};
    std::function<void(CNavmeshBasedMotionController*)> OnArrived;
    std::function<void(engine::Object*)> OnArrivedCallback;
    engine::Ref<engine::Object> OnArrivedCallbackArgs;
    bool IsNavigatingByDestination = false;
    /// metres beyond the agent's radius that still count as arrived
    float Threshold = 0.1f;

    void VisitFields(engine::FieldVisitor& v) override {
        v("FastSteering", FastSteering);
        v("FastSteeringActivationAngleDifferenceDeg", FastSteeringActivationAngleDifferenceDeg);
        v("Threshold", Threshold);
    }
    void Awake() override;
    void Update() override;

    void SetNavMeshAgentEnabled(bool val);
    void ActivateAgent(bool is_active) { SetNavMeshAgentEnabled(is_active); }
    /// clear / set the named area's bit in the agent's mask; unknown names change nothing
    void BanArea(std::string_view area_name);
    void AllowArea(std::string_view area_name);
    void SetVelocity(engine::Vec3 vel);
    engine::Vec3 GetVelocity() const;
    /// the agent's top speed, m/s
    void SetSpeed(float speed_meter_per_sec);
    /// velocity := (pos - own position) * speed, not normalised
    void MoveTowards(engine::Vec3 pos, float speed);
    engine::NavMeshAgent* GetNavMeshAgent() const { return mNavMeshAgent.Get(); }
    CNavmeshBasedMotionController* SetDestination(engine::Vec3 pos, float threshold,
                                                  std::function<void(engine::Object*)> del,
                                                  engine::Object* on_arrived_caller_args);
    bool CheckIsArrived(bool reset_callbacks);
    engine::Vec3 GetSteeringTarget() const;
    float GetRemainingDistance() const;
    void LookAt(engine::Vec3 to);
    void SetPosition(engine::Vec3 pos);
    /// within tolerance_meter (3D, inclusive) of the agent's destination
    bool GetIsDestinationReached(float tolerance_meter) const;
    void OnDestinaionReached(std::function<void(engine::Object*)> del) { OnArrivedCallback = std::move(del); }
};

/// The saw's joystick steering; stepped by its host (the saw controller) through ExternalUpdate.
class CNavMeshDriver : public CJoystickDriverBase {
    SA_COMPONENT(CNavMeshDriver)
public:
    CNavMeshDriver() { UpdatePolicy = EUpdateMethod::UpdatedByHost; }

    /// m/s^2 while driving
    float MoveAcc = 32.0f;
    /// m/s^2 while braking
    float StopAcc = 64.0f;
    engine::Ref<CNavmeshBasedMotionController> MotionController;
    CRampGeneric StopRamp;
    std::function<void(CNavMeshDriver*)> OnDrivingCallback;
    std::function<void(CNavMeshDriver*)> OnStopedCallback;

    void VisitFields(engine::FieldVisitor& v) override {
        CJoystickDriverBase::VisitFields(v);
        v("MoveAcc", MoveAcc);
        v("StopAcc", StopAcc);
    }
    /// the speed ramps, then MotionController on this object
    void Awake() override;
    void OnUpdate() override { NavmeshMotionControl(); }

    /// One steering step: the agent's velocity := heading direction * ramped speed (accelerating
    /// at MoveAcc) while driving, else it brakes at StopAcc.
    void NavmeshMotionControl();
};
