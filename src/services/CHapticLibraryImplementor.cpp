// CHapticLibraryImplementor: each haptic pattern on the rumble device, or one log line per pattern
// where there is none.
#include "services/CHapticLibraryImplementor.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/context/Context.h"
#include "engine/input/Rumble.h"

namespace {

// Motor strengths (low, high frequency, 0..1) and lengths of each pattern on a rumble device.
struct SPulse {
    float low, high;
    int duration_ms;
};
constexpr SPulse kPulses[] = {
    {0.10f, 0.20f, 10}, {0.30f, 0.50f, 60}, {0.50f, 0.50f, 80}, {0.80f, 0.80f, 150}, {0.20f, 0.20f, 20},
    {0.50f, 0.50f, 30}, {0.90f, 0.90f, 40}, {1.00f, 0.60f, 15}, {0.30f, 0.20f, 40},  {0.00f, 0.00f, 0},
};

// Whole lines, so a pulse (up to 20 a second while the saw cuts) formats nothing.
constexpr std::string_view kLines[] = {
    "Haptic: Selection",    "Haptic: Success",     "Haptic: Warning",     "Haptic: Failure",    "Haptic: LightImpact",
    "Haptic: MediumImpact", "Haptic: HeavyImpact", "Haptic: RigidImpact", "Haptic: SoftImpact", "Haptic: None",
};
static_assert(std::size(kLines) == static_cast<size_t>(EHapticTypes::None) + 1);
static_assert(std::size(kPulses) == std::size(kLines));

}  // namespace

void CHapticLibraryImplementor::Haptic(EHapticTypes type) {
    const auto index = static_cast<int32_t>(type);
    if (index < 0 || index >= static_cast<int32_t>(std::size(kLines))) {
        // A device library would throw "not supported" here; a stray number must not end the game.
        engine::Ctx().log.Error("Haptic: pattern " + std::to_string(index) + " is not supported");
        return;
    }
    const SPulse& pulse = kPulses[index];
    if (engine::Ctx().rumble.Play(pulse.low, pulse.high, pulse.duration_ms)) return;
    // No rumble device: the pattern is recorded instead.
    engine::Ctx().log.Info(kLines[index]);
}
