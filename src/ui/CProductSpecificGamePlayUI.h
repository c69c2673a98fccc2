// CProductSpecificGamePlayUI: the game's own screens controller, the HUD of the saw arena on
// top of CGameplayUIBase: the experience bar with the survival timer, floating experience
// numbers, the kill counter, the overheating warning, the settings button, the result numbers,
// the hand cursor, off-screen arrows, the captions, and the result screen's multiplied-coins
// controls with the multiplier wheel. Gameplay reaches it only through
// ProductSpecificGamePlayUIInstance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/CProductSpecificApp.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "ui/CGameplayUIBase.h"

class CTachometerControllerBase;
class CObjectPoolingSystem;
class CExperienceProgressBar;
class CKillCountUI;
class CGameResultUI;
class COffScreenUIV2;
namespace engine {
class Text;
}

class CProductSpecificGamePlayUI : public CGameplayUIBase, public IMultiplierResultScreen {
    SA_COMPONENT(CProductSpecificGamePlayUI)
public:
    /// the latest one awoken; null once it is destroyed
    static inline CProductSpecificGamePlayUI* ProductSpecificGamePlayUIInstance = nullptr;

    /// the caption suffixes' tail: SetRacePosition(1) shows "1" and "ST PLACE"
    static constexpr const char* RacePositionSuffixTail = " place";
    /// local scale of the hand cursor while the pointer is held
    static constexpr float HandPressedScale = 0.8f;

    /// race position number and its suffix ("ST PLACE")
    engine::Ref<engine::Text> TextRacePositionNumberField;
    engine::Ref<engine::Text> TextRacePositionNumberSuffixField;
    /// the hand cursor picture, shown and moved with the pointer when EnableHand
    engine::Ref<engine::SceneObject> Hand;
    bool EnableHand = false;
    /// the arrow made last (runtime)
    engine::Ref<COffScreenUIV2> CurrentOffSceenUI;
    /// template of an off-screen arrow (a COffScreenUIV2 object, usually inactive)
    engine::Ref<engine::SceneObject> OffScreenUITutorialArrow;
    engine::Ref<CExperienceProgressBar> ExperienceProgressBar;
    /// template of the floating experience number (a CAddedXPTextUI object, inactive)
    engine::Ref<engine::SceneObject> ExperienceText;
    /// Seconds (game time) a floating number takes in the kills that land near it, adding their
    /// points to it instead of raising a number of their own; 0: every kill raises its own. At a
    /// horde's kill rate the numbers would otherwise pile up over the saw unreadably.
    float XPTextMergeSec = 0.0f;
    /// how near (a fraction of the screen height) a kill must land to join the open number
    float XPTextMergeRadius = 0.12f;
    /// screen anchors the bouncing saw tours (read through GetMoveableLocations)
    std::vector<engine::Ref<engine::SceneObject>> MoveableSawLocations;
    /// the overheating warning
    engine::Ref<engine::SceneObject> ReddeningWarnUI;
    engine::Ref<CKillCountUI> KillCountUI;
    engine::Ref<CGameResultUI> GameResultUI;
    /// the in-game settings button (hidden during a level-up choice)
    engine::Ref<engine::SceneObject> SettingsButton;
    /// found at creation: a component implementing IClipAnimation on the parent of
    /// TextRacePositionNumberField, or none
    engine::Ref<engine::Component> RacePositionAnim;
    /// the success panel's multiplied-coins button (a rewarded video, then the next level)
    engine::Ref<engine::SceneObject> NextLevelButtonWithAd;
    /// the success panel's plain way out offered beside it ("lose it"); hidden with it
    engine::Ref<engine::SceneObject> LoseItObject;
    /// caption of the multiplied-reward button: "$" and the bonus under the needle
    engine::Ref<engine::Text> EndGameBonusMoneyButtonText;
    /// the result screen's multiplier wheel
    engine::Ref<CTachometerControllerBase> Tachometer;
    /// the loading screen the application shows at a session start while ads load, and its
    /// progress fill (0..1 of a filled image); both optional
    engine::Ref<engine::SceneObject> LoadingMenu;
    engine::Ref<engine::Image> LoadingProgressFill;
    /// show the tap-and-drag hand and TutorialCaption from the moment the HUD comes up until the
    /// player's first touch, so a first-time player sees how to steer
    bool ShowTouchHintUntilFirstTouch = false;
    engine::Ref<engine::SceneObject> TutorialCaption;

    void VisitFields(engine::FieldVisitor& v) override;

    void Awake() override;
    /// The base start; then a pool for the floating numbers, so kills allocate nothing.
    void Start() override;
    void OnDestroy() override;
    /// The base step; the hand cursor; then, while the game is over and the run earned coins,
    /// keeps the wheel turning.
    void Update() override;
    /// The base late step; then, while the game is over, the result screen's reward offer: a
    /// run that earned no coins has none (wheel, video button and decline hidden); otherwise the
    /// button shows the needle's multiplier and what a press pays. Written after every Update,
    /// so after the needle's step: the texts drawn are the section drawn, and a press in this
    /// frame (the UI handles it after the late step) pays what they say.
    void LateUpdate() override;
    /// The base fail screens, then the experience bar off.
    void ShowFailUIs() override;
    void FPSUIDisplayPolicyHandler() override;
    void ShowLoadingMenu() override;
    void HideLoadingMenu() override;
    /// the fill follows the percent (0..100, clamped)
    void SetLoadingProgressPercent(float percent) override;

    // ---- what gameplay calls -------------------------------------------------------------------
    /// Banks a pickup: publishes OnExperiencePointCollected with `xp_point` (the position is
    /// not used).
    void CollectXP(engine::Vec3 world_pos, int32_t xp_point);
    /// A pooled "N" rising over `world_pos` for 0.7 s (or N added to the number still open for
    /// merging near it, see XPTextMergeSec).
    void CreateXPTextInScreen(engine::Vec3 world_pos, int32_t xp_point);
    /// progress 0..1
    void SetProgressOfExperience(float progress);
    void SetLevelOfExperience(int32_t level);
    /// whole seconds since the first touch
    void SetDurationText(int32_t duration_in_seconds);
    void SetEnemyKillCountUI(int32_t count);
    /// whole seconds, whole seconds, kills
    void SetGameResultUI(int32_t alived_duration_in_seconds, int32_t record_duration_in_seconds, int32_t kill_count);
    void ActivateReddeningWarnUI(bool is_active);
    void ActivateExperienceProgressBar(bool is_active);
    void ActivateSettingsButton(bool is_active);
    /// A pooled arrow under GamePlayPanel at its origin (CurrentOffSceenUI := its arrow), or none.
    engine::SceneObject* CreateOffScreenUITutorialArrow();
    const std::vector<engine::Ref<engine::SceneObject>>& GetMoveableLocations() const { return MoveableSawLocations; }

    // ---- captions (kept for other modes; this game does not call them) ------------------------
    void PlayWeaponHitAnim(const std::string& text) { PlayAchivementAnim(text); }
    /// 0 "", 1 "Nice Strike", 2 "Great Strike", 3 "Amazing Strike", n "Amazing Strike+" n - 3
    void ShowWeaponHitAchivement(int32_t successive_hit_count);
    /// 0 and 1 "", 2 "Great Hit", 3 "Perfect Hit", 4 "Awesome Hit", n "Awesome Hit+" n - 4
    void ShowHitAchivement(int32_t successive_hit_count);
    /// "12" and "TH PLACE"; replays the race-position animation
    void SetRacePosition(int32_t pos);

    /// the game manager's CoinCollected times the wheel's rating, truncated; 0 when the wheel
    /// has no rating for the section (a table gap would otherwise pay a negative amount)
    int32_t GetBonusMoneyAmount() override;
    void StopTachometer();
    /// the wheel, NextLevelButtonWithAd and LoseItObject off
    void DisableRewardAdUIs();

    // IMultiplierResultScreen
    void StopMultiplierWheel() override { StopTachometer(); }
    void HideMultiplierWheel() override;
    void HideNextLevelButtonWithAd() override;
    void HideLoseItObject() override;
    int32_t GetWheelSection() const override;
    float GetWheelMultiplier() const override;
    /// a multiplier as the button shows it: 3 -> "3", 2.5 -> "2.5"
    static std::string FormatRating(float rating);

    /// The base menus, then the arena's readable name under the title.
    void EnterMainMenu() override;
    void EnterMainMenuInstantGameplayMode() override;
    /// The base switch; showing the choice also hides the heat warning (it would sit behind it).
    void SetUpgradableVisiblity(bool val) override;

protected:
    void BindControls() override;

private:
    void ShowArenaName();
    void UpdateHand();
    /// the first-touch hint: shown while the HUD is up without the main menu and no touch came yet
    void UpdateTouchHint();
    bool touch_hint_pending_ = false;
    bool hud_was_up_ = false;
    /// what the result screen's texts show now, so they are rewritten only when it changes
    int32_t shown_bonus_amount_ = -1;
    float shown_rating_ = -1.0f;
    /// the floating number open for merging, where it started, when, and the points it shows
    engine::Ref<engine::SceneObject> merge_text_;
    engine::Vec3 merge_at_{};
    double merge_since_ = 0.0;
    int32_t merge_points_ = 0;
};
