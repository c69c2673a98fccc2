// Rumble over SDL's game-controller API. Only the controller subsystem is started, so it works
// without a window and finds nothing (quietly) on a machine without controllers.
#include "engine/input/Rumble.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace engine {

Rumble::~Rumble() {
    if (controller_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Rumble::HasDevice() {
    // Opened on first use, so contexts that never rumble (tests, tools) never start SDL. SDL
    // counts subsystem starts, so each context's open and quit pair up.
    if (!opened_) {
        opened_ = true;
        subsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    if (!subsystem_) return false;
    auto* current = static_cast<SDL_GameController*>(controller_);
    if (current && SDL_GameControllerGetAttached(current)) return true;
    if (current) SDL_GameControllerClose(current);
    controller_ = nullptr;
    SDL_GameControllerUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (c && SDL_GameControllerHasRumble(c)) {
            controller_ = c;
            return true;
        }
        if (c) SDL_GameControllerClose(c);
    }
    return false;
}

bool Rumble::Play(float low_frequency, float high_frequency, int duration_ms) {
    if (!HasDevice()) return false;
    auto motor = [](float v) { return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    return SDL_GameControllerRumble(static_cast<SDL_GameController*>(controller_), motor(low_frequency),
                                    motor(high_frequency), static_cast<uint32_t>(std::max(duration_ms, 0))) == 0;
}

}  // namespace engine
