// CMagnetableCoin: a coin pulled by a magnet: the wavy flight of a collectable coin, without
// the resting delay, and only while the magnet allows it (CanCollectable).
#pragma once

#include <cstdint>

#include "economy/CCollectableCoinBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

class CMagnetableCoin : public engine::Component {
    SA_COMPONENT(CMagnetableCoin)
public:
    /// swing amplitude, metres
    static constexpr float OscillationMagnitude = 0.75f;
    /// swing frequency range, hertz
    static constexpr float MinOscillationFreq = 1.0f;
    static constexpr float MaxOscillationFreq = 1.5f;

    void VisitFields(engine::FieldVisitor& v) override { v("MoveSpeedMeterSec", MoveSpeedMeterSec); }

    /// One flight step while StartFlying and CanCollectable are both set.
    void Update() override;

    /// Starts the flight to `target`; frequency and side are drawn once per flight.
    void ApplyForceTowards(engine::SceneObject& target);
    void SetCanCollectable(bool val) { CanCollectable = val; }
    /// Back to a resting coin: no target, no flight, nothing drawn, no time flown.
    void AdjustInitialSettings();

    /// top speed towards the target, metres per game second
    float MoveSpeedMeterSec = 25.0f;
    /// CCollectableCoinBase::FreqNotChosen until drawn
    float OscillationFreq = CCollectableCoinBase::FreqNotChosen;
    /// +1 or -1, CCollectableCoinBase::DirectionNotChosen until drawn
    int32_t OscillationDirection = CCollectableCoinBase::DirectionNotChosen;
    engine::Ref<engine::SceneObject> TargetTransform;
    bool StartFlying = false;
    /// seconds flown so far
    float TotalFlyTimeSec = 0.0f;
    bool CanCollectable = false;
};
