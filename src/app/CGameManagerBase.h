// CGameManagerBase: runs one level from its start to its end through the level processor's
// hooks, and owns the per-level services of gameplay and HUD (coins, reward animations, camera
// rig and shakes, pointer input with swipes, touch analytics, tutorial hints).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Reflect.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "framework/Time.h"

namespace engine {
class CanvasGroup;
class Joystick;
}  // namespace engine

class CLevelProcessorBase;
class CUserPersistentData;
class IGameManagerScreens;
class ICameraShaker;
class IVirtualCamera;

/// The values are compared and logged by name; keep them.
enum class EGameManagerState {
    Wait = 0,
    Init = 1,
    WaitTabToStartInInstantMode = 2,
    Prerun = 3,
    Run = 4,
    EndRequest = 5,
    Ending = 6,
    Ended = 7,
};
SA_ENUM_NAMES(EGameManagerState, {EGameManagerState::Wait, "Wait"}, {EGameManagerState::Init, "Init"},
              {EGameManagerState::WaitTabToStartInInstantMode, "WaitTabToStartInInstantMode"},
              {EGameManagerState::Prerun, "Prerun"}, {EGameManagerState::Run, "Run"},
              {EGameManagerState::EndRequest, "EndRequest"}, {EGameManagerState::Ending, "Ending"},
              {EGameManagerState::Ended, "Ended"});

enum class EEndGameState { YetUndetermined = 0, Win = 1, Fail = 2 };
SA_ENUM_NAMES(EEndGameState, {EEndGameState::YetUndetermined, "YetUndetermined"}, {EEndGameState::Win, "Win"},
              {EEndGameState::Fail, "Fail"});

/// The primary button / first touch as GetInputs tracks it.
enum class EMouseState { Idle = 0, Down = 1, Up = 2 };
SA_ENUM_NAMES(EMouseState, {EMouseState::Idle, "Idle"}, {EMouseState::Down, "Down"}, {EMouseState::Up, "Up"});

/// Shake strengths, weakest first (see CameraShakeWithProfile for the figures).
enum class ECameraShakeProfile { Level1 = 0, Level2 = 1, Level3 = 2, Level4 = 3, Level5 = 4 };
SA_ENUM_NAMES(ECameraShakeProfile, {ECameraShakeProfile::Level1, "Level1"}, {ECameraShakeProfile::Level2, "Level2"},
              {ECameraShakeProfile::Level3, "Level3"}, {ECameraShakeProfile::Level4, "Level4"},
              {ECameraShakeProfile::Level5, "Level5"});

/// A pointer press or release: when (engine game time, seconds) and where (pixels, origin
/// bottom left).
struct STouchSample {
    double TimeSec = 0.0;
    engine::Vec2 Position{};
};

/// A scene component on the application controller's object. The application controller
/// starts each level (StartLevel) and watches its result; the level processor plays it.
class CGameManagerBase : public engine::Component {
    SA_COMPONENT(CGameManagerBase)
public:
    // ---- thresholds of the swipe detection ------------------------------------------------
    /// a release counts as a flick when its press lasted more than this and ...
    static constexpr float MinSwipeDurationSec = 0.001f;
    /// ... at most this, seconds
    static constexpr float MaxSwipeDurationSec = 0.25f;
    /// vertical travel beyond which a flick is up or down, pixels
    static constexpr float SwipeVerticalThresholdPixel = 50.0f;
    /// length a mostly horizontal flick needs to count at all, pixels
    static constexpr float SwipeMinLengthPixel = 50.0f;
    /// how often the horizontal drag hint checks for its end, seconds
    static constexpr float HorizontalDragHintCheckPeriodSec = 0.5f;
    /// move factor CollectRewardSequential passes to each portion's flight
    static constexpr float SequentialRewardMoveDecreaseFactor = 7.0f;

    // ---- seams to components written elsewhere ------------------------------------------
    /// The screens controller registers itself here while it exists; null skips its calls.
    static inline IGameManagerScreens* GamePlayScreens = nullptr;
    /// The application controller answers whether the level is loaded behind the main menu
    /// (instant mode). Empty means the late-load mode.
    static inline std::function<bool()> IsInstantGameplayLoad;
    /// The camera-ratio adjuster fits a level's virtual camera to the screen through this when
    /// the level hands its rig over. Empty means nothing to fit.
    static inline std::function<void(engine::Component& virtual_camera)> FitVirtualCameraToScreen;

    /// the latest game manager awoken; null once it is destroyed
    static inline CGameManagerBase* Instance = nullptr;

    // ---- settings (set per scene) ---------------------------------------------------------
    /// the scene's level processor; every hook is skipped while it is missing. Each level
    /// object hands over its own when it becomes active.
    engine::Ref<CLevelProcessorBase> LevelProcessor;
    /// the movement joystick (required)
    engine::Ref<engine::Joystick> Joystick;
    /// whether the joystick is drawn (it takes input either way); applied every frame
    bool ShowJoystickGraphics = true;
    bool GamePlayTouchAnalyticsLogEnabled = true;
    bool MainMenuTouchAnalyticsLogEnabled = true;
    /// game seconds between the end request and the end; typically 0.5
    float GameEndingIntervalSec = 0.5f;
    /// frames per second asked of the engine at creation
    int32_t TargetFrameRate = 50;
    bool TargetFrameRateEnable = true;
    /// replace the level camera's clip planes with the two below
    bool OverrideCameraFarNearPlaneDistance = false;
    /// world units
    float NearClipDistanceMeter = 0.0f;
    /// world units
    float FarClipDistanceMeter = 0.0f;

    // ---- run-time state ---------------------------------------------------------------------
    /// the camera under the manager's object
    engine::Ref<engine::Camera> Cam;
    EGameManagerState GameManagerState = EGameManagerState::Wait;
    /// written by the level processor; the application controller polls it
    EEndGameState EndGameState = EEndGameState::YetUndetermined;
    /// ticked at level start (game clock)
    CTickTock GameTimer;
    engine::Ref<CUserPersistentData> UserPersistentData;
    /// ticked when ending starts (game clock)
    CTickTock EndGameTimer;
    bool IsInFeverMode = false;
    EMouseState MouseState = EMouseState::Idle;
    /// coins earned in this level
    int32_t CoinCollected = 0;
    /// 0 .. 100, shown by the HUD
    float FeverModePercent = 0.0f;
    /// 0 .. 100, shown by the HUD
    float ProgressPercent = 0.0f;
    bool ProgressPercentSetImmediate = false;
    int32_t ItemCount = 0;
    std::string ItemName;
    /// world position of the win particles
    engine::Vec3 WinParticlesPosition{};
    /// the shaker on the level's virtual camera (implements ICameraShaker), or null
    engine::Ref<engine::Component> CameraShaker;
    /// the level's camera group (the object tagged "CMCamera"), as the level handed it over
    engine::Ref<engine::SceneObject> VirtualCameraRig;
    /// the rig's virtual camera (implements IVirtualCamera: follow, aim and lens in one)
    engine::Ref<engine::Component> VirtualCamera;
    STouchSample TouchStart;
    STouchSample TouchEnd;
    /// the running horizontal drag hint, stopped when the level is skipped
    engine::RoutineHandle HorizontalDragIndicatorCrHandle;
    /// engine unscaled time at level start, seconds
    double GameStartTimeSec = 0.0;
    /// free for the game
    int32_t Stage = 0;
    /// kept by SpendMoneyAnimated until the drop animation ends
    std::function<void()> DelegateSpendMoneyAnimated;

    void VisitFields(engine::FieldVisitor& v) override;

    // ---- engine hooks and the virtual operations, in slot order ------------------------------
    void Awake() override;
    virtual void OnRestartCompleted() {}
    void Start() override;
    virtual void AdjustFog() {}
    /// "Completed" in a scene that cannot be failed or won; else "Completed" for a win,
    /// "Failed" for a fail, empty while undetermined.
    virtual std::string GetGameResultText();
    virtual void ReturnedToMainMenu();
    virtual void StartGame();
    virtual void AdjustCam() {}
    virtual void OnMouseDownStart();
    virtual void OnMouseDown();
    /// Release and swipe detection.
    virtual void OnMouseUp();
    virtual void OnTurnRight(float /*delta_x*/) {}
    virtual void OnTurnLeft(float /*delta_x*/) {}
    /// `swipe_angle_deg` clockwise from straight up: 0 up, 90 right, 180 down, 270 left.
    virtual void OnSwipe(float /*swipe_angle_deg*/) {}
    virtual void OnSwipeUp(float /*swipe_ang_deg*/) {}
    virtual void OnSwipeDown(float /*swipe_ang_deg*/) {}
    virtual void GetInputs();
    virtual void ProcessFeverMode() {}
    virtual void UpdateGameState() {}
    virtual void InitStateHandler() {}
    virtual void RunGameWhileWaitingTabToStart();
    virtual void PrerunOnce();
    virtual void RunGame();
    virtual void GameEndingStarted();
    virtual void EndGame();
    virtual void NotifyInstantModeTabToStartReceived();
    virtual void GameManagerStateMachine();
    void Update() override;
    virtual void OnRestartEntered();
    virtual void OnLevelSkipped();
    virtual bool GetGameIsReadyToShowInterstitialAd() { return false; }
    void OnDestroy() override;

    // ---- level control ----------------------------------------------------------------------
    void StartLevel();
    void EndLevelRequest() { GameManagerState = EGameManagerState::EndRequest; }
    void ImmadiateEndLevel();
    bool GetIsGameEnded() const { return EndGameState != EEndGameState::YetUndetermined; }
    bool GetIsLevelFailed() const { return EndGameState == EEndGameState::Fail; }
    bool GetIsLevelWin() const { return EndGameState == EEndGameState::Win; }
    bool GetIsGameRunning() const { return GameManagerState == EGameManagerState::Run; }
    EGameManagerState GetGameManagerState() const { return GameManagerState; }

    // ---- result -----------------------------------------------------------------------------
    void SetEndGameState(EEndGameState val) { EndGameState = val; }
    EEndGameState GetEndGameState() const { return EndGameState; }
    /// Also hands `fail_reason` to the error manager (when there is one), stamped with the
    /// unscaled seconds since the level started.
    void SetEndGameStateFailWithReason(EEndGameState val, int32_t fail_reason);

    // ---- per-level values -------------------------------------------------------------------
    void SetProgressPercent(float val, bool is_immediate) {
        ProgressPercent = val;
        ProgressPercentSetImmediate = is_immediate;
    }
    float GetProgressPercent() const { return ProgressPercent; }
    bool GetProgressPercentSetImmediate() const { return ProgressPercentSetImmediate; }
    void SetFeverModePercent(float val) { FeverModePercent = val; }
    float GetFeverModePercent() const { return FeverModePercent; }
    void SetItemCount(int32_t val) { ItemCount = val; }
    int32_t GetItemCount() const { return ItemCount; }
    void SetItemName(std::string val) { ItemName = std::move(val); }
    const std::string& GetItemName() const { return ItemName; }
    void SetCoinCollected(int32_t val) { CoinCollected = val; }
    int32_t GetCoinCollected() const { return CoinCollected; }
    void SetWinParticlesPosition(engine::Vec3 pos) { WinParticlesPosition = pos; }
    engine::Vec3 GetWinParticlesPosition() const { return WinParticlesPosition; }
    void SetStage(int32_t val) { Stage = val; }
    int32_t GetStage() const { return Stage; }

    // ---- rewards and spending -----------------------------------------------------------------
    /// A coin icon flies from `postion` to the counter; CoinCollected += point at once.
    void CollectReward(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset, bool play_reward_sound,
                       float move_decrease_factor);
    void CollectRewardVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset);
    void CollectRewardVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset, float mid_delay);
    /// Pays `total_points` in portions of `point_step` (1 when <= 0) spread over
    /// `total_time_sec` game seconds, then publishes OnSequentialCollectRewardEnd.
    engine::RoutineHandle CollectRewardSequential(int32_t total_points, int32_t point_step, float total_time_sec,
                                                  engine::Vec2 screen_pos, bool play_reward_sound, engine::Vec3 pos);
    void CollectRewardAnimatedWithScatteredMoney(engine::Vec3 position, int32_t point,
                                                 int32_t reward_icon_show_up_count);
    /// Consumes `point` coins at once and keeps the callback for the end of the drop animation.
    void SpendMoneyAnimated(engine::Vec3 target_pos_in_world, int32_t point, float duration,
                            float radius_around_reward_destination,
                            std::function<void()> delegate_to_call_after_animation);
    /// Invokes the kept callback once and forgets it.
    void CallDelegateForAnimatedSpendMoney();

    // ---- camera -----------------------------------------------------------------------------
    /// Takes over a level's camera group (the object tagged "CMCamera"); null forgets the rig.
    void SetVirtualCameraRig(engine::SceneObject* cam);
    void SetCameraTarget(engine::Transform* transform);
    /// zero without a virtual camera
    engine::Vec3 GetVirtualCameraFollowOffset() const;
    void SetVirtualCameraFollowOffset(engine::Vec3 val);
    /// Moves the follow offset to `to` over `duration_sec` game seconds, one step per frame;
    /// the last step may pass `to` by one frame's share.
    engine::RoutineHandle AdjustVirtualCameraFollowOffsetTimed(engine::Vec3 to, float duration_sec);
    void CameraShakeWithProfile(ECameraShakeProfile profile);
    void ShakeSmall() { CameraShakeWithProfile(ECameraShakeProfile::Level1); }
    void ShakeCameraWeak() { CameraShakeWithProfile(ECameraShakeProfile::Level4); }
    void ShakeCameraStrong() { CameraShakeWithProfile(ECameraShakeProfile::Level5); }
    void CameraShakeCustom(float amp, float freq, float duration);
    IVirtualCamera* GetVirtualCamera() const;
    ICameraShaker* GetCameraShaker() const;

    // ---- hints and joystick -------------------------------------------------------------------
    void StartHorizontalDragIndicator(float duration_sec, bool exit_first_drag);
    engine::RoutineHandle StartHorizontalSwipeIndicator(float duration_sec, bool exit_first_drag);
    engine::RoutineHandle StartTapAndDragIndicator(float duration_sec, bool exit_first_drag);
    void ShowJoystick(bool val);

protected:
    /// Publishes a plain record on `subject_key`.
    static void PublishPlain(int32_t subject_key);
    /// Shows ShowJoystickGraphics on the joystick, through a canvas group of the manager's own
    /// on the joystick's object (alpha 0 hides it and keeps its input).
    void ApplyJoystickGraphics();
    /// Start/end of a touch to analytics, during play or while waiting for the first tap.
    void LogTouchAnalytics(bool main_menu);

private:
    /// EndGame, then Ended, then the store's checkpoint of the level's values.
    void FinishLevel();
    engine::Routine HorizontalDragIndicatorRoutine(float duration_sec, bool exit_first_drag);
    engine::Routine HorizontalSwipeIndicatorRoutine(float duration_sec, bool exit_first_drag);
    engine::Routine TapAndDragIndicatorRoutine(float duration_sec, bool exit_first_drag);
    engine::Routine CollectRewardSequentialRoutine(int32_t total_points, int32_t point_step, float total_time_sec,
                                                   engine::Vec2 screen_pos, bool play_reward_sound, engine::Vec3 pos);
    engine::Routine AdjustFollowOffsetRoutine(engine::Vec3 to, float duration_sec);
    /// the time of the last recorded touch was a quick flick
    bool GetLastTouchWasFlick() const;

    engine::Ref<engine::CanvasGroup> joystick_graphics_;
    bool joystick_missing_logged_ = false;
};
