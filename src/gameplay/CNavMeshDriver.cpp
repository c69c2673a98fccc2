// Joystick steering over the nav-mesh and the agent's motion operations.
#include "gameplay/CNavMeshDriver.h"

#include <cmath>

#include "engine/context/Context.h"
#include "engine/nav/NavComponents.h"
#include "engine/nav/NavWorld.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneObject.h"
#include "util/CEngineUtil.h"

using engine::Vec3;

// ---- CNavmeshBasedMotionController -------------------------------------------------------

void CNavmeshBasedMotionController::Awake() { mNavMeshAgent = GetSceneObject().GetComponent<engine::NavMeshAgent>(); }

void CNavmeshBasedMotionController::Update() {
    if (IsNavigatingByDestination && CheckIsArrived(true)) IsNavigatingByDestination = false;
}

void CNavmeshBasedMotionController::SetNavMeshAgentEnabled(bool val) {
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetEnabled(val);
}

void CNavmeshBasedMotionController::BanArea(std::string_view area_name) {
    engine::NavMeshAgent* a = mNavMeshAgent.Get();
    const int index = GetEngine().Get<engine::NavWorld>().GetAreaFromName(area_name);
    // A negative index marks an unknown name and must not reach the shift, which is undefined for
    // negative counts.
    if (!a || index < 0) return;
    // Clears one bit and keeps the rest: index 3 removes 8 from the mask.
    a->SetAreaMask(a->GetAreaMask() & ~(1 << index));
}

void CNavmeshBasedMotionController::AllowArea(std::string_view area_name) {
    engine::NavMeshAgent* a = mNavMeshAgent.Get();
    const int index = GetEngine().Get<engine::NavWorld>().GetAreaFromName(area_name);
    if (!a || index < 0) return;
    a->SetAreaMask(a->GetAreaMask() | (1 << index));
}

void CNavmeshBasedMotionController::SetVelocity(Vec3 vel) {
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetVelocity(vel);
}

Vec3 CNavmeshBasedMotionController::GetVelocity() const {
    const engine::NavMeshAgent* a = mNavMeshAgent.Get();
    return a ? a->GetVelocity() : Vec3{};
}

void CNavmeshBasedMotionController::SetSpeed(float speed_meter_per_sec) {
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetSpeed(speed_meter_per_sec);
}

void CNavmeshBasedMotionController::MoveTowards(Vec3 pos, float speed) {
    // The speed grows with the distance, height included: 4 m away at speed 2 asks for 8 m/s, 1 m
    // away for 2 m/s.
    SetVelocity((pos - GetTransform().GetPosition()) * speed);
}

// Holds one trip at a time: a new call replaces the destination, threshold and callback of the one
// before. Without an agent the trip is still recorded, and arrival is judged from the object's
// position alone. Returns this object so that calls can be chained.
CNavmeshBasedMotionController* CNavmeshBasedMotionController::SetDestination(Vec3 pos, float threshold,
                                                                             std::function<void(engine::Object*)> del,
                                                                             engine::Object* on_arrived_caller_args) {
    engine::Ctx().log.Info("Destination Is Called: " + std::to_string(GetSceneObject().GetInstanceId()));
    if (engine::NavMeshAgent* a = mNavMeshAgent.Get()) a->SetDestination(pos);
    LastDestination = pos;
    Threshold = threshold;
    IsNavigatingByDestination = true;
    OnArrivedCallback = std::move(del);
    OnArrivedCallbackArgs = on_arrived_caller_args;
    return this;
}

// Tests arrival on the xz plane and, when it holds, runs the callbacks itself. With radius 0.5 and
// Threshold 0.1, 0.59 m away has arrived and 0.61 m has not. It leaves IsNavigatingByDestination
// alone; Update clears that.
bool CNavmeshBasedMotionController::CheckIsArrived(bool reset_callbacks) {
    // This overwrites the stored height, so after the first check LastDestination holds only the
    // place on the xz plane.
    LastDestination.y = 0.0f;
    const Vec3 p = GetTransform().GetPosition();
    const float dx = p.x - LastDestination.x, dz = p.z - LastDestination.z;
    const engine::NavMeshAgent* a = mNavMeshAgent.Get();
    const float radius = a ? a->GetRadius() : 0.0f;
    if (std::sqrt(dx * dx + dz * dz) >= radius + Threshold) return false;
    // OnArrived is not cleared afterwards, so it runs at each successful check, before the
    // callback of the single trip.
    if (OnArrived) OnArrived(this);
    if (OnArrivedCallback) {
        // The callback may set a new one; keep what it set when asked to reset.
        auto callback = OnArrivedCallback;
        callback(OnArrivedCallbackArgs.Get());
        if (reset_callbacks) {
            OnArrivedCallback = nullptr;
            OnArrivedCallbackArgs = nullptr;
        }
    }
    return true;
}

Vec3 CNavmeshBasedMotionController::GetSteeringTarget() const {
    engine::NavMeshAgent* a = mNavMeshAgent.Get();
    // Without an agent the target is the object's own position, which gives a caller no direction
    // to steer in.
    return a ? a->GetSteeringTarget() : GetTransform().GetPosition();
}

float CNavmeshBasedMotionController::GetRemainingDistance() const {
    engine::NavMeshAgent* a = mNavMeshAgent.Get();
    // 0 also stands for having no agent, so it does not prove arrival by itself.
    return a ? a->GetRemainingDistance() : 0.0f;
}

void CNavmeshBasedMotionController::LookAt(Vec3 to) {
    // The agent is off while the transform is turned. It is switched on afterwards even if it was
    // off before the call.
    SetNavMeshAgentEnabled(false);
    GetTransform().LookAt(to);
    SetNavMeshAgentEnabled(true);
}

void CNavmeshBasedMotionController::SetPosition(Vec3 pos) {
    // The same bracket as in LookAt makes this a jump rather than a walk, and it too leaves the
    // agent enabled.
    SetNavMeshAgentEnabled(false);
    GetTransform().SetPosition(pos);
    SetNavMeshAgentEnabled(true);
}

bool CNavmeshBasedMotionController::GetIsDestinationReached(float tolerance_meter) const {
    const engine::NavMeshAgent* a = mNavMeshAgent.Get();
    if (!a) return false;
    // Measures to the agent's own destination, not to LastDestination, and runs no callbacks, so
    // it can be asked at any time without side effects.
    return engine::Distance(GetTransform().GetPosition(), a->GetDestination()) <= tolerance_meter;
}

// ---- CNavMeshDriver ------------------------------------------------------------------------

void CNavMeshDriver::Awake() {
    // The base class starts SpeedRamp, which Steer needs.
    CJoystickDriverBase::Awake();
    StopRamp = CRampGeneric{};
    StopRamp.SetRampRate(50.0f);
    StopRamp.Start(0.0f);
    MotionController = GetSceneObject().GetComponent<CNavmeshBasedMotionController>();
}

void CNavMeshDriver::NavmeshMotionControl() {
    // Steer runs before the agent is looked up, so the heading and the speed ramp advance even
    // when there is nothing to move.
    const SSteeringCommand c = Steer();
    CNavmeshBasedMotionController* motion = MotionController.Get();
    engine::NavMeshAgent* agent = motion ? motion->GetNavMeshAgent() : nullptr;
    if (c.driving) {
        if (agent) {
            agent->SetAcceleration(MoveAcc);
            // The velocity is written again at each driving step, so a turn of the stick takes
            // effect at once in the request, and MoveAcc is set first to replace the braking
            // value.
            agent->SetVelocity(c.direction * c.speed);
        }
        // Called at each driving step, with or without an agent, not just when driving begins.
        if (OnDrivingCallback) OnDrivingCallback(this);
    } else {
        // No velocity is written here; only the acceleration changes, by default to 64, twice the
        // driving value.
        if (agent) agent->SetAcceleration(StopAcc);
        // Likewise repeated at each step without driving, so a handler must bear being called many
        // times in a row.
        if (OnStopedCallback) OnStopedCallback(this);
    }
}
