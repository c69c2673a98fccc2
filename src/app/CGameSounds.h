// CGameSounds: the game's sound effects by name, in one place, and the throttle that keeps a
// busy moment (a crowd under the blade, a burst of coins, a magnet's worth of pickups) to a few
// voices. Everything above the engine plays its sounds through here (the engine's Audio in the
// context does the playing, and drops them while sound is off).
#pragma once

#include <cstdint>
#include <string_view>

enum class EGameSound : int32_t { Cut, Kill, Pickup, LevelUp, Card, Button, Warning, Explosion, Reward, Wheel, Count };

class CGameSounds {
public:
    /// the effects' names, as the audio backend synthesises them
    static constexpr std::string_view Cut = "cut";
    static constexpr std::string_view Kill = "kill";
    static constexpr std::string_view Pickup = "pickup";
    static constexpr std::string_view LevelUp = "levelup";
    static constexpr std::string_view Card = "card";
    static constexpr std::string_view Button = "button";
    static constexpr std::string_view Warning = "warning";
    static constexpr std::string_view Explosion = "explosion";
    static constexpr std::string_view Reward = "reward";
    static constexpr std::string_view Wheel = "wheel";

    /// seconds of blade contact between two cut sounds: a little under the cut's length, so
    /// the grind is continuous and never more than two cut voices sound at once
    static constexpr float CutIntervalSec = 0.09f;
    /// pickups banked within this many seconds of the last one climb a semitone each
    static constexpr float PickupStreakSec = 0.5f;
    static constexpr int32_t PickupStreakMaxSteps = 12;

    static std::string_view Name(EGameSound sound);
    /// Unscaled seconds that must pass between two plays of `sound` (0: every request plays).
    static float MinIntervalSec(EGameSound sound);

    /// Takes `sound`'s turn: true (and the turn is taken) unless it played less than its
    /// minimum interval ago.
    static bool TakeTurn(EGameSound sound);
    /// Plays `sound` if its turn is free; whether it was asked of the audio.
    static bool Play(EGameSound sound, float volume = 1.0f, float pitch = 1.0f);

    /// The blade touching `touching` zombies this frame (any blade: one grind for all of them):
    /// louder and higher with more under it, at most one cut per CutIntervalSec.
    static void PlayCut(int32_t touching);
    /// A pickup banked: a blip that climbs while pickups keep coming.
    static void PlayPickup();

    /// a burst of coins landing is heard as this many coins at most, this far apart
    static constexpr int32_t RewardBurstMaxCoins = 8;
    static constexpr float RewardBurstCoinIntervalSec = 0.08f;
    /// The `index`th coin of a burst landing (0 first): each a semitone above the one before.
    static void PlayRewardCoin(int32_t index);

    /// The UI's widget press sound (every Button and Toggle) for the running context.
    static void InstallWidgetSound();
};
