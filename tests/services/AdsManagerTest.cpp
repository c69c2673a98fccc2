// The ads manager against a scripted provider: the enable switch and "AdsOff", what reaches the
// provider and analytics, the AdsStatus publications, analytics calls and log lines of every
// callback, test mode, the banner wait, provider registration, the debug keys and the level-end
// interval check.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AdsTestFixture.h"
#include "framework/CUserPersistentData.h"
#include "services/CPlacementMapper.h"

namespace {

using adstest::AdsFixture;
using adstest::ScriptedAdsProvider;
using adstest::Status;
using adstest::Timeline;
using Calls = std::vector<std::string>;
using S = EAdsDeliveryStatus;

// Drives an ads manager and a scripted provider through requests and callbacks, then reads back
// what each side recorded. AddManager creates the manager and AddScriptedProvider a provider that
// normally announces itself to it; from then on a show request runs from the manager to `p.calls`.
// Results go the other way: a test calls the manager's listener methods directly and checks
// `statuses`, `analytics`, `log` and `timeline`. Step runs frames, which destruction, the banner
// wait and key presses depend on. The manager's static hooks are shared by all tests, so a hook
// set in one can reach the next.
class AdsManagerTest : public AdsFixture {};

// ---- creation -------------------------------------------------------------------------------

TEST_F(AdsManagerTest, AdsEnabledComesFromAdsOffOnlyWhenAsked) {
    // One row sets both the authored switch and the stored key, so a row where they disagree shows
    // which one wins: with the store asked, authored on and a stored 1 must read as off.
    struct Case {
        const char* name;
        bool use_store;
        bool authored;
        std::optional<int> ads_off;  // nullopt: key absent
        bool enabled;
    };
    const Case cases[] = {
        {"key absent", true, false, std::nullopt, true},
        {"AdsOff 0", true, false, 0, true},
        {"AdsOff 1", true, true, 1, false},
        {"AdsOff 2 counts as off", true, true, 2, false},
        {"store not asked, authored on", false, true, 1, true},
        {"store not asked, authored off", false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share one preference store; without the wipe a key written by an earlier row would
        // still be there for a row that needs it absent.
        ctx.prefs->DeleteAll();
        if (c.ads_off) ctx.prefs->SetInt(CUserPersistentData::AdsOffKey, *c.ads_off);
        // The lambda has to set these fields before the manager reads the store, as the stored
        // value is expected to replace the authored `AdsEnabled`.
        CAdsManager& m = AddManager([&](CAdsManager& m) {
            m.UsePreferenceStoreAdsEnabled = c.use_store;
            m.AdsEnabled = c.authored;
        });
        EXPECT_EQ(m.GetIsAdsEnabled(), c.enabled);
        // The Step lets the destruction take effect, so the next row does not start with the
        // previous manager still in place.
        engine->Destroy(&m.GetSceneObject());
        Step();
    }
}

// A second manager is kept alive but stays passive. It is not promoted either: once the first is
// destroyed, Instance becomes null although the second still exists.
TEST_F(AdsManagerTest, FirstManagerIsTheInstanceAndBothSurviveSceneLoads) {
    CAdsManager& first = AddManager();
    CAdsManager& second = AddManager();
    EXPECT_EQ(CAdsManager::Instance, &first);
    EXPECT_EQ(&first.GetSceneObject().GetScene(), &engine->PersistentScene());
    EXPECT_EQ(&second.GetSceneObject().GetScene(), &engine->PersistentScene());

    // Only the first listens: the provider registers with it alone.
    ScriptedAdsProvider& p = AddScriptedProvider();
    // The provider holds its listener as an interface pointer. Converting the manager's address to
    // that base first makes the comparison valid even where the base part lies at another offset
    // in the object.
    EXPECT_EQ(p.rewarded, static_cast<IRewardedVideoAdListener*>(&first));
    EXPECT_EQ(second.AdsProvider.Get(), nullptr);

    engine->Destroy(&first.GetSceneObject());
    Step();
    EXPECT_EQ(CAdsManager::Instance, nullptr);
}

TEST_F(AdsManagerTest, ProviderRegistrationRegistersRewardedThenIntersitialListenersOnly) {
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    EXPECT_EQ(m.AdsProvider.Get(), &p);
    // The comparison covers the whole call list, so both the order of the two registrations and
    // the absence of a third one, for banners, are checked.
    EXPECT_EQ(p.calls, (Calls{"RegisterRewaredVideoListener", "RegisterIntersitialListener"}));

    // A second announcement replaces the first provider and registers on the new one.
    ScriptedAdsProvider& q = AddScriptedProvider();
    EXPECT_EQ(m.AdsProvider.Get(), &q);
    EXPECT_EQ(q.calls, (Calls{"RegisterRewaredVideoListener", "RegisterIntersitialListener"}));
    m.ShowLevelEndIntersitialAd();
    // Two calls are just the replaced provider's own registrations: the show request went to the
    // new provider alone.
    EXPECT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(q.calls.back(), "ShowIntersitialAd levelendintersitial 0");
}

TEST_F(AdsManagerTest, ProviderInitWithoutAProviderIsAnErrorLineAndChangesNothing) {
    CAdsManager& m = AddManager();
    // A working provider is registered first so that there is something to lose: the two bad
    // announcements below must leave it in place.
    ScriptedAdsProvider& p = AddScriptedProvider();
    CAdsProviderObserverArgs empty;
    CSOA::Publish(CGameSubjects::AdsProviderInit, &empty);
    // The first announcement has the right argument type with no provider in it; this one has only
    // the base type, which the manager must detect rather than read as provider arguments. Each
    // gives one error line, hence the count of 2.
    CObserverArgs plain;
    CSOA::Publish(CGameSubjects::AdsProviderInit, &plain);
    EXPECT_EQ(log.Count("CAdsManager: AdsProviderInit without a provider"), 2);
    EXPECT_EQ(m.AdsProvider.Get(), &p);
}

TEST_F(AdsManagerTest, DestroyedProviderReadsAsNoProvider) {
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    // GetIsAdsLoaded needs all three kinds ready, so all are set to get a true answer before the
    // provider goes away.
    p.intersitial_ready = p.rewarded_ready = p.banner_ready = true;
    EXPECT_TRUE(m.GetIsAdsLoaded());
    engine->Destroy(&p.GetSceneObject());
    Step();
    // The manager's reference reads as null once the object is destroyed, although nobody told the
    // manager. The queries and requests after it then take the same path as with no provider
    // registered.
    EXPECT_EQ(m.AdsProvider.Get(), nullptr);
    EXPECT_FALSE(m.GetIsAdsLoaded());
    m.ShowLevelEndIntersitialAd();  // must not reach the destroyed provider
    EXPECT_FALSE(log.Contains("Showing Intersitial Ad"));
}

// ---- requests ---------------------------------------------------------------------------------

TEST_F(AdsManagerTest, RequestsReachTheProviderOnlyWhenEnabledAndRegistered) {
    struct Case {
        const char* name;
        bool enabled;
        bool provider;
    };
    const Case cases[] = {{"disabled", false, true}, {"no provider", true, false}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        CAdsManager& m = AddManager([&](CAdsManager& m) { m.AdsEnabled = c.enabled; });
        // With false the provider exists but the manager does not learn of it, so its call list
        // can still be inspected in the row without a provider.
        ScriptedAdsProvider& p = AddScriptedProvider(c.provider);
        // A ready banner is shown within the request itself; otherwise the request would start a
        // wait over frames and the expected call would be missing here.
        p.banner_ready = true;
        m.ShowLevelEndIntersitialAd();
        m.ShowUpgradeItemRewardedVideoAd(3);
        m.ShowGenericBannerAd();
        const bool reaches = c.enabled && c.provider;
        const Calls expected = reaches ? Calls{"ShowIntersitialAd levelendintersitial 0",
                                               "ShowRewardedVideo itemupgraderv 0", "ShowBannerAd genericbanner 0"}
                                       : Calls{};
        Calls shows;
        // Registrations land in the same list as shows. `rfind` with position 0 matches only at
        // the start of the string, so this keeps the calls that begin with "Show".
        for (const std::string& call : p.calls)
            if (call.rfind("Show", 0) == 0) shows.push_back(call);
        EXPECT_EQ(shows, expected);
        // A refused request must leave the last-request fields at their initial 0. Otherwise a
        // later callback would be published under a placement that was not shown.
        EXPECT_EQ(m.LastPlacementIdIntersitial, reaches ? 1 : 0);
        EXPECT_EQ(m.LastPlacementIdInRewarded, reaches ? 60 : 0);
        EXPECT_EQ(m.LastItemTypeRewardedVideoAd, reaches ? 3 : 0);
        EXPECT_EQ(log.Contains("Showing Intersitial Ad"), reaches);
        EXPECT_EQ(log.Contains("Showing Rewarded Ad"), reaches);
        // The upgrade video is reported as placement plus item type: 60 + 3 gives "63". The
        // provider receives the plain placement string, without the item type.
        const Calls requests = {"LogAdRequest Intersitial LevelEndIntersitial", "LogAdRequest RewardedVideo 63",
                                "LogAdRequest Banner GenericBanner"};
        EXPECT_EQ(analytics.calls, reaches ? requests : Calls{});
        // The analytics recorder outlives the row, unlike the provider and its list, so it is
        // emptied by hand.
        analytics.calls.clear();
        engine->Destroy(&m.GetSceneObject());
        engine->Destroy(&p.GetSceneObject());
        Step();
    }
}

TEST_F(AdsManagerTest, AdsOffKeepsEveryRequestFromTheProvider) {
    ctx.prefs->SetInt(CUserPersistentData::AdsOffKey, 1);
    // The authored switch is on, so only the stored key can be what stops the requests.
    CAdsManager& m = AddManager([](CAdsManager& m) {
        m.UsePreferenceStoreAdsEnabled = true;
        m.AdsEnabled = true;
    });
    ScriptedAdsProvider& p = AddScriptedProvider();
    p.banner_ready = true;
    m.ShowLevelEndIntersitialAd();
    m.ShowCoinMultiplierRewardedVideoAd();
    m.ShowGenericBannerAd();
    EXPECT_EQ(p.calls.size(), 2u) << "only the listener registrations";
    // The enabled check comes before the banner wait: a switched-off manager does not even ask
    // whether a banner is ready, so no wait is left running.
    EXPECT_EQ(p.banner_ready_questions, 0);
    EXPECT_TRUE(analytics.calls.empty());
}

// CancelShow skips the enabled check that guards requests. A video asked for while ads were on may
// still be pending, and blocking the cancel would leave the provider with a request nobody can
// withdraw.
TEST_F(AdsManagerTest, CancelReachesTheProviderEvenWithAdsSwitchedOffSinceTheRequest) {
    CAdsManager& m = AddManager();
    m.CancelShow(EAdType::Intersitial);  // no provider yet: nothing to tell
    ScriptedAdsProvider& p = AddScriptedProvider();
    m.ShowCoinMultiplierRewardedVideoAd();
    m.AdsEnabled = false;  // the player switched ads off meanwhile
    m.CancelShow(EAdType::RewardedVideo);
    EXPECT_EQ(p.calls.back(), "CancelShow RewardedVideo");
    EXPECT_TRUE(statuses.received.empty()) << "the provider answers the request, not the manager";
}

TEST_F(AdsManagerTest, WithoutAnAnalyticsManagerRequestsAndCallbacksStillWork) {
    // Clearing the instance pointer leaves the fixture's recorder alive but out of the manager's
    // reach, so its empty call list at the end shows that no other route was used.
    CAnalyticsManager::AnalyticsManagerInstance = nullptr;
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    m.ShowCoinMultiplierRewardedVideoAd();
    m.OnRewardedVideoDisplayed("rv");
    m.OnReceivedRewardFromRewardedAd("rv", CRewardBase{"Coin", 5, true});
    EXPECT_EQ(p.calls.back(), "ShowRewardedVideo coinmulitplierrv 0");
    EXPECT_EQ(statuses.Statuses(), (std::vector<S>{S::Displayed, S::SuccessfullyDelivered}));
    EXPECT_TRUE(analytics.calls.empty());
}

TEST_F(AdsManagerTest, EveryShortcutRequestsItsPlacement) {
    // Lambdas without captures convert to plain function pointers, which lets a row name the
    // shortcut to call. An `item_type` of -1 marks an interstitial row, which has no item type to
    // check.
    struct Case {
        void (*request)(CAdsManager&);
        const char* call;
        int32_t placement;
        int32_t item_type;
        const char* analytics;
    };
    // The level-end and periodic interstitials send the same placement string to the provider, so
    // only the placement id (1 or 5) and the analytics name tell them apart. For videos the
    // analytics id is the sum, 100 + 2 = 102, and with item type 0 the placement's name is used.
    const Case cases[] = {
        {[](CAdsManager& m) { m.ShowLevelEndIntersitialAd(); }, "ShowIntersitialAd levelendintersitial 0", 1, -1,
         "LogAdRequest Intersitial LevelEndIntersitial"},
        {[](CAdsManager& m) { m.ShowIngamePeridoicIntersitialAd(); }, "ShowIntersitialAd levelendintersitial 0", 5, -1,
         "LogAdRequest Intersitial IngamePeriodicIntersitial"},
        {[](CAdsManager& m) { m.ShowCoinMultiplierRewardedVideoAd(); }, "ShowRewardedVideo coinmulitplierrv 0", 40, 0,
         "LogAdRequest RewardedVideo CoinMultiplierRewardedVideo"},
        {[](CAdsManager& m) { m.ShowItemUseRewardedVideoAd(2); }, "ShowRewardedVideo genericitemuserv 0", 100, 2,
         "LogAdRequest RewardedVideo 102"},
        {[](CAdsManager& m) { m.ShowUpgradeItemRewardedVideoAd(2); }, "ShowRewardedVideo itemupgraderv 0", 60, 2,
         "LogAdRequest RewardedVideo 62"},
        {[](CAdsManager& m) { m.ShowSpecialSceneRewardedVideoAd(); }, "ShowRewardedVideo specialscene 0", 80, 0,
         "LogAdRequest RewardedVideo SpecialSceneRewardedVideo"},
    };
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        c.request(m);
        EXPECT_EQ(p.calls.back(), c.call);
        EXPECT_EQ(analytics.calls.back(), c.analytics);
        if (c.item_type < 0) {
            EXPECT_EQ(m.LastPlacementIdIntersitial, c.placement);
        } else {
            EXPECT_EQ(m.LastPlacementIdInRewarded, c.placement);
            EXPECT_EQ(m.LastItemTypeRewardedVideoAd, c.item_type);
        }
    }
}

TEST_F(AdsManagerTest, ShowRequestsCarryTheLevelFlowsLevelNumber) {
    // Stands in for the scene manager, which installs this while it lives.
    CAdsManager::LevelNumberProvider = [] { return 7; };
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    p.banner_ready = true;
    m.ShowLevelEndIntersitialAd();
    m.ShowSpecialSceneRewardedVideoAd();
    m.ShowGenericBannerAd();
    // The hook is static and would outlive the test; other tests expect level number 0 in their
    // recorded calls.
    CAdsManager::LevelNumberProvider = nullptr;
    EXPECT_EQ(p.calls, (Calls{"RegisterRewaredVideoListener", "RegisterIntersitialListener",
                              "ShowIntersitialAd levelendintersitial 7", "ShowRewardedVideo specialscene 7",
                              "ShowBannerAd genericbanner 7"}));
}

TEST_F(AdsManagerTest, UnmappedPlacementIsAnErrorLineAndNoRequest) {
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    m.ShowIntersitialAds(EPlacementId::Invalid);
    m.ShowRewardedVideoAds(EPlacementId::NextInvalid, 1);
    // The two calls are the listener registrations, so neither request got through. The
    // last-request fields checked below stay 0 because they are written only after the placement
    // string has been found.
    EXPECT_EQ(p.calls.size(), 2u);
    EXPECT_TRUE(log.ContainsError("CAdsManager: GetPlacement: no placement string for placement id Invalid"));
    EXPECT_TRUE(log.ContainsError("CAdsManager: GetPlacement: no placement string for placement id NextInvalid"));
    EXPECT_EQ(m.LastPlacementIdIntersitial, 0);
    EXPECT_EQ(m.LastPlacementIdInRewarded, 0);
    EXPECT_FALSE(log.Contains("Showing"));
    // The request reached analytics before the lookup failed, as the request order has it.
    EXPECT_EQ(analytics.calls, (Calls{"LogAdRequest Intersitial Invalid", "LogAdRequest RewardedVideo 151"}));
}

// The count of readiness questions follows the wait: one in the request, three over the next three
// frames, making 4, and a fifth in the frame that finds the banner ready. Three further frames
// leave it at 5, so the wait has ended.
TEST_F(AdsManagerTest, BannerWaitsFrameByFrameAndShowsInTheFirstReadyFrame) {
    CAdsManager& m = AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    m.ShowGenericBannerAd();
    EXPECT_EQ(p.banner_ready_questions, 1) << "asked at once, in the request's frame";
    Step(3);
    EXPECT_EQ(p.banner_ready_questions, 4) << "then once per frame";
    // The newest call is still a registration, which means nothing has been shown while the banner
    // was not ready.
    EXPECT_EQ(p.calls.back(), "RegisterIntersitialListener");
    p.banner_ready = true;
    Step();
    EXPECT_EQ(p.calls.back(), "ShowBannerAd genericbanner 0");
    Step(3);
    EXPECT_EQ(p.banner_ready_questions, 5) << "the wait ends with the show";
    EXPECT_EQ(std::count(p.calls.begin(), p.calls.end(), "ShowBannerAd genericbanner 0"), 1);
}

// With no provider each query answers false instead of failing. The combined query needs
// interstitial, video and banner together, so it turns true only with the last flag.
TEST_F(AdsManagerTest, ReadinessQueriesFollowTheProvider) {
    CAdsManager& m = AddManager();
    EXPECT_FALSE(m.GetIsAdsLoaded());
    EXPECT_FALSE(m.GetHasIntersitialAd());
    EXPECT_FALSE(m.GetHasRewardedVideoReady());
    ScriptedAdsProvider& p = AddScriptedProvider();
    p.intersitial_ready = true;
    p.rewarded_ready = true;
    EXPECT_TRUE(m.GetHasIntersitialAd());
    EXPECT_TRUE(m.GetHasRewardedVideoReady());
    EXPECT_FALSE(m.GetIsAdsLoaded()) << "the banner is not ready";
    p.banner_ready = true;
    EXPECT_TRUE(m.GetIsAdsLoaded());
}

// ---- callbacks ----------------------------------------------------------------------------------

/// The manager with a provider and one request of each kind made: an upgrade video of item
/// type 3 and a periodic interstitial.
class AdsCallbackTest : public AdsFixture {
protected:
    void SetUp() override {
        // The base set-up must run first: AddManager and AddScriptedProvider work on the engine it
        // prepares.
        AdsFixture::SetUp();
        m = &AddManager();
        p = &AddScriptedProvider();
        m->ShowUpgradeItemRewardedVideoAd(3);
        m->ShowIngamePeridoicIntersitialAd();
        Step(2);  // game time 0.5 s
        // The requests above wrote lines and analytics calls of their own. Clearing them here,
        // after the frames have run, lets the tests compare against what the callbacks alone
        // produce.
        log.Clear();
        analytics.calls.clear();
    }
    // Borrowed pointers: the components belong to objects in the engine, so they must not be
    // deleted here.
    CAdsManager* m = nullptr;
    ScriptedAdsProvider* p = nullptr;
};

// The three recorders add their name to one shared `timeline`, which is how the order of
// publishing, analytics and logging can be compared. Publishing comes first in each row, so
// listeners act before anything is reported.
TEST_F(AdsCallbackTest, EachCallbackPublishesThenReportsToAnalyticsThenWritesItsLine) {
    CRewardBase reward{"Coin", 25, true};
    const Timeline usual = {"publish", "analytics", "log"};
    struct Case {
        void (*call)(CAdsManager&, const CRewardBase&);
        EAdType type;
        S status;
        int32_t placement;
        int32_t item_type;
        const char* line;       // empty: no line
        const char* analytics;  // empty: no call
        Timeline order;
    };
    // Rewarded rows expect placement 60 and item type 3 from the set-up's request, reported to
    // analytics as "63"; interstitial rows expect 5 and -1. Banner rows carry 0 and -1, with no
    // line and no analytics call.
    const Case cases[] = {
        {[](CAdsManager& m, const CRewardBase&) { m.OnRewardedVideoDisplayed("rv1"); }, EAdType::RewardedVideo,
         S::Displayed, 60, 3, "OnRewardedVideoDisplayed rv1time: 0.5", "LogAdDiplayed RewardedVideo 63", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnRewardedVideoClicked("rv1"); }, EAdType::RewardedVideo,
         S::Clicked, 60, 3, "OnRewardedVideoClicked rv1time: 0.5", "LogAdClicked RewardedVideo 63", usual},
        // The reward's line comes before its analytics call.
        {[](CAdsManager& m, const CRewardBase& r) { m.OnReceivedRewardFromRewardedAd("rv1", r); },
         EAdType::RewardedVideo,
         S::SuccessfullyDelivered,
         60,
         3,
         "OnReceivedRewardFromRewardedAd rv1reward label: Coin",
         "LogRewardFromRewardedAd RewardedVideo 25",
         {"publish", "log", "analytics"}},
        {[](CAdsManager& m, const CRewardBase&) { m.OnRewardedVideoHidden("rv1"); }, EAdType::RewardedVideo, S::Hidden,
         60, 3, "OnRewardedVideoHidden rv1time: 0.5", "LogAdClosed RewardedVideo 63", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnRewardedVideoFailedToDisplay("rv1", 7); }, EAdType::RewardedVideo,
         S::Failed, 60, 3, "OnRewardedVideoFailedToDisplay rv1", "LogAdFailed RewardedVideo 63", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnIntersitialAdDisplayed("in1"); }, EAdType::Intersitial,
         S::Displayed, 5, -1, "OnIntersitialAdDisplayed in1", "LogAdDiplayed Intersitial IngamePeriodicIntersitial",
         usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnIntersitialAdClicked("in1"); }, EAdType::Intersitial, S::Clicked,
         5, -1, "OnIntersitialAdClicked in1", "LogAdClicked Intersitial IngamePeriodicIntersitial", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnIntersitialAdHidden("in1"); }, EAdType::Intersitial, S::Hidden, 5,
         -1, "OnIntersitialAdHidden in1", "LogAdClosed Intersitial IngamePeriodicIntersitial", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnIntersitialAdFailedToDisplay("in1", 7); }, EAdType::Intersitial,
         S::Failed, 5, -1, "OnIntersitialAdFailedToDisplay in1 error: 7",
         "LogAdFailed Intersitial IngamePeriodicIntersitial", usual},
        {[](CAdsManager& m, const CRewardBase&) { m.OnBannerAdDisplayed("b1"); },
         EAdType::Banner,
         S::Displayed,
         0,
         -1,
         "",
         "",
         {"publish"}},
        // A banner click is published as a delivery.
        {[](CAdsManager& m, const CRewardBase&) { m.OnBannerAdClicked("b1"); },
         EAdType::Banner,
         S::SuccessfullyDelivered,
         0,
         -1,
         "",
         "",
         {"publish"}},
        {[](CAdsManager& m, const CRewardBase&) { m.OnBannerAdHidden("b1"); },
         EAdType::Banner,
         S::Hidden,
         0,
         -1,
         "",
         "",
         {"publish"}},
        {[](CAdsManager& m, const CRewardBase&) { m.OnBannerAdFailedToDisplay("b1", 7); },
         EAdType::Banner,
         S::Failed,
         0,
         -1,
         "",
         "",
         {"publish"}},
    };
    for (const Case& c : cases) {
        // Banner rows have no log line to serve as a label, so they are named by their status.
        SCOPED_TRACE(c.line[0] ? std::string(c.line) : "banner " + std::string(engine::EnumToName(c.status)));
        statuses.received.clear();
        analytics.calls.clear();
        timeline.clear();
        log.Clear();
        c.call(*m, reward);
        ASSERT_EQ(statuses.received.size(), 1u);
        const Status& s = statuses.received[0];
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.placement, c.placement);
        EXPECT_EQ(s.item_type, c.item_type);
        // A reward is attached only to a delivered video. A clicked banner is published with the
        // same delivered status, so the ad type has to be checked too before paying out.
        const bool pays = c.type == EAdType::RewardedVideo && c.status == S::SuccessfullyDelivered;
        ASSERT_EQ(s.reward.has_value(), pays);
        if (pays) {
            EXPECT_EQ(s.reward->Amount, 25);
            EXPECT_EQ(s.reward->Label, "Coin");
        }
        if (c.line[0]) {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, c.line);
        } else {
            EXPECT_TRUE(log.Entries().empty());
        }
        EXPECT_EQ(analytics.calls, c.analytics[0] ? Calls{c.analytics} : Calls{});
        EXPECT_EQ(timeline, c.order);
    }
    // Callbacks never move the last-request fields.
    EXPECT_EQ(m->LastPlacementIdInRewarded, 60);
    EXPECT_EQ(m->LastItemTypeRewardedVideoAd, 3);
    EXPECT_EQ(m->LastPlacementIdIntersitial, 5);
}

TEST_F(AdsCallbackTest, DeliveryAnswersOnlyForItsOwnPlacementAndItemType) {
    m->OnReceivedRewardFromRewardedAd("rv1", CRewardBase{"Coin", 1, true});
    // The arguments are rebuilt from the published placement and item type, then changed one field
    // at a time, so each false answer below has a single cause.
    CAdsObserverArgs delivered;
    delivered.AdType = EAdType::RewardedVideo;
    delivered.AdsDeliveryStatus = S::SuccessfullyDelivered;
    delivered.PlacementId = statuses.received.at(0).placement;
    delivered.ItemType = statuses.received.at(0).item_type;
    EXPECT_TRUE(statuses.received[0].upgrade3_delivered);
    EXPECT_TRUE(delivered.IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, 3));
    EXPECT_FALSE(delivered.IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, 2));
    EXPECT_FALSE(delivered.IsRewardedAdDelivered(EPlacementId::CoinMultiplierRewardedVideo, 3));
    delivered.AdsDeliveryStatus = S::Hidden;
    EXPECT_FALSE(delivered.IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, 3));
    // The status goes back to delivered so that the ad type is the only thing wrong in the last
    // check.
    delivered.AdsDeliveryStatus = S::SuccessfullyDelivered;
    delivered.AdType = EAdType::Banner;
    EXPECT_FALSE(delivered.IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, 3));
}

// ---- test mode ----------------------------------------------------------------------------------

TEST_F(AdsCallbackTest, TestWindowOutcomesArePublishedOnlyInTestMode) {
    // Publishes an outcome on the subject the manager listens to for test results, so no window is
    // needed.
    auto press = [](EAdType type, S status) {
        CAdsTestModeResultObserverArgs args;
        args.AdType = type;
        args.DeliveryStatus = status;
        CSOA::Publish(CGameSubjects::AdsTestModeStatus, &args);
    };
    press(EAdType::RewardedVideo, S::SuccessfullyDelivered);
    EXPECT_TRUE(statuses.received.empty()) << "test mode is off";

    m->TestModeEnabled = true;
    // Seven statuses go in and five come out: Unknown and 42, a value outside the enum's names,
    // publish nothing.
    const S all[] = {S::SuccessfullyDelivered, S::Failed, S::Hidden, S::Clicked, S::Displayed, S::Unknown,
                     static_cast<S>(42)};
    for (S status : all) press(EAdType::RewardedVideo, status);
    EXPECT_EQ(statuses.Statuses(),
              (std::vector<S>{S::SuccessfullyDelivered, S::Failed, S::Hidden, S::Clicked, S::Displayed}));
    const Status& delivered = statuses.received[0];
    ASSERT_TRUE(delivered.reward.has_value());
    EXPECT_EQ(delivered.reward->Amount, 100);
    // The test reward is marked not valid, yet the delivery still counts for upgrade item 3. A
    // consumer that must tell it from a provider's reward has to look at IsValid.
    EXPECT_FALSE(delivered.reward->IsValid);
    EXPECT_EQ(delivered.placement, 60);
    EXPECT_EQ(delivered.item_type, 3);
    EXPECT_TRUE(delivered.upgrade3_delivered);
    EXPECT_FALSE(statuses.received[1].reward.has_value());

    statuses.received.clear();
    press(EAdType::Intersitial, S::Hidden);
    ASSERT_EQ(statuses.received.size(), 1u);
    EXPECT_EQ(statuses.received[0].placement, 5);
    EXPECT_EQ(statuses.received[0].item_type, -1);
    EXPECT_TRUE(log.Entries().empty()) << "test-mode publications write no lines";
    EXPECT_TRUE(analytics.calls.empty()) << "and make no analytics calls";
}

TEST_F(AdsCallbackTest, InTheEditorTestModeOpensTheTestWindowInsteadOfTheProvider) {
    std::vector<EAdType> windows;
    CAdsManager::ShowAdsTestWindow = [&](EAdType t) { windows.push_back(t); };
    // The set-up's requests are already in the list, so the checks compare against this starting
    // size.
    const size_t provider_calls = p->calls.size();

    m->TestModeEnabled = true;  // outside the editor: the provider still shows
    m->ShowLevelEndIntersitialAd();
    EXPECT_EQ(p->calls.size(), provider_calls + 1);

    // Both switches are needed to divert a request: test mode alone still reached the provider
    // just above.
    CAdsManager::IsEditor = true;
    m->ShowLevelEndIntersitialAd();
    m->ShowCoinMultiplierRewardedVideoAd();
    EXPECT_EQ(p->calls.size(), provider_calls + 1);
    EXPECT_EQ(windows, (std::vector<EAdType>{EAdType::Intersitial, EAdType::RewardedVideo}));
    // The last-request fields are updated even when the window replaces the provider. An outcome
    // pressed there is published under these values, so skipping them would credit the previous
    // request.
    EXPECT_EQ(m->LastPlacementIdInRewarded, 40);
    EXPECT_EQ(m->LastItemTypeRewardedVideoAd, 0);
    // One line comes from the interstitial the provider showed and one from the diverted one: the
    // line is written on both paths.
    EXPECT_EQ(log.Count("Showing Intersitial Ad"), 2);
}

// ---- debug keys ---------------------------------------------------------------------------------

TEST_F(AdsManagerTest, DebugKeysRequestTheCoinVideoOrElseTheLevelEndIntersitial) {
    struct Case {
        std::vector<engine::Key> keys;
        const char* call;  // empty: nothing requested
    };
    // A must be held together with R or I; either letter alone requests nothing. With all three
    // held the video wins and only one request is made.
    const Case cases[] = {
        {{engine::Key::A, engine::Key::R}, "ShowRewardedVideo coinmulitplierrv 0"},
        {{engine::Key::A, engine::Key::I}, "ShowIntersitialAd levelendintersitial 0"},
        {{engine::Key::A, engine::Key::R, engine::Key::I}, "ShowRewardedVideo coinmulitplierrv 0"},
        {{engine::Key::R}, ""},
        {{engine::Key::I}, ""},
    };
    AddManager();
    ScriptedAdsProvider& p = AddScriptedProvider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        p.calls.clear();
        // The keys are pressed from the event pump, inside the frame that Step runs, so the
        // manager sees them as input of that frame.
        engine->SetEventPump([&](engine::Input& in) {
            for (engine::Key k : c.keys) in.PressKey(k);
        });
        Step();
        engine->SetEventPump(nullptr);
        // Releasing lets the next row press its keys afresh; an A left held would turn the R-only
        // and I-only rows into requests.
        for (engine::Key k : c.keys) ctx.input.ReleaseKey(k);
        EXPECT_EQ(p.calls, c.call[0] ? Calls{c.call} : Calls{});
    }
}

// ---- analytics placement and the level-end interval ---------------------------------------------

TEST(AdsAnalyticsPlacement, RewardedVideosUseTheNameFor40To80AndTheNumberOtherwise) {
    struct Case {
        int placement;
        const char* expected;
    };
    const Case cases[] = {
        {40, "CoinMultiplierRewardedVideo"},
        {60, "ItemUpgradeRewardedVideo"},
        {80, "SpecialSceneRewardedVideo"},
        {100, "100"},  // item-use video, item type 0
        {102, "102"},  // item-use video, item type 2
        {63, "63"},    // upgrade video, item type 3
        {41, "41"},
        {0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAdsManager::BaseRewardVideoAnalyticsPlacementId(c.placement), c.expected) << c.placement;
        EXPECT_EQ(CAdsManager::RewardVideoAnalyticsPlacementId(c.placement), c.expected) << c.placement;
    }
    // An installed source replaces the built-in naming entirely: 40 becomes "app40" instead of its
    // name. It is cleared afterwards because the static would carry over to tests that expect the
    // built-in ids.
    CAdsManager::RewardVideoAnalyticsPlacementIdSource = [](int p) { return "app" + std::to_string(p); };
    EXPECT_EQ(CAdsManager::RewardVideoAnalyticsPlacementId(40), "app40");
    CAdsManager::RewardVideoAnalyticsPlacementIdSource = nullptr;
}

TEST_F(AdsManagerTest, LevelEndIntervalPassesByDefaultAndHoldsItsMinimumWhenSet) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float min_interval;
        float last;
        float now;
        bool passed;
    };
    // The minimum is inclusive: with 60 seconds, 159 - 100 = 59 is too early and 160 - 100 = 60
    // passes. A last time ahead of now gives 20 - 100 = -80 and passes too, since waiting for the
    // new clock to catch up could hold ads back for a long time. NaN needs care because ordered
    // comparisons with it are false.
    const Case cases[] = {
        {0.0f, 100.0f, 100.0f, true},   // the default: no minimum
        {-5.0f, 100.0f, 100.0f, true},  // negative reads as none
        {60.0f, 100.0f, 159.0f, false}, {60.0f, 100.0f, 160.0f, true},
        {60.0f, 100.0f, 20.0f, true},  // stored by an earlier run, whose clock started over
        {60.0f, kNaN, 20.0f, true},    // a damaged stored value does not block ads for good
    };
    CAdsManager& m = AddManager();
    EXPECT_EQ(m.MinLevelEndIntersitialIntervalSec, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min_interval) + " " + std::to_string(c.last) + " " + std::to_string(c.now));
        m.MinLevelEndIntersitialIntervalSec = c.min_interval;
        EXPECT_EQ(m.GetIsLevelEndIntersitialIntervalPassed(c.last, c.now), c.passed);
    }
}

}  // namespace
