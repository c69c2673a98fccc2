// SimulatedAdsProvider: our own stand-in for an ad-mediation SDK. It loads each ad type with a
// latency and a fill rate, retries failed loads with exponential back-off, shows interstitials
// and rewarded videos on an in-game ad screen and reports to its listeners in the order a real
// SDK does, so every branch of the ad flow can be run on this machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "services/AdsTypes.h"
#include "services/IAdsProvider.h"

class SimulatedAdScreen;

/// How the simulated network behaves for the whole run; the command line's `--ads` names them.
enum class ESimulatedAdsMode : int32_t {
    /// loads fill after LoadLatencySec (with FillRate), ads show and complete
    Fill = 0,
    /// no load ever fills: the provider keeps retrying and every show fails as not loaded
    NoFill = 1,
    /// loads fill, but every interstitial and rewarded video fails to display
    Fail = 2,
    /// as Fill with SlowLoadLatencySec and SlowShowDelaySec, to run into the callers' time-outs
    Slow = 3,
    /// the provider stays out of the run: it never announces itself
    Off = 4,
    /// as Fill, but once an ad is on screen nothing more is reported: no reward, no hidden (as
    /// an SDK whose app went to the background), so callers must time out after the display
    Hang = 5,
};

SA_ENUM_NAMES(ESimulatedAdsMode, {ESimulatedAdsMode::Fill, "fill"}, {ESimulatedAdsMode::NoFill, "nofill"},
              {ESimulatedAdsMode::Fail, "fail"}, {ESimulatedAdsMode::Slow, "slow"}, {ESimulatedAdsMode::Off, "off"},
              {ESimulatedAdsMode::Hang, "hang"});

/// The error codes the provider hands to the failed-to-display callbacks.
enum class ESimulatedAdsError : int32_t {
    /// shown while no ad of that type was loaded
    NotLoaded = 1,
    /// shown while another full-screen ad was up
    AlreadyShowing = 2,
    /// the ad was loaded but could not be displayed (mode fail)
    DisplayFailed = 3,
    /// the caller gave the request up before the ad opened (CancelShow); the ad stays loaded
    Cancelled = 4,
};

/// Put one on a root object of the start-up scene, next to the subject creator and the ads
/// manager. The first one becomes Instance, survives scene loads and announces itself on
/// AdsProviderInit in its Start (so every start-up component is awake to hear it); later ones
/// stay silent. All its clocks are unscaled, because
/// ads play while the game is paused through the time scale.
///
/// Each ad type (interstitial, rewarded video, banner) has one slot, loaded on its own: at most
/// one load in flight per type, no new load while a full-screen ad is showing, and after the n-th
/// failed load in a row the next one starts 2^min(6, n) seconds later (2 s, 4 s, ... 64 s).
/// A shown ad is used up and its slot loads again once the ad has closed.
///
/// Show requests are answered from Update, never inside the Show call: displayed, then (for a
/// rewarded video that ran its full duration) the reward, then hidden; or failed to display.
/// The reward callback is the only path to a reward and runs at most once per shown video. A
/// request cancelled before its ad opened is answered failed to display (error Cancelled).
class SimulatedAdsProvider : public engine::Component, public IAdsProvider {
    SA_COMPONENT(SimulatedAdsProvider)
public:
    /// The run's mode. The program sets it from `--ads fill|nofill|fail|slow|off|hang` before the
    /// start-up scene loads; it is read when the provider starts. Default Fill.
    static inline ESimulatedAdsMode Mode = ESimulatedAdsMode::Fill;
    /// Headless runs have nobody to press the close button: the ad closes itself at the end of
    /// its countdown. The program sets it false when it runs with a window, where the player
    /// closes the ad. Default true.
    static inline bool Headless = true;
    /// the first provider created, the one that announces itself; null before that and once it
    /// is destroyed
    static inline SimulatedAdsProvider* Instance = nullptr;

    /// the cap of the retry delay's exponent: delays stop growing at 2^6 = 64 s
    static constexpr int32_t MaxRetryExponent = 6;
    /// Seconds to wait after `failed_loads` (>= 1) failed loads in a row: 2^min(6, n).
    static float RetryDelaySec(int32_t failed_loads);

    // --- authored tuning (content), seconds of unscaled time ------------------------------

    /// load time of one ad in modes fill and fail; typically 0.5 .. 3
    float LoadLatencySec = 1.0f;
    /// load time in mode slow; longer than the loading screen's and the callers' waits
    float SlowLoadLatencySec = 12.0f;
    /// chance that a load fills, 0 .. 1, in modes fill, fail and slow (nofill uses 0)
    float FillRate = 1.0f;
    /// from a show request to the ad on screen (the SDK opening its screen); typically 0.1 .. 1
    float ShowDelaySec = 0.25f;
    /// the same in mode slow
    float SlowShowDelaySec = 6.0f;
    /// how long an interstitial plays before it can close by itself; typically 5
    float IntersitialDurationSec = 5.0f;
    /// how long a rewarded video must play to pay out; typically 15 .. 30
    float RewardedVideoDurationSec = 15.0f;
    /// what the reward callback reports (the game pays its own amounts)
    std::string RewardLabel = "Coin";
    int32_t RewardAmount = 100;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// Takes the run's Mode and announces the provider, unless the mode is Off.
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- IAdsProvider ------------------------------------------------------------------------

    bool GetIsBannerReady() const override { return IsLoaded(EAdType::Banner); }
    bool GetIsRewardedVideoReady() const override { return IsLoaded(EAdType::RewardedVideo); }
    bool GetIsIntersitialVideoReady() const override { return IsLoaded(EAdType::Intersitial); }
    void ShowRewardedVideo(const CRewardedAdsShowParamsBase& param) override;
    void RegisterRewaredVideoListener(IRewardedVideoAdListener* callback) override {
        rewarded_listener_.Reset(callback);
    }
    void ShowIntersitialAd(const CIntersitialAdsShowParamsBase& param) override;
    void RegisterIntersitialListener(IIntersitialAdListener* callback) override {
        intersitial_listener_.Reset(callback);
    }
    void ShowBannerAd(const CBannerAdsShowParamsBase& param) override;
    void RegisterBannerListener(IBannerAdListener* callback) override { banner_listener_.Reset(callback); }
    /// Drops the request while its ad is still opening (it keeps its fill) and answers it as
    /// failed with Cancelled in the next Update; an ad on screen goes on.
    void CancelShow(EAdType type) override;

    // --- the ad screen and diagnostics ---------------------------------------------------------

    /// The player pressed the ad screen's close button. A rewarded video closed before the end
    /// of its countdown pays nothing.
    void CloseShowingAd();
    /// Pretends the player tapped the showing ad (the clicked callback); ignored when none is up.
    void ClickShowingAd();
    /// a full-screen ad is being opened or is on screen
    bool IsShowingFullScreenAd() const { return showing_.has_value(); }
    /// seconds left on the showing ad's countdown; 0 when none is on screen
    float GetCountdownSec() const;
    /// the ad screen of the showing ad, or null
    SimulatedAdScreen* GetAdScreen() const;

    enum class ESlotState : uint8_t { Idle, Loading, Loaded, WaitingToRetry };
    struct SlotInfo {
        ESlotState State = ESlotState::Idle;
        /// failed loads in a row; back to 0 on a fill
        int32_t FailedLoads = 0;
        /// loads ever started
        int32_t LoadsStarted = 0;
        /// unscaled time the current load or retry wait ends
        double DueTimeSec = 0.0;
    };
    SlotInfo GetSlot(EAdType type) const { return slots_[SlotIndex(type)].Info; }
    /// the ad-unit identifier of a type's slot, reported as the ad id in every callback
    const std::string& GetAdUnitId(EAdType type) const { return slots_[SlotIndex(type)].AdUnitId; }
    /// the mode this provider runs in (Mode as it was when it started)
    ESimulatedAdsMode GetRunMode() const { return run_mode_; }

private:
    enum class EShowPhase : uint8_t { Opening, OnScreen };
    struct CSlot {
        EAdType Type = EAdType::Intersitial;
        std::string AdUnitId;
        SlotInfo Info;
    };
    struct CShowing {
        EAdType Type = EAdType::Intersitial;
        EShowPhase Phase = EShowPhase::Opening;
        /// unscaled time the phase ends: the ad opens, or its countdown runs out
        double PhaseEndSec = 0.0;
        bool CountdownDone = false;
        bool RewardGranted = false;
    };
    /// an answer to a show request waiting for the next Update: a banner displayed, or a failure
    struct CPendingReport {
        EAdType Type = EAdType::Intersitial;
        bool Displayed = false;
        ESimulatedAdsError Error = ESimulatedAdsError::NotLoaded;
    };

    static size_t SlotIndex(EAdType type) { return static_cast<size_t>(type); }
    bool IsLoaded(EAdType type) const { return slots_[SlotIndex(type)].Info.State == ESlotState::Loaded; }
    template <class OnRewarded, class OnIntersitial, class OnBanner>
    void Notify(EAdType type, OnRewarded rewarded, OnIntersitial intersitial, OnBanner banner);
    void ShowFullScreen(EAdType type);
    void ReportPending();
    void AdvanceShowing(double now);
    void AdvanceLoads(double now);
    void FinishLoad(CSlot& slot, double now);
    void OpenScreen();
    void CloseScreen();
    void EndShowing();
    float LatencySec() const;
    float ShowDelay() const;
    float DurationSec(EAdType type) const;

    void ReportDisplayed(EAdType type);
    void ReportHidden(EAdType type);
    void ReportClicked(EAdType type);
    void ReportFailed(EAdType type, ESimulatedAdsError error);

    std::array<CSlot, 3> slots_;
    std::optional<CShowing> showing_;
    std::vector<CPendingReport> pending_reports_;
    std::vector<CPendingReport> reporting_;  // the batch being reported, so reports may queue more
    engine::Ref<engine::SceneObject> screen_object_;
    engine::Ref<SimulatedAdScreen> screen_;
    CAdsPeerRef<IRewardedVideoAdListener> rewarded_listener_;
    CAdsPeerRef<IIntersitialAdListener> intersitial_listener_;
    CAdsPeerRef<IBannerAdListener> banner_listener_;
    ESimulatedAdsMode run_mode_ = ESimulatedAdsMode::Fill;
    bool announced_ = false;
    /// the ad screen holds the pointer (Input::SetPointerOverlay) until it closes
    bool overlay_on_ = false;
};
