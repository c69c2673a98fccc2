// The SDL audio backend: the game's named sound effects, synthesised once at start-up, mixed
// in SDL's audio callback. Installed into Audio when a device opens; otherwise the engine stays
// on the silent backend.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Status.h"

namespace engine {

/// The effects it knows; others play silently.
inline constexpr std::string_view kSynthSoundNames[] = {"cut",    "kill",    "pickup",    "levelup", "card",
                                                        "button", "warning", "explosion", "reward",  "wheel"};

/// Mono samples of a synthesised effect at `sample_rate` (-1..1); empty for an unknown name.
std::vector<float> SynthesiseSound(std::string_view name, int sample_rate);

/// Opens the default output device (SDL's audio subsystem). The error carries SDL's reason
/// (no device, no driver); nothing stays open after one.
[[nodiscard]] Result<std::unique_ptr<IAudioBackend>> OpenSdlAudio();

}  // namespace engine
