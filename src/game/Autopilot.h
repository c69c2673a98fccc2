// Autopilot: plays one arena run the way a player would, through the same input a player gives
// (the pointer held and the joystick deflected, buttons pressed by name), and keeps the figures
// the run summary reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Engine;
struct EngineContext;
class Input;
}  // namespace engine

namespace game {

/// What one autoplayed run gave.
struct AutoplayStats {
    /// game seconds from the first touch to the saw's death
    float survival_seconds = 0.0f;
    int32_t kills = 0;
    /// the saw's experience level
    int32_t saw_level = 1;
    /// the kinds of the cards taken at the level-ups, in order
    std::vector<std::string> upgrades;
    int32_t max_live_zombies = 0;
    /// coins the run earned: banked from zombies plus the survival bonus
    int32_t coins_earned = 0;
};

/// Heat thresholds and distances of the play style; the defaults are what the content was
/// tuned against (content/README.md).
struct AutopilotSettings {
    /// break away to cool above this heat, come back to cut below the resume heat
    float breakaway_heat = 0.6f;
    float resume_heat = 0.25f;
    /// more zombies than this within surround_radius metres: break away whatever the heat
    int surround_count = 6;
    float surround_radius = 3.0f;
    /// zombies closer than this push the saw away while it cools, metres
    float flee_radius = 12.0f;
    /// press one of the dealt cards at each level-up (off: the choice is left to the caller)
    bool pick_upgrades = true;
    /// hold the pointer and leave the stick alone: the saw stands where it is (tuning checks)
    bool idle = false;
    /// on the main menu, before play: open the workshop, buy the cheapest affordable upgrade
    /// until none is, close it
    bool workshop_spend = false;
};

class Autopilot {
public:
    Autopilot(engine::Engine& engine, AutopilotSettings settings = {});

    /// One frame of input, from the engine's event pump.
    void Feed(engine::EngineContext& ctx);
    /// The result screen of the run was reached (the controller showed it and waits).
    bool Finished() const { return finished_; }
    /// Set once the saw has died.
    const std::optional<AutoplayStats>& Stats() const { return stats_; }
    /// The figures of the run being played, up to now (survival so far); none before the level
    /// processor is there. For a run cut short by the time limit.
    std::optional<AutoplayStats> CurrentStats() const;

    /// After Finished(): leaves the result screen the way a player does, through its next-level
    /// button (its restart button when the screen does not offer that), and plays the run that
    /// follows. The press happens in the following Feed, once the button can be pressed.
    void PlayAnotherRun();
    /// the name of the button that left the last result screen; empty before any
    const std::string& LastLeaveButton() const { return last_leave_button_; }

private:
    /// While the upgrade choice shows: presses one of the dealt cards (true while it shows).
    bool PickUpgrade(double now);
    engine::Vec3 Steer(engine::Vec3 saw_position, float heat, float dt);

    /// While leaving a result screen: presses its next or restart button (true while it shows).
    bool LeaveResultScreen(double now);
    /// The workshop's buttons pressed by name: open, the cheapest affordable buy until none, close.
    void SpendInWorkshop();

    engine::Engine& engine_;
    AutopilotSettings settings_;
    bool finished_ = false;
    /// set by PlayAnotherRun until the result screen's button was pressed
    bool leaving_ = false;
    double next_leave_press_ = 0.0;
    std::string last_leave_button_;
    /// the run being played was seen alive: a dead saw seen before that belongs to the run just
    /// left (a restart reloads the scene a moment after the press) and is not a new result
    bool seen_play_ = false;
    bool holding_ = false;
    bool cooling_ = false;
    double next_menu_press_ = 0.0;
    /// the workshop was visited on this run's main menu
    bool shopped_ = false;
    double shop_wait_since_ = -1.0;  // unscaled time the menu's workshop button was first looked for
    std::optional<AutoplayStats> stats_;
    std::vector<std::string> upgrades_;
    /// real time before which no further card is pressed (the press is still being applied)
    double next_card_press_ = 0.0;
    engine::Ref<engine::SceneObject> last_card_pressed_;
    /// the kind of the card pressed while the panel still shows
    std::string pending_kind_;
    engine::Vec3 last_position_{};
    float stuck_seconds_ = 0.0f;
    float sidestep_seconds_ = 0.0f;
    float sidestep_sign_ = 1.0f;
};

}  // namespace game
