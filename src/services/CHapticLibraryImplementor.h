// CHapticLibraryImplementor: the game's haptics back-end. This build has no haptics device
// library, so each pattern becomes one log line in place of the device's pattern.
#pragma once

#include "engine/scene/Component.h"
#include "services/IVibrationImplementor.h"

/// Scene component, no fields. For the ten EHapticTypes values it writes "Haptic: <Name>"
/// (e.g. "Haptic: LightImpact") to the ordinary log; any other value is refused with
/// "Haptic: pattern <n> is not supported" on the error channel and nothing is played.
class CHapticLibraryImplementor : public engine::Component, public IVibrationImplementor {
    SA_COMPONENT(CHapticLibraryImplementor)
public:
    void Haptic(EHapticTypes type) override;
};
