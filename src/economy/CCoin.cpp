// CCoin: the spin.
#include "economy/CCoin.h"

#include "engine/context/Context.h"
#include "engine/math/Math.h"

namespace {

// Spins a coin: Start applies the phase and may draw a random rate, then Update turns it on the
// frames its counter selects.
void TurnAboutWorldUp(engine::Transform& t, float degrees) {
    t.SetRotation(engine::Quat::AngleAxis(degrees, engine::Vec3::Up()) * t.GetRotation());
}

}  // namespace

void CCoin::Start() {
    TurnAboutWorldUp(GetTransform(), PhaseAngleDeg);
    if (EnableRandomRotation) RotationDeltaDegreePerSec = RotationRates.GetRandom();
}

void CCoin::Update() {
    const int32_t every = DownSample > 0 ? DownSample : 1;
    if (Counter % every == 0) {
        // At 270 degrees per second, 0.02 s frames and DownSample 3, this turns 5.4 degrees every
        // third frame.
        const float degrees = RotationDeltaDegreePerSec * engine::Ctx().time.GetDeltaTime();
        engine::Transform& t = GetTransform();
        if (RotateAroundLocalUp) {
            t.Rotate(engine::Vec3{0.0f, degrees, 0.0f});
        } else {
            TurnAboutWorldUp(t, degrees);
        }
    }
    ++Counter;
}
