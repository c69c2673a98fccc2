// IGameManagerScreens: what the game manager asks of the screens controller (run-mode add-ons,
// reward and spend-money animations, tutorial hints, the achievement caption).
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/Math.h"

/// The screens controller implements this and registers itself in
/// CGameManagerBase::GamePlayScreens while it exists; with none registered the game manager
/// skips every call (the coin count of a reward is kept either way).
class IGameManagerScreens {
public:
    /// run-mode add-on widgets of the gameplay HUD on or off
    virtual void ShowGamePlayRunModeAddOnUIs(bool val) = 0;

    /// A coin icon flies from the world position `postion` (plus `screen_offset`, pixels) to
    /// the coin counter; `point` coins are credited to the user when it arrives.
    /// `move_decrease_factor` slows the flight; 7 is the game's usual value.
    virtual void StartPointCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                       bool play_reward_sound, float move_decrease_factor) = 0;
    /// The emphasised form of the same flight.
    virtual void StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point,
                                                    engine::Vec2 screen_offset) = 0;
    /// The emphasised flight with a pause of `mid_delay` seconds halfway.
    virtual void StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                                    float mid_delay) = 0;
    /// `icon_count` money icons scatter around `screen_pos` (pixels, origin bottom left) and fly
    /// to the counter, `point` coins in all.
    virtual void StartScatteredMoneyAnim(engine::Vec3 screen_pos, int32_t point, int32_t icon_count) = 0;
    /// Money icons drop from the counter onto `target_pos_in_world`, within `radius` world
    /// units, over `duration` seconds; the controller calls
    /// CGameManagerBase::CallDelegateForAnimatedSpendMoney when the drop ends.
    virtual void StartSpendMoneyAnim(engine::Vec3 target_pos_in_world, int32_t point, float duration, float radius) = 0;

    virtual void ShowHorizontalDragIndicator() = 0;
    virtual void HideHorizontalDragIndicator() = 0;
    virtual void ShowHorizontalSwipeIndicator() = 0;
    virtual void HideHorizontalSwipeIndicator() = 0;
    virtual void ShowTapAndDragIndicator() = 0;
    virtual void HideTapAndDragIndicator() = 0;

    /// the short caption of the HUD (the countdown writes "3", "2", "1", "Start")
    virtual void PlayAchivementAnim(const std::string& text) = 0;

protected:
    ~IGameManagerScreens() = default;
};
