// CSawThrowable: a blade the drone throws. It flies 12 m out and 4 m down in one second, cutting
// what it passes, and goes back to the pool at the end of its flight or once it has dealt
// MaxEnergy damage, whichever comes first.
#pragma once

#include "engine/math/Math.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "gameplay/CSaw.h"

class CSawThrowable : public CSaw {
    SA_COMPONENT(CSawThrowable)
public:
    /// the flight: metres out along the direction, metres down, game seconds
    static constexpr float FlightDistance = 12.0f;
    static constexpr float FlightDrop = 4.0f;
    static constexpr float FlightSec = 1.0f;

    CSawThrowable() = default;
    CSawThrowable(const CSawThrowable& other);

    /// damage the saw may deal before it is spent
    float MaxEnergy = 500.0f;
    /// declared for other movers; the flight here is a tween
    engine::RoutineHandle CurrentMoveRoutine;
    /// the flight, while it runs
    engine::TweenHandle CurrentMoveTween;
    /// declared; nothing aims at a target
    engine::Ref<engine::SceneObject> CurrentTargetObj;

    void VisitFields(engine::FieldVisitor& v) override;
    /// the blade's step, then back to the pool once more than MaxEnergy was dealt
    void Update() override;
    /// the blade's clean-up, and the flight stops where it is
    void OnRepooled(engine::SceneObject& obj) override;

    /// Flies from here to 12 x the normalised direction (nothing sideways for a zero one) plus
    /// 4 m down, linearly in one game second, then returns to the pool. A flight already under
    /// way is dropped.
    void StartMove(engine::Vec3 direction);
    void SetEnergy(float energy) { MaxEnergy = energy; }

private:
    void ReturnToPool();
};
