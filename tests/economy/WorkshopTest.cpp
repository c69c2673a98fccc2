// Tests of the workshop between runs: prices that grow per level, purchases refused when the
// coins are short or the level is the last, a purchase stored as one change (a write that fails
// in the middle leaves neither the debit nor the level; a writer killed at any moment keeps
// both or neither), and the bonus a run starts from and its level-up cards build on.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "economy/CCostSpecifiedUpgradeCostCalculator.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CGenericUpgradeCostCalculator.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CWorkshop.h"
#include "engine/core/Log.h"
#include "engine/prefs/CachedPrefStore.h"
#include "engine/prefs/PrefTestSupport.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/Bus.h"
#include "framework/CSubjectCreator.h"
#include "framework/CUserPersistentData.h"
#include "support/KillTest.h"

namespace {

constexpr int32_t kCoin = CCurrencyIdsBase::Coin;
const std::string kCoinKey = "currency_0intval";

/// A memory store whose writes of one key can be made to fail, as a full disk would.
class FlakyPrefStore : public engine::CachedPrefStore {
public:
    bool Sync() override { return true; }
    std::string FailKey;

protected:
    bool StoreValue(std::string_view key, const engine::PrefValue&) override { return key != FailKey; }
    bool StoreErase(std::string_view key) override { return key != FailKey; }
    bool StoreEraseAll() override { return true; }
};

/// Counts the UpgradableUpgraded announcements per upgradable.
class UpgradedRecorder : public IObserver {
public:
    UpgradedRecorder() { CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, this, false); }
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* up = dynamic_cast<CUpgradableObserverArgs*>(obj)) Upgraded.push_back(up->Upgradable);
    }
    std::vector<CUpgradableObjectBase*> Upgraded;
};

/// One scene: the bus, a wallet, a run upgradable (a level-up card's, cooling 0.10 .. 0.20 over
/// six levels) and a workshop with one upgrade adding 0 .. 0.05 to it over six levels.
class World {
public:
    explicit World(engine::EngineContext& ctx, int32_t coins, std::vector<int32_t> prices = {60, 120, 220, 380, 600},
                   int32_t max_level = 6, float max_bonus = 0.05f) {
        CSubjectCreator::ResetForTests();
        engine = std::make_unique<engine::StandardEngine>(ctx);
        engine::Scene& scene = engine->CreateActiveScene("s");
        scene.CreateObject("bus").AddComponent<CSubjectCreator>();
        recorder = std::make_unique<UpgradedRecorder>();

        engine::SceneObject& wallet = scene.CreateObject("wallet");
        wallet.SetActive(false);
        auto& coin = wallet.AddComponent<CCurrencyBase>();
        coin.CurrencyId = kCoin;
        coin.InitialValue = coins;
        wallet.AddComponent<CCurrencyManagerBase>();
        wallet.SetActive(true);

        engine::SceneObject& card = scene.CreateObject("UpgradableDurability");
        card.SetActive(false);
        auto& free = card.AddComponent<CGenericUpgradeCostCalculator>();
        free.IsFirstUpgradeFree = true;
        free.UpgradeCost = 0;
        run = &card.AddComponent<CProductSpecificUpgradableObject>();
        run->UpgradeItemType = EUpgradeItemType::Durability;
        run->PublicKey = "choiceDurability";
        run->MaxLevel = 6;
        run->IsPersistent = false;
        run->ResourceProcessingRates = {"heat/s", 0.10f, 0.20f};
        run->UpgradeCostCalculator = &free;
        card.SetActive(true);

        engine::SceneObject& shop = scene.CreateObject("WorkshopUpgrades");
        shop.SetActive(false);
        workshop = &shop.AddComponent<CWorkshop>();
        engine::SceneObject& item = scene.CreateObject("WorkshopCooling", &shop);
        auto& list = item.AddComponent<CCostSpecifiedUpgradeCostCalculator>();
        list.LevelCostList = std::move(prices);
        upgrade = &item.AddComponent<CWorkshopUpgradable>();
        upgrade->Title = "Cooling";
        upgrade->PublicKey = "workshopCooling";
        upgrade->MaxLevel = max_level;
        upgrade->ResourceProcessingRates = {"bonus", 0.0f, max_bonus};
        upgrade->UpgradeCostCalculator = &list;
        upgrade->RunUpgradable = run;
        shop.SetActive(true);
        engine->Tick(0.02f);  // the starts: registrations and the GameStarted subscription
    }
    ~World() {
        recorder.reset();
        engine.reset();
    }
    int32_t Coins() const { return CCurrencyManagerBase::Instance->GetValue(kCoin); }
    void StartRun() {
        CObserverArgs args;
        CSOA::Publish(CGameSubjects::GameStarted, &args);
    }

    std::unique_ptr<engine::StandardEngine> engine;
    std::unique_ptr<UpgradedRecorder> recorder;
    CProductSpecificUpgradableObject* run = nullptr;
    CWorkshop* workshop = nullptr;
    CWorkshopUpgradable* upgrade = nullptr;
};

class WorkshopTest : public ::testing::Test {
protected:
    void SetUp() override { ctx_.log.AddSink(&log_); }
    engine::CaptureLogSink log_;
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
};

TEST_F(WorkshopTest, EachPurchaseDebitsItsGrowingPriceAndStoresTheLevelUntilTheLast) {
    World w(ctx_, 2000);
    const std::string level_key = w.upgrade->GetLevelKey();
    EXPECT_EQ(level_key, "pubworkshopCoolingpriv0currlevel");
    int32_t coins = 2000;
    int32_t last_price = 0;
    for (int32_t level = 1; level <= 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const int32_t price = w.upgrade->GetCost();
        EXPECT_GT(price, last_price) << "prices grow per level";
        last_price = price;
        ASSERT_TRUE(CWorkshop::CanBuy(*w.upgrade));
        ASSERT_TRUE(w.workshop->Buy(*w.upgrade));
        coins -= price;
        EXPECT_EQ(w.Coins(), coins);
        EXPECT_EQ(ctx_.prefs->GetInt(kCoinKey, -1), coins);
        EXPECT_EQ(ctx_.prefs->GetInt(level_key, -1), level);
    }
    // Level 5 of 0..5 is the last: nothing more to buy, and nothing paid for trying.
    EXPECT_TRUE(w.upgrade->IsFull());
    EXPECT_FALSE(CWorkshop::CanBuy(*w.upgrade));
    EXPECT_FALSE(w.workshop->Buy(*w.upgrade));
    EXPECT_EQ(w.Coins(), coins);
    EXPECT_EQ(w.workshop->CheapestAffordable(), nullptr);
}

TEST_F(WorkshopTest, APurchaseTheCoinsDoNotCoverIsRefusedAndChangesNothing) {
    World w(ctx_, 59);
    EXPECT_FALSE(CWorkshop::CanBuy(*w.upgrade));
    EXPECT_EQ(w.workshop->CheapestAffordable(), nullptr);
    EXPECT_FALSE(w.workshop->Buy(*w.upgrade));
    EXPECT_EQ(w.Coins(), 59);
    EXPECT_EQ(w.upgrade->GetLevel(), 0);
    EXPECT_EQ(ctx_.prefs->GetInt(w.upgrade->GetLevelKey(), -1), 0);

    CCurrencyManagerBase::Instance->Add(kCoin, 1);
    EXPECT_EQ(w.workshop->CheapestAffordable(), w.upgrade);
    EXPECT_TRUE(w.workshop->Buy(*w.upgrade));
    EXPECT_EQ(w.Coins(), 0);
    EXPECT_EQ(w.upgrade->GetLevel(), 1);
}

/// A wallet whose balance says yes and whose payment says no (a balance changed elsewhere).
class RefusingWallet : public CUserPersistentData {
    SA_COMPONENT(RefusingWallet)
public:
    void Awake() override { Instance = this; }
    void Start() override {}
    void Update() override {}
    bool SpendCoins(int32_t) override { return false; }
    int32_t GetTotalCoins() override { return 1000; }
};

TEST_F(WorkshopTest, APaymentTheWalletRefusesSellsNothing) {
    World w(ctx_, 0);
    RefusingWallet& wallet = w.engine->ActiveScene().CreateObject("user").AddComponent<RefusingWallet>();
    ASSERT_EQ(CUserPersistentData::Instance, &wallet);
    EXPECT_FALSE(w.workshop->Buy(*w.upgrade));
    EXPECT_EQ(w.upgrade->GetLevel(), 0);
    EXPECT_EQ(ctx_.prefs->GetInt(w.upgrade->GetLevelKey(), -1), 0);
    EXPECT_TRUE(w.recorder->Upgraded.empty());
}

// The purchase writes the balance and then the level: a failure of either write (a full disk)
// must leave the store, the balance and the level as they were.
TEST_F(WorkshopTest, AWriteThatFailsInThePurchaseLeavesNeitherTheDebitNorTheLevel) {
    for (const std::string& failing : {kCoinKey, std::string("pubworkshopCoolingpriv0currlevel")}) {
        SCOPED_TRACE("failing write: " + failing);
        auto store = std::make_unique<FlakyPrefStore>();
        FlakyPrefStore* flaky = store.get();
        ctx_.prefs = std::move(store);
        log_.Clear();
        World w(ctx_, 500);
        flaky->FailKey = failing;

        EXPECT_FALSE(w.workshop->Buy(*w.upgrade));
        EXPECT_EQ(ctx_.prefs->GetInt(kCoinKey, 500), 500) << "a balance never stored is the initial one";
        EXPECT_EQ(ctx_.prefs->GetInt(w.upgrade->GetLevelKey(), -1), 0);
        EXPECT_EQ(w.Coins(), 500) << "the balance the game shows is the stored one";
        EXPECT_EQ(w.upgrade->GetLevel(), 0);
        EXPECT_TRUE(log_.ContainsError("the upgrade was not stored"));
        EXPECT_TRUE(w.recorder->Upgraded.empty()) << "nothing announced an upgrade that did not happen";

        // Once the store works again the same purchase goes through, once.
        flaky->FailKey.clear();
        EXPECT_TRUE(w.workshop->Buy(*w.upgrade));
        EXPECT_EQ(ctx_.prefs->GetInt(kCoinKey, -1), 440);
        EXPECT_EQ(ctx_.prefs->GetInt(w.upgrade->GetLevelKey(), -1), 1);
    }
}

TEST_F(WorkshopTest, TheRunStartsFromTheBoughtValueAndItsCardsBuildOnIt) {
    {
        World w(ctx_, 1000);
        // Nothing bought: the run is left as the scene made it, and nobody is told of a change.
        w.StartRun();
        EXPECT_FLOAT_EQ(w.run->GetValue(), 0.10f);
        EXPECT_TRUE(w.recorder->Upgraded.empty());
        EXPECT_FLOAT_EQ(w.upgrade->RunStartValueAt(0), 0.10f);
        EXPECT_FLOAT_EQ(w.upgrade->RunStartValueAt(1), 0.11f);
        EXPECT_EQ(w.upgrade->RunUnit(), "heat/s");
    }

    World bought(ctx_, 1000);
    ASSERT_TRUE(bought.workshop->Buy(*bought.upgrade));
    ASSERT_TRUE(bought.workshop->Buy(*bought.upgrade));
    EXPECT_FLOAT_EQ(bought.run->GetValue(), 0.10f) << "a purchase on the menu waits for the run";
    // The purchases are announced as the workshop's own, of no run kind: no saw or card takes
    // them for a card picked in a run.
    ASSERT_EQ(bought.recorder->Upgraded.size(), 2u);
    for (CUpgradableObjectBase* u : bought.recorder->Upgraded) {
        EXPECT_EQ(u, bought.upgrade);
        EXPECT_EQ(u->GetItemType(), static_cast<int32_t>(EUpgradeItemType::Invalid));
    }
    bought.recorder->Upgraded.clear();
    bought.StartRun();
    EXPECT_FLOAT_EQ(bought.run->GetValue(), 0.12f) << "the run starts from the bought cooling";
    ASSERT_EQ(bought.recorder->Upgraded.size(), 1u);
    EXPECT_EQ(bought.recorder->Upgraded[0], bought.run) << "the saw hears of the run's own upgradable";
    // A card's step adds to the bought value: 0.12 -> 0.14 (the card's 0.02 per level).
    EXPECT_FLOAT_EQ(bought.run->GetValueAtLevel(1), 0.14f);
    ASSERT_TRUE(bought.run->Upgrade(0));
    EXPECT_FLOAT_EQ(bought.run->GetValue(), 0.14f);
    EXPECT_FLOAT_EQ(bought.upgrade->RunStartValueAt(2), 0.12f) << "the shop still reads the authored base";

    // A second start does not add the bonus again; a purchase once the run is under way applies
    // at once.
    bought.StartRun();
    EXPECT_FLOAT_EQ(bought.run->GetValue(), 0.14f);
    ASSERT_TRUE(bought.workshop->Buy(*bought.upgrade));
    EXPECT_FLOAT_EQ(bought.run->GetValue(), 0.15f);
    EXPECT_FLOAT_EQ(bought.run->GetValueAtLevel(0), 0.13f);
}

TEST_F(WorkshopTest, DeletingEveryStoredKeyTakesTheBoughtLevelsWithIt) {
    World w(ctx_, 1000);
    ASSERT_TRUE(w.workshop->Buy(*w.upgrade));
    ASSERT_TRUE(w.workshop->Buy(*w.upgrade));
    ctx_.prefs->DeleteAll();
    CObserverArgs args;
    CSOA::Publish(CGameSubjects::AllKeyDeleted, &args);
    EXPECT_EQ(w.upgrade->GetLevel(), 0);
    EXPECT_EQ(w.upgrade->GetCost(), 60) << "the first level is for sale again";
    // The balance is back to its initial 1000: one purchase stores level 1, not the deleted 3.
    ASSERT_TRUE(w.workshop->Buy(*w.upgrade));
    EXPECT_EQ(ctx_.prefs->GetInt(w.upgrade->GetLevelKey(), -1), 1);
}

// ---- a writer killed at any moment ------------------------------------------------------------

/// Far more levels than a child buys before it is killed; prices vary so a lost or free step
/// shows in the balance.
constexpr int32_t kLevels = 200'000;
constexpr int32_t kStartCoins = 1'000'000'000;
int32_t PriceOf(int32_t level) { return 1 + level % 7; }

[[noreturn]] void BuyUntilKilled(const std::string& path, int report_fd) {
    int status = 0;
    try {
        engine::CaptureLogSink sink;
        engine::EngineContext ctx;
        ctx.log.AddSink(&sink);
        engine::ScopedContext scope(ctx);
        std::unique_ptr<engine::PrefStore> store = engine::test::OpenOrNull(path, ctx.log);
        if (!store) ::_exit(2);
        ctx.prefs = std::move(store);
        std::vector<int32_t> prices(kLevels);
        for (int32_t i = 0; i < kLevels; ++i) prices[static_cast<size_t>(i)] = PriceOf(i);
        World w(ctx, kStartCoins, std::move(prices), kLevels + 1, 1.0f);
        for (int32_t bought = 1; bought <= kLevels; ++bought) {
            if (!w.workshop->Buy(*w.upgrade)) {
                status = 3;
                break;
            }
            if (!::test::WriteReport(report_fd, bought)) {
                status = 4;
                break;
            }
        }
    } catch (...) {
        status = 5;
    }
    ::_exit(status);
}

class WorkshopKill : public ::testing::TestWithParam<::test::KillCase> {};

TEST_P(WorkshopKill, APurchaseKilledAtAnyMomentKeepsTheDebitAndTheLevelTogether) {
    engine::test::TempDir dir;
    const std::string path = dir.File("prefs.db");
    int last_reported = -1;
    ASSERT_NO_FATAL_FAILURE(::test::RunAndKill(
        GetParam(), [&](int report_fd) { BuyUntilKilled(path, report_fd); }, last_reported));

    engine::Log log;
    engine::CaptureLogSink sink;
    log.AddSink(&sink);
    std::unique_ptr<engine::PrefStore> store = engine::test::OpenOrNull(path, log);
    ASSERT_NE(store, nullptr);
    const int32_t level = store->GetInt("pubworkshopCoolingpriv0currlevel", 0);
    const int32_t coins = store->GetInt(kCoinKey, kStartCoins);
    // Every reported purchase is kept; at most the one in flight at the kill got in after it.
    EXPECT_TRUE(level == last_reported || level == last_reported + 1) << level << " after " << last_reported;
    int64_t paid = 0;
    for (int32_t l = 0; l < level; ++l) paid += PriceOf(l);
    EXPECT_EQ(coins, kStartCoins - paid) << "level " << level << ": coins lost or a level given free";
}

INSTANTIATE_TEST_SUITE_P(KillPoints, WorkshopKill,
                         ::testing::Values(::test::KillCase{"AfterFirstPurchase", 1, 0},
                                           ::test::KillCase{"MidPurchaseSoonAfterStart", 5, 300},
                                           ::test::KillCase{"MidPurchaseAfter1ms", 40, 1000},
                                           ::test::KillCase{"MidPurchaseAfter7ms", 100, 7000},
                                           ::test::KillCase{"MidPurchaseAfter20ms", 300, 20000}),
                         [](const ::testing::TestParamInfo<::test::KillCase>& info) { return info.param.label; });

}  // namespace
