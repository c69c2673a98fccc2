// The subject/observer bus: key lookup, delivery order, duplicate and scene-bound
// subscriptions, handler errors and list changes during delivery, observer lifetime, and the
// creator that sets the bus up once per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "framework/Time.h"

namespace {

using Calls = std::vector<std::string>;
using Keys = CProductSpecificGameSubjects;

/// Appends its name to a shared call list on every delivery and keeps what it received. An
/// armed action runs once, inside the next delivery.
class Recorder : public IObserver {
public:
    // The call list is held by address and shared between recorders, which is how one list shows
    // the order across several observers. It has to outlive the recorders.
    Recorder(std::string name, Calls& calls) : name_(std::move(name)), calls_(&calls) {}

    // The name is recorded before the action runs, so deliveries caused by the action appear after
    // it in the list. The action is moved out and cleared first: a nested publication that reaches
    // this recorder again only records, and an action that throws is not armed for the next
    // delivery.
    void UpdateObserver(CObserverArgs* obj) override {
        calls_->push_back(name_);
        received.push_back(obj);
        received_keys.push_back(obj ? obj->Key : -1);
        if (action) {
            auto act = std::move(action);
            action = nullptr;
            act(obj);
        }
    }

    std::function<void(CObserverArgs*)> action;
    // These are the publisher's own pointers, often to a record on its stack, so they may be
    // compared by address but not read once the publication has returned. The keys in
    // received_keys are copied during delivery and stay valid, with -1 standing for a null record.
    std::vector<CObserverArgs*> received;
    std::vector<int> received_keys;

private:
    std::string name_;
    Calls* calls_;
};

/// Subscribes itself when enabled, as the game's components do.
class ListeningComponent : public engine::Component, public IObserver {
    SA_COMPONENT(ListeningComponent)
public:
    // The engine constructs the component, so a test cannot pass it a counter and sets this shared
    // pointer instead. It must point to a live counter before a delivery can happen.
    static inline int* deliveries = nullptr;
    void OnEnable() override { CSOA::Subscribe(Keys::OnLevelUp, this, true); }
    void UpdateObserver(CObserverArgs*) override { ++*deliveries; }
};

class BusTest : public ::testing::Test {
protected:
    // The bus is static and would carry subjects from one test into the next, so it is reset
    // before the creator registers new ones. Clearing the sink last removes what the set-up
    // logged, which lets tests demand an empty log.
    void SetUp() override {
        ctx.log.AddSink(&sink);
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("first");
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        sink.Clear();
    }

    /// Publishes a plain record on `key` and returns who received it, in order.
    Calls PublishAndTake(int key) {
        calls.clear();
        // The record lives only for this call, so pointers that recorders keep from it must not be
        // followed later.
        CObserverArgs args;
        EXPECT_TRUE(CSOA::Publish(key, &args));
        Calls out = calls;
        // Emptying the shared list again lets a test that publishes directly afterwards compare
        // the list from a clean start.
        calls.clear();
        return out;
    }

    // Members are destroyed in reverse order. The sink comes before the context that logs to it,
    // and the context before the scope and engine that refer to it, so each is still alive while
    // it is in use.
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    Calls calls;
};

// ---- keys ----------------------------------------------------------------------------------

TEST(BusKeys, NamedKeysAreDistinctAndBackedBySubjects) {
    // The list is written out by hand, so a new key is checked for clashes and range only once it
    // is added here.
    const std::vector<int> keys = {Keys::GameStarted,
                                   Keys::GameEnded,
                                   Keys::GamePreRunOnce,
                                   Keys::ResetAllNonvolatileData,
                                   Keys::RemoteConfigDataLoaded,
                                   Keys::AllKeyDeleted,
                                   Keys::AdsStatus,
                                   Keys::AdsTestModeStatus,
                                   Keys::AdsProviderInit,
                                   Keys::CoinProduced,
                                   Keys::CoinConsumed,
                                   Keys::UnlockableEntityRegister,
                                   Keys::UnlockableEntityUnlocked,
                                   Keys::MarkerVisibilityControl,
                                   Keys::UpgradableUpgraded,
                                   Keys::UpgradableRegister,
                                   Keys::ExecutePowerup,
                                   Keys::PowerupDeploy,
                                   Keys::CollectableSpawn,
                                   Keys::CollectableCollected,
                                   Keys::GateEnter,
                                   Keys::LevenEndPlatformSectionEnter,
                                   Keys::OnTachoSelected,
                                   Keys::OnThreeStarUIShowUpComplete,
                                   Keys::OnSequentialCollectRewardEnd,
                                   Keys::OnScoreBoardUpdated,
                                   Keys::TutorialOnboardingStatus,
                                   Keys::AnimationBehaviourTriggerInstant,
                                   Keys::TempKey,
                                   Keys::OnPlayerDied,
                                   Keys::OnZombieDied,
                                   Keys::OnAllZombiesCleared,
                                   Keys::OnGameStopped,
                                   Keys::OnGameResumed,
                                   Keys::OnExperiencePointCollected,
                                   Keys::OnLevelUp,
                                   Keys::OnZombieDroppedThePieces,
                                   Keys::OnUpgraded,
                                   Keys::OnAbilityActivated,
                                   Keys::OnZombieDestroyedItSelf,
                                   Keys::OnSettingsPanelClosed,
                                   Keys::OnSettingsPanelOpened};
    std::set<int> seen;
    for (int key : keys) {
        // Inserting into the set reports false for a value already present, which exposes two
        // names sharing one number.
        EXPECT_TRUE(seen.insert(key).second) << "key " << key << " is used twice";
        EXPECT_GE(key, 1);
        EXPECT_LE(key, CSubjectCreator::LastSubjectKey);
    }
}

TEST_F(BusTest, OnlyKeys1To256HaveSubjects) {
    struct Case {
        int key;
        bool backed;
    };
    // The cases sit on both sides of each limit: 0 and 1 at the lower end, 256 and 257 at the
    // upper. The negative key must be refused in the same way as the others that have no subject.
    const Case cases[] = {{-1, false}, {0, false}, {1, true}, {Keys::OnLevelUp, true}, {256, true}, {257, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        sink.Clear();
        Recorder r("r", calls);
        EXPECT_EQ(CSOA::Subscribe(c.key, &r, true), c.backed);
        // The result tells whether the key has a subject, not whether a record was supplied, so a
        // null record still counts as published and reaches the recorder once.
        EXPECT_EQ(CSOA::Publish(c.key, nullptr), c.backed);
        EXPECT_EQ(r.received.size(), c.backed ? 1u : 0u);
        EXPECT_EQ(CSOA::Unsubscribe(c.key, &r), c.backed);
        // A backed key must pass through all three calls without a log entry. For an unbacked key
        // each call logs its own error, naming the operation and the key.
        if (c.backed) {
            EXPECT_TRUE(sink.Entries().empty());
        } else {
            const std::string suffix = ": no subject for key " + std::to_string(c.key);
            EXPECT_TRUE(sink.ContainsError("CSOA::Subscribe" + suffix));
            EXPECT_TRUE(sink.ContainsError("CSOA::Publish" + suffix));
            EXPECT_TRUE(sink.ContainsError("CSOA::Unsubscribe" + suffix));
        }
    }
}

TEST(BusStartUp, NothingIsBackedUntilTheFirstCreatorRunsAndItZeroesTheClock) {
    engine::CaptureLogSink sink;
    engine::EngineContext ctx;
    ctx.log.AddSink(&sink);
    engine::ScopedContext scope(ctx);
    engine::StandardEngine engine(ctx);
    // The test builds its own engine because the fixture would already have run a creator. The
    // reset removes subjects left by earlier tests, so the bus really starts empty.
    CSubjectCreator::ResetForTests();
    engine.CreateActiveScene("first");
    engine.Tick(0.25f);
    engine.Tick(0.25f);

    Calls calls;
    Recorder r("r", calls);
    EXPECT_FALSE(CSOA::Subscribe(Keys::GameStarted, &r, true));
    EXPECT_FALSE(CSOA::Publish(Keys::GameStarted, nullptr));
    EXPECT_TRUE(sink.ContainsError("CSOA::Publish: no subject for key 1"));

    // Two frames of 0.25 s have passed by now. The creator stores that 0.5 s as the start-up time,
    // and the game clock subtracts it and reads 0 from here. Its object also moves to the
    // persistent scene, so it survives a change of scene.
    auto& creator = engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
    EXPECT_EQ(CSubjectCreator::Instance, &creator);
    EXPECT_FLOAT_EQ(CTime::StartUpTime, 0.5f);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), 0.0f);
    EXPECT_NE(engine.PersistentScene().Find("creator"), nullptr);
    // The refused subscription was not kept for later, so the recorder has to subscribe again now
    // that the subject exists. One entry in the list confirms that only this subscription counts.
    EXPECT_TRUE(CSOA::Subscribe(Keys::GameStarted, &r, true));
    EXPECT_TRUE(CSOA::Publish(Keys::GameStarted, nullptr));
    EXPECT_EQ(calls, Calls{"r"});
}

TEST_F(BusTest, SecondCreatorNeitherResetsTheBusNorZeroesTheClock) {
    CSubjectCreator* first = CSubjectCreator::Instance;
    // The two flags separate the effects being tested. The scene-bound recorder must be lost
    // through the teardown, while the run-wide one would be lost only if the second creator
    // replaced the subjects.
    Recorder run_wide("run_wide", calls), scene_bound("scene_bound", calls);
    CSOA::Subscribe(Keys::RemoteConfigDataLoaded, &run_wide, false);
    CSOA::Subscribe(Keys::RemoteConfigDataLoaded, &scene_bound, true);
    engine.Tick(0.25f);
    engine.Tick(0.25f);
    const float clock = CTime::GetInstance().GetTime();
    // A clock still at zero would make the later comparison meaningless, since a clock zeroed
    // again would look the same.
    ASSERT_GT(clock, 0.0f);

    CSOA::OnSceneDestroyed();  // what the application controller does when its scene goes
    engine.CreateActiveScene("second");
    engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();

    EXPECT_EQ(CSubjectCreator::Instance, first);
    EXPECT_FLOAT_EQ(CTime::GetInstance().GetTime(), clock);
    EXPECT_NE(engine.ActiveScene().Find("creator"), nullptr) << "the later creator stays in its scene";
    EXPECT_EQ(PublishAndTake(Keys::RemoteConfigDataLoaded), Calls{"run_wide"});
}

TEST_F(BusTest, RegisteringAKeyTwiceKeepsTheFirstSubject) {
    Recorder r("r", calls);
    CSOA::Subscribe(Keys::GateEnter, &r, true);
    ISubject* first = CSOA::GetInstance().Container.GetSubject(Keys::GateEnter);
    // The key is taken, so the call returns the subject already there and the new one is dropped.
    // Replacing it would lose the subscription made above, which the publication afterwards
    // checks.
    EXPECT_EQ(CSOA::AddSubject(Keys::GateEnter, std::make_unique<CSubject>()), first);
    EXPECT_EQ(CSOA::GetInstance().Container.GetSubject(Keys::GateEnter), first);
    EXPECT_EQ(PublishAndTake(Keys::GateEnter), Calls{"r"});

    // Key 300 lies beyond the range the creator fills, so the slot is free and only the null
    // subject can be the reason for refusal. The failure is logged and leaves the key without a
    // subject.
    EXPECT_EQ(CSOA::AddSubject(300, nullptr), nullptr);
    EXPECT_TRUE(sink.Contains("Subject Creation error during at "));
    EXPECT_EQ(CSOA::GetInstance().Container.GetSubject(300), nullptr);
}

// ---- delivery ------------------------------------------------------------------------------

TEST_F(BusTest, PublishingWithoutSubscribersDoesNothing) {
    CObserverArgs args;
    EXPECT_TRUE(CSOA::Publish(Keys::GameStarted, &args));
    EXPECT_TRUE(sink.Entries().empty());
}

TEST_F(BusTest, RecordArrivesWholeAndStampedWithTheSubjectKey) {
    Recorder r("r", calls);
    bool saw_win = false;
    // The cast works only if the derived record arrives through the base pointer unsliced. The
    // fields are read here, during delivery, and the result is kept in a flag for the checks
    // below.
    r.action = [&](CObserverArgs* obj) {
        auto* result = dynamic_cast<CGameEndResultObserverArgs*>(obj);
        saw_win = result && result->IsWin && result->IntVal == 3;
    };
    CSOA::Subscribe(Keys::OnLevelUp, &r, true);
    CGameEndResultObserverArgs args;
    // The key starts at 0 so that the 107 seen afterwards can come only from publishing. The stamp
    // is written into the caller's record, whatever key it held before.
    args.Key = 0;
    args.IntVal = 3;
    args.IsWin = true;
    CSOA::Publish(Keys::OnLevelUp, &args);
    ASSERT_EQ(r.received.size(), 1u);
    EXPECT_EQ(r.received[0], &args) << "the publisher's own record, not a copy";
    EXPECT_EQ(args.Key, 107);
    EXPECT_TRUE(saw_win);
}

TEST_F(BusTest, NullRecordReachesEveryObserverAsNull) {
    Recorder a("a", calls), b("b", calls);
    CSOA::Subscribe(Keys::OnPlayerDied, &a, true);
    CSOA::Subscribe(Keys::OnPlayerDied, &b, true);
    EXPECT_TRUE(CSOA::Publish(Keys::OnPlayerDied, nullptr));
    EXPECT_EQ(calls, (Calls{"a", "b"}));
    EXPECT_EQ(a.received, std::vector<CObserverArgs*>{nullptr});
    EXPECT_EQ(b.received, std::vector<CObserverArgs*>{nullptr});
}

TEST_F(BusTest, DeliveryFollowsSubscriptionOrder) {
    Recorder a("a", calls), b("b", calls), c("c", calls);
    for (Recorder* r : {&a, &b, &c}) CSOA::Subscribe(Keys::OnZombieDied, r, true);
    EXPECT_EQ(PublishAndTake(Keys::OnZombieDied), (Calls{"a", "b", "c"}));
    CSOA::Unsubscribe(Keys::OnZombieDied, &b);
    EXPECT_EQ(PublishAndTake(Keys::OnZombieDied), (Calls{"a", "c"}));
    // The result is true although nothing was removed: it reports that the key has a subject, not
    // that the observer was on its list.
    EXPECT_TRUE(CSOA::Unsubscribe(Keys::OnZombieDied, &b)) << "not subscribed: ignored";
    EXPECT_TRUE(sink.Entries().empty());
    // Coming back does not restore the old place. The recorder that was second is now delivered to
    // last.
    CSOA::Subscribe(Keys::OnZombieDied, &b, true);
    EXPECT_EQ(PublishAndTake(Keys::OnZombieDied), (Calls{"a", "c", "b"}));
}

TEST_F(BusTest, NestedPublicationIsDeliveredDepthFirst) {
    Recorder outer_a("outer_a", calls), outer_b("outer_b", calls), inner("inner", calls);
    CSOA::Subscribe(Keys::GameEnded, &outer_a, true);
    CSOA::Subscribe(Keys::GameEnded, &outer_b, true);
    CSOA::Subscribe(Keys::OnGameStopped, &inner, true);
    // The inner publication has its own record, so its key is stamped there. The outer record
    // still carries GameEnded when the second outer recorder gets it, which the key check
    // confirms.
    outer_a.action = [](CObserverArgs*) {
        CObserverArgs nested;
        CSOA::Publish(Keys::OnGameStopped, &nested);
    };
    EXPECT_EQ(PublishAndTake(Keys::GameEnded), (Calls{"outer_a", "inner", "outer_b"}));
    EXPECT_EQ(outer_b.received_keys, std::vector<int>{Keys::GameEnded});
}

TEST_F(BusTest, HandlerExceptionStopsDeliveryAndReachesThePublisher) {
    Recorder a("a", calls), b("b", calls), c("c", calls);
    for (Recorder* r : {&a, &b, &c}) CSOA::Subscribe(Keys::CoinProduced, r, true);
    b.action = [](CObserverArgs*) { throw std::runtime_error("handler failed"); };
    CObserverArgs args;
    // The publication goes directly to the bus because the helper would empty the list, and the
    // list must show that delivery ended at the recorder that threw.
    EXPECT_THROW(CSOA::Publish(Keys::CoinProduced, &args), std::runtime_error);
    EXPECT_EQ(calls, (Calls{"a", "b"}));
    // The subject is not left mid-walk: removals take effect and all observers hear the next one.
    CSOA::Unsubscribe(Keys::CoinProduced, &a);
    // The recorder disarmed itself before throwing, so this round runs to the end. It shows both
    // that the removal took effect and that the last recorder is heard again.
    EXPECT_EQ(PublishAndTake(Keys::CoinProduced), (Calls{"b", "c"}));
}

// ---- subscription bookkeeping --------------------------------------------------------------

TEST_F(BusTest, SecondSubscriptionIsIgnoredAndKeepsTheFirstFlag) {
    struct Case {
        bool first_flag;
        bool second_flag;
        bool survives_teardown;
    };
    // A true flag ties the subscription to the scene and a false one lasts for the run. Each pair
    // tries to change the flag through a second subscription. With {true, false} the entry still
    // goes at teardown, and with {false, true} it still stays.
    for (const Case& c : {Case{true, false, false}, Case{false, true, true}}) {
        SCOPED_TRACE(std::string("first flag ") + (c.first_flag ? "true" : "false"));
        sink.Clear();
        Recorder a("a", calls);
        CSOA::Subscribe(Keys::AdsStatus, &a, c.first_flag);
        CSOA::Subscribe(Keys::AdsStatus, &a, c.second_flag);
        EXPECT_EQ(sink.Count("Already Added Observer"), 1);
        EXPECT_EQ(PublishAndTake(Keys::AdsStatus), Calls{"a"});
        CSOA::OnSceneDestroyed();
        EXPECT_EQ(PublishAndTake(Keys::AdsStatus).size(), c.survives_teardown ? 1u : 0u);
    }
}

TEST_F(BusTest, SceneTeardownKeepsOnlyRunWideSubscriptionsInOrder) {
    Recorder a("a", calls), b("b", calls), c("c", calls), d("d", calls);
    CSOA::Subscribe(Keys::ResetAllNonvolatileData, &a, true);
    CSOA::Subscribe(Keys::ResetAllNonvolatileData, &b, false);
    CSOA::Subscribe(Keys::ResetAllNonvolatileData, &c, true);
    CSOA::Subscribe(Keys::ResetAllNonvolatileData, &d, false);
    // The flag belongs to the subscription and not to the observer: the same two recorders use
    // opposite flags on a second key. One teardown must reach both subjects and judge each entry
    // by itself.
    CSOA::Subscribe(Keys::OnUpgraded, &a, false);
    CSOA::Subscribe(Keys::OnUpgraded, &b, true);
    CSOA::OnSceneDestroyed();
    EXPECT_EQ(PublishAndTake(Keys::ResetAllNonvolatileData), (Calls{"b", "d"}));
    EXPECT_EQ(PublishAndTake(Keys::OnUpgraded), Calls{"a"});
}

// A handler changing the list of the subject that is calling it: removed entries are skipped,
// added ones wait for the next publication, and the list is sound afterwards.
TEST_F(BusTest, HandlersMayChangeTheListTheyAreCalledFrom) {
    struct Case {
        const char* name;
        // Arms the recorders of one case. The actions capture them by reference, which holds
        // because the recorders live until both publications of that case are over.
        std::function<void(Recorder& a, Recorder& b, Recorder& c, Recorder& d)> arm;
        Calls first;
        Calls second;
    };
    // Being a compile-time constant, the key can be passed by value inside the lambdas without a
    // capture.
    constexpr int kKey = Keys::OnSettingsPanelOpened;
    const Case cases[] = {
        {"a unsubscribes b",
         [](Recorder& a, Recorder& b, Recorder&, Recorder&) {
             a.action = [&b](CObserverArgs*) { CSOA::Unsubscribe(kKey, &b); };
         },
         {"a", "c"},
         {"a", "c"}},
        {"b unsubscribes itself",
         [](Recorder&, Recorder& b, Recorder&, Recorder&) {
             // The recorder after the one that leaves must still be called. Closing the gap in the
             // list during the walk would shift it into the place just visited and skip it.
             b.action = [&b](CObserverArgs*) { CSOA::Unsubscribe(kKey, &b); };
         },
         {"a", "b", "c"},
         {"a", "c"}},
        {"a subscribes d",
         [](Recorder& a, Recorder&, Recorder&, Recorder& d) {
             a.action = [&d](CObserverArgs*) { CSOA::Subscribe(kKey, &d, true); };
         },
         {"a", "b", "c"},
         {"a", "b", "c", "d"}},
        {"b moves a to the end",
         [](Recorder& a, Recorder& b, Recorder&, Recorder&) {
             b.action = [&a](CObserverArgs*) {
                 // The new entry at the end belongs to the next publication, so the moved recorder
                 // is called once in this round and last in the following one.
                 CSOA::Unsubscribe(kKey, &a);
                 CSOA::Subscribe(kKey, &a, true);
             };
         },
         {"a", "b", "c"},
         {"b", "c", "a"}},
        {"a tears the scene down (c is run-wide)",
         [](Recorder& a, Recorder&, Recorder&, Recorder&) {
             // The caller is scene-bound too and loses its own subscription while its handler is
             // running. The next publication therefore reaches only the run-wide recorder.
             a.action = [](CObserverArgs*) { CSOA::OnSceneDestroyed(); };
         },
         {"a", "c"},
         {"c"}},
        {"b removes everyone",
         [](Recorder&, Recorder& b, Recorder&, Recorder&) {
             b.action = [](CObserverArgs*) { CSOA::GetInstance().Container.GetSubject(kKey)->RemoveAllObservers(); };
         },
         {"a", "b"},
         {}},
        {"a republishes after unsubscribing c",
         [](Recorder& a, Recorder&, Recorder& c, Recorder&) {
             // The inner walk records a and b, then the outer walk continues with b and skips the
             // removed c, giving a, a, b, b. The action was cleared before it ran, so the inner
             // delivery to a does not publish again without end.
             a.action = [&c](CObserverArgs*) {
                 CSOA::Unsubscribe(kKey, &c);
                 CSOA::Publish(kKey, nullptr);
             };
         },
         {"a", "a", "b", "b"},
         {"a", "b"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Recorder a("a", calls), b("b", calls), c("c", calls), d("d", calls);
        CSOA::Subscribe(kKey, &a, true);
        CSOA::Subscribe(kKey, &b, true);
        CSOA::Subscribe(kKey, &c, false);
        tc.arm(a, b, c, d);
        EXPECT_EQ(PublishAndTake(kKey), tc.first);
        EXPECT_EQ(PublishAndTake(kKey), tc.second);
        // The key is shared by all cases, so its list is emptied before the next set of recorders
        // subscribes.
        CSOA::GetInstance().Container.GetSubject(kKey)->RemoveAllObservers();
    }
}

// ---- observer lifetime ---------------------------------------------------------------------

TEST_F(BusTest, DestroyedComponentIsNeverCalled) {
    int deliveries = 0;
    ListeningComponent::deliveries = &deliveries;
    auto& listener = engine.ActiveScene().CreateObject("listener");
    listener.AddComponent<ListeningComponent>();
    PublishAndTake(Keys::OnLevelUp);
    EXPECT_EQ(deliveries, 1);

    // The component has no unsubscribe call of its own, so its entry has to disappear as a result
    // of its destruction.
    engine.Destroy(&listener);
    engine.Tick(0.02f);
    PublishAndTake(Keys::OnLevelUp);
    EXPECT_EQ(deliveries, 1);
    auto* subject = dynamic_cast<CSubject*>(CSOA::GetInstance().Container.GetSubject(Keys::OnLevelUp));
    ASSERT_NE(subject, nullptr);
    // A count of zero shows that the entry is no longer counted as subscribed, which the unchanged
    // delivery count alone would not prove.
    EXPECT_EQ(subject->GetObserverCount(), 0u);
    // The static pointer refers to a local variable of this test and must not be left pointing at
    // it.
    ListeningComponent::deliveries = nullptr;
}

TEST_F(BusTest, ObserverDestroyedDuringDeliveryIsSkipped) {
    auto a = std::make_unique<Recorder>("a", calls);
    auto b = std::make_unique<Recorder>("b", calls);
    CSOA::Subscribe(Keys::OnAllZombiesCleared, a.get(), true);
    CSOA::Subscribe(Keys::OnAllZombiesCleared, b.get(), true);
    // The second recorder is freed while the subject is still walking and would have called it
    // next. The subject has to notice the removal before it uses the pointer.
    a->action = [&b](CObserverArgs*) { b.reset(); };
    EXPECT_EQ(PublishAndTake(Keys::OnAllZombiesCleared), Calls{"a"});
    EXPECT_EQ(PublishAndTake(Keys::OnAllZombiesCleared), Calls{"a"});
}

// Subjects dropped first, observers (and copies of them, which are not subscribed) after: no
// one may touch a freed subject.
TEST_F(BusTest, ObserversAndTheirCopiesMayOutliveTheSubjects) {
    auto a = std::make_unique<Recorder>("a", calls);
    CSOA::Subscribe(Keys::OnGameResumed, a.get(), true);
    // The copy carries the same name and call list, so a subscription copied along with it would
    // show up as a second entry with that name.
    auto copy = std::make_unique<Recorder>(*a);
    EXPECT_EQ(PublishAndTake(Keys::OnGameResumed), Calls{"a"}) << "the copy is a new, unsubscribed listener";
    // The subjects go first on purpose. The copy was never on a list and the original was on one
    // that no longer exists, so both destructors run without a subject to leave.
    CSubjectCreator::ResetForTests();
    copy.reset();
    a.reset();
}

// Subscribing and unsubscribing look the observer's own record up instead of searching the
// list, and removed entries are erased in batches: the order of delivery must stay the order
// of subscription through any churn. Two subjects, observers subscribing, leaving, coming back
// (to the end of the list), destroyed, over many rounds, checked against a plain list each.
TEST(BusChurn, DeliveryOrderStaysSubscriptionOrderThroughAnyChurn) {
    // Declaration order matters here: the recorders hold the address of this list, and the
    // subjects declared after them are destroyed first.
    Calls calls;
    std::vector<std::unique_ptr<Recorder>> observers;
    for (int i = 0; i < 300; ++i) observers.push_back(std::make_unique<Recorder>("o" + std::to_string(i), calls));
    CSubject subjects[2];
    std::vector<std::string> model[2];
    // A fixed seed repeats the same sequence of operations on each run with a given standard
    // library, so a failure can be reproduced from its round number.
    std::mt19937 rng(3);
    auto has = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (int round = 0; round < 60; ++round) {
        for (int op = 0; op < 40; ++op) {
            const size_t k = std::uniform_int_distribution<size_t>(0, observers.size() - 1)(rng);
            const size_t which = std::uniform_int_distribution<size_t>(0, 1)(rng);
            Recorder* o = observers[k].get();
            // The slot of a destroyed observer stays null, so indexes and names never shift, and a
            // draw that hits it does nothing.
            if (!o) continue;
            const std::string name = "o" + std::to_string(k);
            std::vector<std::string>& list = model[which];
            switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
                case 0:  // destroyed: off every list
                    // Destruction is limited to every third round. That is 20 of 60 rounds with 40
                    // draws each and one chance in ten, so about 80 draws out of 300 observers,
                    // which leaves enough of them for churn until the end.
                    if (round % 3 == 0) {
                        observers[k].reset();
                        for (auto& m : model) m.erase(std::remove(m.begin(), m.end(), name), m.end());
                    }
                    break;
                case 1:
                case 2:
                case 3:
                    subjects[which].Unsubscribe(o);
                    list.erase(std::remove(list.begin(), list.end(), name), list.end());
                    break;
                default:
                    subjects[which].Subscribe(o, true);
                    // The plain list follows the same rule as the subject: subscribing again keeps
                    // the old place, and only an observer that is absent goes to the end.
                    if (!has(list, name)) list.push_back(name);
            }
        }
        for (size_t which = 0; which < 2; ++which) {
            calls.clear();
            subjects[which].Notify(nullptr);
            // The whole sequence is compared, so a wrong order, a missing call and a double call
            // all fail. It stops at the first mismatch because the following rounds would only
            // repeat it.
            ASSERT_EQ(calls, model[which]) << "round " << round << " subject " << which;
            // Entries that are removed but not yet erased must not be counted.
            EXPECT_EQ(subjects[which].GetObserverCount(), model[which].size());
        }
    }
    // Guards the test itself: if the lists had run nearly empty, the order checks would have
    // passed without proving much.
    EXPECT_GT(model[0].size() + model[1].size(), 50u);
}

}  // namespace
