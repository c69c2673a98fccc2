// The game manager: the per-level state machine, pointer input and swipes, rewards, the camera
// rig and its shakes, and the tutorial hint routines.
#include "app/CGameManagerBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/CLevelProcessorBase.h"
#include "app/CSceneManagerBase.h"
#include "app/ICameraShaker.h"
#include "app/IGameManagerScreens.h"
#include "app/IVirtualCamera.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/context/Context.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Joystick.h"
#include "framework/Bus.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CJobBase.h"
#include "framework/CJobRunner.h"
#include "framework/CUserPersistentData.h"
#include "framework/Time.h"
#include "services/CAnalyticsManager.h"

// Drives a level from start to result. StartLevel clears the counters and arms GameManagerState,
// and Update then advances that state one step per frame through Init, Prerun, Run, EndRequest,
// Ending and Ended, with an extra waiting state in instant mode. The win or fail result is held
// apart in EndGameState and read only when the level is finished or its text is asked for. The
// level processor is told of the phases and the touches, while the screens, camera and shaker are
// optional and checked before use. Coins gathered on the way add up in CoinCollected.
void CGameManagerBase::VisitFields(engine::FieldVisitor& v) {
    v("LevelProcessor", LevelProcessor);
    v("Joystick", Joystick);
    v("ShowJoystickGraphics", ShowJoystickGraphics);
    v("GamePlayTouchAnalyticsLogEnabled", GamePlayTouchAnalyticsLogEnabled);
    v("MainMenuTouchAnalyticsLogEnabled", MainMenuTouchAnalyticsLogEnabled);
    v("GameEndingIntervalSec", GameEndingIntervalSec);
    v("TargetFrameRate", TargetFrameRate);
    v("TargetFrameRateEnable", TargetFrameRateEnable);
    v("OverrideCameraFarNearPlaneDistance", OverrideCameraFarNearPlaneDistance);
    v("NearClipDistanceMeter", NearClipDistanceMeter);
    v("FarClipDistanceMeter", FarClipDistanceMeter);
}

// ---------------------------------------------------------------------------------------------
// Engine hooks
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::Awake() {
    GameTimer = CTickTock{};
    Cam = GetSceneObject().GetComponentInChildren<engine::Camera>(true);
    UserPersistentData = GetSceneObject().GetComponent<CUserPersistentData>();
    if (TargetFrameRateEnable) engine::Ctx().time.SetTargetFrameRate(TargetFrameRate);
    // The latest manager awoken takes over Instance. The two hooks below capture nothing and look
    // Instance up at each call, so they follow a replacement and hold no pointer to a destroyed
    // manager.
    Instance = this;
    // Jobs that sync with the game manager step only while play runs.
    CJobBase::IsGameRunning = [] { return Instance == nullptr || Instance->GetIsGameRunning(); };
    // A stage of -1 tells analytics that no game manager exists.
    CAnalyticsManager::StageProvider = [] { return Instance ? Instance->GetStage() : -1; };
}

void CGameManagerBase::Start() { ApplyJoystickGraphics(); }

void CGameManagerBase::Update() {
    // The state machine runs before the shortcuts, so a forced result is first seen by the next
    // frame's step. The keys write EndGameState only and leave GameManagerState where it is.
    GameManagerStateMachine();

    // Test shortcuts that force the result, in every build.
    const engine::Input& in = engine::Ctx().input;
    if (in.GetKey(engine::Key::LeftMeta) && in.GetKey(engine::Key::LeftShift)) {
        if (in.GetKeyDown(engine::Key::Escape)) EndGameState = EEndGameState::Fail;
        if (in.GetKeyDown(engine::Key::W)) EndGameState = EEndGameState::Win;
    }
}

void CGameManagerBase::OnDestroy() {
    // When scenes overlap, a newer manager may already have taken Instance and the hooks. The old
    // one must then leave them alone, or it would cut off its successor.
    if (Instance != this) return;
    Instance = nullptr;
    CJobBase::IsGameRunning = nullptr;
    CAnalyticsManager::StageProvider = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Level control and the state machine
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::StartLevel() {
    EndGameTimer = CTickTock{};
    // StartGame comes first because it leaves the state at Wait and runs the GameStarted
    // subscribers and the level processor. The two assignments after it arm the machine, so a
    // state or result set by those callbacks is overwritten.
    StartGame();
    GameManagerState = EGameManagerState::Init;
    EndGameState = EEndGameState::YetUndetermined;
    GameTimer.Tick();
    // Taken last, so the time spent starting the level does not count in the fail times measured
    // from here.
    GameStartTimeSec = UnscaledNow();
}

void CGameManagerBase::StartGame() {
    ApplyJoystickGraphics();
    FeverModePercent = 0.0f;
    ProgressPercent = 0.0f;
    CoinCollected = 0;
    ItemCount = 0;
    // Without a camera the position from the previous level stays.
    if (engine::Camera* cam = Cam.Get()) WinParticlesPosition = cam->GetTransform().GetPosition();
    // A finger still held from before the restart is ignored: Idle reacts only to a new press, so
    // no touch can begin without its TouchStart.
    MouseState = EMouseState::Idle;
    GameManagerState = EGameManagerState::Wait;
    AdjustCam();
    // Subscribers hear of the start before the level processor does, and find the counters already
    // at zero.
    PublishPlain(CGameSubjects::GameStarted);
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->StartLevel();
}

// The tap that ends the instant-mode wait. The move to Prerun is unconditional, so call it only
// for a level that is waiting; PrerunOnce then runs on the machine's next step.
void CGameManagerBase::NotifyInstantModeTabToStartReceived() {
    if (GamePlayScreens) GamePlayScreens->ShowGamePlayRunModeAddOnUIs(true);
    GameManagerState = EGameManagerState::Prerun;
}

// Goes straight to Ended, without the LevelEndingStarted call and the GameEndingIntervalSec wait
// of the normal path. If no result was set by then, GameEnded is published with neither win nor
// fail.
void CGameManagerBase::ImmadiateEndLevel() {
    // A level ends once: a skip on the result screen must not end it (and publish) again.
    if (GameManagerState == EGameManagerState::Ended) return;
    FinishLevel();
}

void CGameManagerBase::FinishLevel() {
    // The state turns Ended only after EndGame returns, so GameEnded subscribers still see the old
    // state, and a state they set themselves is overwritten.
    EndGame();
    GameManagerState = EGameManagerState::Ended;
    // The level's stored values must survive a power loss from here on.
    engine::Ctx().prefs->Sync();
}

// Handles one state per call, so a transition takes effect on the next frame: Init on frame 1
// leads to Prerun on frame 2 and the first RunGame on frame 3.
void CGameManagerBase::GameManagerStateMachine() {
    switch (GameManagerState) {
        case EGameManagerState::Wait: break;
        case EGameManagerState::Init: {
            InitStateHandler();
            // An unset hook counts as late mode, which goes to Prerun without waiting for a tap.
            const bool instant = IsInstantGameplayLoad && IsInstantGameplayLoad();
            // The hook may have moved the state on itself; only leave Init from Init.
            if (GameManagerState == EGameManagerState::Init)
                GameManagerState = instant ? EGameManagerState::WaitTabToStartInInstantMode : EGameManagerState::Prerun;
            break;
        }
        case EGameManagerState::WaitTabToStartInInstantMode: RunGameWhileWaitingTabToStart(); break;
        case EGameManagerState::Prerun:
            PrerunOnce();
            // PrerunOnce calls out to subscribers, the level processor and the job runner. If one
            // of them has already changed the state, for example to request the end, that choice
            // must not be overwritten with Run.
            if (GameManagerState == EGameManagerState::Prerun) GameManagerState = EGameManagerState::Run;
            break;
        case EGameManagerState::Run: RunGame(); break;
        case EGameManagerState::EndRequest:
            // Set before the hook, so a state chosen inside LevelEndingStarted survives. The timer
            // starts after the hook, so the hook's own run time does not shorten the ending
            // interval.
            GameManagerState = EGameManagerState::Ending;
            GameEndingStarted();
            EndGameTimer.Tick();
            break;
        case EGameManagerState::Ending:
            if (EndGameTimer.Tock() > GameEndingIntervalSec) FinishLevel();
            break;
        case EGameManagerState::Ended: break;
    }
    // Applied every frame in every state, so a joystick assigned late or a directly changed
    // ShowJoystickGraphics takes effect without a call to ShowJoystick.
    ApplyJoystickGraphics();
}

void CGameManagerBase::RunGameWhileWaitingTabToStart() {
    // GetInputs is not called in this state, so the level processor gets no touch callbacks and no
    // swipes are detected until Run.
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->RunLevelAtTabToStartWait();
    if (MainMenuTouchAnalyticsLogEnabled) LogTouchAnalytics(true);
}

void CGameManagerBase::PrerunOnce() {
    // The order is subscribers, then the level processor, then the job runner, so jobs are told
    // last, when the level has done its own preparation.
    PublishPlain(CGameSubjects::GamePreRunOnce);
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->PrerunOnce();
    if (CJobRunner::Instance) CJobRunner::Instance->OnPrerunOnce();
}

void CGameManagerBase::RunGame() {
    // Input is read first, so touch and swipe callbacks reach the level processor before its
    // RunLevel of the same frame.
    GetInputs();
    AdjustCam();
    ProcessFeverMode();
    AdjustFog();
    ApplyJoystickGraphics();
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->RunLevel();
    if (GamePlayTouchAnalyticsLogEnabled) LogTouchAnalytics(false);
}

void CGameManagerBase::GameEndingStarted() {
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->LevelEndingStarted();
}

void CGameManagerBase::EndGame() {
    CLevelProcessorBase* lp = LevelProcessor.Get();
    // Without a level processor nothing is published and the job runner is not told, though
    // FinishLevel still marks the level Ended.
    if (!lp) return;
    // The processor ends first: EndGameState is read only afterwards, so a result it sets in
    // EndLevel still reaches the subscribers.
    lp->EndLevel();
    CGameEndResultObserverArgs args;
    args.IsWin = EndGameState == EEndGameState::Win;
    // Both flags stay false while the result is YetUndetermined, so subscribers must not take "not
    // a win" for a fail.
    args.IsFail = EndGameState == EEndGameState::Fail;
    args.IsDraw = false;
    // The arguments live on this stack frame; a subscriber must copy what it needs and not keep
    // the pointer.
    CSOA::Publish(CGameSubjects::GameEnded, &args);
    if (CJobRunner::Instance) CJobRunner::Instance->OnLevelEnded();
}

void CGameManagerBase::ReturnedToMainMenu() {
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->ReturnedToMainMenu();
}

void CGameManagerBase::OnRestartEntered() {
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->OnRestartEntered();
}

void CGameManagerBase::OnLevelSkipped() {
    if (HorizontalDragIndicatorCrHandle.IsRunning()) {
        HorizontalDragIndicatorCrHandle.Stop();
        // A stopped routine never reaches its own hide call, so the hint has to be taken down
        // here. Only the drag hint is covered, since the handles of the other two hints are given
        // to their callers.
        if (GamePlayScreens) GamePlayScreens->HideHorizontalDragIndicator();
    }
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->OnLevelSkipped();
}

std::string CGameManagerBase::GetGameResultText() {
    // A scene that cannot be failed or won (bonus, special) always reads as completed.
    if (CSceneManagerBase* sm = CSceneManagerBase::Instance; sm && !sm->GetIsLevelFailableOrWinable())
        return "Completed";
    switch (EndGameState) {
        case EEndGameState::Win: return "Completed";
        case EEndGameState::Fail: return "Failed";
        case EEndGameState::YetUndetermined: break;
    }
    // Empty text means the result is still undetermined.
    return {};
}

void CGameManagerBase::SetEndGameStateFailWithReason(EEndGameState val, int32_t fail_reason) {
    EndGameState = val;
    if (CErrorManagerBase* em = CErrorManagerBase::Instance)
        em->AddLevelFailReason(fail_reason, static_cast<float>(UnscaledNow() - GameStartTimeSec));
}

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::GetInputs() {
    const engine::Input& in = engine::Ctx().input;
    // One case runs per frame. The press frame gives OnMouseDownStart and OnMouseDown, each held
    // frame gives OnMouseDown, and the release frame gives OnMouseUp alone. A press and its
    // release are thus never handled in the same frame.
    switch (MouseState) {
        case EMouseState::Idle:
            if (in.GetPointerDown()) {
                OnMouseDownStart();
                OnMouseDown();
                MouseState = EMouseState::Down;
            }
            break;
        case EMouseState::Down:
            // A release missed on its own frame (pressed and released between two frames)
            // still ends the touch, so the state cannot stick at Down.
            if (in.GetPointerUp() || !in.GetPointer()) {
                OnMouseUp();
                MouseState = EMouseState::Up;
            } else {
                OnMouseDown();
            }
            break;
        case EMouseState::Up: MouseState = EMouseState::Idle; break;
    }
}

void CGameManagerBase::OnMouseDownStart() {
    // Stored before the processor is told, so it can read the new start. TouchEnd keeps the
    // previous touch until the release.
    TouchStart = {GameNow(), engine::Ctx().input.GetPointerPosition()};
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->OnMouseDownStart();
}

void CGameManagerBase::OnMouseDown() {
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->OnMouseDown();
}

void CGameManagerBase::OnMouseUp() {
    TouchEnd = {GameNow(), engine::Ctx().input.GetPointerPosition()};
    const float dx = TouchEnd.Position.x - TouchStart.Position.x;
    const float dy = TouchEnd.Position.y - TouchStart.Position.y;
    const float dt = static_cast<float>(TouchEnd.TimeSec - TouchStart.TimeSec);

    // The lower limit is exclusive and the upper one inclusive. A touch outside the window is no
    // swipe, but the processor still gets its OnMouseUp below.
    if (dt > MinSwipeDurationSec && dt <= MaxSwipeDurationSec) {
        // Turns the direction into a clockwise heading with 0 at up. Right has atan2 0, so a is
        // -90 and the angle 90; down has -90, so a is -180 and the angle 180; left has 180, so a
        // is 90 and the angle 360 - 90 = 270.
        const float a = std::atan2(dy, dx) * 180.0f / std::numbers::pi_v<float> - 90.0f;
        const float angle = (a > 0.0f ? 360.0f : 0.0f) - a;
        // There is no length test here: a touch that did not move also arrives, and as atan2(0, 0)
        // is 0 its angle is 90. Overrides that need real movement must check it themselves.
        OnSwipe(angle);
        // Vertical travel is judged first, so a long diagonal counts as up or down however far it
        // went sideways. The length test is reached only when dy is within the threshold either
        // way.
        if (dy > SwipeVerticalThresholdPixel) {
            OnSwipeUp(angle);
        } else if (dy < -SwipeVerticalThresholdPixel) {
            OnSwipeDown(angle);
        } else if (std::sqrt(dx * dx + dy * dy) > SwipeMinLengthPixel) {
            // Mostly horizontal flicks: those pointing up-ish count as up swipes, and the ones
            // just below the horizontal are folded onto straight right / left.
            if ((angle >= 0.0f && angle <= 90.0f) || (angle >= 270.0f && angle <= 360.0f)) OnSwipeUp(angle);
            else if (angle >= 255.0f && angle < 270.0f) OnSwipeUp(-90.0f);
            else if (angle > 90.0f && angle <= 105.0f) OnSwipeUp(90.0f);
        }
    }
    if (CLevelProcessorBase* lp = LevelProcessor.Get()) lp->OnMouseUp();
}

void CGameManagerBase::LogTouchAnalytics(bool main_menu) {
    CAnalyticsManager* am = CAnalyticsManager::AnalyticsManagerInstance;
    if (!am) return;
    const engine::Input& in = engine::Ctx().input;
    // Reads the input directly instead of MouseState, so it also works in the waiting state. Press
    // and release are tested separately below, so a tap that does both within one frame logs a
    // start and an end.
    if (!in.GetPointerDown() && !in.GetPointerUp()) return;
    const int32_t zone = am->GetSceenTouchZone(in.GetPointerPosition());
    if (in.GetPointerDown()) {
        if (main_menu) am->LogMainMenuScreenTouchStart(zone);
        else am->LogGamePlayScreenTouchStart(zone);
    }
    if (in.GetPointerUp()) {
        if (main_menu) am->LogMainMenuScreenTouchEnd(zone);
        else am->LogGamePlayScreenTouchEnd(zone);
    }
}

// ---------------------------------------------------------------------------------------------
// Rewards and spending
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::CollectReward(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                     bool play_reward_sound, float move_decrease_factor) {
    if (GamePlayScreens)
        GamePlayScreens->StartPointCollectAnim(postion, point, screen_offset, play_reward_sound, move_decrease_factor);
    // Counted at once, not when the animation lands, and also when there are no screens to show
    // it.
    CoinCollected += point;
}

void CGameManagerBase::CollectRewardVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset) {
    if (GamePlayScreens) GamePlayScreens->StartPointCollectAnimVeryImportant(postion, point, screen_offset);
    CoinCollected += point;
}

void CGameManagerBase::CollectRewardVeryImportant(engine::Vec3 postion, int32_t point, engine::Vec2 screen_offset,
                                                  float mid_delay) {
    if (GamePlayScreens) GamePlayScreens->StartPointCollectAnimVeryImportant(postion, point, screen_offset, mid_delay);
    CoinCollected += point;
}

engine::RoutineHandle CGameManagerBase::CollectRewardSequential(int32_t total_points, int32_t point_step,
                                                                float total_time_sec, engine::Vec2 screen_pos,
                                                                bool play_reward_sound, engine::Vec3 pos) {
    // Stopping the returned handle leaves the remaining points uncollected and the end event
    // unpublished.
    return engine::StartRoutine(*this, CollectRewardSequentialRoutine(total_points, point_step, total_time_sec,
                                                                      screen_pos, play_reward_sound, pos));
}

engine::Routine CGameManagerBase::CollectRewardSequentialRoutine(int32_t total_points, int32_t point_step,
                                                                 float total_time_sec, engine::Vec2 screen_pos,
                                                                 bool play_reward_sound, engine::Vec3 pos) {
    // A step of zero would divide by zero below and then never advance the loop.
    if (point_step <= 0) point_step = 1;
    // The portion count is not rounded. With 100 points, a step of 30 and 3 seconds, the wait is 3
    // / 3.33 = 0.9 s; the portions are 30, 30, 30 and 10, each followed by that wait, so the end
    // event comes after about 3.6 s. With no points the loop is skipped and the event follows
    // directly.
    const float time_step = total_time_sec / (static_cast<float>(total_points) / static_cast<float>(point_step));
    int32_t collected = 0;
    while (collected < total_points) {
        const int32_t portion = std::min(point_step, total_points - collected);
        CollectReward(pos, portion, screen_pos, play_reward_sound, SequentialRewardMoveDecreaseFactor);
        collected += portion;
        co_await engine::WaitSeconds(time_step);
    }
    PublishPlain(CGameSubjects::OnSequentialCollectRewardEnd);
}

// Only starts the animation; CoinCollected is not changed here, unlike in the CollectReward
// methods.
void CGameManagerBase::CollectRewardAnimatedWithScatteredMoney(engine::Vec3 position, int32_t point,
                                                               int32_t reward_icon_show_up_count) {
    engine::Camera* cam = Cam.Get();
    if (!cam) cam = engine::Camera::Main(GetEngine());
    if (!cam) {
        engine::Ctx().log.Error("CollectRewardAnimatedWithScatteredMoney: no camera to place the money on screen");
        return;
    }
    if (GamePlayScreens)
        GamePlayScreens->StartScatteredMoneyAnim(cam->WorldToScreenPoint(position), point, reward_icon_show_up_count);
}

void CGameManagerBase::SpendMoneyAnimated(engine::Vec3 target_pos_in_world, int32_t point, float duration,
                                          float radius_around_reward_destination,
                                          std::function<void()> delegate_to_call_after_animation) {
    if (GamePlayScreens)
        GamePlayScreens->StartSpendMoneyAnim(target_pos_in_world, point, duration, radius_around_reward_destination);
    // The coins are taken right away, while the animation is still running; only the callback
    // waits for its end.
    if (CCurrencyManagerBase* cm = CCurrencyManagerBase::Instance) cm->Consume(CCurrencyIdsBase::Coin, point);
    // There is a single slot, so a second spend started before the first has called back replaces
    // the first callback.
    DelegateSpendMoneyAnimated = std::move(delegate_to_call_after_animation);
}

void CGameManagerBase::CallDelegateForAnimatedSpendMoney() {
    // Forgotten before the call, so a callback that spends again keeps its own new callback.
    std::function<void()> callback = std::move(DelegateSpendMoneyAnimated);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly; a second
    // call then finds nothing to run.
    DelegateSpendMoneyAnimated = nullptr;
    if (callback) callback();
}

// ---------------------------------------------------------------------------------------------
// Camera
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::SetVirtualCameraRig(engine::SceneObject* cam) {
    VirtualCameraRig = cam;
    // The old camera and shaker are dropped before the search, so a null rig detaches them and a
    // failed search cannot leave those of the previous level in use.
    VirtualCamera = nullptr;
    CameraShaker = nullptr;
    if (!cam) return;

    // The level object is still switched off when it hands its rig over: search inactive too.
    IVirtualCamera* vc = cam->GetComponentInChildren<IVirtualCamera>(true);
    // The interface is cast across to its component so that a component reference can hold it;
    // GetVirtualCamera and GetCameraShaker cast back at each use.
    engine::Component* vc_component = dynamic_cast<engine::Component*>(vc);
    if (vc_component) {
        VirtualCamera = vc_component;
        CameraShaker = dynamic_cast<engine::Component*>(vc_component->GetSceneObject().GetComponent<ICameraShaker>());
    } else {
        engine::Ctx().log.Error("SetVirtualCameraRig: no virtual camera under " + cam->GetName());
    }
    // A shaker on the virtual camera's own object is preferred; only without one is the whole rig
    // searched. With none at all, shakes do nothing.
    if (!CameraShaker)
        CameraShaker = dynamic_cast<engine::Component*>(cam->GetComponentInChildren<ICameraShaker>(true));

    if (!vc) return;
    // Applied again for each rig, because the setting belongs to the manager and a new camera
    // brings its own clip planes.
    if (OverrideCameraFarNearPlaneDistance) vc->SetClipPlanes(NearClipDistanceMeter, FarClipDistanceMeter);
    if (FitVirtualCameraToScreen) FitVirtualCameraToScreen(*vc_component);
}

IVirtualCamera* CGameManagerBase::GetVirtualCamera() const {
    return dynamic_cast<IVirtualCamera*>(VirtualCamera.Get());
}

ICameraShaker* CGameManagerBase::GetCameraShaker() const { return dynamic_cast<ICameraShaker*>(CameraShaker.Get()); }

void CGameManagerBase::SetCameraTarget(engine::Transform* transform) {
    if (IVirtualCamera* vc = GetVirtualCamera()) vc->SetFollowAndLookAt(transform);
}

engine::Vec3 CGameManagerBase::GetVirtualCameraFollowOffset() const {
    IVirtualCamera* vc = GetVirtualCamera();
    // A zero offset is also the answer when there is no camera, so it does not prove that the
    // camera sits on its target.
    return vc ? vc->GetFollowOffset() : engine::Vec3{};
}

void CGameManagerBase::SetVirtualCameraFollowOffset(engine::Vec3 val) {
    if (IVirtualCamera* vc = GetVirtualCamera()) vc->SetFollowOffset(val);
}

engine::RoutineHandle CGameManagerBase::AdjustVirtualCameraFollowOffsetTimed(engine::Vec3 to, float duration_sec) {
    return engine::StartRoutine(*this, AdjustFollowOffsetRoutine(to, duration_sec));
}

engine::Routine CGameManagerBase::AdjustFollowOffsetRoutine(engine::Vec3 to, float duration_sec) {
    // Jumps straight to the target, which also keeps the division below away from zero.
    if (duration_sec <= 0.0f) {
        SetVirtualCameraFollowOffset(to);
        co_return;
    }
    const engine::Vec3 from = GetVirtualCameraFollowOffset();
    float elapsed = 0.0f;
    float fraction = 0.0f;
    while (fraction < 1.0f) {
        elapsed += engine::Ctx().time.GetDeltaTime();
        // Progress follows summed frame time, not the number of frames: 0.5 s into a 2 s move
        // gives 0.25, a quarter of the way from the offset read at the start.
        fraction = elapsed / duration_sec;
        SetVirtualCameraFollowOffset(from + (to - from) * fraction);
        co_await engine::NextFrame{};
    }
}

void CGameManagerBase::CameraShakeWithProfile(ECameraShakeProfile profile) {
    switch (profile) {
        case ECameraShakeProfile::Level1: CameraShakeCustom(0.5f, 20.0f, 0.05f); break;
        case ECameraShakeProfile::Level2: CameraShakeCustom(1.0f, 10.0f, 0.5f); break;
        case ECameraShakeProfile::Level3: CameraShakeCustom(2.0f, 10.0f, 0.5f); break;
        case ECameraShakeProfile::Level4: CameraShakeCustom(3.0f, 10.0f, 0.5f); break;
        case ECameraShakeProfile::Level5: CameraShakeCustom(10.0f, 15.0f, 0.5f); break;
    }
}

void CGameManagerBase::CameraShakeCustom(float amp, float freq, float duration) {
    if (ICameraShaker* shaker = GetCameraShaker()) shaker->Shake(amp, freq, duration);
}

// ---------------------------------------------------------------------------------------------
// Hints and joystick
// ---------------------------------------------------------------------------------------------

void CGameManagerBase::StartHorizontalDragIndicator(float duration_sec, bool exit_first_drag) {
    // With two routines running, the older one would hide the hint while the newer still needs it.
    HorizontalDragIndicatorCrHandle.Stop();
    HorizontalDragIndicatorCrHandle =
        engine::StartRoutine(*this, HorizontalDragIndicatorRoutine(duration_sec, exit_first_drag));
}

// The handle is not kept here, so a caller that wants the hint gone early must stop it and also
// hide the indicator.
engine::RoutineHandle CGameManagerBase::StartHorizontalSwipeIndicator(float duration_sec, bool exit_first_drag) {
    return engine::StartRoutine(*this, HorizontalSwipeIndicatorRoutine(duration_sec, exit_first_drag));
}

engine::RoutineHandle CGameManagerBase::StartTapAndDragIndicator(float duration_sec, bool exit_first_drag) {
    return engine::StartRoutine(*this, TapAndDragIndicatorRoutine(duration_sec, exit_first_drag));
}

// The three hints check at once and then periodically; the early exit is only looked at from
// the second check on, so the touch that may have started the hint does not end it.
engine::Routine CGameManagerBase::HorizontalDragIndicatorRoutine(float duration_sec, bool exit_first_drag) {
    if (GamePlayScreens) GamePlayScreens->ShowHorizontalDragIndicator();
    const double start = GameNow();
    for (int check = 0;; ++check) {
        if (check > 0 && exit_first_drag && engine::Ctx().input.GetPointer()) break;
        if (GameNow() - start > duration_sec) break;
        // The pointer is sampled once per period, so a touch that begins and ends between two
        // checks is missed, and the hint can outlast its duration by up to about one period.
        co_await engine::WaitSeconds(HorizontalDragHintCheckPeriodSec);
    }
    if (GamePlayScreens) GamePlayScreens->HideHorizontalDragIndicator();
}

engine::Routine CGameManagerBase::TapAndDragIndicatorRoutine(float duration_sec, bool exit_first_drag) {
    if (GamePlayScreens) GamePlayScreens->ShowTapAndDragIndicator();
    const double start = GameNow();
    for (int check = 0;; ++check) {
        if (check > 0 && exit_first_drag && engine::Ctx().input.GetPointer()) break;
        if (GameNow() - start > duration_sec) break;
        co_await engine::NextFrame{};
    }
    if (GamePlayScreens) GamePlayScreens->HideTapAndDragIndicator();
}

engine::Routine CGameManagerBase::HorizontalSwipeIndicatorRoutine(float duration_sec, bool exit_first_drag) {
    if (GamePlayScreens) GamePlayScreens->ShowHorizontalSwipeIndicator();
    const double start = GameNow();
    for (int check = 0;; ++check) {
        // Unlike the other two hints, a held finger does not end this one; it takes a completed
        // quick touch.
        if (check > 0 && exit_first_drag && GetLastTouchWasFlick()) break;
        if (GameNow() - start > duration_sec) break;
        co_await engine::NextFrame{};
    }
    if (GamePlayScreens) GamePlayScreens->HideHorizontalSwipeIndicator();
}

// Judges duration alone, not distance. While a finger is down TouchEnd is older than TouchStart,
// so the difference is negative and the answer false; after a flick it stays true until the next
// press.
bool CGameManagerBase::GetLastTouchWasFlick() const {
    const float dt = static_cast<float>(TouchEnd.TimeSec - TouchStart.TimeSec);
    return dt > MinSwipeDurationSec && dt <= MaxSwipeDurationSec;
}

void CGameManagerBase::ShowJoystick(bool val) {
    ShowJoystickGraphics = val;
    ApplyJoystickGraphics();
}

void CGameManagerBase::ApplyJoystickGraphics() {
    engine::Joystick* joystick = Joystick.Get();
    if (!joystick) {
        // Content error: the scene must set the joystick. Said once, not every frame.
        if (!joystick_missing_logged_) engine::Ctx().log.Error("CGameManagerBase: Joystick is not assigned");
        joystick_missing_logged_ = true;
        return;
    }
    // A group of its own, so the joystick's authored groups keep their values.
    engine::CanvasGroup* group = joystick_graphics_.Get();
    // The cached group must sit on the current joystick's object. When the scene swaps the
    // joystick, the new one gets a group of its own instead of the old one being faded.
    if (!group || &group->GetSceneObject() != &joystick->GetSceneObject()) {
        group = &joystick->GetSceneObject().AddComponent<engine::CanvasGroup>();
        joystick_graphics_ = group;
    }
    // Only the opacity changes; the joystick itself is not switched off here.
    group->alpha = ShowJoystickGraphics ? 1.0f : 0.0f;
}

// For events that carry no data. The arguments end with this call, so subscribers must not keep
// the pointer.
void CGameManagerBase::PublishPlain(int32_t subject_key) {
    CObserverArgs args;
    CSOA::Publish(subject_key, &args);
}
