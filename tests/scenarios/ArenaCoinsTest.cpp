// Coins on the shipped arena, headless: the autopilot plays a run to the explosion; every killed
// zombie drops its coins (a blue one more than a green one), the saw's collector pulls them in
// and banks them, the saw's death adds the survival bonus, and the run's count, the game
// manager's CoinCollected, the HUD, the result screen and the saved balance all agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "app/CGameManagerBase.h"
#include "economy/CCoin.h"
#include "economy/CCoinFactory.h"
#include "economy/CCoinObserverArgs.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/ArenaCoins.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CGameplayUIBase.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

/// Every coin batch the factory announces, by the name of the zombie template it came from.
class DropLog : public IObserver {
public:
    void UpdateObserver(CObserverArgs* obj) override {
        const auto* args = dynamic_cast<const CCoinObserverArgs*>(obj);
        if (!args || args->Key != CGameSubjects::CoinProduced) return;
        const engine::SceneObject* creator = args->Creator.Get();
        ASSERT_NE(creator, nullptr);
        const CZombieCoinValue* worth = creator->GetComponent<CZombieCoinValue>();
        ASSERT_NE(worth, nullptr) << creator->GetName() << " dropped coins without a coin value";
        // Pooled copies are named after their template ("cloned ZombieBlue").
        std::string kind = creator->GetName();
        if (kind.rfind("cloned ", 0) == 0) kind.erase(0, 7);
        Drops& d = by_kind[kind];
        ++d.deaths;
        d.coins += args->TotalCoinValue;
        d.declared = worth->CoinValue;
        if (args->TotalCoinValue != worth->CoinValue) ++d.mismatches;
    }
    struct Drops {
        int deaths = 0, coins = 0, declared = 0, mismatches = 0;
    };
    std::map<std::string, Drops> by_kind;
};

class ArenaCoins : public ::testing::Test {
protected:
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(5);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "coins_data_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, 1);
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
    }
    void TearDown() override { engine.Quit(); }

    template <class Pred>
    bool TickUntil(float seconds, Pred done) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    std::string TextOf(const char* name) {
        engine::SceneObject* o = engine.Find(name);
        const engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no text>";
    }
    int Balance() { return ctx.prefs->GetInt("currency_0intval"); }

    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
};

TEST_F(ArenaCoins, KilledZombiesDropCoinsTheSawBanksAndTheRunsCoinsAreCreditedAndShown) {
    game::Autopilot pilot(engine, game::AutopilotSettings{});
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });
    ASSERT_TRUE(TickUntil(60.0f, [&] {
        auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
        return lp && lp->GameState == EGameStates::Running;
    }));
    CArenaCoinPayer* payer = CArenaCoinPayer::Instance;
    ASSERT_NE(payer, nullptr) << "the arena has its coin payer";
    ASSERT_NE(CCoinFactory::Instance, nullptr);
    engine::SceneObject* collector_obj = engine.Find("CoinCollector");
    CSawCoinCollector* collector = collector_obj ? collector_obj->GetComponent<CSawCoinCollector>() : nullptr;
    ASSERT_NE(collector, nullptr) << "the saw has its coin collector";
    CGameManagerBase* gm = CGameManagerBase::Instance;
    ASSERT_NE(gm, nullptr);
    const int balance_at_start = Balance();
    DropLog drops;
    CSOA::Subscribe(CGameSubjects::CoinProduced, &drops, true);

    // Mid-run: coins banked so far are in the run's count, and the HUD counter shows them.
    ASSERT_TRUE(TickUntil(300.0f, [&] { return collector->CoinsBanked >= 10; })) << "the saw banked no coins";
    EXPECT_EQ(gm->GetCoinCollected(), payer->CoinsEarned);
    ASSERT_TRUE(TickUntil(
        3.0f, [&] { return TextOf("CollectedCoinsText") == CGameplayUIBase::FormatCoin(gm->GetCoinCollected()); }))
        << "the HUD coin counter shows " << TextOf("CollectedCoinsText") << ", the run has " << gm->GetCoinCollected();

    ASSERT_TRUE(TickUntil(1200.0f, [&] { return pilot.Finished(); })) << "the saw never died";
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    CSOA::Unsubscribe(CGameSubjects::CoinProduced, &drops);

    // What the zombies dropped is banked or still lying: no coin is lost or counted twice.
    int lying = 0;
    for (const auto& [id, ref] : CCoinFactory::Instance->GetAllCoins())
        if (const CCoin* coin = ref.Get(); coin && coin->GetSceneObject().GetActiveInHierarchy())
            lying += coin->CoinValue;
    EXPECT_GT(payer->CoinsDropped, 0);
    EXPECT_EQ(payer->CoinsDropped, collector->CoinsBanked + lying);

    // The saw's death paid the survival bonus, once, into the same count.
    EXPECT_GT(payer->SurvivalBonusPaid, 0);
    EXPECT_EQ(payer->SurvivalBonusPaid, payer->SurvivalBonusFor(lp->LastSurvivalSeconds));
    EXPECT_EQ(payer->CoinsEarned, collector->CoinsBanked + payer->SurvivalBonusPaid);
    EXPECT_EQ(gm->GetCoinCollected(), payer->CoinsEarned);

    // Each flight to the counter credits the saved balance when it lands; the result shows the run's coins.
    ASSERT_TRUE(TickUntil(5.0f, [&] { return Balance() == balance_at_start + payer->CoinsEarned; }))
        << "balance " << Balance() << ", expected " << balance_at_start << " + " << payer->CoinsEarned;
    EXPECT_EQ(TextOf("TextLooseCoinBaseValue"), CGameplayUIBase::FormatCoin(payer->CoinsEarned));
    EXPECT_EQ(TextOf("CollectedCoinsText"), CGameplayUIBase::FormatCoin(payer->CoinsEarned));

    // Every death dropped its zombie's own value, and a blue zombie is worth more than a green one.
    std::string kinds;
    for (const auto& [kind, d] : drops.by_kind) kinds += " '" + kind + "'";
    ASSERT_TRUE(drops.by_kind.count("Zombie")) << "no green zombie died; dropped by" << kinds;
    ASSERT_TRUE(drops.by_kind.count("ZombieBlue")) << "no blue zombie died";
    for (const auto& [kind, d] : drops.by_kind) {
        EXPECT_EQ(d.mismatches, 0) << kind;
        EXPECT_EQ(d.coins, d.deaths * d.declared) << kind;
    }
    EXPECT_GT(drops.by_kind["ZombieBlue"].declared, drops.by_kind["Zombie"].declared);
}

}  // namespace
