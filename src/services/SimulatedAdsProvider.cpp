// The simulated ad provider: per-type load slots with latency, fill rate and back-off, the
// full-screen show sequence and the callbacks it reports.
#include "services/SimulatedAdsProvider.h"

#include <algorithm>

#include "engine/context/Context.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/Time.h"
#include "services/CAdsObserverArgs.h"
#include "services/CPlacementMapper.h"
#include "services/SimulatedAdScreen.h"

namespace {

std::string_view AdTypeName(EAdType type) { return engine::EnumToName(type); }

}  // namespace

float SimulatedAdsProvider::RetryDelaySec(int32_t failed_loads) {
    const int32_t exponent = std::clamp(failed_loads, 0, MaxRetryExponent);
    return static_cast<float>(1 << exponent);
}

void SimulatedAdsProvider::VisitFields(engine::FieldVisitor& v) {
    v("LoadLatencySec", LoadLatencySec);
    v("SlowLoadLatencySec", SlowLoadLatencySec);
    v("FillRate", FillRate);
    v("ShowDelaySec", ShowDelaySec);
    v("SlowShowDelaySec", SlowShowDelaySec);
    v("IntersitialDurationSec", IntersitialDurationSec);
    v("RewardedVideoDurationSec", RewardedVideoDurationSec);
    v("RewardLabel", RewardLabel);
    v("RewardAmount", RewardAmount);
}

void SimulatedAdsProvider::Awake() {
    // One ad unit per ad type, as mediation SDKs are set up; the ids name the game's main
    // placement of each type.
    slots_[SlotIndex(EAdType::RewardedVideo)] = {
        EAdType::RewardedVideo,
        std::string(CPlacementMapper::GetAdUnitIdentifier(EPlacementId::CoinMultiplierRewardedVideo)),
        {}};
    slots_[SlotIndex(EAdType::Banner)] = {
        EAdType::Banner, std::string(CPlacementMapper::GetAdUnitIdentifier(EPlacementId::GenericBanner)), {}};
    slots_[SlotIndex(EAdType::Intersitial)] = {
        EAdType::Intersitial,
        std::string(CPlacementMapper::GetAdUnitIdentifier(EPlacementId::LevelEndIntersitial)),
        {}};
    pending_reports_.reserve(8);
    reporting_.reserve(8);
    if (!Instance) Instance = this;
    GetEngine().DontDestroyOnLoad(GetSceneObject());
}

void SimulatedAdsProvider::Start() {
    run_mode_ = Mode;
    if (Instance != this) return;
    engine::Log& log = engine::Ctx().log;
    if (run_mode_ == ESimulatedAdsMode::Off) {
        log.Info("Simulated ads provider: off, no provider announced");
        return;
    }
    log.Info("Simulated ads provider: mode " + std::string(engine::EnumToName(run_mode_)));
    announced_ = true;
    CAdsProviderObserverArgs args;
    args.AdsProvider = this;
    CSOA::Publish(CGameSubjects::AdsProviderInit, &args);
}

void SimulatedAdsProvider::OnDestroy() {
    CloseScreen();
    if (Instance == this) Instance = nullptr;
}

void SimulatedAdsProvider::Update() {
    if (!announced_) return;
    const double now = UnscaledNow();
    ReportPending();
    AdvanceShowing(now);
    AdvanceLoads(now);
}

// --- loading -------------------------------------------------------------------------------

float SimulatedAdsProvider::LatencySec() const {
    return run_mode_ == ESimulatedAdsMode::Slow ? SlowLoadLatencySec : LoadLatencySec;
}

float SimulatedAdsProvider::ShowDelay() const {
    return run_mode_ == ESimulatedAdsMode::Slow ? SlowShowDelaySec : ShowDelaySec;
}

float SimulatedAdsProvider::DurationSec(EAdType type) const {
    return type == EAdType::RewardedVideo ? RewardedVideoDurationSec : IntersitialDurationSec;
}

void SimulatedAdsProvider::AdvanceLoads(double now) {
    for (CSlot& slot : slots_) {
        SlotInfo& info = slot.Info;
        if (info.State == ESlotState::Loading && now >= info.DueTimeSec) FinishLoad(slot, now);
        if (info.State == ESlotState::WaitingToRetry && now >= info.DueTimeSec) info.State = ESlotState::Idle;
        // A load in flight may finish while an ad shows; a new one waits until the ad is gone,
        // as SDKs hold the network for the playing ad.
        if (info.State == ESlotState::Idle && !IsShowingFullScreenAd()) {
            info.State = ESlotState::Loading;
            info.DueTimeSec = now + LatencySec();
            ++info.LoadsStarted;
        }
    }
}

void SimulatedAdsProvider::FinishLoad(CSlot& slot, double now) {
    SlotInfo& info = slot.Info;
    const float fill_rate = run_mode_ == ESimulatedAdsMode::NoFill ? 0.0f : FillRate;
    const bool filled = fill_rate >= 1.0f || (fill_rate > 0.0f && engine::Ctx().random.Value() < fill_rate);
    engine::Log& log = engine::Ctx().log;
    if (filled) {
        info.State = ESlotState::Loaded;
        info.FailedLoads = 0;
        log.Info("Simulated ads provider: " + std::string(AdTypeName(slot.Type)) + " loaded");
        return;
    }
    ++info.FailedLoads;
    info.State = ESlotState::WaitingToRetry;
    const float delay = RetryDelaySec(info.FailedLoads);
    info.DueTimeSec = now + delay;
    log.Info("Simulated ads provider: " + std::string(AdTypeName(slot.Type)) + " not filled, retry in " +
             std::to_string(static_cast<int>(delay)) + " s");
}

// --- showing -------------------------------------------------------------------------------

void SimulatedAdsProvider::ShowIntersitialAd(const CIntersitialAdsShowParamsBase& /*param*/) {
    ShowFullScreen(EAdType::Intersitial);
}

void SimulatedAdsProvider::ShowRewardedVideo(const CRewardedAdsShowParamsBase& /*param*/) {
    ShowFullScreen(EAdType::RewardedVideo);
}

void SimulatedAdsProvider::ShowFullScreen(EAdType type) {
    // Failures are queued for the next Update: the caller records its request after this call
    // returns, and the report must name that request.
    if (IsShowingFullScreenAd()) {
        pending_reports_.push_back({type, false, ESimulatedAdsError::AlreadyShowing});
        return;
    }
    if (!IsLoaded(type)) {
        pending_reports_.push_back({type, false, ESimulatedAdsError::NotLoaded});
        return;
    }
    slots_[SlotIndex(type)].Info.State = ESlotState::Idle;  // used up; reloads after the ad
    CShowing showing;
    showing.Type = type;
    showing.PhaseEndSec = UnscaledNow() + ShowDelay();
    showing_ = showing;
}

void SimulatedAdsProvider::CancelShow(EAdType type) {
    // Only a request still opening can be given up: one on screen belongs to the player now.
    if (!showing_ || showing_->Type != type || showing_->Phase != EShowPhase::Opening) return;
    showing_.reset();
    // Never shown, so not used up; nothing reloads while an ad is opening, so the slot is as
    // the show left it.
    slots_[SlotIndex(type)].Info.State = ESlotState::Loaded;
    pending_reports_.push_back({type, false, ESimulatedAdsError::Cancelled});
    engine::Ctx().log.Info("Simulated ads provider: " + std::string(AdTypeName(type)) +
                           " show cancelled before it opened");
}

void SimulatedAdsProvider::ShowBannerAd(const CBannerAdsShowParamsBase& /*param*/) {
    // A banner stays loaded once shown: it refreshes in place and never covers the game.
    if (IsLoaded(EAdType::Banner)) pending_reports_.push_back({EAdType::Banner, true, ESimulatedAdsError::NotLoaded});
    else pending_reports_.push_back({EAdType::Banner, false, ESimulatedAdsError::NotLoaded});
}

void SimulatedAdsProvider::ReportPending() {
    if (pending_reports_.empty()) return;
    // A listener may ask for another ad while it is told of this one; that answer waits for the
    // next frame, so swap the batch out before reporting it.
    reporting_.swap(pending_reports_);
    for (const CPendingReport& report : reporting_) {
        if (report.Displayed) ReportDisplayed(report.Type);
        else ReportFailed(report.Type, report.Error);
    }
    reporting_.clear();
}

void SimulatedAdsProvider::AdvanceShowing(double now) {
    if (!showing_) return;
    CShowing& showing = *showing_;
    if (showing.Phase == EShowPhase::Opening) {
        if (now < showing.PhaseEndSec) return;
        if (run_mode_ == ESimulatedAdsMode::Fail) {
            const EAdType type = showing.Type;
            EndShowing();
            ReportFailed(type, ESimulatedAdsError::DisplayFailed);
            return;
        }
        showing.Phase = EShowPhase::OnScreen;
        showing.PhaseEndSec = now + DurationSec(showing.Type);
        OpenScreen();
        ReportDisplayed(showing.Type);
        // The listener may have closed the ad from inside the callback, or closed it and asked
        // for the next one.
        if (!showing_ || showing_->Phase != EShowPhase::OnScreen) return;
    }
    if (screen_) screen_->SetCountdown(GetCountdownSec());
    if (!showing_->CountdownDone && now >= showing_->PhaseEndSec) {
        showing_->CountdownDone = true;
        // A hanging provider says nothing more once the ad is up, not even the reward.
        const bool silent = run_mode_ == ESimulatedAdsMode::Hang;
        if (showing_->Type == EAdType::RewardedVideo && !showing_->RewardGranted && !silent) {
            showing_->RewardGranted = true;
            CRewardBase reward;
            reward.Label = RewardLabel;
            reward.Amount = RewardAmount;
            reward.IsValid = true;
            if (auto* listener = rewarded_listener_.Get())
                listener->OnReceivedRewardFromRewardedAd(GetAdUnitId(EAdType::RewardedVideo), reward);
        }
        if (Headless && showing_) CloseShowingAd();
    }
}

float SimulatedAdsProvider::GetCountdownSec() const {
    if (!showing_ || showing_->Phase != EShowPhase::OnScreen) return 0.0f;
    return static_cast<float>(std::max(0.0, showing_->PhaseEndSec - UnscaledNow()));
}

SimulatedAdScreen* SimulatedAdsProvider::GetAdScreen() const { return screen_.Get(); }

void SimulatedAdsProvider::CloseShowingAd() {
    if (!showing_ || showing_->Phase != EShowPhase::OnScreen) return;
    const EAdType type = showing_->Type;
    EndShowing();
    if (run_mode_ == ESimulatedAdsMode::Hang) {
        engine::Ctx().log.Info("Simulated ads provider: " + std::string(AdTypeName(type)) +
                               " closed, not reported (mode hang)");
        return;
    }
    ReportHidden(type);
}

void SimulatedAdsProvider::ClickShowingAd() {
    if (!showing_ || showing_->Phase != EShowPhase::OnScreen) return;
    ReportClicked(showing_->Type);
}

void SimulatedAdsProvider::EndShowing() {
    showing_.reset();
    CloseScreen();
}

void SimulatedAdsProvider::OpenScreen() {
    CloseScreen();
    // Under the provider's own object, so a scene load during the ad does not take it away.
    engine::SceneObject& object = GetScene().CreateObject("AdScreen", &GetSceneObject());
    SimulatedAdScreen& screen = SimulatedAdScreen::Build(object, *this, showing_->Type);
    screen_object_ = &object;
    screen_ = &screen;
    screen.SetCountdown(GetCountdownSec());
    // The ad covers the game as an ad SDK's own screen would: a touch on it is the ad's alone.
    engine::Ctx().input.SetPointerOverlay(true);
    overlay_on_ = true;
}

void SimulatedAdsProvider::CloseScreen() {
    if (overlay_on_) engine::Ctx().input.SetPointerOverlay(false);
    overlay_on_ = false;
    if (engine::SceneObject* object = screen_object_.Get()) GetEngine().Destroy(object);
    screen_object_.Reset();
    screen_.Reset();
}

// --- callbacks -----------------------------------------------------------------------------

// Hands a report to the listener of the ad's kind, while that listener is still there.
template <class OnRewarded, class OnIntersitial, class OnBanner>
void SimulatedAdsProvider::Notify(EAdType type, OnRewarded rewarded, OnIntersitial intersitial, OnBanner banner) {
    switch (type) {
        case EAdType::RewardedVideo:
            if (auto* l = rewarded_listener_.Get()) rewarded(*l);
            break;
        case EAdType::Intersitial:
            if (auto* l = intersitial_listener_.Get()) intersitial(*l);
            break;
        case EAdType::Banner:
            if (auto* l = banner_listener_.Get()) banner(*l);
            break;
    }
}

void SimulatedAdsProvider::ReportDisplayed(EAdType type) {
    const std::string& id = GetAdUnitId(type);
    Notify(
        type, [&](IRewardedVideoAdListener& l) { l.OnRewardedVideoDisplayed(id); },
        [&](IIntersitialAdListener& l) { l.OnIntersitialAdDisplayed(id); },
        [&](IBannerAdListener& l) { l.OnBannerAdDisplayed(id); });
}

void SimulatedAdsProvider::ReportHidden(EAdType type) {
    const std::string& id = GetAdUnitId(type);
    Notify(
        type, [&](IRewardedVideoAdListener& l) { l.OnRewardedVideoHidden(id); },
        [&](IIntersitialAdListener& l) { l.OnIntersitialAdHidden(id); },
        [&](IBannerAdListener& l) { l.OnBannerAdHidden(id); });
}

void SimulatedAdsProvider::ReportClicked(EAdType type) {
    const std::string& id = GetAdUnitId(type);
    Notify(
        type, [&](IRewardedVideoAdListener& l) { l.OnRewardedVideoClicked(id); },
        [&](IIntersitialAdListener& l) { l.OnIntersitialAdClicked(id); },
        [&](IBannerAdListener& l) { l.OnBannerAdClicked(id); });
}

void SimulatedAdsProvider::ReportFailed(EAdType type, ESimulatedAdsError error) {
    const std::string& id = GetAdUnitId(type);
    const int code = static_cast<int>(error);
    engine::Ctx().log.Info("Simulated ads provider: " + std::string(AdTypeName(type)) + " failed to display, error " +
                           std::to_string(code));
    Notify(
        type, [&](IRewardedVideoAdListener& l) { l.OnRewardedVideoFailedToDisplay(id, code); },
        [&](IIntersitialAdListener& l) { l.OnIntersitialAdFailedToDisplay(id, code); },
        [&](IBannerAdListener& l) { l.OnBannerAdFailedToDisplay(id, code); });
}
