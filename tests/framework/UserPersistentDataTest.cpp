// Tests of CUserPersistentData: first-launch detection, the reset paths, the coin operations
// through the currency manager and the debug keys, over one preference store across launches.
#include "framework/CUserPersistentData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"

namespace {

constexpr int32_t kCoin = CCurrencyIdsBase::Coin;
constexpr int32_t kGem = CCurrencyIdsBase::Gem;

/// Every launch is a new engine over the same context, so the store carries across launches.
class UserPersistentDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Attached before the first launch so that messages logged while the components start are
        // captured too.
        ctx_.log.AddSink(&log_);
        Launch();
    }
    void TearDown() override {
        engine_.reset();
        // The callback is static and outlives the test, while the one set below captures a local
        // variable by reference.
        CUserPersistentData::RefreshGemTotal = nullptr;
    }

    /// Ends the current launch (if any) and starts the next: the bus, the wallet (coins from
    /// 30, gems from 0) and then the user data on the application controller's object.
    CUserPersistentData& Launch(bool force_reset = false) {
        // The old engine goes first, so its components are gone before the static bus state is
        // reset and new instances take over. References returned by an earlier Launch are dangling
        // from here on.
        engine_.reset();
        CSubjectCreator::ResetForTests();
        engine_ = std::make_unique<engine::StandardEngine>(ctx_);
        engine::Scene& scene = engine_->CreateActiveScene("s");
        scene.CreateObject("bus").AddComponent<CSubjectCreator>();

        engine::SceneObject& wallet = scene.CreateObject("wallet");
        // Kept inactive until the currencies have their ids and initial values and the manager is
        // in place, so that activation finds a complete wallet.
        wallet.SetActive(false);
        AddCurrency(wallet, kCoin, 30);
        AddCurrency(wallet, kGem, 0);
        wallet.AddComponent<CCurrencyManagerBase>();
        wallet.SetActive(true);

        engine::SceneObject& app = scene.CreateObject("app");
        app.SetActive(false);
        auto& data = app.AddComponent<CUserPersistentData>();
        // Must be set before activation, because a forced reset acts when the component is
        // created.
        data.ForceReset = force_reset;
        app.SetActive(true);
        // One frame, so that Start has run as well before a test looks at the result.
        engine_->Tick(0.02f);
        return data;
    }
    // Call this only while the object is inactive, since the id and the initial value are filled
    // in after the component has been added.
    static void AddCurrency(engine::SceneObject& o, int32_t id, int32_t initial) {
        auto& c = o.AddComponent<CCurrencyBase>();
        c.CurrencyId = id;
        c.InitialValue = initial;
    }
    // Dereferences the static instance unchecked, so a manager must be alive; the test that
    // destroys it afterwards goes through the user data instead.
    CCurrencyManagerBase& Wallet() { return *CCurrencyManagerBase::Instance; }
    engine::PrefStore& Prefs() { return *ctx_.prefs; }
    /// One frame with `keys` pressed during it (held, and down this frame).
    void TickWithKeys(std::initializer_list<engine::Key> keys, float dt = 0.02f) {
        // The keys are pressed from inside the tick, so the frame itself sees them go down. The
        // pump captures the key list by reference and is removed before this method returns.
        engine_->SetEventPump([&](engine::Input& in) {
            for (engine::Key k : keys) in.PressKey(k);
        });
        engine_->Tick(dt);
        engine_->SetEventPump(nullptr);
        // Only the listed keys are released, so a modifier the caller pressed directly stays held
        // across several calls.
        for (engine::Key k : keys) ctx_.input.ReleaseKey(k);
    }

    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
    // Declared last, so an engine still alive at destruction goes before the context it was built
    // over.
    std::unique_ptr<engine::StandardEngine> engine_;
};

TEST_F(UserPersistentDataTest, FirstLaunchIsDetectedOnce) {
    CUserPersistentData& first = *CUserPersistentData::Instance;
    EXPECT_TRUE(first.GetIsFirstTimeLaunch());
    // The fallback of -1 tells a missing key from a stored 0, which matters for the two settings
    // below.
    EXPECT_EQ(Prefs().GetInt("IsInit", -1), 1);
    EXPECT_EQ(Prefs().GetInt("VibrationOff", -1), 0);
    EXPECT_EQ(Prefs().GetInt("AdsOff", -1), 0);
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 30) << "Start saved the balances";

    Prefs().SetInt("VibrationOff", 1);  // the player switched vibration off
    CUserPersistentData& second = Launch();
    EXPECT_FALSE(second.GetIsFirstTimeLaunch());
    EXPECT_EQ(Prefs().GetInt("VibrationOff", -1), 1) << "a later launch leaves the settings alone";
}

TEST_F(UserPersistentDataTest, AfterResetTheNextLaunchIsAFirstLaunchAgain) {
    CUserPersistentData::Instance->AddCoins(70);
    Prefs().SetInt("VibrationOff", 1);
    Prefs().SetInt("AdsOff", 1);
    // Reset clears the IsInit flag and the coins, here 30 + 70 = 100, at once. The next launch
    // then counts as a first one and writes the settings back to 0.
    CUserPersistentData::Instance->Reset();
    EXPECT_EQ(CUserPersistentData::Instance->GetTotalCoins(), 0);
    EXPECT_EQ(Prefs().GetInt("IsInit", -1), 0);

    CUserPersistentData& next = Launch();
    EXPECT_TRUE(next.GetIsFirstTimeLaunch());
    EXPECT_EQ(Prefs().GetInt("VibrationOff", -1), 0);
    EXPECT_EQ(Prefs().GetInt("AdsOff", -1), 0);
    EXPECT_EQ(next.GetTotalCoins(), 0) << "a reset balance is 0, not the initial value";
}

TEST_F(UserPersistentDataTest, ForceResetActsAtCreationAndClearsItself) {
    CUserPersistentData::Instance->AddCoins(470);
    // The reset has to come before the first-launch check within the same creation: the stored
    // IsInit of 1 is cleared, the launch is seen as a first one, and the flag ends at 1 again.
    CUserPersistentData& forced = Launch(/*force_reset=*/true);
    EXPECT_FALSE(forced.ForceReset);
    EXPECT_TRUE(forced.GetIsFirstTimeLaunch());
    EXPECT_EQ(forced.GetTotalCoins(), 0);
    EXPECT_EQ(Prefs().GetInt("IsInit", -1), 1);
}

TEST_F(UserPersistentDataTest, ResetAllNonvolatileDataResets) {
    CUserPersistentData& data = *CUserPersistentData::Instance;
    data.AddCoins(70);
    CObserverArgs args;
    // The balance is read straight after publishing with no frame between, so the subscriber must
    // do its reset within this call.
    ASSERT_TRUE(CSOA::Publish(CGameSubjects::ResetAllNonvolatileData, &args));
    EXPECT_EQ(data.GetTotalCoins(), 0);
    EXPECT_EQ(Prefs().GetInt("IsInit", -1), 0);
}

TEST_F(UserPersistentDataTest, CoinsGoThroughTheCoinCurrency) {
    CUserPersistentData& data = *CUserPersistentData::Instance;
    EXPECT_EQ(data.GetInitialCoinValue(), 30);
    EXPECT_EQ(data.GetTotalCoins(), 30);
    data.AddCoins(20);
    EXPECT_EQ(Wallet().GetValue(kCoin), 50);
    // One coin more than the balance of 50 is refused whole and takes nothing, while spending
    // exactly 50 is allowed and leaves 0.
    EXPECT_FALSE(data.SpendCoins(51));
    EXPECT_EQ(data.GetTotalCoins(), 50);
    EXPECT_TRUE(data.SpendCoins(50));
    EXPECT_EQ(data.GetTotalCoins(), 0);
    EXPECT_EQ(Wallet().GetValue(kGem), 0) << "gems are untouched";
}

TEST_F(UserPersistentDataTest, WithoutACurrencyManagerCoinsReadZeroAndAreLogged) {
    engine_->Destroy(&Wallet().GetSceneObject());
    // A frame passes so that the destruction is complete before the coins are read.
    engine_->Tick(0.02f);
    CUserPersistentData& data = *CUserPersistentData::Instance;
    EXPECT_EQ(data.GetTotalCoins(), 0);
    EXPECT_FALSE(data.SpendCoins(1));
    EXPECT_TRUE(log_.ContainsError("no currency manager"));
}

TEST_F(UserPersistentDataTest, RAndTResetAtMostOncePerFiveSeconds) {
    CUserPersistentData::Instance->AddCoins(70);
    // The clock has run for only two short frames since launch, well inside the five-second guard.
    TickWithKeys({engine::Key::R, engine::Key::T});
    EXPECT_EQ(Wallet().GetValue(kCoin), 100) << "too soon after creation";

    // Scaled frames are capped at 1/3 s, so walk the clock past the guard in small frames.
    for (int i = 0; i < 21; ++i) engine_->Tick(0.25f);
    // The guard has expired by now, with 21 * 0.25 = 5.25 s added. R alone must not restart it
    // either, or the combination in the next frame would be refused.
    TickWithKeys({engine::Key::R});
    EXPECT_EQ(Wallet().GetValue(kCoin), 100) << "R alone does nothing";
    TickWithKeys({engine::Key::R, engine::Key::T});
    EXPECT_EQ(Wallet().GetValue(kCoin), 0);
    EXPECT_TRUE(log_.ContainsError("Persistent Data Reset with R & T Key press by user"));

    // A second reset would bring these 5 coins back to 0, so both the balance and the message
    // count show that it was refused.
    CUserPersistentData::Instance->AddCoins(5);
    TickWithKeys({engine::Key::R, engine::Key::T});
    EXPECT_EQ(Wallet().GetValue(kCoin), 5) << "the guard restarted";
    EXPECT_EQ(log_.Count("Persistent Data Reset with R & T Key press by user"), 1);
}

TEST_F(UserPersistentDataTest, ShiftCAndShiftGGrantOncePerPress) {
    int refreshes = 0;
    CUserPersistentData::RefreshGemTotal = [&] { ++refreshes; };

    TickWithKeys({engine::Key::C});
    EXPECT_EQ(Wallet().GetValue(kCoin), 30) << "C alone does nothing";

    // Pressed directly on the input, so it stays down through the following frames until it is
    // released at the end of the test.
    ctx_.input.PressKey(engine::Key::LeftShift);
    TickWithKeys({engine::Key::C});
    engine_->Tick(0.02f);  // shift still held, C not pressed again
    // 30 + 10000; a grant repeated while the keys are merely held would show as 20030.
    EXPECT_EQ(Wallet().GetValue(kCoin), 10030);

    TickWithKeys({engine::Key::G});
    EXPECT_EQ(Wallet().GetValue(kGem), 10000);
    // The count covers the C press as well, so the refresh belongs to the gem grant alone.
    EXPECT_EQ(refreshes, 1);
    ctx_.input.ReleaseKey(engine::Key::LeftShift);
}

TEST_F(UserPersistentDataTest, MetaShiftDWipesTheStoreAndTheWalletRefills) {
    Wallet().SetValue(kCoin, 999);
    Prefs().SetInt("LevelFailCount", 4);
    TickWithKeys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::D});
    EXPECT_FALSE(Prefs().HasKey("LevelFailCount"));
    // The wipe leaves the flag missing rather than 0, and this launch does not write it again.
    EXPECT_FALSE(Prefs().HasKey("IsInit"));
    EXPECT_TRUE(log_.Contains("-------- All Keys Deleted-------"));
    // The currency manager answered AllKeyDeleted with its reset.
    EXPECT_EQ(Wallet().GetValue(kCoin), 30);
    // Written after the wipe, so the store is not left empty: the refilled balance is saved again
    // at once.
    EXPECT_EQ(Prefs().GetInt("currency_0intval", -1), 30);
}

}  // namespace
