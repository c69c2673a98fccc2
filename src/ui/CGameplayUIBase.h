// CGameplayUIBase: the screens controller, the one component that owns the game's canvas
// (main menu, gameplay HUD, restart screen, success and fail panels, start widgets, texts,
// progress bar, captions, win particles, fail emoji, tutorial indicators, upgrade container).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/AppEnums.h"
#include "app/IAppScreens.h"
#include "app/IGameManagerScreens.h"
#include "app/UIEnums.h"
#include "engine/core/Random.h"
#include "engine/math/Curve.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/sound/AudioSource.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"  // Selectables.h needs it complete
#include "engine/ui/Selectables.h"
#include "services/AdsTypes.h"
#include "ui/CVisibilityController.h"
#include "ui/IGameplayUIParts.h"

/// The text label and clip animation of the achievement caption, found once at creation.
struct SAchivementObjectCache {
    engine::Ref<engine::Text> mText;
    /// a component implementing IClipAnimation, or none
    engine::Ref<engine::Component> mAnimation;
};

/// It makes no game decisions: the application controller and the game manager say which
/// screen to show and which numbers to display; it switches panels, sets texts and starts small
/// animations. What it decides itself is fixed by the display policies (master configuration
/// at creation, some of it again every frame). One per scene, on the canvas root, reachable
/// through Instance. Every activation is null-safe: an unassigned object is skipped.
class CLifeController;
class CObjectJumpTransformer;
class CObjectPoolingSystem;

class CGameplayUIBase : public engine::Component, public IGameManagerScreens, public IAppScreens {
    SA_COMPONENT(CGameplayUIBase)
public:
    /// copies a reward text's own pool is made with, and grows by when it runs dry
    static constexpr int32_t RewardCopyPoolGrowth = 8;
    /// the caption ShowGamePlayUIs plays when ShowGoodLuckAnim
    static constexpr const char* GoodLuckCaption = "Good Luck";
    /// game seconds the camera-relative win particles follow the camera
    static constexpr float WinParticlesFollowCamSec = 3.0f;
    /// the dynamic text fades out over the last tenth of its duration
    static constexpr float DynamicTextFadeStartFraction = 0.9f;

    /// the latest controller awoken; null once it is destroyed
    static inline CGameplayUIBase* Instance = nullptr;

    // ---- fields, in declaration order (object references are set per scene) ------------------
    /// result captions of the success / fail panel
    engine::Ref<engine::Text> GameResultTextSuccess;
    engine::Ref<engine::Text> GameResultTextFail;
    engine::Ref<engine::SceneObject> FeverModePanel;
    engine::Ref<engine::SceneObject> MainMenuPanel;
    /// the gameplay HUD; also the parent of every flying HUD item
    engine::Ref<engine::SceneObject> GamePlayPanel;
    /// optional: shown while a restart or a level switch is under way
    engine::Ref<engine::SceneObject> RestartPanel;
    /// HUD extras the instant-load flow hides behind the main menu
    engine::Ref<CVisibilityController> GamePlayPanelRunModeAddOnsVisibility;
    /// fever gauge, value 0..1
    engine::Ref<engine::Slider> FeverModeSlider;
    /// the progress bar's filled image, fill 0..1
    engine::Ref<engine::Image> ImageProgressFill;
    engine::Ref<engine::SceneObject> ProgressBar;
    engine::Ref<engine::Text> LevelText;
    /// templates of the flying plus-amount reward texts
    engine::Ref<engine::Text> RewardText;
    engine::Ref<engine::Text> RewardTextVeryImportant;
    /// the HUD coin counter
    engine::Ref<engine::Text> CollectedCoinsText;
    /// the HUD coin icon rewards fly to
    engine::Ref<engine::SceneObject> RewardDestination;
    /// optional: further coin icons animated when a reward lands
    std::vector<engine::Ref<engine::SceneObject>> RewardDestinations;
    engine::Ref<engine::Text> BonusText;
    engine::Ref<engine::SceneObject> BonusDestination;
    /// the object carrying the bonus target's clip animation
    engine::Ref<engine::SceneObject> BonusAnimation;
    /// names of the sound variants played when a reward text shows up
    std::vector<std::string> RewardEffect;
    /// the achievement caption: holds a text label and a clip animation
    engine::Ref<engine::SceneObject> AchivementObject;
    engine::Ref<engine::SceneObject> PanalGameEndWithSuccess;
    engine::Ref<engine::SceneObject> PanalGameEndWithFail;
    /// template of the win particle effect
    engine::Ref<engine::SceneObject> ParticlesWin;
    /// world position of the win particles when they are not camera-relative
    engine::Vec3 ParticlesWinPos{};
    engine::Ref<engine::Text> TextWinCointMultiplied;
    engine::Ref<engine::Text> TextWinCoinBaseValue;
    engine::Ref<engine::Text> TextLooseCoinBaseValue;
    engine::Ref<engine::SceneObject> WeaponInventroy;
    /// optional: item caption and counter
    engine::Ref<engine::Text> ItemName;
    engine::Ref<engine::Text> ItemCount;
    /// the main menu's total coin counter
    engine::Ref<engine::Text> MainMenuTotalCoins;
    /// found at the first frame: a component implementing ICounterTextAnimation on the
    /// MainMenuTotalCoins object, or none
    engine::Ref<engine::Component> MainMenuTotalCoinsCounter;
    /// hide the fever panel / the progress bar every frame
    bool ForceFeverModeOff = false;
    bool ForceProgressBarOff = false;
    /// percent (0..100) the progress fill moves towards
    float TargetProgressValuePercent = 0.0f;
    /// percent per game second the progress fill rises at; 50 fills the bar in 2 s
    float ProgressBarFillPercentRate = 50.0f;
    /// hide the in-game skip button / restart button / level text every frame (late step)
    bool ForceGamePlaySkipButtonOff = false;
    bool ForceGamePlayRestartButtonOff = false;
    bool ShowGamePlayLevelTextOff = false;
    /// metres in front of the camera the fail emoji appears
    float FailEmojiCamDistaceMeter = 2.0f;
    /// local scale given to the fail emoji (replaces the effect manager's fourfold scale)
    engine::Vec3 FailEmojiScale{0.75f, 0.75f, 0.75f};
    /// metres in front of the camera of camera-relative win particles
    float WinParticleDistFromCam = 1.5f;
    bool WinParticlesRelToCam = true;
    /// play the "Good Luck" caption when gameplay starts
    bool ShowGoodLuckAnim = true;
    /// optional tutorial indicators
    engine::Ref<engine::SceneObject> HorizontalDragIndicator;
    engine::Ref<engine::SceneObject> HorizontalSwipeIndicator;
    engine::Ref<engine::SceneObject> TapAndDragIndicator;
    /// metres the fail emoji sits above the camera's line of sight
    float FailEmojiUDistMeter = 0.0f;
    /// the result screen's skip button
    engine::Ref<engine::SceneObject> SkipButton;
    /// the in-game skip button
    engine::Ref<engine::SceneObject> SkipGamePlay;
    /// the in-game restart button
    engine::Ref<engine::SceneObject> GamePlayRestartButton;
    /// the HUD coin counter shows this level's coins (true) or the saved total (false)
    bool ShowSessionCoinCountInGamePlay = true;
    /// screen pixels per second dynamic texts rise at
    float DynamicTextUpSpeedPixelPerSec = 300.0f;
    /// template of a dynamic text (an object with a Text, usually inactive)
    engine::Ref<engine::SceneObject> DynamicTextObject;
    /// where dynamic texts appear
    engine::Ref<engine::SceneObject> DynamicTextSpawnLocation;
    /// found at creation: the first camera among the controller's children
    engine::Ref<engine::Camera> Cam;
    /// the live win particle effect, or none
    engine::Ref<engine::SceneObject> ParticlesWinInstance;
    /// the last coin count handed to SetCoinCollected(val)
    int32_t CoinCollected = 0;
    /// the first audio source on the Cam object (the reward sounds play on it), or none: then
    /// they play on the engine's audio directly
    engine::Ref<engine::AudioSource> mAudioSource;
    SAchivementObjectCache AchivementObjectCache;
    /// hide SkipButton every frame (late step); the application sets it on the fail screen
    bool SkipButtonHideEnabled = false;
    /// optional: the object holding the question panel (a component implementing IQuestionPanel)
    engine::Ref<engine::SceneObject> QuestionPanelController;
    /// optional: the object holding the ad test window (a component implementing IAdTestWindow)
    engine::Ref<engine::SceneObject> AdTestUIController;
    EUpgradablePolicy UpgradablePolicy = EUpgradablePolicy::ShowAll;
    EFPSUIPolicy FPSUIPolicy = EFPSUIPolicy::Show;
    /// holder of the upgrade choice UI
    engine::Ref<engine::SceneObject> UpgradableUIContainer;
    /// master switch of the upgrade container
    bool MasterUpgradableVisiblity = true;
    /// the three start widgets
    engine::Ref<engine::SceneObject> TabToPlayButton;
    engine::Ref<engine::SceneObject> TabToPlayText;
    engine::Ref<engine::SceneObject> EightJoyistick;
    /// scattered-money animation: seconds, seconds, seconds, a spread factor and its curve
    float DurationToGettingCircleShapeInSeconds = 1.0f;
    float WaitDurationCircleShapeInSeconds = 1.0f;
    float DurationToReachBonusDestinationInSeconds = 1.0f;
    float ScatteredMoneyEffectDistributionMultiplier = 1.0f;
    engine::AnimationCurve AnimatedScatteredMoneyAnimationCurve;
    EMoneyType MoneyType = EMoneyType::Coin;
    /// coin picture (a sprite name) and the text colour of coin rewards (255, 235, 4)
    std::string CoinSprite;
    engine::Color CoinColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};
    /// dollar picture and the text colour of dollar rewards
    std::string MoneySprite;
    engine::Color MoneyColor{0.0f, 1.0f, 0.0f, 1.0f};
    /// the four coin icons that follow MoneyType
    engine::Ref<engine::Image> GamePlayPanelCoinImage;
    engine::Ref<engine::Image> WinPanelCoinImage;
    engine::Ref<engine::Image> MainPanelCoinImage;
    engine::Ref<engine::Image> TextRewardImage;
    /// the frames-per-second counter
    engine::Ref<engine::SceneObject> FPSCounter;
    /// optional: settings buttons of the main menu / the gameplay HUD
    engine::Ref<engine::SceneObject> MainMenuSettings;
    engine::Ref<engine::SceneObject> GameplaySettings;
    /// the result panels' next-level and restart buttons; with the other buttons above they
    /// are bound to the application's operations at start
    engine::Ref<engine::SceneObject> NextLevelButton;
    engine::Ref<engine::SceneObject> RestartButton;

    void VisitFields(engine::FieldVisitor& v) override;

    // ---- engine hooks and the virtual operations, in slot order -------------------------------
    /// The creation step: Instance, display policies from the master configuration, the camera,
    /// the achievement cache, the money picture, the settings buttons.
    void Awake() override;
    virtual void ProcessSettingDisplay();
    /// The per-frame step: upgrade policy, forced-off panels, FPS counter, coin counter,
    /// upgrade container.
    void Update() override;
    virtual void FPSUIDisplayPolicyHandler();
    /// The late step: the forced-off buttons and level text, after everything else this frame.
    void LateUpdate() override;
    virtual void SetUpgradableVisiblity(bool val);
    virtual void ShowUpgradables(bool en);
    void EnterMainMenu() override;
    void EnterMainMenuInstantGameplayMode() override;
    void EnterRestartMenu() override;
    virtual void EnterLevelSwitchMenu();
    void ShowGamePlayUIs() override;
    void ShowGamePlayRunModeAddOnUIs(bool val) override;
    void ShowFailUIs() override;
    void ShowWinUIs() override;
    /// an empty hook
    virtual void UpdateTotalGems() {}
    virtual void InitWinParticles(bool rel_to_cam);
    void SetWinParticlesPosition(engine::Vec3 pos) override { ParticlesWinPos = pos; }
    virtual void ShowAchivement(int32_t successive_hit_count);
    /// empty hooks around the application's loading screen
    void ShowLoadingMenu() override {}
    void HideLoadingMenu() override {}
    void SetLoadingProgressPercent(float /*percent*/) override {}

    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    // ---- empty hooks ---------------------------------------------------------------------
    void Reset() override {}
    virtual void UIStateMachine() {}
    virtual void ShowGameplyGamePlayingWidgets() {}
    virtual void ShowDeveloperConsole(bool /*val*/) {}

    // ---- screens ------------------------------------------------------------------------------
    void Init() override;
    /// Success panel on, fail panel off, no particles.
    void ShowWinUIsRunner();
    void ShowWeaponInventory() override;
    void CloseWeaponInventory() override;
    /// Hands the live win particles back to the pool for destruction and forgets them.
    void DestroyWinParticles() override;

    // ---- texts and numbers ------------------------------------------------------------------
    void SetLevel(const std::string& text) override;
    void SetGameResultText(const std::string& text) override;
    /// The result panels' coin texts: "Win 3X\n" and 3 x val; val on both base texts.
    void SetCoinCollected(int32_t val) override;
    /// The HUD coin counter: this level's coins (game manager) or the saved total.
    void SetCoinCollected();
    /// The main menu's counter := the saved total coins.
    void UpdateTotalCoins() override;
    /// Through the counter animation when the label has one, else as a FormatCoin text.
    void SetMainMenuTotalCoins(int32_t val) override;
    /// percent 0..100
    void SetFeverModePercent(float percent) override;
    /// percent 0..100; immediate sets the fill at once, otherwise it rises at
    /// ProgressBarFillPercentRate (and drops to a lower target in one frame)
    void SetProgressPercent(float percent, bool is_immediate) override;
    void SetItemCount(int32_t n) override;
    void SetItemName(const std::string& text) override;
    /// Coin amounts as the HUD shows them: plain below 1000 and from 1 000 000 000 on, else two
    /// truncated decimals and "K" or "M" (1500 -> "1.50K", 12345 -> "12.34K").
    static std::string FormatCoin(int32_t value);

    // ---- policies and widgets -----------------------------------------------------------------
    void SetStartWidgetState(EStartWidgetType widget_type, EStartMode start_mode) override;
    void SetSkipButtonHideEnabled(bool val) override { SkipButtonHideEnabled = val; }
    engine::SceneObject* GetParticlesWinInstance() const { return ParticlesWinInstance.Get(); }

    // ---- captions, indicators, dialogs ----------------------------------------------------------
    /// The caption in opaque white.
    void PlayAchivementAnim(const std::string& text) override;
    void PlayAchivementAnim(const std::string& text, engine::Color color);
    /// A rising text that fades over the last tenth of `duration_sec` (> 0), at
    /// DynamicTextUpSpeedPixelPerSec.
    void ShowDynamicText(const std::string& text, float duration_sec);
    void ShowDynamicText(const std::string& text, float duration_sec, float up_speed_pixel_per_sec);
    void ShowHorizontalDragIndicator() override;
    void HideHorizontalDragIndicator() override;
    void ShowHorizontalSwipeIndicator() override;
    void HideHorizontalSwipeIndicator() override;
    void ShowTapAndDragIndicator() override;
    void HideTapAndDragIndicator() override;
    /// Both points in world space.
    void SetTapAndDragPositions(engine::Vec3 tap_world, engine::Vec3 drag_end_world);
    void AskQuestion(const std::string& title, const std::string& question, bool show_ok, bool show_cancel,
                     bool show_close, int32_t key, IQuestionPanel::ResultDelegate result_delegate);
    void ShowAdsTestWindow(EAdType ad_type);

    // ---- rewards (what the game manager asks for) ---------------------------------------------
    // A reward flies as a "+N" text (or a ring of coin icons) to the coin icon and is credited
    // to the saved total when it lands. Coins in flight are kept in a ledger: when the screens
    // controller goes away (scene unload, deactivation) or the application is paused, every
    // amount still in flight is credited at once, so no coin is ever lost or paid twice.
    void StartPointCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset, bool play_reward_sound,
                               float move_decrease_factor) override;
    void StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset) override;
    void StartPointCollectAnimVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                            float mid_delay) override;
    void StartScatteredMoneyAnim(engine::Vec3 screen_pos, int32_t point, int32_t icon_count) override;
    void StartSpendMoneyAnim(engine::Vec3 target_pos_in_world, int32_t point, float duration, float radius) override;
    /// The variants of the flying text the game itself does not call: from a screen point; the
    /// bonus text that hops to BonusDestination (plays BonusAnimation, credits nothing); the long-
    /// lived straight flight.
    void StartPointCollectAnimScreenSpace(engine::Vec3 screen_position, int32_t point, bool play_reward_sound);
    void StartBonusCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset, bool play_reward_sound);
    void StartLinearCollectAnim(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                bool play_reward_sound);
    /// The named forms of the same animations.
    void AnimateCollectRewardMultipleCircleMotion(int32_t reward, int32_t icon_count, engine::Vec3 centre);
    void DropMoneyFromRewardDestination(engine::Vec3 target_world, float duration, float radius);
    /// the next clip of RewardEffect, as a one-shot
    void PlayRewardAudio();
    /// coins asked for but not yet landed
    int32_t CoinsInFlight() const;

    void OnDisable() override;
    void OnApplicationPause(bool paused) override;

protected:
    /// Adds Button listeners that call the application's operations (null-checked at click).
    virtual void BindControls();
    /// The coins of a landed reward: credited to the user, the HUD counter refreshed, the coin
    /// icon bounces.
    void LandReward(int32_t point);
    /// Enters `point` coins in the in-flight ledger; the ticket lands them once.
    int32_t OpenCredit(int32_t point);
    /// Lands the ticket's coins if they are still in flight; a ticket landed already does nothing.
    void Credit(int32_t ticket);
    void CreditAllInFlight();
    /// a "+n" copy on its way and the ticket its landing credits
    struct SRewardCopy {
        engine::SceneObject* Object = nullptr;
        int32_t Ticket = 0;
    };
    /// The start every coin animation shares. A negative reward is refused (logged under
    /// `caller`, nothing paid). Without a copy of `source` to animate (no source, or no copy to
    /// be had) the reward is credited at once; a missing source logs `missing`, when given,
    /// under `caller`. Otherwise a copy reading "+point", its coins entered under a new ticket.
    /// Empty when there is nothing to animate.
    std::optional<SRewardCopy> StartRewardCopy(const char* caller, engine::Text* source, int32_t point,
                                               const char* missing);
    /// the screen point of a world position through the UI camera (or the main camera)
    engine::Vec3 WorldToScreen(engine::Vec3 world) const;
    /// the 0..50 px right and up a flying text starts off its point, from the screen's own
    /// generator
    engine::Vec3 Spread();
    static constexpr uint32_t kSpreadSeed = 0x5E7EADu;
    engine::Random spread_random_{kSpreadSeed};

public:
    /// the generator of the rewards' looks (where a "+n" starts, how it hops)
    engine::Random& ScreenRandom() { return spread_random_; }

protected:
    /// a copy's scale-in from `start_scale` to 1 in 0.35 s, living `life_sec`; the copy stays after
    CLifeController& ScaleIn(engine::SceneObject& copy, engine::Vec3 start_scale, float life_sec);
    /// the straight 0.5 s flight to the coin icon that credits `ticket` on arrival
    CObjectJumpTransformer& FlyToCoinIcon(engine::SceneObject& copy, int32_t ticket);
    /// A copy of `source` from the object pool (a plain copy without a pool), active or not.
    static engine::SceneObject* CloneFromPool(engine::SceneObject* source, bool active);
    /// An active copy of a reward text from its pool (made on first use).
    static engine::SceneObject* ClonePooledRewardCopy(engine::SceneObject& source);
    /// An active copy of a reward text reading "+point", under the text's parent and of its
    /// size, or null.
    static engine::SceneObject* CloneRewardText(engine::Text& source, int32_t point);
    /// A pool of `count` copies of `source` that grows by `growth` when it runs dry, so a copy
    /// handed back is reused (a pool already made for `source` is kept as it is).
    static void MakeGrowingPool(CObjectPoolingSystem& pool, engine::SceneObject& source, int32_t count, int32_t growth);
    /// A landed reward copy back to its pool, for the next reward.
    static void ReturnRewardCopy(engine::SceneObject* copy);
    /// Back to the pool for destruction (destroyed outright without a pool).
    static void ReturnToPoolForDestruction(engine::SceneObject* object);

private:
    void ApplyMoneyPicture();
    void SetBothResultTexts(const std::string& text);
    void ShowIndicator(const engine::Ref<engine::SceneObject>& indicator, const char* missing_message);
    /// One step of the progress fill towards TargetProgressValuePercent.
    void StepProgressFill(float dt);
    engine::Routine ProgressRoutine();
    engine::Routine WinParticlesFollowCamRoutine();
    engine::Routine DynamicTextRoutine(std::string text, float duration_sec, float up_speed_pixel_per_sec);
    engine::Routine RiseRoutine(engine::Ref<engine::SceneObject> copy, float move_decrease_factor, int32_t ticket);
    engine::Routine ScatteredMoneyRoutine(std::vector<engine::Ref<engine::SceneObject>> icons,
                                          std::vector<engine::Vec3> points, engine::Vec3 centre, int32_t ticket);
    engine::Routine SpendMoneyRoutine(engine::Ref<engine::SceneObject> icon, engine::Vec3 start, engine::Vec3 end,
                                      float duration);

    struct InFlight {
        int32_t ticket;
        int32_t coins;
    };
    std::vector<InFlight> in_flight_;
    int32_t next_ticket_ = 1;
    size_t reward_effect_next_ = 0;

    engine::RoutineHandle progress_routine_;
    engine::RoutineHandle win_particles_routine_;
};
