// The sound names, their throttle and the cut's and pickups' shaping.
#include "app/CGameSounds.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/context/Context.h"

namespace {

constexpr auto kCount = static_cast<size_t>(EGameSound::Count);

constexpr std::array<std::string_view, kCount> kNames = {
    CGameSounds::Cut,    CGameSounds::Kill,    CGameSounds::Pickup,    CGameSounds::LevelUp, CGameSounds::Card,
    CGameSounds::Button, CGameSounds::Warning, CGameSounds::Explosion, CGameSounds::Reward,  CGameSounds::Wheel};

// Events that come in crowds are held to a rate a listener can still tell apart; the one-off
// moments (a level-up, the explosion, the wheel) always play.
constexpr std::array<float, kCount> kMinIntervalSec = {
    CGameSounds::CutIntervalSec,  // Cut
    0.06f,                        // Kill: a ring of blades may take a row of zombies in a frame
    0.045f,                       // Pickup: a magnet brings every pickup at once
    0.0f,                         // LevelUp
    0.0f,                         // Card
    0.0f,                         // Button: the engine's widgets play it, one per press
    1.5f,                         // Warning: heat hovering at the threshold is one warning
    0.0f,                         // Explosion
    0.07f,                        // Reward: each coin of a burst, at a countable rate
    0.0f,                         // Wheel
};

// The turns, in the running context's unscaled time. A new context (a test, a restarted
// program) starts its clock again at 0: a turn "taken in the future" is forgotten.
struct Turns {
    const engine::EngineContext* context = nullptr;
    std::array<double, kCount> last{};
    std::array<bool, kCount> taken{};
    double last_pickup = 0;
    int32_t pickup_steps = 0;
};
Turns turns;

Turns& TurnsNow() {
    const engine::EngineContext* ctx = &engine::Ctx();
    if (turns.context != ctx) turns = Turns{ctx};
    return turns;
}

}  // namespace

std::string_view CGameSounds::Name(EGameSound sound) { return kNames[static_cast<size_t>(sound)]; }

float CGameSounds::MinIntervalSec(EGameSound sound) { return kMinIntervalSec[static_cast<size_t>(sound)]; }

bool CGameSounds::TakeTurn(EGameSound sound) {
    Turns& t = TurnsNow();
    const auto i = static_cast<size_t>(sound);
    const double now = engine::Ctx().time.GetUnscaledTime();
    if (t.taken[i] && now >= t.last[i] && now - t.last[i] < static_cast<double>(kMinIntervalSec[i])) return false;
    t.taken[i] = true;
    t.last[i] = now;
    return true;
}

bool CGameSounds::Play(EGameSound sound, float volume, float pitch) {
    if (!TakeTurn(sound)) return false;
    engine::Ctx().audio.Play(Name(sound), volume, false, pitch);
    return true;
}

void CGameSounds::PlayCut(int32_t touching) {
    if (touching <= 0) return;
    const auto extra = static_cast<float>(std::min(touching, 8) - 1);
    // One zombie: a moderate grind; a crowd: up to full level and a fifth higher.
    Play(EGameSound::Cut, 0.55f + 0.075f * extra, 1.0f + 0.07f * extra);
}

void CGameSounds::PlayPickup() {
    Turns& t = TurnsNow();
    const double now = engine::Ctx().time.GetUnscaledTime();
    const bool streak = t.taken[static_cast<size_t>(EGameSound::Pickup)] && now >= t.last_pickup &&
                        now - t.last_pickup < static_cast<double>(PickupStreakSec);
    if (!TakeTurn(EGameSound::Pickup)) return;
    t.pickup_steps = streak ? std::min(t.pickup_steps + 1, PickupStreakMaxSteps) : 0;
    t.last_pickup = now;
    engine::Ctx().audio.Play(Pickup, 0.8f, false, std::exp2(static_cast<float>(t.pickup_steps) / 12.0f));
}

void CGameSounds::PlayRewardCoin(int32_t index) {
    const auto step = static_cast<float>(std::clamp(index, 0, RewardBurstMaxCoins - 1));
    Play(EGameSound::Reward, 0.8f, std::exp2(step / 12.0f));
}

void CGameSounds::InstallWidgetSound() { engine::Ctx().audio.SetWidgetSound(Button); }
