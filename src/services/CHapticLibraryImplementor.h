// CHapticLibraryImplementor: the game's haptics back-end. Patterns play on a game controller's
// rumble motors when one is attached; otherwise each pattern becomes one log line.
#pragma once

#include "engine/scene/Component.h"
#include "services/IVibrationImplementor.h"

/// Scene component, no fields. Each of the ten EHapticTypes values is a pulse of the rumble
/// motors; without a device it writes "Haptic: <Name>" (e.g. "Haptic: LightImpact") to the
/// ordinary log instead. Any other value is refused with
/// "Haptic: pattern <n> is not supported" on the error channel and nothing is played.
class CHapticLibraryImplementor : public engine::Component, public IVibrationImplementor {
    SA_COMPONENT(CHapticLibraryImplementor)
public:
    void Haptic(EHapticTypes type) override;
};
