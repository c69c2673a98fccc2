// Tests of the upgradables: the cost rules of both calculators, levels and values, the level
// store across launches, paying in coins, the bus announcements, the listeners, and the
// container's index and debug keys.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "economy/CCostSpecifiedUpgradeCostCalculator.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CGenericUpgradeCostCalculator.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CRangedFloatParam.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/math/Curve.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "framework/EUpgradeItemType.h"

namespace {

constexpr int32_t kCoin = CCurrencyIdsBase::Coin;
// The price reported when a level cannot be bought, either because a cost list lacks it or because
// no calculator is set.
constexpr int32_t kUnbuyable = CUpgradeCostCalculatorBase::UnbuyableCost;

/// Records the upgradable announcements, with the level each one carried.
class BusRecorder : public IObserver {
public:
    // The level is copied on arrival because the pointer would show the upgradable's current level
    // by the time a test looks.
    struct SUpgraded {
        CUpgradableObjectBase* Upgradable;
        int32_t Level;
    };
    // Launch creates the recorder after the bus object and before any upgradable, so it hears
    // announcements from the first one on.
    BusRecorder() {
        CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, this, false);
        CSOA::Subscribe(CGameSubjects::UpgradableRegister, this, false);
    }
    // Tells the two announcements apart by the type of their arguments rather than by key. Null or
    // other arguments fail both casts and are ignored.
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* up = dynamic_cast<CUpgradableObserverArgs*>(obj)) {
            Upgraded.push_back({up->Upgradable, up->Upgradable->GetLevel()});
        } else if (auto* reg = dynamic_cast<CUpgradableRegisterObserverArgs*>(obj)) {
            Registered.push_back(reg->Upgradable);
        }
    }
    std::vector<SUpgraded> Upgraded;
    std::vector<CUpgradableObjectBase*> Registered;
};

// Notes the levels it is told about, in order, and checks that each call names the upgradable it
// was bound to earlier through SetUpgradable.
class ProbeListener : public engine::Component, public IUpgradeListener {
    SA_COMPONENT(ProbeListener)
public:
    void SetUpgradable(IUpgradable* val) override { Upgradable = val; }
    void Upgraded(int32_t level, IUpgradable* upgradable) override {
        Levels.push_back(level);
        // Runs inside the callback, so a wrong or missing binding is reported as a failure of the
        // test that triggered the change.
        EXPECT_EQ(upgradable, Upgradable);
    }
    // A fixed 0; the tests that check increments build their upgradables without this listener.
    float GetUpgradeIncrement() override { return 0.0f; }

    IUpgradable* Upgradable = nullptr;
    std::vector<int32_t> Levels;
};

/// A component that is not a listener, placed first on the listener's object as content
/// references name an object's first component.
class Plain : public engine::Component {
    SA_COMPONENT(Plain)
};

// Defaults for Make, overridden by designated initializers, which must follow the order of the
// fields here. Left alone they give levels 0 to 4, values 1.0 to 2.0 and the store key
// "pubSawpriv0currlevel".
struct SUpgradableSetup {
    std::string Name = "upg";
    EUpgradeItemType Type = EUpgradeItemType::Durability;
    std::string PublicKey = "Saw";
    int32_t PrivateKeyInd = 0;
    // The number of levels, not the highest one: 5 means levels 0 to 4 and four upgrades.
    int32_t MaxLevel = 5;
    float MinVal = 1.0f;
    float MaxVal = 2.0f;
    bool IsPersistent = true;
};

/// Every launch is a new engine over the same context, so the store carries across launches.
class UpgradableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_.log.AddSink(&log_);
        Launch();
    }
    // Releases the recorder while the engine and its bus are still alive, the reverse of the order
    // in which Launch builds them.
    void TearDown() override {
        recorder_.reset();
        engine_.reset();
    }

    /// Ends the running launch and starts the next: the bus, a recorder and a wallet whose
    /// coin balance starts at 0 (or at what the last launch stored).
    void Launch() {
        recorder_.reset();
        // Destroyed explicitly first: assigning a new engine directly would construct it while the
        // old one still lived on the same context.
        engine_.reset();
        CSubjectCreator::ResetForTests();
        engine_ = std::make_unique<engine::StandardEngine>(ctx_);
        engine::Scene& scene = engine_->CreateActiveScene("s");
        scene.CreateObject("bus").AddComponent<CSubjectCreator>();
        // Comes after the bus object because the constructor subscribes at once, and before the
        // wallet and the upgradables so that it misses nothing.
        recorder_ = std::make_unique<BusRecorder>();

        engine::SceneObject& wallet = scene.CreateObject("wallet");
        wallet.SetActive(false);
        auto& coin = wallet.AddComponent<CCurrencyBase>();
        coin.CurrencyId = kCoin;
        // With nothing in the wallet, a test can buy only with coins it sets itself or with those
        // a previous launch stored.
        coin.InitialValue = 0;
        wallet.AddComponent<CCurrencyManagerBase>();
        // No tick follows, so tests can still observe what happens before the first start. The
        // wallet's balance is usable already.
        wallet.SetActive(true);
    }

    /// An upgradable and its default cost calculator, set up before the object awakes.
    CProductSpecificUpgradableObject& Make(const SUpgradableSetup& s = {}, engine::SceneObject* parent = nullptr) {
        // Every call creates another object, so one test can build several upgradables, even with
        // the same keys. The object is switched off before its components are added because the
        // level is loaded from the store under keys that must be set by then.
        engine::SceneObject& o = engine_->ActiveScene().CreateObject(s.Name, parent);
        o.SetActive(false);
        auto& calculator = o.AddComponent<CGenericUpgradeCostCalculator>();
        auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
        u.UpgradeItemType = s.Type;
        u.PublicKey = s.PublicKey;
        u.PrivateKeyInd = s.PrivateKeyInd;
        u.MaxLevel = s.MaxLevel;
        u.ResourceProcessingRates.MinVal = s.MinVal;
        u.ResourceProcessingRates.MaxVal = s.MaxVal;
        u.IsPersistent = s.IsPersistent;
        // The upgradable takes its prices from this reference, not from whichever calculator sits
        // on its object; ShortCostListMakesTheMissingStepUnbuyable relies on that by swapping it.
        u.UpgradeCostCalculator = &calculator;
        o.SetActive(true);
        return u;
    }
    template <class Calculator = CGenericUpgradeCostCalculator>
    Calculator& MakeCalculator() {
        // The object is active, so tests set the fields after the component is attached. That
        // works because costs are computed from the fields at the time of the call.
        return engine_->ActiveScene().CreateObject("calc").AddComponent<Calculator>();
    }

    // Looks Instance up on each call, so after a relaunch it yields the new manager. It needs the
    // wallet that Launch builds.
    CCurrencyManagerBase& Wallet() { return *CCurrencyManagerBase::Instance; }
    // One frame of 0.02 seconds. The first one after an upgradable is made runs its start, where
    // it registers and tells its listeners the level.
    void Tick() { engine_->Tick(0.02f); }

    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
    // Declared after the context so that it is destroyed before it; the recorder below goes before
    // the engine in turn.
    std::unique_ptr<engine::StandardEngine> engine_;
    std::unique_ptr<BusRecorder> recorder_;
};

// ---- cost rules ------------------------------------------------------------------------

struct SCostCase {
    const char* Name;
    bool IsFirstUpgradeFree;
    bool OverrideFirstLevelUpgradeCost;
    int32_t FirstLevelCost;
    int32_t UpgradeCost;
    // The price at level n pays for the step from n to n + 1, so index 0 is the first upgrade.
    std::vector<int32_t> CostsOfLevels0To3;
    // The sum of the prices at levels 0 to 4; with the defaults that is 10 + 4 * 250 = 1010.
    int32_t TotalOfFiveLevels;
};

TEST_F(UpgradableTest, GenericCostRuleByLevel) {
    // The free flag is checked before the first-level override, and both affect level 0 alone. A
    // free first step totals 0 + 4 * 250 = 1000, no override gives 5 * 250 = 1250, and the last
    // row gives 40 + 4 * 100 = 440.
    const SCostCase cases[] = {
        {"defaults", false, true, 10, 250, {10, 250, 250, 250}, 1010},
        {"free first step", true, false, 10, 250, {0, 250, 250, 250}, 1000},
        {"free wins over the override", true, true, 10, 250, {0, 250, 250, 250}, 1000},
        {"no override", false, false, 10, 250, {250, 250, 250, 250}, 1250},
        {"own prices", false, true, 40, 100, {40, 100, 100, 100}, 440},
    };
    for (const SCostCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto& calc = MakeCalculator();
        calc.IsFirstUpgradeFree = c.IsFirstUpgradeFree;
        calc.OverrideFirstLevelUpgradeCost = c.OverrideFirstLevelUpgradeCost;
        calc.FirstLevelUpgradeCostWhenOverrideEnabled = c.FirstLevelCost;
        calc.UpgradeCost = c.UpgradeCost;
        for (int32_t level = 0; level < 4; ++level)
            EXPECT_EQ(calc.GetCost(level), c.CostsOfLevels0To3[static_cast<size_t>(level)]) << "level " << level;
        // Returns the total and also leaves it in TotalCostForDebug, which the next check reads.
        EXPECT_EQ(calc.ComputeTotalCost(5), c.TotalOfFiveLevels);
        EXPECT_EQ(calc.TotalCostForDebug, c.TotalOfFiveLevels);
    }
}

// The paying tests count on these numbers: 10 coins for the first step and 250 for each later one.
TEST_F(UpgradableTest, DefaultCalculatorMatchesItsConstructorDefaults) {
    auto& calc = MakeCalculator();
    EXPECT_EQ(calc.UpgradeCost, 250);
    EXPECT_FALSE(calc.IsFirstUpgradeFree);
    EXPECT_TRUE(calc.OverrideFirstLevelUpgradeCost);
    EXPECT_EQ(calc.FirstLevelUpgradeCostWhenOverrideEnabled, 10);
}

TEST_F(UpgradableTest, CostListGivesOnePricePerLevelAndRefusesLevelsItLacks) {
    auto& calc = MakeCalculator<CCostSpecifiedUpgradeCostCalculator>();
    calc.LevelCostList = {5, 15, 30};
    // The list wins over the flat rule, first step included.
    const std::pair<int32_t, int32_t> cases[] = {{0, 5}, {1, 15}, {2, 30}};
    for (auto [level, cost] : cases) EXPECT_EQ(calc.GetCost(level), cost) << "level " << level;
    // 5 + 15 + 30, the whole list and nothing beyond it.
    EXPECT_EQ(calc.ComputeTotalCost(3), 50);
    EXPECT_FALSE(log_.ContainsError("no cost for level"));

    // The two edges of the list: one past its last index, and below zero.
    for (int32_t level : {3, -1}) {
        // Clears earlier messages so that the error found below belongs to this level.
        log_.Clear();
        EXPECT_EQ(calc.GetCost(level), kUnbuyable) << "level " << level;
        EXPECT_TRUE(log_.ContainsError("no cost for level " + std::to_string(level))) << level;
    }
    // Levels 3 and 4 have no price, so the sum of 50 is joined by two unbuyable costs and stops at
    // the int32_t maximum.
    EXPECT_EQ(calc.ComputeTotalCost(5), std::numeric_limits<int32_t>::max()) << "saturates instead of wrapping";
}

TEST_F(UpgradableTest, ShortCostListMakesTheMissingStepUnbuyable) {
    // Four levels mean three steps, while the list below prices just two. The third step is
    // therefore refused for lack of a price, not because the upgradable is full.
    auto& u = Make({.MaxLevel = 4});
    auto& list = u.GetSceneObject().AddComponent<CCostSpecifiedUpgradeCostCalculator>();
    list.LevelCostList = {1, 2};
    // Replaces the calculator that Make installed; both stay on the object, and this reference
    // decides which one sets the prices.
    u.UpgradeCostCalculator = &list;
    Wallet().SetValue(kCoin, 1000);
    EXPECT_TRUE(u.Upgrade(0));
    EXPECT_TRUE(u.Upgrade(0));
    EXPECT_FALSE(u.Upgrade(0)) << "level 2 has no price";
    EXPECT_EQ(u.GetLevel(), 2);
    // 1000 - 1 - 2 = 997: the refused third step takes no coins.
    EXPECT_EQ(Wallet().GetValue(kCoin), 997);
}

// ---- levels and values -----------------------------------------------------------------

struct SLevelCase {
    int32_t Level;
    // The level divided by the highest level, so level 1 of 0 to 4 gives 1 / 4 = 0.25.
    float Tf;
    // The minimum plus the fraction of the range: 1.0 + 0.25 * (2.0 - 1.0) = 1.25 at level 1.
    float Value;
    // One step measured against the maximum value, not the current one: 0.25 of 2.0 is 12.5
    // percent at each level that has a next one, and 0 at the last.
    float IncrementPercent;
    bool IsFull;
};

TEST_F(UpgradableTest, LinearValuesAndIncrementsByLevel) {
    // Rates 1.0 .. 2.0 over 5 levels.
    const SLevelCase cases[] = {
        {0, 0.0f, 1.0f, 12.5f, false},   {1, 0.25f, 1.25f, 12.5f, false}, {2, 0.5f, 1.5f, 12.5f, false},
        {3, 0.75f, 1.75f, 12.5f, false}, {4, 1.0f, 2.0f, 0.0f, true},
    };
    for (const SLevelCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.Level));
        // Written before Make because the level is read when the object awakes. Each pass adds
        // another upgradable over the same key.
        ctx_.prefs->SetInt("pubSawpriv0currlevel", c.Level);
        auto& u = Make();
        EXPECT_EQ(u.GetLevel(), c.Level);
        EXPECT_FLOAT_EQ(u.GetTf(), c.Tf);
        EXPECT_FLOAT_EQ(u.GetValue(), c.Value);
        EXPECT_FLOAT_EQ(u.GetUpgradeIncrementPercent(), c.IncrementPercent);
        EXPECT_EQ(u.IsFull(), c.IsFull);
        EXPECT_FLOAT_EQ(u.GetMinValue(), 1.0f);
        EXPECT_FLOAT_EQ(u.GetMaxValue(), 2.0f);
    }
}

TEST_F(UpgradableTest, CurveMapsTheLevelFractionAndIsClampedToOne) {
    // value fraction = 2 * level fraction, clamped: 0, 0.5, 1, 1, 1
    const float expected_values[] = {10.0f, 15.0f, 20.0f, 20.0f, 20.0f};
    for (int32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ctx_.prefs->SetInt("pubSawpriv0currlevel", level);
        auto& u = Make({.MinVal = 10.0f, .MaxVal = 20.0f});
        // Set after the object awoke, which is enough because the fraction is worked out on each
        // query.
        u.UseAnimationCurveTf = true;
        // Runs from 0 at the start to 2 at the end. Level 1 gives 0.25 * 2 = 0.5 and a value of
        // 15; level 3 gives 1.5, which is cut to 1 and a value of 20.
        u.TfCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
        EXPECT_FLOAT_EQ(u.GetValue(), expected_values[level]);
        EXPECT_LE(u.GetTf(), 1.0f);
        // The increment ignores the curve.
        EXPECT_FLOAT_EQ(u.GetUpgradeIncrementPercent(), level < 4 ? 12.5f : 0.0f);
    }
}

TEST_F(UpgradableTest, CurveBelowZeroGivesTheMinimum) {
    auto& u = Make();
    u.UseAnimationCurveTf = true;
    // The curve answers -3 at all levels; the clamp raises it to 0, so the value stays at the
    // minimum instead of falling below it.
    u.TfCurve = engine::AnimationCurve::Constant(0.0f, 1.0f, -3.0f);
    EXPECT_FLOAT_EQ(u.GetTf(), 0.0f);
    EXPECT_FLOAT_EQ(u.GetValue(), 1.0f);
}

TEST_F(UpgradableTest, SingleLevelUpgradableIsFullAndHasNoStep) {
    // Level 0 is both the first and the last, so the highest level, which the fraction divides by,
    // is 0.
    auto& u = Make({.MaxLevel = 1});
    EXPECT_TRUE(u.IsFull());
    EXPECT_FLOAT_EQ(u.GetTf(), 0.0f) << "no division by zero";
    EXPECT_FLOAT_EQ(u.GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(u.GetUpgradeIncrementPercent(), 0.0f);
}

TEST_F(UpgradableTest, RangedParamLerpRandomAndContains) {
    // The range 2 to 4 makes the results easy to follow: level 3 within 2 to 4 is halfway, giving
    // 3. Levels outside the bounds are held at the nearer end, so 9 of 0 to 4 gives 4. When both
    // bounds are 3 there is no span to divide by: level 3 gives the maximum and level 2 the
    // minimum.
    CRangedFloatParam r{"m", 2.0f, 4.0f};
    const struct {
        int32_t Level, Min, Max;
        float Expected;
    } cases[] = {{0, 0, 4, 2.0f},  {2, 0, 4, 3.0f}, {4, 0, 4, 4.0f}, {9, 0, 4, 4.0f},
                 {-1, 0, 4, 2.0f}, {3, 2, 4, 3.0f}, {3, 3, 3, 4.0f}, {2, 3, 3, 2.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(r.LerpValue(c.Level, c.Min, c.Max), c.Expected) << c.Level << " in " << c.Min << ".." << c.Max;

    // Queued values are handed out in order and serve as fractions of the range: 0.25 becomes 2 +
    // 0.25 * 2 = 2.5.
    ctx_.random.QueueValue(0.0f);
    ctx_.random.QueueValue(1.0f);
    ctx_.random.QueueValue(0.25f);
    EXPECT_FLOAT_EQ(r.GetRandom(), 2.0f);
    EXPECT_FLOAT_EQ(r.GetRandom(), 4.0f);
    EXPECT_FLOAT_EQ(r.GetRandom(), 2.5f);

    // Both ends belong to the range.
    EXPECT_TRUE(r.Contains(2.0f));
    EXPECT_TRUE(r.Contains(4.0f));
    EXPECT_FALSE(r.Contains(1.99f));
    EXPECT_FALSE(r.Contains(4.01f));
}

// ---- the level store -------------------------------------------------------------------

TEST_F(UpgradableTest, NewInstallWritesLevelZeroAtCreation) {
    auto& u = Make({.PublicKey = "Drone", .PrivateKeyInd = 3});
    // The key joins the public key and the private index: "pub" + "Drone" + "priv" + "3" +
    // "currlevel".
    EXPECT_EQ(u.GetLevelKey(), "pubDronepriv3currlevel");
    // Checked by itself because a missing key could also lead to level 0.
    ASSERT_TRUE(ctx_.prefs->HasKey("pubDronepriv3currlevel"));
    EXPECT_EQ(ctx_.prefs->GetInt("pubDronepriv3currlevel", -1), 0);
    EXPECT_EQ(u.GetLevel(), 0);
}

TEST_F(UpgradableTest, StoredLevelSurvivesARelaunch) {
    // Exactly the first two prices, 10 + 250, so the wallet ends at 0.
    Wallet().SetValue(kCoin, 260);
    auto& first = Make();
    ASSERT_TRUE(first.Upgrade(0));
    ASSERT_TRUE(first.Upgrade(0));
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 2);

    // Destroys the old engine and with it the object behind "first", which must not be used from
    // here on.
    Launch();
    auto& again = Make();
    EXPECT_EQ(again.GetLevel(), 2);
    EXPECT_FLOAT_EQ(again.GetValue(), 1.5f);
    EXPECT_EQ(Wallet().GetValue(kCoin), 0) << "the spent coins stay spent";
}

TEST_F(UpgradableTest, NonPersistentUpgradeIsLostOnRelaunch) {
    // A non-persistent upgradable still loads its stored level. The flag only keeps Upgrade from
    // saving, so memory goes to 2 while the store stays at 1.
    ctx_.prefs->SetInt("pubSawpriv0currlevel", 1);
    Wallet().SetValue(kCoin, 1000);
    auto& u = Make({.IsPersistent = false});
    ASSERT_TRUE(u.Upgrade(0));
    EXPECT_EQ(u.GetLevel(), 2);
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 1);

    Launch();
    EXPECT_EQ(Make({.IsPersistent = false}).GetLevel(), 1);
}

TEST_F(UpgradableTest, UpgradablesWithTheSameKeysShareTheStoredLevel) {
    ctx_.prefs->SetInt("pubSawpriv0currlevel", 3);
    // Neither the object's name nor its item type is part of the key, so the first two share level
    // 3; a different private index leads to a key of its own, starting at 0.
    EXPECT_EQ(Make({.Name = "a"}).GetLevel(), 3);
    EXPECT_EQ(Make({.Name = "b", .Type = EUpgradeItemType::Damage}).GetLevel(), 3);
    EXPECT_EQ(Make({.Name = "c", .PrivateKeyInd = 1}).GetLevel(), 0);
}

TEST_F(UpgradableTest, StoredLevelOutsideTheRangeIsClampedAndLogged) {
    // With five levels the valid range is 0 to 4, so 9 loads as 4 and -3 as 0. The error names the
    // stored number, not the corrected one.
    const std::pair<int32_t, int32_t> cases[] = {{9, 4}, {-3, 0}};
    for (auto [stored, loaded] : cases) {
        log_.Clear();
        ctx_.prefs->SetInt("pubSawpriv0currlevel", stored);
        EXPECT_EQ(Make().GetLevel(), loaded) << "stored " << stored;
        EXPECT_TRUE(log_.ContainsError("stored level " + std::to_string(stored))) << stored;
    }
}

// ---- paying ----------------------------------------------------------------------------

TEST_F(UpgradableTest, UpgradeNeedsTheWholePrice) {
    auto& u = Make();
    Tick();
    // Drops whatever was announced up to and including the start, so the counts below cover
    // purchases alone.
    recorder_->Upgraded.clear();

    // One coin short of the first price. A refusal must leave coins, level, store and bus
    // untouched.
    Wallet().SetValue(kCoin, 9);
    EXPECT_FALSE(u.Upgrade(0));
    EXPECT_EQ(Wallet().GetValue(kCoin), 9);
    EXPECT_EQ(u.GetLevel(), 0);
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 0);
    EXPECT_TRUE(recorder_->Upgraded.empty());

    Wallet().SetValue(kCoin, 10);
    // UpgradeTrigger buys in the same way as Upgrade: it takes the coins, saves the level and
    // announces it.
    EXPECT_TRUE(u.UpgradeTrigger(0));
    EXPECT_EQ(Wallet().GetValue(kCoin), 0);
    EXPECT_EQ(u.GetLevel(), 1);
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 1);
    ASSERT_EQ(recorder_->Upgraded.size(), 1u);
    EXPECT_EQ(recorder_->Upgraded[0].Upgradable, &u);
    EXPECT_EQ(recorder_->Upgraded[0].Level, 1) << "published after the level changed";
}

TEST_F(UpgradableTest, FiveLevelsAllowFourUpgradesThenRefuse) {
    // The four prices, 10 + 750, plus 5 spare coins that must be left at the end.
    Wallet().SetValue(kCoin, 10 + 3 * 250 + 5);
    auto& u = Make();
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_FALSE(u.IsFull()) << "before upgrade " << i;
        EXPECT_TRUE(u.Upgrade(0)) << "upgrade " << i;
    }
    EXPECT_TRUE(u.IsFull());
    EXPECT_EQ(u.GetLevel(), 4);
    EXPECT_EQ(Wallet().GetValue(kCoin), 5);

    // Plenty of coins, so the refusal can come only from the upgradable being full.
    Wallet().SetValue(kCoin, 100000);
    EXPECT_FALSE(u.Upgrade(0)) << "full";
    EXPECT_EQ(u.GetLevel(), 4);
    EXPECT_EQ(Wallet().GetValue(kCoin), 100000);
    // Four purchases and no entry for the refused fifth.
    EXPECT_EQ(recorder_->Upgraded.size(), 4u);
}

TEST_F(UpgradableTest, FreeFirstStepNeedsNoCoins) {
    auto& u = Make();
    // The reference has a more general type than the class holding the flag. The cast is valid
    // because Make installs a CGenericUpgradeCostCalculator.
    static_cast<CUpgradeCostCalculatorBase*>(u.UpgradeCostCalculator.Get())->IsFirstUpgradeFree = true;
    EXPECT_EQ(u.GetCost(), 0);
    EXPECT_TRUE(u.Upgrade(0));
    EXPECT_EQ(u.GetCost(), 250);
    // The wallet is still at 0, so the normal price of 250 cannot be paid.
    EXPECT_FALSE(u.Upgrade(0));
}

TEST_F(UpgradableTest, WithoutACostCalculatorNothingCanBeBought) {
    engine::SceneObject& o = engine_->ActiveScene().CreateObject("bare");
    o.SetActive(false);
    // Built by hand because Make would supply a calculator. The error is logged when the object
    // awakes, and the cost then reads as unbuyable however many coins there are.
    auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
    u.MaxLevel = 5;
    o.SetActive(true);
    EXPECT_TRUE(log_.ContainsError("has no UpgradeCostCalculator"));
    Wallet().SetValue(kCoin, 1000);
    EXPECT_EQ(u.GetCost(), kUnbuyable);
    EXPECT_FALSE(u.Upgrade(0));
    EXPECT_EQ(Wallet().GetValue(kCoin), 1000);
}

TEST_F(UpgradableTest, SetToMaxAndMinSaveEvenWhenNotPersistentAndAnnounce) {
    Wallet().SetValue(kCoin, 7);
    auto& u = Make({.IsPersistent = false});
    Tick();
    recorder_->Upgraded.clear();

    // IsPersistent governs purchases alone; SetToMax and SetToMin write the store regardless. Each
    // announces after the level has changed, hence the recorded 4 and then 0.
    u.SetToMax();
    EXPECT_EQ(u.GetLevel(), 4);
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 4);
    u.SetToMin();
    EXPECT_EQ(u.GetLevel(), 0);
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv0currlevel", -1), 0);

    ASSERT_EQ(recorder_->Upgraded.size(), 2u);
    EXPECT_EQ(recorder_->Upgraded[0].Level, 4);
    EXPECT_EQ(recorder_->Upgraded[1].Level, 0);
    EXPECT_EQ(Wallet().GetValue(kCoin), 7) << "no coins change hands";
}

// ---- creation, start and listeners -----------------------------------------------------

TEST_F(UpgradableTest, RegistersOnceAtStart) {
    auto& a = Make({.Name = "a"});
    auto& b = Make({.Name = "b", .Type = EUpgradeItemType::Speed});
    EXPECT_TRUE(recorder_->Registered.empty()) << "registration waits for the start";
    Tick();
    // A second frame, to show that the registration is not repeated.
    Tick();
    ASSERT_EQ(recorder_->Registered.size(), 2u);
    EXPECT_EQ(recorder_->Registered[0], &a);
    EXPECT_EQ(recorder_->Registered[1], &b);
    EXPECT_EQ(a.GetItemType(), static_cast<int32_t>(EUpgradeItemType::Durability));
    EXPECT_EQ(b.GetItemType(), static_cast<int32_t>(EUpgradeItemType::Speed));
}

TEST_F(UpgradableTest, AddsAnIncrementCalculatorWhenNoneIsSet) {
    // Make leaves the increment calculator unset, so the one found here was added by the
    // upgradable to its own object.
    auto& u = Make();
    ASSERT_TRUE(u.GenericUpgradeIncrementCalculator);
    EXPECT_EQ(u.GetSceneObject().GetComponent<CGenericUpgradeIncrementCalculator>(),
              u.GenericUpgradeIncrementCalculator.Get());
}

TEST_F(UpgradableTest, ListenersHearTheLevelAtStartAndOnEveryChange) {
    // Level 1 makes the report at start distinguishable from a default of 0, and sets the next
    // price to 250.
    ctx_.prefs->SetInt("pubSawpriv0currlevel", 1);
    engine::SceneObject& listener_object = engine_->ActiveScene().CreateObject("listener");
    auto& first_component = listener_object.AddComponent<Plain>();
    auto& listener = listener_object.AddComponent<ProbeListener>();

    engine::SceneObject& o = engine_->ActiveScene().CreateObject("upg");
    o.SetActive(false);
    auto& calculator = o.AddComponent<CGenericUpgradeCostCalculator>();
    auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
    u.MaxLevel = 5;
    u.PublicKey = "Saw";
    u.UpgradeCostCalculator = &calculator;
    // Refers to the plain component on purpose: the upgradable has to search that component's
    // object to find the listener.
    u.UpgradeListners = {engine::Ref<engine::Component>(&first_component)};
    o.SetActive(true);

    EXPECT_EQ(listener.Upgradable, &u) << "found beside the referenced component";
    // Binding happens when the object awakes, while the first level report waits for the start in
    // the tick below.
    EXPECT_TRUE(listener.Levels.empty());
    Tick();
    Wallet().SetValue(kCoin, 250);
    ASSERT_TRUE(u.Upgrade(0));
    u.SetToMin();
    // 1 from the start, 2 from the purchase, 0 from SetToMin.
    EXPECT_EQ(listener.Levels, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(UpgradableTest, ReferenceWithoutAListenerIsLoggedAndSkipped) {
    engine::SceneObject& other = engine_->ActiveScene().CreateObject("not a listener");
    auto& plain = other.AddComponent<Plain>();
    engine::SceneObject& o = engine_->ActiveScene().CreateObject("upg");
    o.SetActive(false);
    auto& u = o.AddComponent<CProductSpecificUpgradableObject>();
    // One reference whose object holds no listener and one null; neither may end up in Listeners.
    u.UpgradeListners = {engine::Ref<engine::Component>(&plain), nullptr};
    o.SetActive(true);
    EXPECT_TRUE(u.Listeners.empty());
    // Matched by its text, because this upgradable also has no cost calculator and that is logged
    // as an error too.
    EXPECT_TRUE(log_.ContainsError("has no IUpgradeListener"));
}

// ---- the container ---------------------------------------------------------------------

TEST_F(UpgradableTest, ContainerIndexesTheUpgradablesBelowItByType) {
    engine::SceneObject& root = engine_->ActiveScene().CreateObject("upgrades");
    // Kept off until the children are in place, so the container finds them all when it awakes.
    root.SetActive(false);
    auto& container = root.AddComponent<CUpgradableObjectContainer>();
    auto& size = Make({.Name = "size", .Type = EUpgradeItemType::Size, .PrivateKeyInd = 1}, &root);
    // An extra level of nesting, to show that the search goes deeper than direct children.
    engine::SceneObject& group = engine_->ActiveScene().CreateObject("group", &root);
    auto& drone = Make({.Name = "drone", .Type = EUpgradeItemType::Drone, .PrivateKeyInd = 2}, &group);
    auto& twin = Make({.Name = "twin", .Type = EUpgradeItemType::Size, .PrivateKeyInd = 3}, &root);
    auto& off = Make({.Name = "off", .Type = EUpgradeItemType::Magnet, .PrivateKeyInd = 4}, &root);
    // Switched off on its own object, so it stays inactive when the root is turned on.
    off.GetSceneObject().SetActive(false);
    root.SetActive(true);

    EXPECT_EQ(CUpgradableObjectContainer::Instance, &container);
    // Size, drone and twin. The twin stays in the list although its type is already taken; only
    // the lookup by type passes over it.
    ASSERT_EQ(container.Upgradables.size(), 3u);
    EXPECT_EQ(container.Upgradables[0].Get(), &size) << "hierarchy order";
    EXPECT_EQ(container.Upgradables[1].Get(), &drone);
    EXPECT_EQ(container.GetUpgradable(EUpgradeItemType::Size), &size) << "the first of a repeated type keeps it";
    // The lookup also accepts the type as a plain integer.
    EXPECT_EQ(container.GetUpgradable(static_cast<int32_t>(EUpgradeItemType::Drone)), &drone);
    EXPECT_EQ(container.GetUpgradable(EUpgradeItemType::Magnet), nullptr) << "inactive ones are left out";
    EXPECT_TRUE(log_.ContainsError("item type 103 of 'twin' is taken"));
    (void)twin;
}

TEST_F(UpgradableTest, DebugKeysMaxOutAndResetEveryUpgradable) {
    engine::SceneObject& root = engine_->ActiveScene().CreateObject("upgrades");
    root.SetActive(false);
    root.AddComponent<CUpgradableObjectContainer>();
    auto& a = Make({.Name = "a", .Type = EUpgradeItemType::Damage, .MaxLevel = 5}, &root);
    // A different private index gives b its own stored level, and three levels make 2 its highest.
    auto& b = Make({.Name = "b", .Type = EUpgradeItemType::Speed, .PrivateKeyInd = 1, .MaxLevel = 3}, &root);
    root.SetActive(true);
    Tick();

    engine::Input& input = ctx_.input;
    input.PressKey(engine::Key::LeftShift);
    input.PressKey(engine::Key::U);
    Tick();
    EXPECT_EQ(a.GetLevel(), 0) << "Left Meta is needed too";
    // U is still held from the previous frame, so adding the missing modifier is enough to trigger
    // the action.
    input.PressKey(engine::Key::LeftMeta);
    Tick();
    EXPECT_EQ(a.GetLevel(), 4);
    EXPECT_EQ(b.GetLevel(), 2);
    // Released so that J is the only action key held; the two modifiers stay down for it.
    input.ReleaseKey(engine::Key::U);
    input.PressKey(engine::Key::J);
    Tick();
    EXPECT_EQ(a.GetLevel(), 0);
    EXPECT_EQ(b.GetLevel(), 0);
    // The reset reaches the store as well as the level in memory.
    EXPECT_EQ(ctx_.prefs->GetInt("pubSawpriv1currlevel", -1), 0);
}

TEST_F(UpgradableTest, OutsidePlayTheContainerOnlyRefreshesTotalCosts) {
    // Switched after SetUp has launched normally but before the container exists, so the container
    // awakes outside play.
    ctx_.is_playing = false;
    engine::SceneObject& root = engine_->ActiveScene().CreateObject("upgrades");
    root.SetActive(false);
    auto& container = root.AddComponent<CUpgradableObjectContainer>();
    // Asks for the refresh, which runs once the root is activated.
    container.UpdateTotalCostForEditMode = true;
    auto& u = Make({.MaxLevel = 5}, &root);
    root.SetActive(true);
    EXPECT_EQ(CUpgradableObjectContainer::Instance, nullptr);
    EXPECT_TRUE(container.Upgradables.empty());
    // The container has the calculator total the upgradable's five levels: 10 + 4 * 250 = 1010. It
    // neither sets Instance nor fills its list.
    EXPECT_EQ(u.UpgradeCostCalculator->TotalCostForDebug, 1010);
}

}  // namespace
