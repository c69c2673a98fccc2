// CHapticLibraryImplementor: one log line per haptic pattern.
#include "services/CHapticLibraryImplementor.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/core/Context.h"

namespace {

// Whole lines, so a pulse (up to 20 a second while the saw cuts) formats nothing.
constexpr std::string_view kLines[] = {
    "Haptic: Selection",   "Haptic: Success",     "Haptic: Warning",     "Haptic: Failure",
    "Haptic: LightImpact", "Haptic: MediumImpact", "Haptic: HeavyImpact", "Haptic: RigidImpact",
    "Haptic: SoftImpact",  "Haptic: None",
};
static_assert(std::size(kLines) == static_cast<size_t>(EHapticTypes::None) + 1);

}  // namespace

void CHapticLibraryImplementor::Haptic(EHapticTypes type) {
    const auto index = static_cast<int32_t>(type);
    if (index < 0 || index >= static_cast<int32_t>(std::size(kLines))) {
        // A device library would throw "not supported" here; a stray number must not end the game.
        engine::Ctx().log.Error("Haptic: pattern " + std::to_string(index) + " is not supported");
        return;
    }
    engine::Ctx().log.Info(kLines[index]);
}
