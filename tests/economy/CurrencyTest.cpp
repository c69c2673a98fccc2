// Tests of the currencies and their manager: first launch, legacy migration, balance limits,
// missing ids, the store wipe and the attach order of the components on the wallet object.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CProductSpecificCurrencyManager.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"

namespace {

// The ids become part of the store keys: the tests read coins under "currency_0..." and gems under
// "currency_1...", so those literals depend on Coin being 0 and Gem being 1.
constexpr int32_t kCoin = CCurrencyIdsBase::Coin;
constexpr int32_t kGem = CCurrencyIdsBase::Gem;

struct CurrencySetup {
    int32_t id;
    int32_t initial;
    const char* description;
};

// Gives each test a fresh context, store and engine with a bus object already in the scene. A test
// first writes whatever the store should hold, then builds the wallet, because balances are read
// while the wallet is being set up.
class CurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Attached before anything is created, so errors logged during set-up are captured too.
        ctx_.log.AddSink(&log_);
        CSubjectCreator::ResetForTests();
        engine_.CreateActiveScene("s");
        // The bus has to exist before MakeWallet ticks, since that tick is where the manager
        // subscribes.
        engine_.ActiveScene().CreateObject("bus").AddComponent<CSubjectCreator>();
    }

    /// The wallet object as a scene file would build it: every component attached (and its
    /// fields set) before the object is awoken, so the components awake in attach order.
    template <class Manager = CCurrencyManagerBase>
    Manager& MakeWallet(std::initializer_list<CurrencySetup> currencies, bool manager_first = false) {
        engine::SceneObject& wallet = engine_.ActiveScene().CreateObject("wallet");
        wallet.SetActive(false);
        // Attaching the manager here makes it awake ahead of its currencies; a null pointer marks
        // that it still has to be added after them.
        Manager* manager = manager_first ? &wallet.AddComponent<Manager>() : nullptr;
        for (const CurrencySetup& setup : currencies) {
            auto& c = wallet.AddComponent<CCurrencyBase>();
            c.CurrencyId = setup.id;
            c.InitialValue = setup.initial;
            c.Description = setup.description;
        }
        if (!manager) manager = &wallet.AddComponent<Manager>();
        wallet.SetActive(true);
        engine_.Tick(0.02f);  // runs Start: the manager subscribes
        return *manager;
    }
    CCurrencyManagerBase& CoinsAndGems() { return MakeWallet({{kCoin, 30, "Coins"}, {kGem, 5, "Gems"}}); }
    engine::PrefStore& Prefs() { return *ctx_.prefs; }

    // Members are destroyed in reverse order: the engine goes first, then the scope and context,
    // and the log sink last.
    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
    engine::StandardEngine engine_{ctx_};
};

TEST_F(CurrencyTest, FirstLaunchStartsAtTheInitialValue) {
    CCurrencyManagerBase& m = CoinsAndGems();
    EXPECT_EQ(CCurrencyManagerBase::Instance, &m);
    EXPECT_EQ(m.GetValue(kCoin), 30);
    EXPECT_EQ(m.GetFValue(kCoin), 30.0f);
    EXPECT_EQ(m.GetValue(kGem), 5);
    EXPECT_FALSE(Prefs().HasKey("currency_0intval")) << "loading alone stores nothing";

    m.Save();
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 30);
    // A balance is stored as two integers, the whole part and the hundredths, so 30 is written as
    // 30 and 0.
    EXPECT_EQ(Prefs().GetInt("currency_0centval", -1), 0);
    EXPECT_EQ(Prefs().GetInt("currency_1intval", -1), 5);
}

TEST_F(CurrencyTest, StoredBalancesAreLoaded) {
    Prefs().SetInt("currency_0intval", 120);
    Prefs().SetInt("currency_0centval", 50);
    CCurrencyManagerBase& m = CoinsAndGems();
    EXPECT_EQ(m.GetValue(kCoin), 120);
    // 120 whole plus 50 hundredths reads as 120.5; GetValue returns the whole part alone.
    EXPECT_FLOAT_EQ(m.GetFValue(kCoin), 120.5f);
}

TEST_F(CurrencyTest, LegacyTotalCoinsIsMigratedAndDeleted) {
    Prefs().SetInt("TotalCoins", 500);
    // A leftover fraction that must not survive the migration: if it were kept, the balance would
    // read 500.4.
    Prefs().SetInt("currency_0centval", 40);
    CCurrencyManagerBase& m = CoinsAndGems();
    EXPECT_EQ(m.GetValue(kCoin), 500);
    EXPECT_EQ(m.GetFValue(kCoin), 500.0f) << "the hundredths are cleared";
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 500);
    EXPECT_FALSE(Prefs().HasKey("TotalCoins"));
    EXPECT_EQ(m.GetValue(kGem), 5);
}

// The old key is consumed only when there is a coin currency to receive it; otherwise the 500
// coins stay in the store.
TEST_F(CurrencyTest, LegacyTotalCoinsStaysWithoutACoinCurrency) {
    Prefs().SetInt("TotalCoins", 500);
    CCurrencyManagerBase& m = MakeWallet({{kGem, 5, "Gems"}});
    EXPECT_EQ(m.GetValue(kGem), 5);
    EXPECT_EQ(Prefs().GetInt("TotalCoins", -1), 500);
}

TEST_F(CurrencyTest, ManagerAttachedBeforeItsCurrenciesStillSeesThem) {
    // Differs from the gems' initial 5, so reading 9 proves the stored value reached a currency
    // that awakes after the manager.
    Prefs().SetInt("currency_1intval", 9);
    Prefs().SetInt("TotalCoins", 500);
    CCurrencyManagerBase& m = MakeWallet({{kCoin, 30, "Coins"}, {kGem, 5, "Gems"}}, /*manager_first=*/true);
    EXPECT_EQ(m.GetValue(kCoin), 500);
    EXPECT_EQ(m.GetValue(kGem), 9);
    EXPECT_FALSE(Prefs().HasKey("TotalCoins"));
}

TEST_F(CurrencyTest, ConsumeNeedsEnough) {
    struct Case {
        int32_t consume;
        bool expect_ok;
        int32_t expect_left;
    };
    // Around a balance of 30: one too many is refused, the exact amount leaves 0, and consuming 0
    // succeeds without changing anything.
    const Case cases[] = {{31, false, 30}, {30, true, 0}, {1, true, 29}, {0, true, 30}};
    CCurrencyManagerBase& m = CoinsAndGems();
    for (const Case& c : cases) {
        // Puts the balance back to 30 for each case. It also stores it, so even the refused first
        // case finds 30 under the key.
        m.SetValue(kCoin, 30);
        EXPECT_EQ(m.CanConsume(kCoin, c.consume), c.expect_ok) << c.consume;
        EXPECT_EQ(m.Consume(kCoin, c.consume), c.expect_ok) << c.consume;
        EXPECT_EQ(m.GetValue(kCoin), c.expect_left) << c.consume;
        EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), c.expect_left) << "stored at once";
    }
}

TEST_F(CurrencyTest, ConsumeKeepsTheHundredths) {
    // No whole part is stored, so that comes from the initial 30 and the balance starts at 30.25;
    // taking 10 leaves 20.25.
    Prefs().SetInt("currency_0centval", 25);
    CCurrencyManagerBase& m = CoinsAndGems();
    ASSERT_TRUE(m.Consume(kCoin, 10));
    EXPECT_FLOAT_EQ(m.GetFValue(kCoin), 20.25f);
}

TEST_F(CurrencyTest, AddNeverGoesBelowZeroOrOverflows) {
    CCurrencyManagerBase& m = CoinsAndGems();
    // 30 - 50 would be -20. The call still succeeds and the balance stops at 0.
    ASSERT_TRUE(m.Add(kCoin, -50));
    EXPECT_EQ(m.GetValue(kCoin), 0);
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 0);

    // Reaching 70 shows that no hidden debt was kept; with -20 remembered the result would be 50.
    ASSERT_TRUE(m.Add(kCoin, 70));
    EXPECT_EQ(m.GetValue(kCoin), 70);

    // Five below the largest int32_t, so adding 10000 would overflow; the balance stops at the
    // maximum instead.
    ASSERT_TRUE(m.SetValue(kCoin, std::numeric_limits<int32_t>::max() - 5));
    ASSERT_TRUE(m.Add(kCoin, 10000));
    EXPECT_EQ(m.GetValue(kCoin), std::numeric_limits<int32_t>::max());
}

TEST_F(CurrencyTest, AStoredNegativeBalanceIsFlooredByTheNextChange) {
    // Loading keeps the negative value. Adding 10 gives -30, which is then raised to 0; flooring
    // the old balance first would have given 10.
    Prefs().SetInt("currency_0intval", -40);
    CCurrencyManagerBase& m = CoinsAndGems();
    EXPECT_FALSE(m.Consume(kCoin, 1));
    ASSERT_TRUE(m.Add(kCoin, 10));
    EXPECT_EQ(m.GetValue(kCoin), 0);
}

TEST_F(CurrencyTest, AnIdWithoutACurrencyChangesNothing) {
    CCurrencyManagerBase& m = CoinsAndGems();
    // An id that no currency in the wallet carries. Queries answer 0 and changes return false,
    // even consuming 0, which an existing currency accepts.
    constexpr int32_t kMissing = 7;
    EXPECT_EQ(m.GetValue(kMissing), 0);
    EXPECT_EQ(m.GetFValue(kMissing), 0.0f);
    EXPECT_EQ(m.GetInitialValue(kMissing), 0);
    EXPECT_FALSE(m.CanConsume(kMissing, 0));
    EXPECT_FALSE(m.Consume(kMissing, 0));
    EXPECT_FALSE(m.SetValue(kMissing, 10));
    EXPECT_FALSE(m.Add(kMissing, 10));
    EXPECT_FALSE(Prefs().HasKey("currency_7intval"));
    EXPECT_EQ(m.GetInitialValue(kCoin), 30);
}

TEST_F(CurrencyTest, ResetAndAllKeyDeletedRestoreTheInitialValues) {
    CCurrencyManagerBase& m = CoinsAndGems();
    m.SetValue(kCoin, 999);
    m.SetValue(kGem, 1);
    m.Reset();
    EXPECT_EQ(m.GetValue(kCoin), 30);
    EXPECT_EQ(m.GetValue(kGem), 5);

    m.SetValue(kCoin, 999);
    m.SetValue(kGem, 1);
    // Emptying the store does not touch the balances in memory, so the announcement has to follow
    // for the manager to restore and rewrite them.
    Prefs().DeleteAll();
    CObserverArgs args;
    ASSERT_TRUE(CSOA::Publish(CGameSubjects::AllKeyDeleted, &args));
    EXPECT_EQ(m.GetValue(kCoin), 30);
    EXPECT_EQ(m.GetValue(kGem), 5);
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 30) << "written back to the empty store";
    EXPECT_EQ(Prefs().GetInt("currency_1intval", -1), 5);
}

TEST_F(CurrencyTest, OtherKeysDoNotReset) {
    CCurrencyManagerBase& m = CoinsAndGems();
    m.SetValue(kCoin, 999);
    CObserverArgs args;
    // Calls the observer directly with a key other than AllKeyDeleted, then with null arguments;
    // both must leave the balance at 999.
    args.Key = CGameSubjects::ResetAllNonvolatileData;
    m.UpdateObserver(&args);
    m.UpdateObserver(nullptr);
    EXPECT_EQ(m.GetValue(kCoin), 999);
}

TEST_F(CurrencyTest, DuplicateIdIsAnErrorAndTheFirstStays) {
    // Both gem entries map to this one stored key, so the manager keeps a single currency per id:
    // the first, recognised by its initial value of 5.
    Prefs().SetInt("currency_1intval", 3);
    CCurrencyManagerBase& m = MakeWallet({{kGem, 5, "Gems"}, {kGem, 50, "More gems"}});
    EXPECT_TRUE(log_.ContainsError("id 1"));
    EXPECT_EQ(m.Currencies.size(), 1u);
    EXPECT_EQ(m.GetInitialValue(kGem), 5);
}

TEST_F(CurrencyTest, PauseAndQuitStoreEveryBalance) {
    CCurrencyManagerBase& m = CoinsAndGems();
    CCurrencyBase* coin = m.FindCurrency(kCoin);
    ASSERT_NE(coin, nullptr);
    coin->IntValue = 77;  // changed behind the manager's back: only the pause stores it
    engine_.SendApplicationPause(true);
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 77);

    // A new value, so the quit check cannot pass on the 77 that the pause stored.
    coin->IntValue = 78;
    engine_.Quit();
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 78);
}

TEST_F(CurrencyTest, GameManagerIsAManagerAndInstanceClearsOnDestroy) {
    // Instance is declared on the base class, so a derived manager must register itself there as
    // well.
    auto& m = MakeWallet<CProductSpecificCurrencyManager>({{kCoin, 30, "Coins"}});
    EXPECT_EQ(CCurrencyManagerBase::Instance, &m);
    EXPECT_EQ(m.GetValue(kCoin), 30);
    // Destroys the object that carries m, so m is not used after this call. Instance is checked
    // after one more tick, which leaves open whether it clears during the call or during the tick.
    engine_.Destroy(&m.GetSceneObject());
    engine_.Tick(0.02f);
    EXPECT_EQ(CCurrencyManagerBase::Instance, nullptr);
}

}  // namespace
