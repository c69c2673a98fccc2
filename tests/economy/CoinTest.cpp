// Tests of the coin objects: the factory's payments, carry-over and per-creator counts, the
// pooled coin path, the spin, the group phases, the two flights and the coin collector.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "economy/CCoin.h"
#include "economy/CCoinCollectorBase.h"
#include "economy/CCoinFactory.h"
#include "economy/CCoinGroup.h"
#include "economy/CCoinObserverArgs.h"
#include "economy/CCollectableCoinBase.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CEarningUpgradableObjectContainer.h"
#include "economy/CGenericUpgradeCostCalculator.h"
#include "economy/CMagnetableCoin.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "util/CObjectPoolingSystem.h"

namespace {

using engine::SceneObject;
using engine::Vec3;

// Runs coins through a real StandardEngine in fixed frames of 0.02 s, so 50 ticks make one second
// and distances can be worked out by hand. The CoinTest fixture sets up a message bus, a factory,
// a coin template and a creator. Payments are checked from several sides: the list of created
// objects, the factory's AllCoins table, its CoinFValue carry and the CoinProduced messages kept
// by the recorder. Spin, flight and collector tests mostly place components in the scene directly
// and read their transforms after some ticks. Objects whose components read their fields on waking
// are built inactive and switched on once filled.
constexpr float kDt = 0.02f;

/// Records every CoinProduced.
class ProducedRecorder : public IObserver {
public:
    // A copy of the message's fields, because UpdateObserver gets just a pointer to the
    // publisher's args. Creator is kept for comparing addresses.
    struct SBatch {
        SceneObject* Creator;
        int32_t Count;
        int32_t Value;
    };
    // Subscribes on construction, so the bus object has to exist first; SetUp creates them in that
    // order.
    ProducedRecorder() { CSOA::Subscribe(CGameSubjects::CoinProduced, this, false); }
    void UpdateObserver(CObserverArgs* obj) override {
        // A null message or args of another class casts to null and is skipped.
        if (auto* a = dynamic_cast<CCoinObserverArgs*>(obj))
            Batches.push_back({a->Creator.Get(), a->CoinObjectCount, a->TotalCoinValue});
    }
    std::vector<SBatch> Batches;
};

float YawDeg(const SceneObject& o) { return o.GetTransform().GetEulerAngles().y; }

// The tolerance applies to each axis separately, not to the distance between the points. The text
// in what is added to failure messages.
void ExpectNear(Vec3 actual, Vec3 expected, const char* what = "", float tolerance = 1e-4f) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.log.AddSink(&log_);
        // The bus keeps static state, so subscriptions from an earlier test are dropped before
        // this test's bus is created.
        CSubjectCreator::ResetForTests();
        engine_.CreateActiveScene("s");
        Scene().CreateObject("bus").AddComponent<CSubjectCreator>();
        // Made after the bus and before the factory is used, so no payment goes unrecorded.
        recorder_ = std::make_unique<ProducedRecorder>();

        // The template sits in the template scene, apart from the active scene where its copies
        // are placed.
        coin_template_ = &engine_.TemplateScene().CreateObject("Coin");
        coin_template_->AddComponent<CCoin>();
        factory_ = &Scene().CreateObject("factory").AddComponent<CCoinFactory>();
        // Must be set before the tick below, which runs the factory's start.
        factory_->CoinTemplate = coin_template_;
        creator_ = &Scene().CreateObject("generator");
        Tick();  // the factory subscribes at its start
    }
    // Destroys the recorder while the engine and the bus object are still alive.
    void TearDown() override { recorder_.reset(); }

    engine::Scene& Scene() { return engine_.ActiveScene(); }
    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) engine_.Tick(kDt);
    }

    /// An upgradable whose value is `value` at every level, named by an earnings holder.
    void SetEarningsMultiplier(float value) {
        SceneObject& o = Scene().CreateObject("earning");
        // Inactive while it is filled, so the components wake with their fields and the calculator
        // already set.
        o.SetActive(false);
        auto& calc = o.AddComponent<CGenericUpgradeCostCalculator>();
        auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
        u.UpgradeItemType = EUpgradeItemType::Earning;
        u.MaxLevel = 5;
        // The lower and upper bounds are equal, so the rate comes out as value whatever the level
        // is.
        u.ResourceProcessingRates = {"x", value, value};
        u.UpgradeCostCalculator = &calc;
        // Once awake, this holder is reachable through the static Instance, where
        // GetEarningsMultiplier finds it. A test that pays again at another rate has to destroy it
        // first.
        o.AddComponent<CEarningUpgradableObjectContainer>().EarningUpgradableObject = &u;
        o.SetActive(true);
    }

    CObjectPoolingSystem& MakePool(int32_t count) {
        SceneObject& o = Scene().CreateObject("pool");
        // The pool needs its source list when it wakes, so the object is switched on after the
        // list is filled.
        o.SetActive(false);
        auto& pool = o.AddComponent<CObjectPoolingSystem>();
        CSourceObjectInfo info;
        // Pool and factory must share this same template pointer: the template is the key under
        // which copies are requested.
        info.SourceObject = coin_template_;
        info.PoolCount = count;
        pool.SourceObjectInfo.push_back(info);
        o.SetActive(true);
        return pool;
    }

    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
    engine::StandardEngine engine_{ctx_};
    std::unique_ptr<ProducedRecorder> recorder_;
    SceneObject* coin_template_ = nullptr;
    CCoinFactory* factory_ = nullptr;
    SceneObject* creator_ = nullptr;
};

// ---- payments --------------------------------------------------------------------------

struct SPayment {
    // Count is the amount paid before the multiplier, and Group is what one coin is worth.
    int32_t Count;
    int32_t Group;
    int32_t ExpectedCoins;
    // CoinFValue after the payment: the part too small for a whole coin, in units of money rather
    // than coins.
    float ExpectedCarry;
};
struct SPaymentCase {
    const char* Name;
    float Multiplier;  // 1 = no earnings holder
    // Paid in order, with the carry of one payment feeding the next.
    std::vector<SPayment> Payments;
};

TEST_F(CoinTest, BatchPaymentsMakeWholeCoinsAndCarryTheRest) {
    // 12 in fives gives 2 coins and carries 2; then 2 + 3 = 5 gives 1 coin and carries 0. With a
    // multiplier of 1.5, 3 becomes 4.5, so 4 coins and 0.5 carried; then 1.5 + 0.5 = 2 coins. A
    // payment of 3 in fives makes no coin and carries 3.
    const SPaymentCase cases[] = {
        {"carry into the next payment", 1.0f, {{12, 5, 2, 2.0f}, {3, 5, 1, 0.0f}}},
        {"earnings multiplier", 1.5f, {{3, 1, 4, 0.5f}, {1, 1, 2, 0.0f}}},
        {"less than one coin", 1.0f, {{3, 5, 0, 3.0f}}},
    };
    for (const SPaymentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The factory is shared by the cases, so a leftover carry would add to the next case's
        // first payment.
        factory_->CoinFValue = 0.0f;
        if (c.Multiplier != 1.0f) SetEarningsMultiplier(c.Multiplier);
        // Also checks that the previous case's holder is gone: without a holder the multiplier
        // must read 1.
        ASSERT_FLOAT_EQ(CCoinFactory::GetEarningsMultiplier(), c.Multiplier);
        for (const SPayment& p : c.Payments) {
            recorder_->Batches.clear();
            // Empties the table so that its size can be compared with this payment alone. The coin
            // objects themselves stay in the scene.
            factory_->AllCoins.clear();
            std::vector<SceneObject*> created;
            factory_->CreateCoin(p.Count, {0, 0, 0}, 1.0f, p.Group, creator_, &created);

            EXPECT_EQ(static_cast<int32_t>(created.size()), p.ExpectedCoins) << "pay " << p.Count;
            EXPECT_EQ(static_cast<int32_t>(factory_->GetAllCoins().size()), p.ExpectedCoins);
            for (SceneObject* coin : created) {
                EXPECT_EQ(coin->GetComponent<CCoin>()->CoinValue, p.Group);
                EXPECT_EQ(coin->GetComponent<CCoin>()->Creator.Get(), creator_);
                EXPECT_TRUE(coin->GetActiveInHierarchy());
            }
            ASSERT_EQ(recorder_->Batches.size(), 1u) << "published even for no coin";
            EXPECT_EQ(recorder_->Batches[0].Creator, creator_);
            EXPECT_EQ(recorder_->Batches[0].Count, p.ExpectedCoins);
            // The published value covers whole coins: 12 in fives reports 10, and the other 2
            // appear in the carry.
            EXPECT_EQ(recorder_->Batches[0].Value, p.ExpectedCoins * p.Group);
            EXPECT_FLOAT_EQ(factory_->CoinFValue, p.ExpectedCarry);
        }
        // Instance is null for the cases that made no holder.
        if (CEarningUpgradableObjectContainer* holder = CEarningUpgradableObjectContainer::Instance)
            engine_.Destroy(&holder->GetSceneObject());
        // Destruction takes effect at the end of a frame, so one frame has to pass before the next
        // case reads the multiplier.
        Tick();
    }
}

TEST_F(CoinTest, CoinPackIsOneCoinWorthTheWholePayment) {
    // In a pack, CoinValue counts whole groups, unlike CreateCoin, where it equals the group size.
    // For 7 in fives the coin holds 1, the message reports 5 and 2 is carried. With groups of 1
    // the two numbers agree.
    const struct {
        int32_t Count, Group, ExpectedCoinValue, ExpectedTotal;
        float ExpectedCarry;
    } cases[] = {{7, 1, 7, 7, 0.0f}, {7, 5, 1, 5, 2.0f}, {3, 5, 0, 0, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pack of " + std::to_string(c.Count) + " in groups of " + std::to_string(c.Group));
        factory_->CoinFValue = 0.0f;
        factory_->AllCoins.clear();
        recorder_->Batches.clear();
        factory_->CreateCoinPack(c.Count, {0, 0, 0}, 0.0f, c.Group, creator_);

        // One object is made even when the payment is smaller than a group, as with 3 in fives;
        // that coin's value is 0.
        ASSERT_EQ(factory_->GetAllCoins().size(), 1u);
        EXPECT_EQ(factory_->GetAllCoins().begin()->second->CoinValue, c.ExpectedCoinValue);
        ASSERT_EQ(recorder_->Batches.size(), 1u);
        EXPECT_EQ(recorder_->Batches[0].Count, c.Count) << "the requested count, not 1";
        EXPECT_EQ(recorder_->Batches[0].Value, c.ExpectedTotal);
        EXPECT_FLOAT_EQ(factory_->CoinFValue, c.ExpectedCarry);
    }
}

TEST_F(CoinTest, CoinsLandInsideTheDropCircle) {
    // The drop point comes from the factory's own generator, not the game's.
    factory_->CoinRandom.QueueValue(0.0f);  // angle 0
    // Queued values are used in order, the angle first and then the distance from the centre.
    factory_->CoinRandom.QueueValue(1.0f);  // on the rim
    SceneObject* rim = factory_->CreateACoin(coin_template_, {3, 1, -2}, 2.0f, creator_, 4);
    ASSERT_NE(rim, nullptr);
    // Angle 0 points along x, so a full radius of 2 moves x from 3 to 5 and leaves height and z
    // alone.
    ExpectNear(rim->GetTransform().GetPosition(), {5, 1, -2});

    std::vector<SceneObject*> created;
    // The two queued values are used up, so these drops are random and the test checks a bound
    // instead of exact points.
    factory_->CreateCoinFromTemplate(coin_template_, 20, {3, 1, -2}, 2.0f, 1, creator_, &created);
    ASSERT_EQ(created.size(), 20u);
    for (SceneObject* coin : created) {
        const Vec3 offset = coin->GetTransform().GetPosition() - Vec3{3, 1, -2};
        EXPECT_FLOAT_EQ(offset.y, 0.0f);
        // The small margin allows for float rounding on coins that land at the rim.
        EXPECT_LE(offset.Length(), 2.0f + 1e-5f);
    }
}

TEST_F(CoinTest, ZeroDenominationPaysNothing) {
    // A carry other than 0 shows whether a refused payment touches it.
    factory_->CoinFValue = 1.5f;
    factory_->CreateCoin(10, {0, 0, 0}, 1.0f, 0, creator_);
    factory_->CreateCoinPack(10, {0, 0, 0}, 1.0f, 0, creator_);
    // A refused payment publishes nothing, whereas a valid payment too small for a coin still
    // publishes a count of 0.
    EXPECT_TRUE(recorder_->Batches.empty());
    EXPECT_TRUE(factory_->GetAllCoins().empty());
    EXPECT_FLOAT_EQ(factory_->CoinFValue, 1.5f);
    // One message from each of the two calls.
    EXPECT_EQ(log_.Count("must be at least 1"), 2);
}

TEST_F(CoinTest, MissingTemplateMakesNoObjectButStillCounts) {
    factory_->CoinTemplate = nullptr;
    std::vector<SceneObject*> created;
    factory_->CreateCoin(2, {0, 0, 0}, 1.0f, 1, creator_, &created);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(log_.ContainsError("no coin template"));
    ASSERT_EQ(recorder_->Batches.size(), 1u);
    // The message reports the coins paid for, 2, not the objects made, 0. Listeners cannot take
    // the count as proof that objects exist.
    EXPECT_EQ(recorder_->Batches[0].Count, 2);
}

// ---- counting and removal --------------------------------------------------------------

TEST_F(CoinTest, CountsCoinsPerCreatorAndRemovesThemToThePool) {
    // Six copies match the 2 + 3 + 1 coins below exactly, so the pool is empty afterwards and one
    // returned coin is enough to change Contains.
    CObjectPoolingSystem& pool = MakePool(6);
    SceneObject& other = Scene().CreateObject("bot");
    std::vector<SceneObject*> mine;
    factory_->CreateCoin(coin_template_, 2, {0, 0, 0}, 1.0f, 1, creator_, &mine);
    factory_->CreateCoin(coin_template_, 3, {0, 0, 0}, 1.0f, 1, creator_);
    factory_->CreateCoin(coin_template_, 1, {0, 0, 0}, 1.0f, 1, &other);
    // Payments by one creator add up: 2 + 3.
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(creator_), 5);
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(&other), 1);
    // Asking about a creator that has made no coins gives 0.
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(&Scene().CreateObject("idle")), 0);
    EXPECT_EQ(factory_->GetAllCoins().size(), 6u);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_NE(mine[0]->GetComponent<CObjectPoolingSystem::CPooledObjectTag>(), nullptr) << "taken from the pool";
    EXPECT_FALSE(pool.Contains(coin_template_)) << "all six copies are out";

    factory_->RemoveCoin(*mine[0]->GetComponent<CCoin>(), creator_);
    // Removal sets this creator's counter to 0 instead of lowering it by one, while the table
    // loses just the removed coin: 6 becomes 5. The other creator's counter is untouched.
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(creator_), 0);
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(&other), 1);
    EXPECT_EQ(factory_->GetAllCoins().size(), 5u);
    // A pooled coin is switched off and kept, so the pointer in mine stays valid after removal.
    EXPECT_FALSE(mine[0]->GetActiveSelf());
    EXPECT_TRUE(pool.Contains(coin_template_)) << "back in the pool";
}

TEST_F(CoinTest, WithoutAPoolCoinsArePlainCopiesAndAreDestroyedOnRemoval) {
    std::vector<SceneObject*> created;
    factory_->CreateCoin(coin_template_, 1, {0, 0, 0}, 1.0f, 1, creator_, &created);
    ASSERT_EQ(created.size(), 1u);
    // Ref turns false once its object is destroyed, so it can be tested after the tick, when the
    // raw pointer in created would dangle.
    engine::Ref<SceneObject> coin(created[0]);
    EXPECT_EQ(coin->GetName(), "cloned Coin");
    // The copy goes to the active scene although its template lives in the template scene.
    EXPECT_EQ(&coin->GetScene(), &Scene());
    factory_->RemoveCoin(*coin->GetComponent<CCoin>(), creator_);
    Tick();
    EXPECT_FALSE(coin) << "destroyed at the end of the frame";
}

TEST_F(CoinTest, CoinConsumedForgetsTheCoinAndZeroesItsCreator) {
    std::vector<SceneObject*> created;
    factory_->CreateCoin(2, {0, 0, 0}, 1.0f, 1, creator_, &created);
    ASSERT_EQ(created.size(), 2u);

    CCoinObserverArgs consumed;
    consumed.Creator = creator_;
    // The factory's log line subtracts this number from the creator's count: 2 - 1 = 1.
    consumed.CoinObjectCount = 1;
    consumed.CoinObject = created[0]->GetComponent<CCoin>();
    // Publish runs the observers before it returns, so the checks below need no tick.
    CSOA::Publish(CGameSubjects::CoinConsumed, &consumed);

    EXPECT_EQ(factory_->GetAllCoins().size(), 1u);
    EXPECT_EQ(factory_->GetPresentCoinObjectCount(creator_), 0);
    EXPECT_TRUE(log_.Contains("!! generator had 2 coins, now has 1"));

    // A creator that made nothing has no counter: nothing to log.
    log_.Clear();
    SceneObject& stranger = Scene().CreateObject("stranger");
    consumed.Creator = &stranger;
    // The coin was made by creator_ but is reported under a stranger. The table entry is found by
    // the coin itself, so it is still removed.
    consumed.CoinObject = created[1]->GetComponent<CCoin>();
    CSOA::Publish(CGameSubjects::CoinConsumed, &consumed);
    EXPECT_TRUE(factory_->GetAllCoins().empty());
    EXPECT_FALSE(log_.Contains("!!"));
}

// ---- spin and groups -------------------------------------------------------------------

TEST_F(CoinTest, DownsampledSpinTurnsEveryThirdFrameByOneFramesWorth) {
    SceneObject& o = Scene().CreateObject("coin");
    auto& coin = o.AddComponent<CCoin>();
    coin.RotationDeltaDegreePerSec = 100.0f;  // 2 degrees per 0.02 s frame
    // Turns on one frame in three and adds a single frame's 2 degrees, not three frames' worth.
    // The effective rate is therefore a third of the setting, about 33 degrees per second.
    coin.DownSample = 3;
    // Frames 0, 3 and 6 turn.
    const float expected_yaw[] = {2, 2, 2, 4, 4, 4, 6};
    for (float yaw : expected_yaw) {
        Tick();
        // Counter goes up on each frame, whether it turns or not, so after the tick it is one
        // ahead of the frame just run.
        EXPECT_NEAR(YawDeg(o), yaw, 1e-3f) << "after frame " << coin.Counter - 1;
    }
    EXPECT_EQ(coin.Counter, 7);
}

TEST_F(CoinTest, SpinStartsAtThePhaseAndMayDrawItsRate) {
    SceneObject& o = Scene().CreateObject("coin");
    auto& coin = o.AddComponent<CCoin>();
    // Set before the first tick, because the phase and the random rate are applied when the coin
    // starts.
    coin.PhaseAngleDeg = 30.0f;
    coin.EnableRandomRotation = true;
    coin.RotationRates = {"deg/s", 100.0f, 200.0f};
    // The rate is drawn from the context's generator, unlike drop points, which use the factory's.
    // A draw of 0.5 lies halfway between 100 and 200, giving 150.
    ctx_.random.QueueValue(0.5f);
    Tick();
    EXPECT_FLOAT_EQ(coin.RotationDeltaDegreePerSec, 150.0f);
    // The start and the first turn fall in the same tick: 30 + 150 * 0.02 = 33 degrees.
    EXPECT_NEAR(YawDeg(o), 30.0f + 150.0f * kDt, 1e-3f);
}

TEST_F(CoinTest, SpinAxisIsTheCoinsOwnUpOrTheWorlds) {
    for (bool local : {true, false}) {
        SCOPED_TRACE(local ? "local up" : "world up");
        SceneObject& o = Scene().CreateObject("tilted");
        // With an upright coin both axes would coincide and the two modes could not be told apart.
        o.GetTransform().SetEulerAngles({90, 0, 0});  // its up now lies along the world's z
        const Vec3 up_before = o.GetTransform().Up();
        auto& coin = o.AddComponent<CCoin>();
        // 90 / 0.02 = 4500 degrees per second, so one tick gives a turn too large to be mistaken
        // for rounding.
        coin.RotationDeltaDegreePerSec = 90.0f / kDt;  // a quarter turn per frame
        coin.RotateAroundLocalUp = local;
        Tick();
        const Vec3 up_after = o.GetTransform().Up();
        if (local) {
            // Turning about its own up leaves that axis where it was.
            ExpectNear(up_after, up_before);
        } else {
            // Turning about the world's up carries the tilted axis round with it, from the world's
            // z to its x.
            ExpectNear(up_after, engine::Quat::AngleAxis(90.0f, Vec3::Up()) * up_before);
        }
    }
}

TEST_F(CoinTest, GroupStaggersThePhasesOfItsChildCoins) {
    SceneObject& group_object = Scene().CreateObject("pile");
    // Kept inactive until the children exist, because the group collects its coins when it wakes.
    group_object.SetActive(false);
    auto& group = group_object.AddComponent<CCoinGroup>();
    std::vector<CCoin*> coins;
    for (const char* name : {"a", "not a coin", "b", "c"}) {
        SceneObject& child = Scene().CreateObject(name, &group_object);
        // This child sits between the first and second coin, so a phase computed from the child
        // index would give "b" 35 instead of 20.
        if (std::string(name) == "not a coin") continue;
        coins.push_back(&child.AddComponent<CCoin>());
        // The group adds to a coin's own phase: 5 + 15 * k gives 5, 20 and 35 for k = 0, 1, 2.
        coins.back()->PhaseAngleDeg = 5.0f;
        // With no spin, the yaw after a tick is the phase alone.
        coins.back()->RotationDeltaDegreePerSec = 0.0f;
    }
    SceneObject& grandchild = Scene().CreateObject("deeper", &coins[0]->GetSceneObject());
    auto& deeper = grandchild.AddComponent<CCoin>();
    group_object.SetActive(true);

    EXPECT_FLOAT_EQ(coins[0]->PhaseAngleDeg, 5.0f);
    EXPECT_FLOAT_EQ(coins[1]->PhaseAngleDeg, 20.0f) << "k counts coins, not children";
    EXPECT_FLOAT_EQ(coins[2]->PhaseAngleDeg, 35.0f);
    EXPECT_FLOAT_EQ(deeper.PhaseAngleDeg, 0.0f) << "direct children only";
    EXPECT_EQ(group.Coins.size(), 3u);
    Tick();
    EXPECT_NEAR(YawDeg(coins[2]->GetSceneObject()), 35.0f, 1e-3f) << "the phase is applied at start";
}

// ---- flights ---------------------------------------------------------------------------

TEST_F(CoinTest, FlightStepMovesTowardsTheTargetAndSwingsSideways) {
    // The swing is the magnitude times a sine of the flight time. At 1 cycle per second, 0.25 s is
    // a quarter cycle, so the sine is 1 and the offset is the full 0.25. It goes sideways in the
    // horizontal plane: a coin flying along x swings along z, and Direction picks the side.
    const struct {
        const char* Name;
        Vec3 Coin;
        float Step;
        int32_t Direction;
        float FlyTime;
        Vec3 Expected;
    } cases[] = {
        {"no swing at time 0", {10, 0, 0}, 1.0f, 1, 0.0f, {9, 0, 0}},
        {"swing peak", {10, 0, 0}, 1.0f, 1, 0.25f, {9, 0, 0.25f}},
        {"other side", {10, 0, 0}, 1.0f, -1, 0.25f, {9, 0, -0.25f}},
        {"never past the target", {0.5f, 0, 0}, 1.0f, 1, 0.0f, {0, 0, 0}},
        {"at the target there is no side", {0, 0, 0}, 1.0f, 1, 0.25f, {0, 0, 0}},
        {"height is kept out of the swing", {0, 3, 0}, 1.0f, 1, 0.25f, {0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A coin straight above its target, or already on it, has no horizontal flight direction,
        // so the swing drops out and the result stays finite.
        ExpectNear(CCollectableCoinBase::FlightStep(c.Coin, {0, 0, 0}, c.Step, 0.25f, c.Direction, 1.0f, c.FlyTime),
                   c.Expected);
    }
}

TEST_F(CoinTest, CollectableCoinRestsTwoSecondsThenFliesToTheCollector) {
    SceneObject& target = Scene().CreateObject("player");
    SceneObject& o = Scene().CreateObject("coin");
    o.GetTransform().SetPosition({10, 0, 0});
    auto& coin = o.AddComponent<CCollectableCoinBase>();
    coin.ApplyForceTowards(target);
    EXPECT_TRUE(coin.StartFlying);
    // Frequency and side are drawn at random when the coin is attracted, so the test checks their
    // ranges.
    EXPECT_GE(coin.OscillationFreq, 0.5f);
    EXPECT_LE(coin.OscillationFreq, 1.5f);
    EXPECT_TRUE(coin.OscillationDirection == 1 || coin.OscillationDirection == -1);

    Tick(95);  // 1.9 s
    ExpectNear(o.GetTransform().GetPosition(), {10, 0, 0});
    // The flight clock stands still during the rest, so the swing begins from time 0 when the coin
    // sets off.
    EXPECT_FLOAT_EQ(coin.TotalFlyTimeSec, 0.0f);

    // 105 ticks make 2.1 s. Checking at 1.9 s and 2.1 s leaves five frames on either side of the 2
    // s limit, so rounding in the summed time cannot upset the test.
    Tick(10);
    EXPECT_LT(o.GetTransform().GetPosition().x, 10.0f);
    EXPECT_GT(coin.TotalFlyTimeSec, 0.0f);
    Tick(100);  // 10 m at 10 m/s
    // At the target the swing goes on (the collector takes the coin there): it stays within one
    // frame's step plus the swing.
    EXPECT_LE(o.GetTransform().GetPosition().Length(), 10.0f * kDt + coin.OscillationMagnitude + 1e-4f);
}

TEST_F(CoinTest, RestingTimeCountsFromTheFirstFrameNotFromTheAttraction) {
    SceneObject& target = Scene().CreateObject("player");
    SceneObject& o = Scene().CreateObject("coin");
    o.GetTransform().SetPosition({10, 0, 0});
    auto& coin = o.AddComponent<CCollectableCoinBase>();
    // 110 ticks make 2.2 s, so the rest is over before there is a target and the coin moves on the
    // very next tick.
    Tick(110);
    coin.ApplyForceTowards(target);
    Tick();
    EXPECT_LT(o.GetTransform().GetPosition().x, 10.0f);
}

TEST_F(CoinTest, ReturningACollectableCoinClearsItsFlight) {
    SceneObject& target = Scene().CreateObject("player");
    SceneObject& o = Scene().CreateObject("coin");
    auto& coin = o.AddComponent<CCollectableCoinBase>();
    coin.ApplyForceTowards(target);
    Tick();
    // A timer of 0 or more shows that the coin has started, so the -1 checked below must come from
    // the reset.
    ASSERT_GE(coin.FirstInitiliazeTimer, 0.0);
    // Deactivation does the reset, with no extra call needed. A coin that is switched off and used
    // again does not resume its old flight.
    o.SetActive(false);
    EXPECT_FALSE(coin.StartFlying);
    // The reset values lie outside the live ranges: a frequency is at least 0.5, a direction is 1
    // or -1, and a started timer is not negative.
    EXPECT_FLOAT_EQ(coin.OscillationFreq, -1.0f);
    EXPECT_EQ(coin.OscillationDirection, 10);
    EXPECT_DOUBLE_EQ(coin.FirstInitiliazeTimer, -1.0);
}

TEST_F(CoinTest, MagnetCoinFliesAtOnceButOnlyWhileCollectable) {
    SceneObject& target = Scene().CreateObject("magnet");
    SceneObject& o = Scene().CreateObject("coin");
    o.GetTransform().SetPosition({10, 0, 0});
    auto& coin = o.AddComponent<CMagnetableCoin>();
    coin.ApplyForceTowards(target);
    // The range is narrower than that of the collectable coin, which starts at 0.5.
    EXPECT_GE(coin.OscillationFreq, 1.0f);
    EXPECT_LE(coin.OscillationFreq, 1.5f);
    Tick();
    // The coin has a target but stays put: attraction and the collectable flag are both required.
    ExpectNear(o.GetTransform().GetPosition(), {10, 0, 0});

    coin.SetCanCollectable(true);
    Tick();
    // 25 m/s for 0.02 s is 0.5 m, so x becomes 9.5. The swing acts along z here and does not
    // affect x.
    EXPECT_NEAR(o.GetTransform().GetPosition().x, 10.0f - 25.0f * kDt, 1e-4f) << "no resting delay";
    // Thirty frames cover 15 m, more than the distance left. The swing continues at the target, so
    // the position is checked against one step plus the swing.
    Tick(30);
    EXPECT_LE(o.GetTransform().GetPosition().Length(), 25.0f * kDt + CMagnetableCoin::OscillationMagnitude + 1e-4f);

    // Clears the target and the collectable flag as well, so a reused coin needs both
    // ApplyForceTowards and SetCanCollectable before it flies again.
    coin.AdjustInitialSettings();
    EXPECT_FALSE(coin.StartFlying);
    EXPECT_FALSE(coin.CanCollectable);
    EXPECT_FALSE(coin.TargetTransform);
    EXPECT_FLOAT_EQ(coin.OscillationFreq, -1.0f);
    EXPECT_EQ(coin.OscillationDirection, 10);
    EXPECT_FLOAT_EQ(coin.TotalFlyTimeSec, 0.0f);
}

// ---- the collector ---------------------------------------------------------------------

TEST_F(CoinTest, CollectorScalesWithTheMagnetUpgradable) {
    // Upgrades are paid for in coins, so the wallet must exist and hold enough for the two Upgrade
    // calls below.
    SceneObject& wallet = Scene().CreateObject("wallet");
    wallet.SetActive(false);
    wallet.AddComponent<CCurrencyBase>().CurrencyId = CCurrencyIdsBase::Coin;
    wallet.AddComponent<CCurrencyManagerBase>();
    wallet.SetActive(true);
    // Instance is set once the wallet has been activated, so the balance cannot be filled in
    // earlier.
    CCurrencyManagerBase::Instance->SetValue(CCurrencyIdsBase::Coin, 10000);

    SceneObject& upgrades = Scene().CreateObject("upgrades");
    upgrades.SetActive(false);
    upgrades.AddComponent<CUpgradableObjectContainer>();
    CProductSpecificUpgradableObject* by_type[2] = {};
    const EUpgradeItemType types[2] = {EUpgradeItemType::Magnet, EUpgradeItemType::Speed};
    for (int i = 0; i < 2; ++i) {
        SceneObject& o = Scene().CreateObject("upg", &upgrades);
        auto& calc = o.AddComponent<CGenericUpgradeCostCalculator>();
        auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
        u.UpgradeItemType = types[i];
        // The index keeps the saved levels apart: the magnet uses 0, which is the digit in the key
        // set below.
        u.PrivateKeyInd = i;
        u.MaxLevel = 3;
        // The value rises from 1 to 3 across the levels: 2 at level 1 and 3 at level 2.
        u.ResourceProcessingRates = {"x", 1.0f, 3.0f};
        u.UpgradeCostCalculator = &calc;
        by_type[i] = &u;
    }
    // Must be stored before the upgradables wake, since that is when the saved level is read. It
    // puts the magnet at level 1 and leaves the speed item without a saved level.
    ctx_.prefs->SetInt("pubpriv0currlevel", 1);
    upgrades.SetActive(true);

    SceneObject& collector_object = Scene().CreateObject("collector");
    // A starting scale other than 1 shows that the magnet value multiplies the scale instead of
    // replacing it.
    collector_object.GetTransform().SetLocalScale({2, 2, 2});
    auto& collector = collector_object.AddComponent<CCoinCollectorBase>();
    Tick();
    ExpectNear(collector.InitialScale, {2, 2, 2});
    // 2 * 2 = 4 on each axis.
    ExpectNear(collector_object.GetTransform().GetLocalScale(), {4, 4, 4}, "magnet value 2 at level 1");

    ASSERT_TRUE(by_type[1]->Upgrade(0));
    ExpectNear(collector_object.GetTransform().GetLocalScale(), {4, 4, 4}, "another kind changes nothing");
    // The collector reacts within the Upgrade call, without a tick. The new scale is the initial 2
    // times the new value 3, which is 6; multiplying the current 4 would give 12.
    ASSERT_TRUE(by_type[0]->Upgrade(0));
    ExpectNear(collector_object.GetTransform().GetLocalScale(), {6, 6, 6}, "from the initial scale, not compounded");
}

TEST_F(CoinTest, CollectorWithoutAMagnetKeepsItsScale) {
    SceneObject& o = Scene().CreateObject("collector");
    o.GetTransform().SetLocalScale({2, 2, 2});
    o.AddComponent<CCoinCollectorBase>();
    // No upgradables exist in this scene, so the collector has to start without a magnet value and
    // leave its scale alone.
    Tick();
    ExpectNear(o.GetTransform().GetLocalScale(), {2, 2, 2});
}

TEST_F(CoinTest, CollectorAttractsCollectableCoinsEnteringIt) {
    SceneObject& collector_object = Scene().CreateObject("collector");
    auto& collector = collector_object.AddComponent<CCoinCollectorBase>();
    SceneObject& coin_object = Scene().CreateObject("coin");
    auto& coin = coin_object.AddComponent<CCollectableCoinBase>();
    SceneObject& rock = Scene().CreateObject("rock");

    // The trigger handler is called directly, so no colliders or physics steps are needed. An
    // object without a coin component is ignored.
    collector.OnTriggerEnterObject(rock);  // nothing to attract
    collector.OnTriggerEnterObject(coin_object);
    EXPECT_TRUE(coin.StartFlying);
    // The coin's target is the collector's own object, so it follows the collector as it moves.
    EXPECT_EQ(coin.PlayerTransform.Get(), &collector_object);
}

}  // namespace
