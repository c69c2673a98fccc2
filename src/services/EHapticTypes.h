// EHapticTypes: the named haptic patterns game code asks for. The numbers are the haptics
// library's pattern ids, so they never change.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

enum class EHapticTypes : int32_t {
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
    RigidImpact = 7,
    SoftImpact = 8,
    /// a pattern of its own (the library plays nothing perceptible), not "no request"
    None = 9,
};

SA_ENUM_NAMES(EHapticTypes, {EHapticTypes::Selection, "Selection"}, {EHapticTypes::Success, "Success"},
              {EHapticTypes::Warning, "Warning"}, {EHapticTypes::Failure, "Failure"},
              {EHapticTypes::LightImpact, "LightImpact"}, {EHapticTypes::MediumImpact, "MediumImpact"},
              {EHapticTypes::HeavyImpact, "HeavyImpact"}, {EHapticTypes::RigidImpact, "RigidImpact"},
              {EHapticTypes::SoftImpact, "SoftImpact"}, {EHapticTypes::None, "None"});
