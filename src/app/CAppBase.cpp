// The application controller: its state machine, the level start and end, the level-end ad,
// the result screen with its rewarded video, restarts, the loading screen, the keyboard
// commands, the status heartbeat and the state log.
#include "app/CAppBase.h"
#include "app/CGameSounds.h"

#include <charconv>

#include "app/CGameManagerBase.h"
#include "app/CLevelManagerBase.h"
#include "app/CMasterAppConfigurationManager.h"
#include "app/CSceneManagerBase.h"
#include "app/IAppScreens.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/scene/SceneObject.h"
#include "framework/Bus.h"
#include "framework/CErrorManagerBase.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CUserPersistentData.h"
#include "framework/Time.h"
#include "services/CAdsManager.h"
#include "services/CAdsObserverArgs.h"
#include "services/CAnalyticsCommonButtonNames.h"
#include "services/CAnalyticsManager.h"
#include "services/CAppReview.h"
#include "services/CPerformanceAnalyzerBase.h"
#include "services/CRemoteConfigManagerBase.h"
#include "services/CTextManager.h"
#include "services/CVibrationManager.h"

namespace {

CAnalyticsManager* Analytics() { return CAnalyticsManager::AnalyticsManagerInstance; }
CSceneManagerBase* SceneManager() { return CSceneManagerBase::Instance; }
CAdsManager* Ads() { return CAdsManager::Instance; }

/// Seconds in the shortest text that reads back to the same float ("40", "12.5").
std::string SecondsText(float seconds) { return engine::NumberText(seconds); }

}  // namespace

// Hands each setting to the visitor under a text name that does not depend on the C++ identifier:
// a member can be renamed freely, but a changed string is a changed name for whatever the visitor
// matches it with. Five of the values (StartMode, StartWidgetType and the coin and skip button
// settings) are replaced in Awake when an enabled master configuration exists.
void CAppBase::VisitFields(engine::FieldVisitor& v) {
    v("StartMode", StartMode);
    v("AppLaunchMode", AppLaunchMode);
    v("StartWidgetType", StartWidgetType);
    v("MoneyCollectPolicy", MoneyCollectPolicy);
    v("SkipButtonDisplayPolicy", SkipButtonDisplayPolicy);
    v("SuccessiveFailCountLimitValueToShowSkipButtonDisplay", SuccessiveFailCountLimitValueToShowSkipButtonDisplay);
    v("EnablePerformanceAnalyzier", EnablePerformanceAnalyzier);
    v("EnableAppReview", EnableAppReview);
    v("LogSystemStatusEnabled", LogSystemStatusEnabled);
    v("SystemStatusLogIntervalSec", SystemStatusLogIntervalSec);
    v("InitialSoundFxOnStatus", InitialSoundFxOnStatus);
    v("InitialVibrationOnStatus", InitialVibrationOnStatus);
    v("LoadingScreenEnabled", LoadingScreenEnabled);
    v("MaxLoadingDurationSec", MaxLoadingDurationSec);
    v("DelayBetweenRestartClickAndReload", DelayBetweenRestartClickAndReload);
    v("AutoRestartDelay", AutoRestartDelay);
    v("AdsShowupTimeAfterAdRequest", AdsShowupTimeAfterAdRequest);
    v("WaitDurationForLevelEndAdDisplayTimeSec", WaitDurationForLevelEndAdDisplayTimeSec);
    v("MaxLevelEndAdShowupWaitDurationSec", MaxLevelEndAdShowupWaitDurationSec);
    v("MaxLevelEndAdDisplayDurationSec", MaxLevelEndAdDisplayDurationSec);
    v("MaxRewardedVideoDisplayDurationSec", MaxRewardedVideoDisplayDurationSec);
    v("RewardedCoinMultiplier", RewardedCoinMultiplier);
    v("LevelFailCountKey", LevelFailCountKey);
}

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

void CAppBase::Awake() {
    Instance = this;
    LoadRefTimeSec = UnscaledNow();

    if (CMasterAppConfigurationManager* master = CMasterAppConfigurationManager::Instance;
        master && master->GetIsEnabled()) {
        const CMasterAppConfigurationAsset& cfg = master->GetMasterAppConfiguration();
        MoneyCollectPolicy = cfg.MoneyCollectPolicy;
        SkipButtonDisplayPolicy = cfg.SkipButtonDisplayPolicy;
        SuccessiveFailCountLimitValueToShowSkipButtonDisplay = cfg.SuccessiveFailCountToShowSkipButton;
        StartMode = cfg.StartMode;
        StartWidgetType = cfg.StartWidgetType;
    }

    engine::SceneObject& self = GetSceneObject();
    LevelManager = self.GetComponent<CLevelManagerBase>();
    GameManager = self.GetComponent<CGameManagerBase>();
    GameplayUI = self.GetComponent<IAppScreens>();
    UserPersistentData = self.GetComponent<CUserPersistentData>();

    // The debug tools' hidden corner-tap display is left out: the flow needs nothing of it.
    LevelFinishAdClosed = false;

    AppState = EAppState::Init;
    if (CSceneManagerBase* sm = SceneManager(); sm && sm->GetIsSessionStart() && LoadingScreenEnabled)
        AppState = EAppState::LoadingMenuEnter;
    if (StartMode == EStartMode::ImmediateStart) IsFirstTabReceived = true;

    // The answers other components ask of the controller; each reads the latest controller.
    CGameManagerBase::IsInstantGameplayLoad = [] { return Instance && Instance->GetIsInstantGameplayLoad(); };
    CAdsManager::RewardVideoAnalyticsPlacementIdSource = [](int placement) {
        return Instance ? Instance->GetRewardVideoAnalyticsPlacementId(placement)
                        : CAdsManager::BaseRewardVideoAnalyticsPlacementId(placement);
    };
    CAnalyticsManager::ScoreProvider = [] { return Instance ? Instance->GetScore() : 0; };
    CAnalyticsManager::LoadRefTimeSecProvider = [] { return Instance ? Instance->LoadRefTimeSec : 0.0; };
}

void CAppBase::Start() {
    if (IAppScreens* ui = GameplayUI) ui->SetStartWidgetState(StartWidgetType, StartMode);
    CSOA::Subscribe(CGameSubjects::AdsStatus, this, true);
    CSOA::Subscribe(CGameSubjects::ResetAllNonvolatileData, this, true);
    HandleSoundFx();
    HandleVibration();
    CGameSounds::InstallWidgetSound();
}

void CAppBase::OnDestroy() {
    // A scene left while its result screen still waits for the video (a previous-scene or a
    // data-reset reload): the video must not open over the next scene.
    CancelPendingRewardedVideo();
    // The scene goes with its controller: every scene-bound subscription goes too.
    CSOA::OnSceneDestroyed();
    if (Instance != this) return;
    Instance = nullptr;
    ClearSeams();
}

// The counterpart of the hook assignments in Awake: a hook added there needs its reset here, or it
// stays set after the last controller is gone.
void CAppBase::ClearSeams() {
    CGameManagerBase::IsInstantGameplayLoad = nullptr;
    CAdsManager::RewardVideoAnalyticsPlacementIdSource = nullptr;
    CAnalyticsManager::ScoreProvider = nullptr;
    CAnalyticsManager::LoadRefTimeSecProvider = nullptr;
}

// The stored value is 1 for sound on and 0 for off. The player's stored choice wins; without one,
// the authored initial status is applied and written down, so from then on a changed
// InitialSoundFxOnStatus has no effect on this player.
void CAppBase::HandleSoundFx() {
    int32_t stored = 1;
    if (CPrefKeyManager::GetKeyVal(SoundFxKey, stored, 1)) {
        engine::Ctx().audio.SetListenerPaused(stored == 0);
        return;
    }
    engine::Ctx().audio.SetListenerPaused(!InitialSoundFxOnStatus);
    CPrefKeyManager::SetKeyVal(SoundFxKey, InitialSoundFxOnStatus ? 1 : 0);
}

// Works as HandleSoundFx does, but with the opposite sense: the key stores "off". An
// InitialVibrationOnStatus of true therefore gives off = false and stores 0. The preference is
// written even when there is no vibration manager to apply it to.
void CAppBase::HandleVibration() {
    CVibrationManager* vibration = CVibrationManager::Instance;
    int32_t stored = 0;
    if (CPrefKeyManager::GetKeyVal(VibrationOffKey, stored, 0)) {
        if (vibration) vibration->VibrationOff = stored == 1;
        return;
    }
    const bool off = !InitialVibrationOnStatus;
    if (vibration) vibration->VibrationOff = off;
    CPrefKeyManager::SetKeyVal(VibrationOffKey, off ? 1 : 0);
}

void CAppBase::Update() {
    // Several steps per frame let a chain of states that need no waiting pass within one frame,
    // for example MainMenu, MainMenuEntered, StartLevel. The keyboard commands come afterwards, so
    // a state they set is first acted on in the next frame. The log comes last and sees the state
    // the frame ended in, not the ones passed on the way.
    for (int32_t i = 0; i < StateMachineStepsPerFrame; ++i) AppStateMachine();
    HandleKeyboardCommands();
    HandleHeartBeat();
    LogStateChange();
}

void CAppBase::CancelPendingRewardedVideo() {
    if (AppState != EAppState::WaitForRewardedAdShowUp) return;
    // The player left the result screen before the video opened: it would open over whatever
    // comes next, play there and pay nothing.
    if (CAdsManager* ads = Ads()) ads->CancelShow(EAdType::RewardedVideo);
}

void CAppBase::RestoreTimeScale() {
    // A pause (the settings panel, the upgrade choice) belongs to the play being left: the
    // replay or the next scene waits in game time, which would never pass at scale 0.
    engine::Ctx().time.SetTimeScale(1.0f);
}

void CAppBase::HandleKeyboardCommands() {
    // Test shortcuts, kept in every build.
    const engine::Input& in = engine::Ctx().input;
    if (!in.GetKey(engine::Key::LeftShift)) return;
    if (in.GetKeyDown(engine::Key::S)) PassLevel();
    if (in.GetKeyDown(engine::Key::R)) OnRestartClicked();
    if (in.GetKeyDown(engine::Key::B))
        if (CSceneManagerBase* sm = SceneManager()) {
            // A video still to open is given up as this controller goes with its scene.
            RestoreTimeScale();
            sm->LoadPreviousScene();
        }
}

void CAppBase::HandleHeartBeat() {
    if (!LogSystemStatusEnabled) return;
    const double now = UnscaledNow();
    if (now - LastHeartBeatTimeSec <= SystemStatusLogIntervalSec) return;
    if (CAnalyticsManager* am = Analytics()) am->LogSystemStatus(static_cast<int32_t>(AppState));
    LastHeartBeatTimeSec = now;
}

void CAppBase::LogStateChange() {
    // The first frame records nothing, so the second compares against Init.
    if (!first_frame_done_) {
        first_frame_done_ = true;
        return;
    }
    if (AppStateChangeDetector.Changed(AppState))
        engine::Ctx().log.Info(std::string("*AppState: ") + std::string(engine::EnumToName(AppState)));
}

// ---------------------------------------------------------------------------------------------
// The state machine
// ---------------------------------------------------------------------------------------------

// One step of the application's flow. The states with more than a transition to make have a
// step function of their own (below), in the order a level passes through them.
void CAppBase::AppStateMachine() {
    IAppScreens* ui = GameplayUI;
    CAdsManager* ads = Ads();

    switch (AppState) {
        case EAppState::Init: StepInit(); break;
        case EAppState::MainMenu:
            if (GetIsInstantGameplayLoad() && ui) ui->ShowGamePlayRunModeAddOnUIs(false);
            EnterMainMenu();
            AppState = EAppState::MainMenuEntered;
            break;

        case EAppState::MainMenuAfterSkip:
            if (ui) ui->EnterMainMenu();
            AppState = EAppState::MainMenuEntered;
            break;

        case EAppState::MainMenuEntered:
            StartPerformanceMeasure();
            ShowMainMenuTotalCoins();
            // The late mode leaves through StartPlay (the play control).
            if (GetIsInstantGameplayLoad() && IsFirstTabReceived) AppState = EAppState::StartLevel;
            break;

        case EAppState::RestartEnter:
            EnterRestartMenu();
            if (UnscaledNow() - RestartRefTime > DelayBetweenRestartClickAndReload) AppState = EAppState::RestartExit;
            break;

        case EAppState::RestartExit: StepRestartExit(); break;
        case EAppState::WaitRestartSceneLoad: break;

        case EAppState::AutoRestart: StepAutoRestart(); break;
        case EAppState::StartLevel:
            StartLevel();
            GamePlayEntryUpdate();
            AppState = EAppState::WaitLevelFinish;
            break;

        case EAppState::WaitLevelFinish: StepWaitLevelFinish(); break;
        case EAppState::SendGameEndAnalytics:
            SendGameEndAnalytics();
            GamePlayPeriodicUpdates();
            GameEndAnalyticsTimeRefSec = GameNow();
            AppState = EAppState::WaitGameEndAnalyticsToBeSend;
            break;

        case EAppState::WaitGameEndAnalyticsToBeSend:
            GamePlayPeriodicUpdates();
            if (GameNow() - GameEndAnalyticsTimeRefSec > GameEndAnalyticsSendDelaySec)
                AppState = EAppState::StartPostGameEndProcesses;
            break;

        case EAppState::StartPostGameEndProcesses: StepStartPostGameEndProcesses(); break;
        case EAppState::WaitLevelFinishAd: StepWaitLevelFinishAd(); break;
        case EAppState::WaitLevelFinishAdClose: StepWaitLevelFinishAdClose(); break;
        case EAppState::WaitForRewardedAdShowUp:
            if (GameNow() - RewardedAdShowupRefTimeSec > AdsShowupTimeAfterAdRequest) {
                // Given up on: a video that opened later would play over the next level and pay
                // nothing.
                if (ads) ads->CancelShow(EAdType::RewardedVideo);
                AppState = EAppState::RewardedAdShowUpTimeout;
            }
            break;

        case EAppState::WaitRewardedVideoClose: StepWaitRewardedVideoClose(); break;
        case EAppState::RewardedAdCompleteRewardReceived:
            DeliverRewardedCoins();
            RewardedAdCoinDeliveryRefTimeSec = GameNow();
            AppState = EAppState::RewardedAdDeliverRewardedCoins;
            break;

        case EAppState::RewardedAdDeliverRewardedCoins:
            if (GameNow() - RewardedAdCoinDeliveryRefTimeSec >= RewardedCoinDeliveryDurationSec)
                AppState = ProcessesRewardCollect(false);
            break;

        case EAppState::RewardedAdFailed:
        case EAppState::RewardedAdShowUpTimeout:
            // No video, no extra coins, but no dead end either: on to the next level as the
            // result screen's next button does.
            OnNextLevelClicked();
            break;

        case EAppState::ResultDisplay:
            DisplayGameResult();
            AppState = EAppState::Wait;
            break;

        case EAppState::WaitLevelSwitch:
        case EAppState::Wait: break;

        case EAppState::LoadingMenuEnter:
            LoadingMenuTimeRef = UnscaledNow();
            if (ui) ui->ShowLoadingMenu();
            AppState = EAppState::LoadingMenuWait;
            break;

        case EAppState::LoadingMenuWait: StepLoadingMenuWait(); break;
        case EAppState::LoadingMenuComplete:
        case EAppState::LoadingMenuTimeout:
            if (ui) ui->HideLoadingMenu();
            AppState = EAppState::Init;
            break;
    }
}

void CAppBase::StepInit() {
    CSceneManagerBase* sm = SceneManager();
    if (CAnalyticsManager* am = Analytics()) am->LogLevelLoaded();
    InitApp();
    if (sm && sm->GetShouldStartGamePlayImmediate()) {
        EnterRestartMenu();
        AutoRestartTimeRefSec = GameNow();
        AppState = EAppState::AutoRestart;
    } else {
        AppState = EAppState::MainMenu;
    }
}

void CAppBase::StepRestartExit() {
    CSceneManagerBase* sm = SceneManager();
    CLevelManagerBase* lm = LevelManager.Get();
    const bool reload = !lm || lm->ShouldReleadSceneAtRestart();
    if (reload && sm) {
        // In the late mode the player has already pressed play once: the fresh scene
        // skips its main menu and starts at once (Init -> AutoRestart), as a replay in
        // place would. A level whose play leaves state behind (an exploded saw, pooled
        // zombies) can only be replayed from a fresh scene.
        sm->ReloadCurrentScene(!GetIsInstantGameplayLoad());
        AppState = EAppState::WaitRestartSceneLoad;
    } else {
        if (reload) engine::Ctx().log.Error("CAppBase: no scene manager to reload the scene; replaying the level");
        // The instant StartLevel only lets a waiting level run: the level must first be
        // started afresh, or the ended one would end again at once.
        if (GetIsInstantGameplayLoad()) LoadAndStartLevel();
        else if (lm) lm->LoadLevel();
        StartPlay();
        AppState = EAppState::StartLevel;
    }
}

void CAppBase::StepAutoRestart() {
    IAppScreens* ui = GameplayUI;
    if (GameNow() - AutoRestartTimeRefSec > AutoRestartDelay) {
        if (GetIsInstantGameplayLoad()) {
            if (ui) ui->EnterMainMenuInstantGameplayMode();
            ShowMainMenuTotalCoins();
            // The instant StartLevel only lets a waiting level run, and a fresh scene
            // has none waiting yet.
            LoadAndStartLevel();
        }
        StartPlay();
        AppState = EAppState::StartLevel;
    }
}

void CAppBase::StepWaitLevelFinish() {
    CGameManagerBase* gm = GameManager.Get();
    CSceneManagerBase* sm = SceneManager();
    if (gm && gm->GetIsGameEnded()) {
        if (sm) sm->SetIsPreviousLevelCompleted(true);
        StopPerformanceMeasure();
        const bool failable = !sm || sm->GetIsLevelFailableOrWinable();
        if (gm->GetIsLevelFailed() && failable) CountLevelFail();
        else ResetLevelFailCount();
        GamePlayPeriodicUpdates();
        AppState = EAppState::SendGameEndAnalytics;
    } else {
        GamePlayPeriodicUpdates();
    }
}

void CAppBase::StepStartPostGameEndProcesses() {
    CAdsManager* ads = Ads();
    const bool show_ad = ads && ads->GetIsAdsEnabled();
    EndLevel();
    GamePlayPeriodicUpdates();
    if (show_ad) {
        LevelEndAdDisplayRefTimeSec = GameNow();
        AppState = EAppState::WaitLevelFinishAd;
    } else {
        AppState = EAppState::ResultDisplay;
    }
}

void CAppBase::StepWaitLevelFinishAd() {
    CGameManagerBase* gm = GameManager.Get();
    CAdsManager* ads = Ads();
    const bool game_ready = gm && gm->GetGameIsReadyToShowInterstitialAd();
    if (!game_ready && GameNow() - LevelEndAdDisplayRefTimeSec <= WaitDurationForLevelEndAdDisplayTimeSec) return;
    float last_intersitial_time = 0.0f;
    CPrefKeyManager::GetKeyVal(LastIntersitialTimeKey, last_intersitial_time, 0.0f);
    const bool ready = ads && ads->GetHasIntersitialAd() && CheckIntersitialAdInterval(last_intersitial_time);
    // The answers of an earlier ad of this scene (a restart skips the main menu, which
    // clears them) must not end the wait for this one.
    LevelFinishAdClosed = false;
    LevelFinishAdShowed = false;
    LevelEndAdShowRequested = true;
    if (ready) LevelEndAdShowupRequestTimeRefSec = GameNow();
    AppState = ready ? EAppState::WaitLevelFinishAdClose : EAppState::ResultDisplay;
    // Requested in any case: the ads manager decides what it can serve. A request the
    // flow does not wait for is given up at once, so no ad opens over the result screen.
    if (ads) ads->ShowIntersitialAds(EPlacementId::LevelEndIntersitial);
    if (ads && !ready) ads->CancelShow(EAdType::Intersitial);
}

void CAppBase::StepWaitLevelFinishAdClose() {
    CAdsManager* ads = Ads();
    const bool never_showed = !LevelFinishAdClosed && !LevelFinishAdShowed &&
                              GameNow() - LevelEndAdShowupRequestTimeRefSec > MaxLevelEndAdShowupWaitDurationSec;
    const bool never_closed = !LevelFinishAdClosed && LevelFinishAdShowed &&
                              UnscaledNow() - LevelEndAdDisplayedRefTimeSec > MaxLevelEndAdDisplayDurationSec;
    // Given up on: the ad must not open later over the result screen.
    if (never_showed && ads) ads->CancelShow(EAdType::Intersitial);
    if (never_closed)
        engine::Ctx().log.Error("CAppBase: the level-end interstitial did not report its close within " +
                                SecondsText(MaxLevelEndAdDisplayDurationSec) + " s of its display; going on");
    if (LevelFinishAdClosed || never_showed || never_closed) {
        CPrefKeyManager::SetKeyVal(LastIntersitialTimeKey, static_cast<float>(GameNow()));  // a stored float
        AppState = EAppState::ResultDisplay;
    }
}

void CAppBase::StepWaitRewardedVideoClose() {
    // A video closed without its reward: the reward may still be on its way (some
    // providers report it after the close), so it gets the show-up time to arrive.
    if (rewarded_ad_hidden_ref_time_sec_ >= 0.0f &&
        GameNow() - rewarded_ad_hidden_ref_time_sec_ > AdsShowupTimeAfterAdRequest) {
        AppState = EAppState::RewardedAdFailed;
    } else if (UnscaledNow() - RewardedAdDisplayedRefTimeSec > MaxRewardedVideoDisplayDurationSec) {
        engine::Ctx().log.Error("CAppBase: the rewarded video did not report its end within " +
                                SecondsText(MaxRewardedVideoDisplayDurationSec) + " s of its display; going on");
        AppState = EAppState::RewardedAdFailed;
    }
}

void CAppBase::StepLoadingMenuWait() {
    IAppScreens* ui = GameplayUI;
    CAdsManager* ads = Ads();
    if (!ads) {
        if (ui) ui->HideLoadingMenu();
        AppState = EAppState::Init;
        return;
    }
    const float elapsed = static_cast<float>(UnscaledNow() - LoadingMenuTimeRef);
    if (ads->GetIsAdsLoaded()) {
        if (ui) ui->SetLoadingProgressPercent(100.0f);
        AppState = EAppState::LoadingMenuComplete;
    } else if (elapsed > MaxLoadingDurationSec) {
        AppState = EAppState::LoadingMenuTimeout;
    } else if (ui) {
        ui->SetLoadingProgressPercent(MaxLoadingDurationSec > 0.0f ? elapsed / MaxLoadingDurationSec * 100.0f : 100.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus, level start and restart
// ---------------------------------------------------------------------------------------------

void CAppBase::InitApp() {
    if (IAppScreens* ui = GameplayUI) ui->Init();
    if (CRemoteConfigManagerBase* rc = CRemoteConfigManagerBase::Instance) rc->SetCanPublishRemoteConfigData(true);
}

void CAppBase::EnterMainMenu() {
    IAppScreens* ui = GameplayUI;
    if (GetIsInstantGameplayLoad()) {
        if (ui) ui->EnterMainMenuInstantGameplayMode();
        ShowMainMenuTotalCoins();
        LoadAndStartLevel();  // the level now runs in its waiting mode behind the menu
    } else {
        if (ui) ui->EnterMainMenu();
        ShowMainMenuTotalCoins();
    }
    engine::StartRoutine(*this, BannerRoutine());
    LevelFinishAdClosed = false;
}

// The ads manager is looked up after the wait, not before it, since it may have gone or been
// replaced while the routine was suspended.
engine::Routine CAppBase::BannerRoutine() {
    co_await engine::WaitSeconds(BannerDelaySec);
    if (CAdsManager* ads = Ads()) ads->ShowGenericBannerAd();
}

void CAppBase::EnterRestartMenu() {
    if (CGameManagerBase* gm = GameManager.Get()) gm->OnRestartCompleted();
    if (IAppScreens* ui = GameplayUI) ui->EnterRestartMenu();
}

void CAppBase::LoadAndStartLevel() {
    if (CLevelManagerBase* lm = LevelManager.Get()) lm->LoadLevel();
    if (IAppScreens* ui = GameplayUI) ui->Reset();
    SetLevelText();
    if (CGameManagerBase* gm = GameManager.Get()) gm->StartLevel();
}

void CAppBase::StartPlay() {
    AppState = EAppState::StartLevel;
    if (IAppScreens* ui = GameplayUI) ui->ShowGamePlayUIs();
}

void CAppBase::StartLevel() {
    if (GetIsInstantGameplayLoad()) {
        if (CGameManagerBase* gm = GameManager.Get()) gm->NotifyInstantModeTabToStartReceived();
    } else {
        LoadAndStartLevel();
    }
    if (IAppScreens* ui = GameplayUI) ui->ShowGamePlayUIs();
    // The multiplied-coins button works once per level: the next level of this scene (or a
    // replay) has a result screen of its own.
    NextLevelWithWithMultipliedCoinClicked = false;

    CSceneManagerBase* sm = SceneManager();
    CAnalyticsManager* am = Analytics();
    if (sm && sm->GetShouldStartGamePlayImmediate()) {
        if (am) am->OnLevelRestarted();
        // The replay is reported; the level after it must not be reported as a replay too.
        sm->SetIsRestart(false);
    } else if (sm && sm->GetIsRestart()) {
        if (am) am->OnLevelRestarted();
        sm->SetIsRestart(false);
    } else if (am) {
        am->OnLevelStarted();
    }
    LevelStartTimeRefSec = UnscaledNow();
}

void CAppBase::SetLevelText() {
    IAppScreens* ui = GameplayUI;
    if (!ui) return;
    CSceneManagerBase* sm = SceneManager();
    if (sm && (sm->GetIsCurrentSceneSpecialLevel() || sm->GetIsCurrentSceneBonusLevel())) {
        ui->SetLevel(sm->GetCurrentSceneHumanReadableName());
        return;
    }
    ui->SetLevel(CTextManager::GetText("LV. ") + std::to_string(sm ? sm->GetLevelIndex() : 1));
}

void CAppBase::RestartLevel() {
    CancelPendingRewardedVideo();
    RestoreTimeScale();
    IsRestart = true;
    if (CSceneManagerBase* sm = SceneManager()) {
        sm->SetIsRestart(true);
        // The ended level is played again, not left: a run that stops during the replay must
        // resume it rather than count it as completed and move on.
        sm->SetIsPreviousLevelCompleted(false);
    }
    AppState = EAppState::RestartEnter;
    CGameManagerBase* gm = GameManager.Get();
    if (gm) gm->ReturnedToMainMenu();
    EnterRestartMenu();
    RestartRefTime = UnscaledNow();
    if (gm) gm->OnRestartEntered();
}

void CAppBase::OnRestartClicked() {
    // The click is logged before RestartLevel runs, while the game manager still tells whether the
    // level had ended when the player clicked.
    const CGameManagerBase* gm = GameManager.Get();
    if (CAnalyticsManager* am = Analytics())
        am->LogButtonClick(gm && gm->GetIsGameEnded() ? CAnalyticsCommonButtonNames::RestartAfterGamePlay
                                                      : CAnalyticsCommonButtonNames::RestartOnGamePlay);
    RestartLevel();
}

// The three input handlers that follow share one pattern: each accepts its event only in the start
// mode it belongs to, so a plain touch cannot start a level that waits for a release or for the
// play widget. The flag they set is picked up in MainMenuEntered.
void CAppBase::OnScreenTab() {
    if (StartMode != EStartMode::TabAndReleaseToStart) return;
    IsFirstTabReceived = true;
    engine::Ctx().log.Info("Screen Tab ");
}

void CAppBase::OnScreenTouch() {
    if (StartMode != EStartMode::FirstTouchToStart) return;
    IsFirstTabReceived = true;
    engine::Ctx().log.Info("Screen Touch ");
}

void CAppBase::On8WidgetTouch() {
    if (StartMode != EStartMode::PlayWidgetClick) return;
    IsFirstTabReceived = true;
    engine::Ctx().log.Info("Screen Touch ");
}

// ---------------------------------------------------------------------------------------------
// Play and level end
// ---------------------------------------------------------------------------------------------

void CAppBase::GamePlayEntryUpdate() {
    IAppScreens* ui = GameplayUI;
    if (!ui) return;
    if (const CGameManagerBase* gm = GameManager.Get()) ui->SetItemName(gm->GetItemName());
    ui->UpdateTotalCoins();
}

void CAppBase::GamePlayPeriodicUpdates() {
    IAppScreens* ui = GameplayUI;
    const CGameManagerBase* gm = GameManager.Get();
    if (!ui || !gm) return;
    ui->SetFeverModePercent(gm->GetFeverModePercent());
    ui->SetProgressPercent(gm->GetProgressPercent(), gm->GetProgressPercentSetImmediate());
    ui->SetItemCount(gm->GetItemCount());
    ui->SetCoinCollected(gm->GetCoinCollected());
    ui->UpdateTotalCoins();
}

void CAppBase::CountLevelFail() {
    int32_t stored = 0;
    // The count lives in the preferences, because a restart may reload the scene and bring a new
    // controller with a fresh member. A stored 2 becomes 3; with nothing stored yet the count
    // starts at 1.
    const bool had = CPrefKeyManager::GetKeyVal(LevelFailCountKey, stored, 0);
    SuccessiveLevelFailCount = had ? stored + 1 : 1;
    CPrefKeyManager::SetKeyVal(LevelFailCountKey, SuccessiveLevelFailCount);
    if (CErrorManagerBase* em = CErrorManagerBase::Instance) em->SendFailReasonsToAnalyticsAndResetFailReasonList();
}

void CAppBase::ResetLevelFailCount() {
    SuccessiveLevelFailCount = 0;
    CPrefKeyManager::SetKeyVal(LevelFailCountKey, 0);
}

void CAppBase::SendGameEndAnalytics() {
    CAnalyticsManager* am = Analytics();
    const CGameManagerBase* gm = GameManager.Get();
    if (!am || !gm) return;
    const EEndGameState result = gm->GetEndGameState();
    if (result == EEndGameState::YetUndetermined) return;
    const bool is_win = result == EEndGameState::Win;
    if (is_win) am->OnLevelCompleted();
    else am->OnLevelFailed();
    am->LogPlayTime(is_win, GetCurrentLevelPlayTime());
}

void CAppBase::EndLevel() {
    if (CGameManagerBase* gm = GameManager.Get()) gm->EndLevelRequest();
}

void CAppBase::EndLevelImmadiate() {
    // A managed runtime would collect its garbage here; objects of this program are freed by
    // their owners, so ending the level is all there is to do.
    if (CGameManagerBase* gm = GameManager.Get()) gm->ImmadiateEndLevel();
}

void CAppBase::DisplayGameResult() {
    IAppScreens* ui = GameplayUI;
    CGameManagerBase* gm = GameManager.Get();
    CSceneManagerBase* sm = SceneManager();
    if (ui && gm) {
        ui->SetGameResultText(gm->GetGameResultText());
        const bool failable = !sm || sm->GetIsLevelFailableOrWinable();
        if (failable && gm->GetIsLevelFailed()) {
            ui->ShowFailUIs();
            ui->SetCoinCollected(gm->GetCoinCollected());
            if (SkipButtonDisplayPolicy == ESkipButtonDisplayPolicy::ShowAfterSuccessiveFail)
                ui->SetSkipButtonHideEnabled(SuccessiveLevelFailCount <
                                             SuccessiveFailCountLimitValueToShowSkipButtonDisplay);
        } else {
            ui->SetWinParticlesPosition(gm->GetWinParticlesPosition());
            ui->ShowWinUIs();
            ui->SetCoinCollected(gm->GetCoinCollected());
        }
    }
    if (CUserPersistentData* upd = UserPersistentData.Get()) upd->Save();
}

void CAppBase::OnGameEndWithSuccessAnimationFinished() {
    if (!EnableAppReview) return;
    CSceneManagerBase* sm = SceneManager();
    // No review is asked for until more than one different level has been played: a total of 1
    // returns here, a total of 2 goes on.
    if (!sm || sm->GetTotalUniqueLevelPlayed() <= 1) return;
    if (CAppReview* review = CAppReview::Instance) review->AskForReviewNow();
    if (CAnalyticsManager* am = Analytics()) am->LogAppReviewDisplay();
}

// ---------------------------------------------------------------------------------------------
// Leaving the result, skipping, rewards
// ---------------------------------------------------------------------------------------------

void CAppBase::OnNextLevelClicked() {
    CancelPendingRewardedVideo();
    RestoreTimeScale();
    if (LevelEndAdShowRequested) {
        CPrefKeyManager::SetKeyVal(LastIntersitialTimeKey, static_cast<float>(GameNow()));  // a stored float
        LevelEndAdShowRequested = false;
    }
    ResetLevelFailCount();
    if (IAppScreens* ui = GameplayUI) ui->DestroyWinParticles();
    if (GetIsInstantGameplayLoad()) {
        AppState = EAppState::WaitLevelSwitch;
    } else {
        if (CGameManagerBase* gm = GameManager.Get()) gm->ReturnedToMainMenu();
        AppState = EAppState::MainMenu;
    }
    CLevelManagerBase* lm = LevelManager.Get();
    if (!lm) return;
    lm->NextLevel();
    AppState = GetStateAfterNextLevel();
}

EAppState CAppBase::GetStateAfterNextLevel() const {
    if (!GetIsInstantGameplayLoad()) return EAppState::MainMenu;
    // WaitLevelSwitch waits for the next scene; a scene with a further level object brings
    // none, so the instant mode goes to the menu, which loads that level behind it.
    const CLevelManagerBase* lm = LevelManager.Get();
    // With a GetMaxLevelCount of 3, a GetLevelInScene of 2 leads to MainMenu and one of 3 to
    // WaitLevelSwitch. Without a level manager the instant mode waits for a scene.
    return lm && lm->GetLevelInScene() < lm->GetMaxLevelCount() ? EAppState::MainMenu : EAppState::WaitLevelSwitch;
}

void CAppBase::PassLevel() {
    CGameManagerBase* gm = GameManager.Get();
    if (CAnalyticsManager* am = Analytics()) {
        // The button name depends on whether the game has ended, so it is chosen before the level
        // is ended below. The rest then follows the next-level button's path.
        am->LogButtonClick(gm && gm->GetIsGameEnded() ? CAnalyticsCommonButtonNames::SkipAfterGamePlay
                                                      : CAnalyticsCommonButtonNames::SkipOnGamePlay);
        am->OnLevelSkipped();
    }
    if (gm) gm->OnLevelSkipped();
    EndLevelImmadiate();
    OnNextLevelClicked();
}

void CAppBase::OnNextLevelWithWithMultipliedCoinClicked() {
    if (NextLevelWithWithMultipliedCoinClicked) return;
    NextLevelWithWithMultipliedCoinClicked = true;
    CAdsManager* ads = Ads();
    if (ads && ads->GetIsAdsEnabled()) {
        // The state first: a provider may answer from inside the request.
        AppState = EAppState::WaitForRewardedAdShowUp;
        RewardedAdShowupRefTimeSec = GameNow();
        rewarded_ad_hidden_ref_time_sec_ = -1.0f;
        ads->ShowRewardedVideoAds(EPlacementId::CoinMultiplierRewardedVideo, 0);
    } else {
        AppState = ProcessesRewardCollect(false);
    }
}

EAppState CAppBase::ProcessesRewardCollect(bool deliver_rewarded_coins) {
    if (CLevelManagerBase* lm = LevelManager.Get()) lm->NextLevel();
    if (deliver_rewarded_coins) DeliverRewardedCoins();
    if (CGameManagerBase* gm = GameManager.Get()) gm->ReturnedToMainMenu();
    // Nothing of the old result may stay over the next level of this scene.
    if (IAppScreens* ui = GameplayUI) ui->DestroyWinParticles();
    // Where the next-level button goes. The instant mode's MainMenuAfterSkip only switches the
    // menu: the next level object would never be loaded, and the ended level would be
    // "started" again behind it.
    return GetStateAfterNextLevel();
}

void CAppBase::DeliverRewardedCoins() {
    const CGameManagerBase* gm = GameManager.Get();
    if (!gm) return;
    // Only the part beyond the coins already collected: 40 coins with a multiplier of 3 give 40 *
    // (3 - 1) = 80 extra, and a multiplier of 1 gives none.
    const int32_t extra = gm->GetCoinCollected() * (static_cast<int32_t>(RewardedCoinMultiplier) - 1);
    // The coins are paid once: a screens controller credits them when their flight lands;
    // without one nothing flies, so they are paid here.
    if (!CGameManagerBase::GamePlayScreens)
        if (CUserPersistentData* upd = UserPersistentData.Get()) upd->AddCoins(extra);
    OnReceivedRewardedCoin(extra);
}

void CAppBase::OnReceivedRewardedCoin(int coin) {
    // Both positions are passed as zero vectors, since the reward comes from no particular place
    // in the level.
    if (CGameManagerBase* gm = GameManager.Get())
        gm->CollectReward(engine::Vec3{}, coin, engine::Vec2{}, true, RewardedCoinMoveDecreaseFactor);
}

// ---------------------------------------------------------------------------------------------
// The bus
// ---------------------------------------------------------------------------------------------

void CAppBase::UpdateObserver(CObserverArgs* obj) {
    if (!obj) return;
    if (obj->Key == CGameSubjects::ResetAllNonvolatileData) {
        ResetLevelFailCount();
        return;
    }
    if (obj->Key != CGameSubjects::AdsStatus) return;
    const auto* ad = dynamic_cast<const CAdsObserverArgs*>(obj);
    if (!ad) return;

    const bool waiting_for_video =
        AppState == EAppState::WaitForRewardedAdShowUp || AppState == EAppState::WaitRewardedVideoClose;
    if (waiting_for_video && ad->PlacementId == static_cast<int32_t>(EPlacementId::CoinMultiplierRewardedVideo)) {
        switch (ad->AdsDeliveryStatus) {
            case EAdsDeliveryStatus::Displayed:
                if (AppState != EAppState::WaitRewardedVideoClose) RewardedAdDisplayedRefTimeSec = UnscaledNow();
                AppState = EAppState::WaitRewardedVideoClose;
                break;
            case EAdsDeliveryStatus::SuccessfullyDelivered:
                AppState = EAppState::RewardedAdCompleteRewardReceived;
                break;
            case EAdsDeliveryStatus::Failed: AppState = EAppState::RewardedAdFailed; break;
            case EAdsDeliveryStatus::Hidden:
                if (AppState == EAppState::WaitRewardedVideoClose) rewarded_ad_hidden_ref_time_sec_ = GameNow();
                break;
            default: break;
        }
    }

    if (ad->AdType == EAdType::Intersitial) {
        switch (ad->AdsDeliveryStatus) {
            case EAdsDeliveryStatus::SuccessfullyDelivered:
            case EAdsDeliveryStatus::Failed:
            case EAdsDeliveryStatus::Hidden: LevelFinishAdClosed = true; break;
            case EAdsDeliveryStatus::Displayed:
                if (!LevelFinishAdShowed) LevelEndAdDisplayedRefTimeSec = UnscaledNow();
                LevelFinishAdShowed = true;
                break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Small services
// ---------------------------------------------------------------------------------------------

bool CAppBase::CheckIntersitialAdInterval(float last_intersitial_time) {
    // No minimum unless the ads manager's content sets one.
    if (const CAdsManager* ads = Ads())
        return ads->GetIsLevelEndIntersitialIntervalPassed(last_intersitial_time, static_cast<float>(GameNow()));
    return true;
}

// Called at each step of the main menu, so measuring is requested repeatedly until play begins.
// StopPerformanceMeasure ends it at the level's end, under the same switch.
void CAppBase::StartPerformanceMeasure() {
    if (!EnablePerformanceAnalyzier) return;
    if (CPerformanceAnalyzerBase* pa = CPerformanceAnalyzerBase::Instance) pa->SetPerformanceAnalyzerStart(true);
}

void CAppBase::StopPerformanceMeasure() {
    if (!EnablePerformanceAnalyzier) return;
    if (CPerformanceAnalyzerBase* pa = CPerformanceAnalyzerBase::Instance) pa->SetPerformanceAnalyzerStart(false);
}

int32_t CAppBase::GetTotalCoins() const {
    CUserPersistentData* upd = UserPersistentData.Get();
    return upd ? upd->GetTotalCoins() : 0;
}

// The score reported to analytics through the hook set in Awake is the player's coin total, 0
// without persistent data.
int32_t CAppBase::GetScore() { return GetTotalCoins(); }

void CAppBase::ShowMainMenuTotalCoins() {
    if (IAppScreens* ui = GameplayUI) ui->SetMainMenuTotalCoins(GetTotalCoins());
}

// Gives the same mapping the hook in Awake falls back to without a controller, so placement names
// do not depend on whether one is alive.
std::string CAppBase::GetRewardVideoAnalyticsPlacementId(int placement) {
    return CAdsManager::BaseRewardVideoAnalyticsPlacementId(placement);
}

void CAppBase::OnShowInventoryClicked() {
    if (IAppScreens* ui = GameplayUI) ui->ShowWeaponInventory();
}

void CAppBase::OnInventoryCloseClicked() {
    if (IAppScreens* ui = GameplayUI) ui->CloseWeaponInventory();
}

void CAppBase::SetSpecialSceneLoadRequest(int level_ind) {
    if (CSceneManagerBase* sm = SceneManager()) sm->SetSpecialSceneLoadRequestParams(true, level_ind);
}

float CAppBase::GetTimeSinceLevelLoad() const { return static_cast<float>(UnscaledNow() - LoadRefTimeSec); }

float CAppBase::GetCurrentLevelPlayTime() const { return static_cast<float>(UnscaledNow() - LevelStartTimeRefSec); }
