// CSawBounceable: a blade that tours the screen's edges (the HUD's MoveableSawLocations) and
// comes back to its base, then returns to the pool. The saw controller's BouncingSawRoutine
// would send one out every 3 s; no upgrade of this game starts it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Reflect.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "gameplay/CSaw.h"

enum class ESawBounceableStates : int32_t { Waiting = 0, Init = 1, Moving = 2, End = 3 };
SA_ENUM_NAMES(ESawBounceableStates, {ESawBounceableStates::Waiting, "Waiting"}, {ESawBounceableStates::Init, "Init"},
              {ESawBounceableStates::Moving, "Moving"}, {ESawBounceableStates::End, "End"});

class CSawBounceable : public CSaw {
    SA_COMPONENT(CSawBounceable)
public:
    /// game seconds of each leg to a screen location, and of the leg back to the base
    static constexpr float LegToScreenSec = 2.0f;
    static constexpr float LegBackSec = 1.0f;

    CSawBounceable() = default;
    CSawBounceable(const CSawBounceable& other);

    ESawBounceableStates SawBounceableState = ESawBounceableStates::Waiting;
    /// where the tour ends (the saw)
    engine::Ref<engine::SceneObject> MyBaseLocation;
    /// UI elements whose screen positions the tour visits, in order
    std::vector<engine::Ref<engine::SceneObject>> MoveableScreenLocations;

    void VisitFields(engine::FieldVisitor& v) override;
    /// The first enable takes the HUD's MoveableSawLocations.
    void OnEnable() override;
    /// the blade's step, then: Init starts the tour (Moving), End goes back to the pool (Waiting)
    void Update() override;

    void SetState(ESawBounceableStates state) { SawBounceableState = state; }
    void SetMyBase(engine::SceneObject* base_location) { MyBaseLocation = base_location; }

    /// The world point under a UI element's screen position at the level camera's distance
    /// from the saw (GetCamDistance; without a level processor, from MyBaseLocation), or
    /// `fallback` without a camera or a screen position.
    engine::Vec3 ScreenLocationToWorld(const engine::SceneObject* location, engine::Vec3 fallback) const;

private:
    engine::Routine Tour();
    /// One leg: x and z go from where the leg starts towards the target (`location`'s world
    /// point, or the base's position without one), re-read every frame; the height stays.
    engine::Routine Leg(engine::Ref<engine::SceneObject> location, bool to_base, float duration);

    engine::RoutineHandle tour_;
    bool first_enable_done_ = false;
};
