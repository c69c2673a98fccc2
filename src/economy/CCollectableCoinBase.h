// CCollectableCoinBase: a coin that, once a collector attracts it, flies to the collector on a
// wavy path: straight towards it at a capped speed plus a sideways sine swing.
#pragma once

#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

/// A freshly placed coin rests for FlightDelaySec of game time after its first frame, so it
/// is seen landing before it can be pulled away. Returning it to the pool (disabling it)
/// clears the flight, ready for the next use.
class CCollectableCoinBase : public engine::Component {
    SA_COMPONENT(CCollectableCoinBase)
public:
    /// game seconds after the first frame before the coin may fly
    static constexpr float FlightDelaySec = 2.0f;
    static constexpr float FreqNotChosen = -1.0f;
    static constexpr int32_t DirectionNotChosen = 10;
    static constexpr double TimerNotStarted = -1.0;

    /// One frame of the flight: `coin` moved towards `target` by at most `max_step_m` (never
    /// past it), then swung sideways (perpendicular to the line and to world up) by
    /// magnitude * direction * sin(fly_time_sec * 2 pi * freq_hz). Returns the new position.
    static engine::Vec3 FlightStep(engine::Vec3 coin, engine::Vec3 target, float max_step_m, float magnitude_m,
                                   int32_t direction, float freq_hz, float fly_time_sec);

    void VisitFields(engine::FieldVisitor& v) override {
        v("MoveSpeedMeterSec", MoveSpeedMeterSec);
        v("OscillationMagnitude", OscillationMagnitude);
        v("MinOscillationFreq", MinOscillationFreq);
        v("MaxOscillationFreq", MaxOscillationFreq);
        v("CanCollectable", CanCollectable);
    }

    void Update() override;
    void OnDisable() override;

    /// Starts the flight to `target`; the swing's frequency and side are drawn once per flight.
    virtual void ApplyForceTowards(engine::SceneObject& target);

    /// seconds flown so far (drives the swing)
    float TotalFlyTimeSec = 0.0f;
    /// what the coin flies to
    engine::Ref<engine::SceneObject> PlayerTransform;
    bool StartFlying = false;
    /// top speed towards the target, metres per game second
    float MoveSpeedMeterSec = 10.0f;
    /// swing amplitude, metres
    float OscillationMagnitude = 0.25f;
    /// swing frequency range, hertz
    float MinOscillationFreq = 0.5f;
    float MaxOscillationFreq = 1.5f;
    /// FreqNotChosen until drawn
    float OscillationFreq = FreqNotChosen;
    /// +1 or -1, DirectionNotChosen until drawn
    int32_t OscillationDirection = DirectionNotChosen;
    /// read by the collectors of the arcade-idle kit
    bool CanCollectable = false;
    /// game time of the first frame, TimerNotStarted before it
    double FirstInitiliazeTimer = TimerNotStarted;
};
