// CMagnetableCoin: the magnet flight.
#include "economy/CMagnetableCoin.h"

#include "economy/CCoinFactory.h"
#include "economy/CCollectableCoinBase.h"
#include "engine/context/Context.h"

// Flies a coin to its magnet target along the path computed by CCollectableCoinBase::FlightStep.
// ApplyForceTowards arms the flight, Update advances it while CanCollectable is also set, and
// AdjustInitialSettings returns the coin to its resting state.
void CMagnetableCoin::Update() {
    if (!StartFlying || !CanCollectable) return;
    engine::SceneObject* target = TargetTransform.Get();
    if (!target) return;
    const float dt = engine::Ctx().time.GetDeltaTime();
    engine::Transform& t = GetTransform();
    t.SetPosition(CCollectableCoinBase::FlightStep(t.GetPosition(), target->GetTransform().GetPosition(),
                                                   MoveSpeedMeterSec * dt, OscillationMagnitude, OscillationDirection,
                                                   OscillationFreq, TotalFlyTimeSec));
    // Time advances after the step, so the first step uses sine 0 and the swing grows from the
    // straight line.
    TotalFlyTimeSec += dt;
}

void CMagnetableCoin::ApplyForceTowards(engine::SceneObject& target) {
    TargetTransform = &target;
    StartFlying = true;
    engine::Random& random = CCoinFactory::CosmeticRandom();  // looks only: not the game's draws
    // The markers guard the draws, so calling this every frame does not make the swing jump.
    if (OscillationFreq == CCollectableCoinBase::FreqNotChosen)
        OscillationFreq = random.Range(MinOscillationFreq, MaxOscillationFreq);
    if (OscillationDirection == CCollectableCoinBase::DirectionNotChosen)
        OscillationDirection = random.Range(0, 2) == 0 ? -1 : 1;
}

void CMagnetableCoin::AdjustInitialSettings() {
    StartFlying = false;
    TargetTransform = nullptr;
    CanCollectable = false;
    OscillationFreq = CCollectableCoinBase::FreqNotChosen;
    OscillationDirection = CCollectableCoinBase::DirectionNotChosen;
    // Zeroing the time starts the next flight's swing from its beginning.
    TotalFlyTimeSec = 0.0f;
}
