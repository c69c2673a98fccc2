// CAppBase: the application controller, the top of the game loop. One per gameplay scene, it
// walks the player through main menu, level start, play, level end, the level-end ad, the
// result screen and on to the next level or a restart, driving the game manager, the level
// manager, the scene manager and the screens controller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/AppEnums.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"

class CGameManagerBase;
class IAppScreens;
class CLevelManagerBase;
class CUserPersistentData;

/// Remembers the last value it was shown and tells whether a new one differs.
template <class T>
class CChangeDetector {
public:
    explicit CChangeDetector(T initial) : last_(initial) {}
    /// true (and `val` remembered) when `val` differs from the last value
    bool Changed(T val) {
        if (val == last_) return false;
        last_ = val;
        return true;
    }
    T GetLast() const { return last_; }

private:
    T last_;
};

/// Sits on the gameplay scene's controller object next to the game manager, the level
/// manager, the screens controller and the user persistent data, and finds them there at
/// creation. A flat state machine (AppState) advanced by polling, three steps per frame; every
/// wait compares a clock with a reference time taken when the wait began. Buttons and bus
/// events either set a flag a state polls or set the state directly.
class CAppBase : public engine::Component, public IObserver {
    SA_COMPONENT(CAppBase)
public:
    // --- fixed figures -------------------------------------------------------------------------

    static constexpr std::string_view LastIntersitialTimeKey = "LastIntersitialTime";
    static constexpr std::string_view SoundFxKey = "SoundFx";
    static constexpr std::string_view VibrationOffKey = "VibrationOff";
    /// state-machine steps per frame, so up to three transitions happen in one frame
    static constexpr int32_t StateMachineStepsPerFrame = 3;
    /// game seconds the level-end analytics get before the level is ended
    static constexpr float GameEndAnalyticsSendDelaySec = 0.025f;
    /// game seconds between paying a rewarded video's coins and leaving the result
    static constexpr float RewardedCoinDeliveryDurationSec = 3.0f;
    /// game seconds between entering the main menu and the banner request
    static constexpr float BannerDelaySec = 1.0f;
    /// slows the rewarded coins' flight to the counter
    static constexpr float RewardedCoinMoveDecreaseFactor = 7.0f;

    /// the latest controller awoken; null once it is destroyed
    static inline CAppBase* Instance = nullptr;

    // --- settings (set per scene; constructor defaults) ------------------------------------------

    /// which input counts as the first tap
    EStartMode StartMode = EStartMode::TabAndReleaseToStart;
    EAppLaunchMode AppLaunchMode = EAppLaunchMode::LateGameplayLoad;
    /// the start widget the screens controller shows
    EStartWidgetType StartWidgetType = EStartWidgetType::TabToPlayText;
    /// how collected coins are animated; read by the reward animations
    EMoneyCollectPolicy MoneyCollectPolicy = EMoneyCollectPolicy::FlyTowardsToMoneyIcon;
    ESkipButtonDisplayPolicy SkipButtonDisplayPolicy = ESkipButtonDisplayPolicy::AlwaysShow;
    /// fails in a row before the fail screen's skip button shows (ShowAfterSuccessiveFail)
    int32_t SuccessiveFailCountLimitValueToShowSkipButtonDisplay = 0;
    /// switch the performance analyzer on during play
    bool EnablePerformanceAnalyzier = false;
    /// ask for a store review after a won level (from the second unique level on)
    bool EnableAppReview = false;
    /// periodic status heartbeat to analytics
    bool LogSystemStatusEnabled = false;
    /// heartbeat period, unscaled seconds
    float SystemStatusLogIntervalSec = 5.0f;
    /// sound state on the first run
    bool InitialSoundFxOnStatus = true;
    /// vibration state on the first run
    bool InitialVibrationOnStatus = true;
    /// show the loading screen at session start
    bool LoadingScreenEnabled = false;
    /// loading screen time-out, unscaled seconds
    float MaxLoadingDurationSec = 5.0f;
    /// restart screen time before the level is replayed, unscaled seconds
    float DelayBetweenRestartClickAndReload = 0.25f;
    /// delay before an immediate restart starts play, game seconds
    float AutoRestartDelay = 0.5f;
    /// time for a rewarded video to appear, game seconds
    float AdsShowupTimeAfterAdRequest = 3.0f;
    /// longest wait before the level-end interstitial is requested, game seconds
    float WaitDurationForLevelEndAdDisplayTimeSec = 1.101f;
    /// time for a requested interstitial to appear, game seconds
    float MaxLevelEndAdShowupWaitDurationSec = 2.0f;
    /// How long a level-end interstitial that reported displayed may go without reporting its
    /// close before the flow goes on without it (providers lose the close, e.g. when the app
    /// went to the background): the longest ad the provider plays plus a margin. Unscaled
    /// seconds, so a paused game cannot stretch it; typically 30 .. 60.
    float MaxLevelEndAdDisplayDurationSec = 40.0f;
    /// The same for the multiplied-coins rewarded video, which then pays nothing; unscaled
    /// seconds, typically 45 .. 90.
    float MaxRewardedVideoDisplayDurationSec = 70.0f;
    /// coin multiplier of the result screen's rewarded video; its integer part counts, so 3
    /// pays the level's coins twice more
    float RewardedCoinMultiplier = 3.0f;
    /// preference key of the successive-fail counter
    std::string LevelFailCountKey = "LevelFailCount";

    // --- run-time state --------------------------------------------------------------------------

    EAppState AppState = EAppState::Init;
    engine::Ref<CLevelManagerBase> LevelManager;
    engine::Ref<CGameManagerBase> GameManager;
    /// the screens controller on this object (same lifetime), or nullptr
    IAppScreens* GameplayUI = nullptr;
    engine::Ref<CUserPersistentData> UserPersistentData;
    bool IsRestart = false;
    bool IsFirstTabReceived = false;
    /// the multiplied-coins button was pressed (it works once per level; cleared at each start)
    bool NextLevelWithWithMultipliedCoinClicked = false;
    bool LevelFinishAdClosed = false;
    bool LevelFinishAdShowed = false;
    bool LevelEndAdShowRequested = false;
    int32_t SuccessiveLevelFailCount = 0;
    // Reference times, seconds: engine unscaled time ...
    double LoadRefTimeSec = 0.0;
    double LevelStartTimeRefSec = 0.0;
    double LoadingMenuTimeRef = 0.0;
    double RestartRefTime = 0.0;
    // ... engine game (scaled) time ...
    double AutoRestartTimeRefSec = 0.0;
    double RewardedAdShowupRefTimeSec = 0.0;
    double LevelEndAdDisplayRefTimeSec = 0.0;
    double LevelEndAdShowupRequestTimeRefSec = 0.0;
    double RewardedAdCoinDeliveryRefTimeSec = 0.0;
    double GameEndAnalyticsTimeRefSec = 0.0;
    // ... and unscaled again.
    double LastHeartBeatTimeSec = 0.0;
    /// when the level-end interstitial / the rewarded video reported displayed
    double LevelEndAdDisplayedRefTimeSec = 0.0;
    double RewardedAdDisplayedRefTimeSec = 0.0;
    CChangeDetector<EAppState> AppStateChangeDetector{EAppState::Init};

    void VisitFields(engine::FieldVisitor& v) override;

    // --- the virtual operations, in slot order ---------------------------------------------------

    /// Registers as Instance, takes the master configuration, finds the siblings, picks the
    /// first state.
    void Awake() override;
    /// Start widget, bus subscriptions, stored sound and vibration choices.
    void Start() override;
    /// Screens controller Init; remote config may publish from now on.
    virtual void InitApp();
    /// The main menu: in instant mode the level is loaded and started behind it.
    virtual void EnterMainMenu();
    virtual void EnterRestartMenu();
    /// Loads and starts the level (late mode) or lets the waiting one run (instant mode).
    virtual void StartLevel();
    virtual void RestartLevel();
    /// The restart buttons: analytics click, then RestartLevel.
    virtual void OnRestartClicked();
    /// The result screen's multiplied-coins button: a rewarded video, once per level.
    virtual void OnNextLevelWithWithMultipliedCoinClicked();
    /// Starts the rewarded coins' flight (`coin` coins) to the counter.
    virtual void OnReceivedRewardedCoin(int coin);
    /// Pays the rewarded video: the level's coins times (integer part of the multiplier - 1).
    virtual void DeliverRewardedCoins();
    /// Moves on to the next level; returns the state to go to (the next-level button's).
    virtual EAppState ProcessesRewardCollect(bool deliver_rewarded_coins);
    /// The result screen's next-level path.
    virtual void OnNextLevelClicked();
    virtual void OnWatchVideoAndGetRewardClicked() {}
    /// Skips the level.
    virtual void PassLevel();
    virtual void EndLevel();
    virtual void EndLevelImmadiate();
    /// The per-frame numbers of play to the screens controller.
    virtual void GamePlayPeriodicUpdates();
    virtual void GamePlayEntryUpdate();
    virtual void DisplayGameResult();
    /// The main menu's play control (late mode): play starts.
    virtual void StartPlay();
    virtual void StartPerformanceMeasure();
    virtual void StopPerformanceMeasure();
    /// One step of the state machine.
    virtual void AppStateMachine();
    /// Whether enough time separates this level-end interstitial from the last one
    /// (`last_intersitial_time`, game seconds, 0 when none was stored).
    virtual bool CheckIntersitialAdInterval(float last_intersitial_time);
    virtual void OnReviveClicked() {}
    /// the user's total coins; analytics reports it as the score
    virtual int32_t GetScore();
    void Update() override;
    /// AdsStatus and ResetAllNonvolatileData.
    void UpdateObserver(CObserverArgs* obj) override;
    /// The analytics placement of a rewarded video: the EPlacementId name for 40, 60 and 80,
    /// any other number in decimal.
    virtual std::string GetRewardVideoAnalyticsPlacementId(int placement);
    /// Drops the scene-bound bus subscriptions and the seams this controller filled.
    void OnDestroy() override;

    // --- called from outside -----------------------------------------------------------------------

    /// a tap: counts as the first tap with TabAndReleaseToStart
    void OnScreenTab();
    /// a touch: counts as the first tap with FirstTouchToStart
    void OnScreenTouch();
    /// the joystick start widget: counts as the first tap with PlayWidgetClick
    void On8WidgetTouch();
    /// The win animation ended: a store review may be asked for.
    void OnGameEndWithSuccessAnimationFinished();
    void OnShowInventoryClicked();
    void OnInventoryCloseClicked();
    /// Asks the scene manager for the special scene at configured position `level_ind`.
    void SetSpecialSceneLoadRequest(int level_ind);
    /// unscaled seconds since this controller was created
    float GetTimeSinceLevelLoad() const;
    /// unscaled seconds since the level started
    float GetCurrentLevelPlayTime() const;
    /// Applies the stored sound choice ("SoundFx"), storing the initial one on the first run.
    void HandleSoundFx();
    /// Applies the stored vibration choice ("VibrationOff"), storing the initial one on the first run.
    void HandleVibration();

    bool GetIsInstantGameplayLoad() const { return AppLaunchMode == EAppLaunchMode::InstantGameplayLoad; }
    EAppState GetAppState() const { return AppState; }

protected:
    /// The state after the level manager moved on: the main menu in the late mode; in the
    /// instant mode the menu when this scene has a further level object (loaded behind it),
    /// else WaitLevelSwitch until the next scene replaces the controller.
    EAppState GetStateAfterNextLevel() const;
    /// "LV. " and the level number, or a special or bonus scene's name, to the screens controller.
    void SetLevelText();
    /// Level manager LoadLevel, screens Reset, level text, game manager StartLevel.
    void LoadAndStartLevel();
    /// Counts a fail ("LevelFailCount" + 1) and sends the fail reasons.
    void CountLevelFail();
    /// SuccessiveLevelFailCount and "LevelFailCount" := 0.
    void ResetLevelFailCount();
    void SendGameEndAnalytics();
    /// total coins to the main menu's counter
    void ShowMainMenuTotalCoins();
    int32_t GetTotalCoins() const;
    /// Waits BannerDelaySec, then asks the ads manager for the banner.
    engine::Routine BannerRoutine();

private:
    // The steps of AppStateMachine that do more than a transition, one per state.
    void StepInit();
    void StepRestartExit();
    void StepAutoRestart();
    void StepWaitLevelFinish();
    void StepStartPostGameEndProcesses();
    void StepWaitLevelFinishAd();
    void StepWaitLevelFinishAdClose();
    void StepWaitRewardedVideoClose();
    void StepLoadingMenuWait();
    /// The state log line, from the second frame on.
    void LogStateChange();
    void HandleKeyboardCommands();
    void HandleHeartBeat();
    void ClearSeams();
    /// Gives up the multiplied-coins video while it has not opened yet (the player is leaving
    /// the result screen); nothing happens in any other state.
    void CancelPendingRewardedVideo();
    /// Time runs again: every way out of the play (restart, skip, next level, previous scene) leaves the pause of the
    /// settings panel or the upgrade choice behind.
    void RestoreTimeScale();

    bool first_frame_done_ = false;
    /// game time the requested rewarded video closed while its reward was still due; < 0
    /// while it has not closed
    double rewarded_ad_hidden_ref_time_sec_ = -1.0;
};
