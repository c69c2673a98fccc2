// IVibrationImplementor: what the vibration manager needs from a haptics back-end.
#pragma once

#include "services/EHapticTypes.h"

/// Plays one haptic pattern at once. A value outside EHapticTypes must be refused without
/// harm (an error line), since it may come from a stored or computed number.
class IVibrationImplementor {
public:
    virtual void Haptic(EHapticTypes type) = 0;

protected:
    ~IVibrationImplementor() = default;
};
