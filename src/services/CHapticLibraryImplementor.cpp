// CHapticLibraryImplementor: one log line per haptic pattern.
#include "services/CHapticLibraryImplementor.h"

#include <string>

#include "engine/core/Context.h"

void CHapticLibraryImplementor::Haptic(EHapticTypes type) {
    const std::string_view name = engine::EnumToName(type);
    if (name.empty()) {
        // A device library would throw "not supported" here; a stray number must not end the game.
        engine::Ctx().log.Error("Haptic: pattern " + std::to_string(static_cast<int32_t>(type)) +
                                " is not supported");
        return;
    }
    engine::Ctx().log.Info("Haptic: " + std::string(name));
}
