// CCollectableCoinBase: the flight step and its start and reset.
#include "economy/CCollectableCoinBase.h"

#include <cmath>

#include "economy/CCoinFactory.h"
#include "engine/context/Context.h"
#include "framework/Time.h"

// Moves an attracted coin frame by frame. ApplyForceTowards records the target and draws the
// swing, Update waits out the rest period and then applies FlightStep, and OnDisable restores the
// "not chosen" markers so the next flight draws again. FlightStep keeps no state, so other
// components can share the same path.
engine::Vec3 CCollectableCoinBase::FlightStep(engine::Vec3 coin, engine::Vec3 target, float max_step_m,
                                              float magnitude_m, int32_t direction, float freq_hz, float fly_time_sec) {
    const engine::Vec3 away = coin - target;
    const float distance = away.Length();
    // Coin and target may coincide; a zero direction avoids dividing by zero and also removes the
    // swing.
    const engine::Vec3 d = distance < 0.00001f ? engine::Vec3::Zero() : away / distance;
    const engine::Vec3 p = engine::MoveTowards(coin, target, max_step_m);
    const engine::Vec3 side = engine::Cross(d, engine::Vec3::Up());
    // At 1 Hz and 0.25 s the sine is 1, so the coin shifts by the full magnitude.
    const float swing = std::sin(fly_time_sec * 2.0f * engine::kPi * freq_hz);
    return p + side * (magnitude_m * static_cast<float>(direction) * swing);
}

void CCollectableCoinBase::Update() {
    // A negative timer marks the first frame. If that is at 10 s, flight starts no earlier than 12
    // s, even when attraction came sooner.
    if (FirstInitiliazeTimer < 0.0) FirstInitiliazeTimer = GameNow();
    if (GameNow() - FirstInitiliazeTimer < FlightDelaySec || !StartFlying) return;
    engine::SceneObject* target = PlayerTransform.Get();
    if (!target) return;

    const float dt = engine::Ctx().time.GetDeltaTime();
    engine::Transform& t = GetTransform();
    t.SetPosition(FlightStep(t.GetPosition(), target->GetTransform().GetPosition(), MoveSpeedMeterSec * dt,
                             OscillationMagnitude, OscillationDirection, OscillationFreq, TotalFlyTimeSec));
    TotalFlyTimeSec += dt;
}

void CCollectableCoinBase::ApplyForceTowards(engine::SceneObject& target) {
    PlayerTransform = &target;
    StartFlying = true;
    engine::Random& random = CCoinFactory::CosmeticRandom();  // looks only: not the game's draws
    // Repeated calls during a flight change the target but keep the swing already drawn.
    if (OscillationFreq == FreqNotChosen) OscillationFreq = random.Range(MinOscillationFreq, MaxOscillationFreq);
    if (OscillationDirection == DirectionNotChosen) OscillationDirection = random.Range(0, 2) == 0 ? -1 : 1;
}

void CCollectableCoinBase::OnDisable() {
    StartFlying = false;
    OscillationFreq = FreqNotChosen;
    OscillationDirection = DirectionNotChosen;
    FirstInitiliazeTimer = TimerNotStarted;
}
