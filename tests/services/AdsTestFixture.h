// Shared pieces of the ads tests: an engine with the bus and an ads manager, recorders of
// AdsStatus publications and analytics calls, a scriptable provider that answers only when told to, and a probe
// caller that waits for the end of an ad with a time-out as the game's callers do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "services/CAdsManager.h"
#include "services/CAdsObserverArgs.h"
#include "services/CAnalyticsManager.h"
#include "services/IAdsProvider.h"
#include "services/SimulatedAdsProvider.h"

namespace adstest {

/// What happened, in order, across the bus, analytics and the log: "publish", "analytics", "log".
using Timeline = std::vector<std::string>;

/// Appends "log" to the timeline for every line.
class TimelineLogSink : public engine::ILogSink {
public:
    explicit TimelineLogSink(Timeline& t) : timeline_(&t) {}
    void Write(engine::LogChannel, std::string_view) override { timeline_->push_back("log"); }

private:
    Timeline* timeline_;
};

/// The analytics manager's ad operations, recorded as "LogAdRequest Intersitial LevelEndIntersitial".
/// It is never attached to a scene, so it has no back-ends.
class RecordingAnalytics : public CAnalyticsManager {
public:
    explicit RecordingAnalytics(Timeline& t) : timeline_(&t) {}
    void LogAdRequest(EAdType t, std::string_view p) override { Record("LogAdRequest", t, p); }
    void LogAdDiplayed(EAdType t, std::string_view p) override { Record("LogAdDiplayed", t, p); }
    void LogAdClosed(EAdType t, std::string_view p) override { Record("LogAdClosed", t, p); }
    void LogAdFailed(EAdType t, std::string_view p) override { Record("LogAdFailed", t, p); }
    void LogAdClicked(EAdType t, std::string_view p) override { Record("LogAdClicked", t, p); }
    void LogRewardFromRewardedAd(std::string_view p, int32_t reward) override {
        calls.push_back("LogRewardFromRewardedAd " + std::string(p) + " " + std::to_string(reward));
        timeline_->push_back("analytics");
    }
    std::vector<std::string> calls;

private:
    void Record(const char* op, EAdType t, std::string_view p) {
        calls.push_back(std::string(op) + " " + std::string(engine::EnumToName(t)) + " " + std::string(p));
        timeline_->push_back("analytics");
    }
    Timeline* timeline_;
};

/// One AdsStatus publication as it was received.
struct Status {
    EAdType type;
    EAdsDeliveryStatus status;
    int32_t placement;
    int32_t item_type;
    std::optional<CRewardBase> reward;
    /// the record's own answer for the upgrade video of item type 3
    bool upgrade3_delivered;
    /// unscaled seconds when it came
    float time;
};

/// Keeps every AdsStatus publication, in order.
class StatusRecorder : public IObserver {
public:
    explicit StatusRecorder(Timeline& t) : timeline_(&t) {}
    void Listen() { CSOA::Subscribe(CGameSubjects::AdsStatus, this, false); }
    void UpdateObserver(CObserverArgs* obj) override {
        timeline_->push_back("publish");
        auto* a = dynamic_cast<CAdsObserverArgs*>(obj);
        ASSERT_NE(a, nullptr) << "AdsStatus carried another record type";
        received.push_back({a->AdType, a->AdsDeliveryStatus, a->PlacementId, a->ItemType, a->RewardBase,
                            a->IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, 3),
                            static_cast<float>(engine::Ctx().time.GetUnscaledTime())});
    }
    /// the statuses received, without the rest
    std::vector<EAdsDeliveryStatus> Statuses() const {
        std::vector<EAdsDeliveryStatus> out;
        for (const Status& s : received) out.push_back(s.status);
        return out;
    }
    int Count(EAdsDeliveryStatus status) const {
        int n = 0;
        for (const Status& s : received) n += s.status == status ? 1 : 0;
        return n;
    }
    std::vector<Status> received;

private:
    Timeline* timeline_;
};

/// A provider under the test's control: it records the calls it gets and answers nothing by
/// itself, so it is also the provider that never answers.
class ScriptedAdsProvider : public engine::Component, public IAdsProvider {
    SA_COMPONENT(ScriptedAdsProvider)
public:
    bool banner_ready = false;
    bool rewarded_ready = false;
    bool intersitial_ready = false;
    /// "ShowIntersitialAd <placement> <level>", "RegisterBannerListener", ... in call order
    std::vector<std::string> calls;
    mutable int banner_ready_questions = 0;
    IRewardedVideoAdListener* rewarded = nullptr;
    IIntersitialAdListener* intersitial = nullptr;

    void Announce() {
        CAdsProviderObserverArgs args;
        args.AdsProvider = this;
        CSOA::Publish(CGameSubjects::AdsProviderInit, &args);
    }

    bool GetIsBannerReady() const override {
        ++banner_ready_questions;
        return banner_ready;
    }
    bool GetIsRewardedVideoReady() const override { return rewarded_ready; }
    bool GetIsIntersitialVideoReady() const override { return intersitial_ready; }
    void ShowRewardedVideo(const CRewardedAdsShowParamsBase& p) override { Record("ShowRewardedVideo", p); }
    void RegisterRewaredVideoListener(IRewardedVideoAdListener* l) override {
        rewarded = l;
        calls.push_back("RegisterRewaredVideoListener");
    }
    void ShowIntersitialAd(const CIntersitialAdsShowParamsBase& p) override { Record("ShowIntersitialAd", p); }
    void RegisterIntersitialListener(IIntersitialAdListener* l) override {
        intersitial = l;
        calls.push_back("RegisterIntersitialListener");
    }
    void ShowBannerAd(const CBannerAdsShowParamsBase& p) override { Record("ShowBannerAd", p); }
    void RegisterBannerListener(IBannerAdListener*) override { calls.push_back("RegisterBannerListener"); }
    void CancelShow(EAdType type) override { calls.push_back("CancelShow " + std::string(engine::EnumToName(type))); }

private:
    void Record(const char* op, const CAdsShowParamsBase& p) {
        calls.push_back(std::string(op) + " " + p.Placement + " " + std::to_string(p.Level));
    }
};

/// Asks for one ad and waits for its end the way the level-end flow does: done at a closing
/// status (delivered, failed or hidden); given up (and cancelled at the provider) when nothing
/// closes it within TimeoutSec of unscaled time.
class ProbeCaller : public engine::Component, public IObserver {
    SA_COMPONENT(ProbeCaller)
public:
    enum class EOutcome { Idle, Waiting, Closed, TimedOut };
    float TimeoutSec = 10.0f;
    /// give the request up at the provider on timing out, as the game's callers do
    bool CancelAtTimeout = true;
    EOutcome Outcome = EOutcome::Idle;
    EAdsDeliveryStatus ClosingStatus = EAdsDeliveryStatus::Unknown;
    bool SawDisplayed = false;
    bool SawReward = false;

    void Awake() override { CSOA::Subscribe(CGameSubjects::AdsStatus, this, false); }
    void Request(EAdType type) {
        type_ = type;
        Outcome = EOutcome::Waiting;
        started_ = engine::Ctx().time.GetUnscaledTime();
        if (type == EAdType::Intersitial) CAdsManager::Instance->ShowLevelEndIntersitialAd();
        else CAdsManager::Instance->ShowCoinMultiplierRewardedVideoAd();
    }
    void Update() override {
        if (Outcome == EOutcome::Waiting && engine::Ctx().time.GetUnscaledTime() - started_ > TimeoutSec) {
            Outcome = EOutcome::TimedOut;
            if (CancelAtTimeout && CAdsManager::Instance) CAdsManager::Instance->CancelShow(type_);
        }
    }
    void UpdateObserver(CObserverArgs* obj) override {
        auto* a = dynamic_cast<CAdsObserverArgs*>(obj);
        if (!a || Outcome != EOutcome::Waiting || a->AdType != type_) return;
        if (a->AdsDeliveryStatus == EAdsDeliveryStatus::Displayed) SawDisplayed = true;
        if (a->AdsDeliveryStatus == EAdsDeliveryStatus::SuccessfullyDelivered) SawReward = true;
        // A rewarded video ends with its hidden status; the delivery comes just before.
        const bool closes =
            a->AdsDeliveryStatus == EAdsDeliveryStatus::Failed || a->AdsDeliveryStatus == EAdsDeliveryStatus::Hidden ||
            (type_ == EAdType::Intersitial && a->AdsDeliveryStatus == EAdsDeliveryStatus::SuccessfullyDelivered);
        if (closes) {
            Outcome = EOutcome::Closed;
            ClosingStatus = a->AdsDeliveryStatus;
        }
    }

private:
    EAdType type_ = EAdType::Intersitial;
    float started_ = 0.0f;
};

/// An engine with the bus, one ads manager (ads on) and the captured log; the provider is up
/// to each test. Frames are `kDt` seconds long.
class AdsFixture : public ::testing::Test {
protected:
    static constexpr float kDt = 0.25f;  // exact in binary, so clocks add up without drift

    void SetUp() override {
        ctx.log.AddSink(&log);
        ctx.log.AddSink(&timeline_sink);
        ctx.time.SetMaximumDeltaTime(1000.0f);
        CAnalyticsManager::AnalyticsManagerInstance = &analytics;
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine->CreateActiveScene("startup");
        engine->ActiveScene().CreateObject("SubjectCreator").AddComponent<CSubjectCreator>();
        statuses.Listen();
    }
    void TearDown() override {
        engine.reset();
        CAnalyticsManager::AnalyticsManagerInstance = nullptr;
        CAdsManager::RewardVideoAnalyticsPlacementIdSource = nullptr;
        CAdsManager::ShowAdsTestWindow = nullptr;
        CAdsManager::IsEditor = false;
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        SimulatedAdsProvider::Headless = true;
    }

    /// A manager on its own root object; `configure` sets its authored fields before Awake.
    template <class F>
    CAdsManager& AddManager(F configure) {
        engine::SceneObject& o = engine->ActiveScene().CreateObject("AdsManager");
        o.SetActive(false);
        auto& m = o.AddComponent<CAdsManager>();
        configure(m);
        o.SetActive(true);
        return m;
    }
    CAdsManager& AddManager() {
        return AddManager([](CAdsManager& m) { m.AdsEnabled = true; });
    }
    ScriptedAdsProvider& AddScriptedProvider(bool announce = true) {
        auto& p = engine->ActiveScene().CreateObject("ScriptedProvider").AddComponent<ScriptedAdsProvider>();
        if (announce) p.Announce();
        return p;
    }
    /// The simulated provider in `mode`; it announces itself in the next frame's Start.
    template <class F>
    SimulatedAdsProvider& AddSimulatedProvider(ESimulatedAdsMode mode, F configure) {
        SimulatedAdsProvider::Mode = mode;
        engine::SceneObject& o = engine->ActiveScene().CreateObject("AdsProvider");
        o.SetActive(false);
        auto& p = o.AddComponent<SimulatedAdsProvider>();
        configure(p);
        o.SetActive(true);
        return p;
    }
    SimulatedAdsProvider& AddSimulatedProvider(ESimulatedAdsMode mode) {
        return AddSimulatedProvider(mode, [](SimulatedAdsProvider&) {});
    }
    ProbeCaller& AddProbe(float timeout_sec) {
        auto& p = engine->ActiveScene().CreateObject("Probe").AddComponent<ProbeCaller>();
        p.TimeoutSec = timeout_sec;
        return p;
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine->Tick(kDt);
    }
    void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kDt + 0.5f)); }
    /// Steps until `done()` or `max_seconds` of frames; returns whether it got done.
    template <class F>
    bool StepUntil(F done, float max_seconds) {
        for (float t = 0; t < max_seconds; t += kDt) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    float Now() const { return ctx.time.GetUnscaledTime(); }

    Timeline timeline;
    engine::CaptureLogSink log;  // the sinks outlive ctx, which points at them
    TimelineLogSink timeline_sink{timeline};
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    RecordingAnalytics analytics{timeline};
    std::unique_ptr<engine::StandardEngine> engine;
    StatusRecorder statuses{timeline};
};

}  // namespace adstest
