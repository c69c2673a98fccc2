// The ad flows through the ads manager against the simulated provider in each mode: load
// latency and back-off, the ad screen, the listener order, rewards only through the reward
// callback, failures when not loaded, and callers that time out when nothing answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AdsTestFixture.h"
#include "engine/ui/UiSystem.h"
#include "services/SimulatedAdScreen.h"

namespace {

using adstest::AdsFixture;
using adstest::ProbeCaller;
using adstest::Status;
using Outcome = ProbeCaller::EOutcome;
using S = EAdsDeliveryStatus;
using Slot = SimulatedAdsProvider::ESlotState;

/// A manager with ads on and the simulated provider, with round tuning values: loads take 1 s,
/// an ad opens 0.5 s after its request and plays 2 s (interstitial) or 3 s (rewarded video).
class SimulatedAdsTest : public AdsFixture {
protected:
    // Builds one manager and one provider for a test and keeps them in m and p, so it is meant to
    // run once per test. Headless decides how an ad ends: with true it closes by itself when its
    // time is up, with false it stays until the close button is pressed. Tests that press buttons
    // or touch the screen therefore pass false.
    SimulatedAdsProvider& Start(ESimulatedAdsMode mode, bool headless = true) {
        // Headless is a static of the provider class, not a setting of one instance, so it is
        // written on each call and before the provider exists.
        SimulatedAdsProvider::Headless = headless;
        m = &AddManager();
        // The callback's parameter hides the member p, which is assigned only after
        // AddSimulatedProvider returns. The tuning goes through the callback so that it is in
        // place before the first frame, when the first loads start.
        p = &AddSimulatedProvider(mode, [&](SimulatedAdsProvider& p) {
            p.LoadLatencySec = 1.0f;
            p.SlowLoadLatencySec = 12.0f;
            p.ShowDelaySec = 0.5f;
            p.SlowShowDelaySec = 6.0f;
            p.IntersitialDurationSec = 2.0f;
            p.RewardedVideoDurationSec = 3.0f;
        });
        Step();  // Start: the provider announces itself
        return *p;
    }
    // Asks the manager, not the provider, so it also covers the path between them. Any type other
    // than Intersitial is answered with the rewarded video's state, so it can't be used to wait
    // for a banner.
    bool WaitReady(EAdType type, float max_seconds = 5.0f) {
        return StepUntil(
            [&] { return type == EAdType::Intersitial ? m->GetHasIntersitialAd() : m->GetHasRewardedVideoReady(); },
            max_seconds);
    }
    // Counts everything received since the list was last cleared, whatever the ad type. A status
    // left from an earlier ad satisfies the wait at once, so tests that play several ads in a loop
    // clear the list first.
    bool WaitFor(S status, float max_seconds = 10.0f) {
        return StepUntil([&] { return statuses.Count(status) > 0; }, max_seconds);
    }
    // Needs at least one received status, since back() on an empty vector is undefined. Tests call
    // it after a wait or a size check that has been asserted.
    const Status& Last() const { return statuses.received.back(); }

    // Both stay null until a test sets them. They only refer to what the fixture's Add functions
    // return, and nothing here deletes them.
    CAdsManager* m = nullptr;
    SimulatedAdsProvider* p = nullptr;
};

TEST_F(SimulatedAdsTest, AnnouncesItselfAndLoadsEveryAdTypeAfterItsLatency) {
    Start(ESimulatedAdsMode::Fill);
    EXPECT_EQ(m->AdsProvider.Get(), p);
    EXPECT_TRUE(log.Contains("Simulated ads provider: mode fill"));
    EXPECT_FALSE(m->GetIsAdsLoaded());
    const float started = Now();
    ASSERT_TRUE(StepUntil([&] { return m->GetIsAdsLoaded(); }, 5.0f));
    // A frame is 0.25 s. The loads begin in the frame stepped by Start, so four more frames make
    // exactly 1 s. Quarters are exact in binary, so times can be compared without a wide
    // tolerance.
    EXPECT_FLOAT_EQ(Now() - started, 1.0f);
    for (EAdType t : {EAdType::RewardedVideo, EAdType::Banner, EAdType::Intersitial}) {
        EXPECT_EQ(p->GetSlot(t).LoadsStarted, 1) << "one load in flight per type, never two";
        EXPECT_EQ(p->GetSlot(t).State, Slot::Loaded);
    }
    EXPECT_EQ(p->GetAdUnitId(EAdType::Intersitial), "idlevelendintersitial");
    EXPECT_EQ(p->GetAdUnitId(EAdType::RewardedVideo), "idcoinmulitplierrv");
    EXPECT_EQ(p->GetAdUnitId(EAdType::Banner), "idgenericbanner");
}

TEST_F(SimulatedAdsTest, IntersitialPlaysOnTheAdScreenThenHidesAndReloadsAfterIt) {
    Start(ESimulatedAdsMode::Fill);
    ASSERT_TRUE(WaitReady(EAdType::Intersitial));
    const float requested = Now();
    m->ShowLevelEndIntersitialAd();
    EXPECT_TRUE(statuses.received.empty()) << "answers come from the provider's frame, not the call";

    ASSERT_TRUE(WaitFor(S::Displayed));
    // The request time is the reference for the whole ad: it opens at +0.5 s, plays 2 s and
    // reports Hidden at +2.5 s.
    EXPECT_FLOAT_EQ(Last().time - requested, 0.5f);
    EXPECT_EQ(Last().placement, 1);
    EXPECT_EQ(Last().item_type, -1);
    SimulatedAdScreen* screen = p->GetAdScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetCountdownText(), "Ad ends in 2");
    EXPECT_NE(engine->Find(SimulatedAdScreen::CloseButtonName), nullptr);
    EXPECT_FALSE(m->GetHasIntersitialAd()) << "a shown ad is used up";

    // Nothing loads while the ad is up, the used-up slot included.
    Step(4);
    EXPECT_EQ(p->GetSlot(EAdType::Intersitial).State, Slot::Idle);
    EXPECT_EQ(p->GetSlot(EAdType::Intersitial).LoadsStarted, 1);
    // Four frames are 1 s of the 2 s ad, so 1 s is left on the countdown.
    EXPECT_EQ(screen->GetCountdownText(), "Ad ends in 1");

    ASSERT_TRUE(WaitFor(S::Hidden));
    EXPECT_FLOAT_EQ(Last().time - requested, 2.5f);
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::Hidden}));
    // From here on the local screen pointer must not be used, because the ad screen it referred to
    // is gone.
    EXPECT_EQ(p->GetAdScreen(), nullptr);
    // The provider drops its screen by the time Hidden arrives, but the lookup by name and the
    // start of the second load are checked one frame later.
    Step();
    EXPECT_EQ(engine->Find(SimulatedAdScreen::CloseButtonName), nullptr);
    EXPECT_EQ(p->GetSlot(EAdType::Intersitial).LoadsStarted, 2);
    EXPECT_TRUE(WaitReady(EAdType::Intersitial));
    EXPECT_TRUE(log.Contains("OnIntersitialAdDisplayed idlevelendintersitial"));
    EXPECT_TRUE(log.Contains("OnIntersitialAdHidden idlevelendintersitial"));
}

// The order matters to callers: the reward comes between Displayed and Hidden, so a caller that
// sees Hidden already knows whether it was paid.
TEST_F(SimulatedAdsTest, RewardedVideoRunsDisplayedThenOneRewardThenHidden) {
    Start(ESimulatedAdsMode::Fill);
    ASSERT_TRUE(WaitReady(EAdType::RewardedVideo));
    const float requested = Now();
    m->ShowUpgradeItemRewardedVideoAd(3);
    ASSERT_TRUE(WaitFor(S::Hidden));
    // Twenty more frames, 5 s, would expose a second reward or a repeated Hidden.
    Step(20);
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::SuccessfullyDelivered, S::Hidden}));
    const Status& paid = statuses.received[1];
    // The reward is due when the video has played to its end: 0.5 s to open plus 3 s of play.
    EXPECT_FLOAT_EQ(paid.time - requested, 3.5f);
    ASSERT_TRUE(paid.reward.has_value());
    EXPECT_EQ(paid.reward->Label, "Coin");
    EXPECT_EQ(paid.reward->Amount, 100);
    EXPECT_TRUE(paid.reward->IsValid);
    EXPECT_TRUE(paid.upgrade3_delivered);
    // Each status carries the placement and item type of the request, so a listener can tell which
    // upgrade an answer belongs to without remembering it.
    for (const Status& s : statuses.received) {
        EXPECT_EQ(s.placement, 60);
        EXPECT_EQ(s.item_type, 3);
    }
}

TEST_F(SimulatedAdsTest, ClosingARewardedVideoEarlyPaysNothing) {
    Start(ESimulatedAdsMode::Fill, /*headless=*/false);
    // The UI system works on the fixture's engine, and as a local it is destroyed before the
    // fixture is.
    engine::UiSystem ui(*engine);
    ASSERT_TRUE(WaitReady(EAdType::RewardedVideo));
    m->ShowCoinMultiplierRewardedVideoAd();
    ASSERT_TRUE(WaitFor(S::Displayed));
    // Four frames are 1 s, so the tap and the close press both come well before the 3 s at which
    // the reward would be due.
    Step(4);
    ASSERT_TRUE(engine::PressButtonByName(*engine, "AdScreen")) << "a tap on the ad itself";
    ASSERT_TRUE(engine::PressButtonByName(*engine, SimulatedAdScreen::CloseButtonName));
    // Ten seconds reach far past the normal end of the video, so a reward still pending after the
    // early close would show up here.
    Step(40);
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::Clicked, S::Hidden}));
    EXPECT_EQ(p->GetAdScreen(), nullptr);
}

/// What the game behind the ad reads of the pointer, frame by frame.
class GamePointerProbe : public engine::Component {
    SA_COMPONENT(GamePointerProbe)
public:
    // The frame of the press counts in both downs and held_frames, while the frame of the release
    // counts only in ups. A touch held for 3 frames thus gives 1, 3 and 1.
    int downs = 0, held_frames = 0, ups = 0;
    void Update() override {
        const engine::Input& in = engine::Ctx().input;
        downs += in.GetPointerDown() ? 1 : 0;
        held_frames += in.GetPointer() ? 1 : 0;
        ups += in.GetPointerUp() ? 1 : 0;
    }
};

TEST_F(SimulatedAdsTest, ATouchOnTheAdScreenIsTheAdsAloneAndNeverReachesTheGameBehind) {
    Start(ESimulatedAdsMode::Fill, /*headless=*/false);
    engine::UiSystem ui(*engine);
    auto& game = engine->ActiveScene().CreateObject("Game").AddComponent<GamePointerProbe>();
    std::vector<std::function<void(engine::Input&)>> next;
    // Runs the queued input once, in the next frame. The queue is moved out before the loop, so an
    // action that queues another one puts it in the following frame and does not disturb the
    // iteration. The pump refers to the local queue, so it is good only for frames stepped inside
    // this test.
    engine->SetEventPump([&](engine::Input& in) {
        auto actions = std::move(next);
        next.clear();
        for (auto& a : actions) a(in);
    });
    // The middle of the screen belongs to the ad itself and not to its close button, so a tap
    // there counts as Clicked and leaves the ad open.
    const engine::Vec2 middle{static_cast<float>(ctx.screen.width) * 0.5f,
                              static_cast<float>(ctx.screen.height) * 0.5f};
    // The press lands in the first of the held frames and the release in one extra frame, so
    // touch(3) steps four frames. With 0 held frames both would fall into the same frame.
    auto touch = [&](int held_frames) {
        next.push_back([&](engine::Input& in) { in.PointerDown(middle); });
        Step(held_frames);
        next.push_back([](engine::Input& in) { in.PointerUp(); });
        Step();
    };

    ASSERT_TRUE(WaitReady(EAdType::RewardedVideo));
    m->ShowCoinMultiplierRewardedVideoAd();
    ASSERT_TRUE(WaitFor(S::Displayed));
    Step();
    touch(5);
    EXPECT_EQ(statuses.Count(S::Clicked), 1) << "the tap went to the ad";
    EXPECT_EQ(game.downs + game.held_frames + game.ups, 0) << "and nothing of it to the game";

    // A finger still down when the ad closes stays the ad's until it is lifted.
    next.push_back([&](engine::Input& in) { in.PointerDown(middle); });
    Step();
    // Pressing the button by name closes the ad without moving or lifting the pointer, which is
    // what leaves the finger down across the close.
    ASSERT_TRUE(engine::PressButtonByName(*engine, SimulatedAdScreen::CloseButtonName));
    // For these frames the ad is gone and the pointer is still held. Input that was blocked only
    // while the screen exists would leak to the game here as held frames, and the release below as
    // an up.
    Step(5);
    ASSERT_EQ(p->GetAdScreen(), nullptr);
    next.push_back([](engine::Input& in) { in.PointerUp(); });
    Step(2);
    EXPECT_EQ(game.downs + game.held_frames + game.ups, 0);

    touch(3);
    EXPECT_EQ(game.downs, 1) << "with the ad gone the game reads the pointer again";
    EXPECT_EQ(game.held_frames, 3);
    EXPECT_EQ(game.ups, 1);
}

TEST_F(SimulatedAdsTest, WithAWindowTheRewardComesAtTheEndAndHiddenAtTheClosePress) {
    Start(ESimulatedAdsMode::Fill, /*headless=*/false);
    engine::UiSystem ui(*engine);
    ASSERT_TRUE(WaitReady(EAdType::RewardedVideo));
    m->ShowCoinMultiplierRewardedVideoAd();
    ASSERT_TRUE(WaitFor(S::SuccessfullyDelivered));
    // Five seconds pass with no Hidden: with a window, the end of the video pays the reward but
    // does not close the ad.
    Step(20);
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::SuccessfullyDelivered}));
    ASSERT_NE(p->GetAdScreen(), nullptr);
    EXPECT_EQ(p->GetAdScreen()->GetCountdownText(), "Reward granted");
    ASSERT_TRUE(engine::PressButtonByName(*engine, SimulatedAdScreen::CloseButtonName));
    Step();
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::SuccessfullyDelivered, S::Hidden}));
}

TEST_F(SimulatedAdsTest, AnAdRequestedBeforeItLoadedFailsInTheNextFrameNamingTheRequest) {
    Start(ESimulatedAdsMode::Fill);
    // Asked for straight after Start, when the 1 s load has only begun. Unlike a banner, a video
    // requested too early is not remembered until it has loaded.
    m->ShowItemUseRewardedVideoAd(2);
    EXPECT_TRUE(statuses.received.empty());
    Step();
    ASSERT_EQ(statuses.Statuses(), std::vector<S>{S::Failed});
    EXPECT_EQ(Last().placement, 100);
    EXPECT_EQ(Last().item_type, 2);
    EXPECT_TRUE(log.Contains("OnRewardedVideoFailedToDisplay idcoinmulitplierrv"));
    // Ten seconds cover the end of the load and a full video, so a request that was kept after its
    // failure would open and pay in this time.
    Step(40);
    EXPECT_EQ(statuses.received.size(), 1u) << "a failed video never pays";
}

TEST_F(SimulatedAdsTest, ASecondFullScreenAdWhileOneShowsFailsAndTheFirstGoesOn) {
    Start(ESimulatedAdsMode::Fill);
    ASSERT_TRUE(StepUntil([&] { return m->GetIsAdsLoaded(); }, 5.0f));
    m->ShowLevelEndIntersitialAd();
    ASSERT_TRUE(WaitFor(S::Displayed));
    m->ShowCoinMultiplierRewardedVideoAd();
    // One frame is enough, because the refusal does not wait for the show delay or for the first
    // ad to end.
    Step();
    ASSERT_EQ(statuses.received.size(), 2u);
    EXPECT_EQ(Last().type, EAdType::RewardedVideo);
    EXPECT_EQ(Last().status, S::Failed);
    EXPECT_TRUE(m->GetHasRewardedVideoReady()) << "the refused video stays loaded";
    ASSERT_TRUE(WaitFor(S::Hidden));
    EXPECT_EQ(Last().type, EAdType::Intersitial);
}

TEST_F(SimulatedAdsTest, BannerAskedForBeforeItLoadedShowsOnceLoadedAndStaysLoaded) {
    Start(ESimulatedAdsMode::Fill);
    // Without this registration the banner would still be requested, but no banner status would
    // reach the manager to be recorded.
    p->RegisterBannerListener(m);  // the manager does not ask for banner events itself
    m->ShowGenericBannerAd();
    ASSERT_TRUE(WaitFor(S::Displayed, 5.0f));
    EXPECT_EQ(statuses.received.size(), 1u);
    EXPECT_EQ(Last().type, EAdType::Banner);
    EXPECT_EQ(Last().placement, 0);
    EXPECT_FLOAT_EQ(Last().time, 1.5f) << "loaded at 1.25 s, reported in the next frame";
    EXPECT_TRUE(p->GetIsBannerReady());
    // A banner does not take the full-screen place, so it does not block an interstitial or a
    // video.
    EXPECT_FALSE(p->IsShowingFullScreenAd());
}

TEST_F(SimulatedAdsTest, AdsPlayOnUnscaledTimeWhileTheGameIsPaused) {
    Start(ESimulatedAdsMode::Fill);
    // Set before the first load has finished, so the load, the show delay and the play time all
    // have to pass while game time stands still. The exact comparison at the end confirms that it
    // never moved.
    ctx.time.SetTimeScale(0.0f);
    const float game_time = ctx.time.GetTime();
    ASSERT_TRUE(WaitReady(EAdType::Intersitial));
    m->ShowLevelEndIntersitialAd();
    EXPECT_TRUE(WaitFor(S::Hidden, 5.0f));
    EXPECT_EQ(ctx.time.GetTime(), game_time);
}

TEST_F(SimulatedAdsTest, NoFillRetriesWithExponentialBackOffAndFailsEveryShow) {
    Start(ESimulatedAdsMode::NoFill);
    // Load starts, by unscaled time: each load takes 1 s, then the n-th failure in a row waits
    // 2^min(6, n) s before the next one.
    std::vector<float> starts = {Now()};
    int seen = p->GetSlot(EAdType::Intersitial).LoadsStarted;
    ASSERT_EQ(seen, 1);
    while (starts.size() < 9) {
        Step();
        const SimulatedAdsProvider::SlotInfo slot = p->GetSlot(EAdType::Intersitial);
        // At most one load may start per frame. Two would make the recorded start times skip one
        // and shift the gaps that follow.
        EXPECT_LE(slot.LoadsStarted, seen + 1);
        if (slot.LoadsStarted > seen) {
            starts.push_back(Now());
            seen = slot.LoadsStarted;
        }
        // Ends the loop if the retries stop. The nine starts need about 262 s (3 + 5 + 9 + 17 + 33
        // + 3 * 65), well under this limit.
        ASSERT_LT(Now(), 400.0f);
    }
    // Each gap is the 1 s load plus the wait: after the first failure 1 + 2 = 3, after the fifth 1
    // + 32 = 33, after the sixth 1 + 64 = 65. The exponent stops at 6, so the later gaps stay at
    // 65.
    const float expected_gaps[] = {3, 5, 9, 17, 33, 65, 65, 65};
    for (size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(starts[i + 1] - starts[i], expected_gaps[i]) << "gap " << i;
    // The ninth load has just started and has no result yet, so nine starts mean eight failures.
    EXPECT_EQ(p->GetSlot(EAdType::Intersitial).FailedLoads, 8);
    EXPECT_TRUE(log.Contains("Simulated ads provider: Intersitial not filled, retry in 64 s"));
    EXPECT_FALSE(m->GetHasIntersitialAd());
    EXPECT_FALSE(m->GetIsAdsLoaded());

    ProbeCaller& probe = AddProbe(5.0f);
    probe.Request(EAdType::Intersitial);
    Step();
    // Closed, not TimedOut: the failure arrives in one frame, long before the probe's 5 s are
    // over.
    EXPECT_EQ(probe.Outcome, Outcome::Closed);
    EXPECT_EQ(probe.ClosingStatus, S::Failed);
    EXPECT_FALSE(probe.SawDisplayed);
}

TEST_F(SimulatedAdsTest, FailModeLoadsButEveryDisplayFailsAndTheSlotReloads) {
    Start(ESimulatedAdsMode::Fail);
    ASSERT_TRUE(WaitReady(EAdType::RewardedVideo));
    ASSERT_TRUE(WaitReady(EAdType::Intersitial));
    ProbeCaller& rewarded = AddProbe(10.0f);
    rewarded.Request(EAdType::RewardedVideo);
    // The video has to be answered before the interstitial is requested. Otherwise the second
    // request could fail because another ad is in progress, which is a different failure from the
    // one tested here.
    ASSERT_TRUE(StepUntil([&] { return rewarded.Outcome != Outcome::Waiting; }, 10.0f));
    EXPECT_EQ(rewarded.ClosingStatus, S::Failed);
    EXPECT_FALSE(rewarded.SawDisplayed);
    EXPECT_FALSE(rewarded.SawReward);

    ProbeCaller& intersitial = AddProbe(10.0f);
    intersitial.Request(EAdType::Intersitial);
    ASSERT_TRUE(StepUntil([&] { return intersitial.Outcome != Outcome::Waiting; }, 10.0f));
    EXPECT_EQ(intersitial.ClosingStatus, S::Failed);
    EXPECT_TRUE(log.Contains("OnIntersitialAdFailedToDisplay idlevelendintersitial error: 3"));
    EXPECT_TRUE(WaitReady(EAdType::Intersitial)) << "a failed ad is used up and loaded again";
    // A display that fails in this mode uses up the ad, hence the second load. A request that is
    // refused or given up before opening leaves its slot loaded.
    EXPECT_EQ(p->GetSlot(EAdType::Intersitial).LoadsStarted, 2);
}

TEST_F(SimulatedAdsTest, SlowModeAdGivenUpByItsCallerNeverOpens) {
    for (EAdType type : {EAdType::Intersitial, EAdType::RewardedVideo}) {
        SCOPED_TRACE(engine::EnumToName(type));
        statuses.received.clear();
        // Only the first pass starts the provider. The second pass goes on with the same one, so
        // it also shows that a given-up request does not block the next ad.
        if (!p) Start(ESimulatedAdsMode::Slow);
        ASSERT_TRUE(WaitReady(type, 15.0f)) << "loads take 12 s";

        ProbeCaller& probe = AddProbe(3.0f);  // the ad opens 6 s after its request
        probe.Request(type);
        ASSERT_TRUE(StepUntil([&] { return probe.Outcome != Outcome::Waiting; }, 10.0f));
        EXPECT_EQ(probe.Outcome, Outcome::TimedOut);
        // The provider answers the given-up request late, and as failed: the ad never opens.
        StepSeconds(10.0f);
        EXPECT_EQ(statuses.Statuses(), std::vector<S>{S::Failed});
        EXPECT_EQ(Last().type, type);
        EXPECT_EQ(p->GetAdScreen(), nullptr);
        EXPECT_FALSE(p->IsShowingFullScreenAd());
        // The probe gives up after 3 s and 10 s more are stepped, 13 s in all. A reload begun at
        // the give-up would need 12 s and still be running, so Loaded can only mean that the first
        // fill was kept.
        EXPECT_TRUE(p->GetSlot(type).State == Slot::Loaded) << "an ad that never showed keeps its fill";
    }
    EXPECT_TRUE(log.Contains("OnIntersitialAdFailedToDisplay idlevelendintersitial error: 4"));
    EXPECT_FALSE(log.Contains("OnRewardedVideoDisplayed"));
}

TEST_F(SimulatedAdsTest, CancelDropsOnlyARequestWhoseAdHasNotOpened) {
    Start(ESimulatedAdsMode::Fill);
    ASSERT_TRUE(StepUntil([&] { return m->GetIsAdsLoaded(); }, 5.0f));
    // Cancelling with no request pending must leave no mark that would drop the real request made
    // below.
    m->CancelShow(EAdType::Intersitial);
    Step(4);
    EXPECT_TRUE(statuses.received.empty()) << "nothing asked for, nothing to answer";

    m->ShowLevelEndIntersitialAd();
    m->CancelShow(EAdType::RewardedVideo);  // another type's request: this one goes on
    ASSERT_TRUE(WaitFor(S::Displayed));
    m->CancelShow(EAdType::Intersitial);  // on screen: the player's now
    ASSERT_TRUE(WaitFor(S::Hidden));
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::Hidden}));
}

TEST_F(SimulatedAdsTest, HangModeShowsTheAdAndThenReportsNothing) {
    Start(ESimulatedAdsMode::Hang);
    ASSERT_TRUE(StepUntil([&] { return m->GetIsAdsLoaded(); }, 5.0f));
    for (EAdType type : {EAdType::Intersitial, EAdType::RewardedVideo}) {
        SCOPED_TRACE(engine::EnumToName(type));
        statuses.received.clear();
        ASSERT_TRUE(WaitReady(type));
        ProbeCaller& probe = AddProbe(10.0f);
        probe.Request(type);
        // The step limit is longer than the probe's own 10 s, so the probe decides the outcome.
        // Those 10 s also outlast both ads (2.5 s and 3.5 s from the request), which is why the
        // screen is already gone afterwards.
        ASSERT_TRUE(StepUntil([&] { return probe.Outcome != Outcome::Waiting; }, 15.0f));
        EXPECT_EQ(probe.Outcome, Outcome::TimedOut) << "only a time-out after the display ends the wait";
        EXPECT_TRUE(probe.SawDisplayed);
        // The video plays to its end here, yet without the reward callback nothing is paid: a
        // finished ad alone is no proof of a reward.
        EXPECT_FALSE(probe.SawReward);
        EXPECT_EQ(statuses.Statuses(), std::vector<S>{S::Displayed});
        EXPECT_EQ(p->GetAdScreen(), nullptr) << "the ad itself ended";
        EXPECT_TRUE(WaitReady(type)) << "and its slot loads again";
    }
    EXPECT_TRUE(log.Contains("Simulated ads provider: RewardedVideo closed, not reported (mode hang)"));
}

TEST_F(SimulatedAdsTest, OffModeLeavesTheProviderOutAndCallersTimeOut) {
    Start(ESimulatedAdsMode::Off);
    // The provider object exists and can still be queried through p, but the manager was never
    // given it, so requests stop at the manager and no status comes back.
    EXPECT_EQ(m->AdsProvider.Get(), nullptr);
    EXPECT_TRUE(log.Contains("Simulated ads provider: off, no provider announced"));
    ProbeCaller& probe = AddProbe(2.0f);
    probe.Request(EAdType::RewardedVideo);
    ASSERT_TRUE(StepUntil([&] { return probe.Outcome != Outcome::Waiting; }, 5.0f));
    EXPECT_EQ(probe.Outcome, Outcome::TimedOut);
    EXPECT_TRUE(statuses.received.empty());
    EXPECT_EQ(p->GetSlot(EAdType::RewardedVideo).LoadsStarted, 0);
    EXPECT_FALSE(m->GetIsAdsLoaded());
}

TEST_F(SimulatedAdsTest, AProviderThatNeverAnswersIsTimedOutByTheCaller) {
    m = &AddManager();
    adstest::ScriptedAdsProvider& silent = AddScriptedProvider();
    // Reports an ad as ready but sends no callbacks, so the request passes the manager's checks
    // and then stays open.
    silent.intersitial_ready = true;
    ProbeCaller& probe = AddProbe(4.0f);
    probe.Request(EAdType::Intersitial);
    // The show request reaches the provider inside the call itself, before any frame is stepped.
    // Only the answers depend on later frames.
    EXPECT_EQ(silent.calls.back(), "ShowIntersitialAd levelendintersitial 0");
    ASSERT_TRUE(StepUntil([&] { return probe.Outcome != Outcome::Waiting; }, 10.0f));
    EXPECT_EQ(probe.Outcome, Outcome::TimedOut);
    EXPECT_TRUE(statuses.received.empty());
}

TEST_F(SimulatedAdsTest, DisabledAdsNeverReachTheProviderAndCallersTimeOut) {
    // Start is not used because ads must be off in the manager's setup. The provider therefore
    // runs with its own default timings.
    m = &AddManager([](CAdsManager& m) { m.AdsEnabled = false; });
    p = &AddSimulatedProvider(ESimulatedAdsMode::Fill);
    Step();
    // Asks the provider directly, so the wait does not depend on what a manager with ads off
    // reports.
    ASSERT_TRUE(StepUntil([&] { return p->GetIsIntersitialVideoReady(); }, 5.0f));
    ProbeCaller& probe = AddProbe(2.0f);
    probe.Request(EAdType::Intersitial);
    ASSERT_TRUE(StepUntil([&] { return probe.Outcome != Outcome::Waiting; }, 5.0f));
    EXPECT_EQ(probe.Outcome, Outcome::TimedOut);
    // Opening an ad uses up its fill, so an ad that is still ready after the time-out shows that
    // none was opened.
    EXPECT_TRUE(p->GetIsIntersitialVideoReady()) << "the ad was never asked for";
}

TEST_F(SimulatedAdsTest, OnlyTheFirstProviderAnnouncesItself) {
    Start(ESimulatedAdsMode::Fill);
    SimulatedAdsProvider& later = AddSimulatedProvider(ESimulatedAdsMode::Fill);
    // Two seconds of frames give the second provider time to announce itself or start a load, and
    // it must do neither.
    Step(8);
    EXPECT_EQ(SimulatedAdsProvider::Instance, p);
    EXPECT_EQ(m->AdsProvider.Get(), p);
    EXPECT_EQ(later.GetSlot(EAdType::Intersitial).LoadsStarted, 0);
}

// Needs no engine or fixture, only the name table of the enum. Names match exactly, including
// case: "fill" gives a mode and "Fill" gives none.
TEST(SimulatedAdsMode, CommandLineNamesMapToModes) {
    struct Case {
        const char* name;
        std::optional<ESimulatedAdsMode> mode;
    };
    const Case cases[] = {{"fill", ESimulatedAdsMode::Fill},
                          {"nofill", ESimulatedAdsMode::NoFill},
                          {"fail", ESimulatedAdsMode::Fail},
                          {"slow", ESimulatedAdsMode::Slow},
                          {"off", ESimulatedAdsMode::Off},
                          {"hang", ESimulatedAdsMode::Hang},
                          {"Fill", std::nullopt},
                          {"", std::nullopt}};
    // Compares optionals, so an unknown name has to give no value at all and not fall back to some
    // default mode.
    for (const Case& c : cases) EXPECT_EQ(engine::EnumFromName<ESimulatedAdsMode>(c.name), c.mode) << c.name;
}

}  // namespace
