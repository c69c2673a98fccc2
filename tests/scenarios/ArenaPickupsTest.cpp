// The experience a run earns on the shipped arena, headless with the autopilot: every point the
// zombies drop is banked or still lying when the run ends (none vanishes with time), and the
// level-5 magnet drops near the saw and, touched, pulls in every lying pickup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/nav/NavWorld.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/UiSystem.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "game/Autopilot.h"
#include "game/Program.h"
#include "gameplay/CCollectableDropManager.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieController.h"
#include "gameplay/ExperiencePickups.h"
#include "services/SimulatedAdsProvider.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

/// Sums the points the zombies drop and the points banked.
class XPLedger : public IObserver {
public:
    // The ledger must exist before the first tick of the run: a death or a pickup announced
    // earlier would be missed and the totals would not balance.
    XPLedger() {
        CSOA::Subscribe(CProductSpecificGameSubjects::OnZombieDied, this, false);
        CSOA::Subscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, this, false);
    }
    // The subscriptions were made with this object's own pointer, so they are withdrawn before it
    // goes; the ledger is a local of the test and ends before the engine quits.
    ~XPLedger() override {
        CSOA::Unsubscribe(CProductSpecificGameSubjects::OnZombieDied, this);
        CSOA::Unsubscribe(CProductSpecificGameSubjects::OnExperiencePointCollected, this);
    }
    void UpdateObserver(CObserverArgs* args) override {
        if (!args) return;
        if (args->Key == CProductSpecificGameSubjects::OnZombieDied) {
            const auto* died = dynamic_cast<CZombieDiedObsArgs*>(args);
            const auto* z = died ? dynamic_cast<CZombieController*>(died->Zombie.Get()) : nullptr;
            // Counts what the pickups carry, not the zombie's nominal points. In whole numbers, 10
            // points over 3 drops give 3 each, so 9 are recorded and the remainder is left out.
            // The check on the count also prevents a division by zero.
            if (z && z->XPPointDropCount > 0) dropped += z->XPPoint / z->XPPointDropCount * z->XPPointDropCount;
        } else if (const auto* got = dynamic_cast<CExperincePointCollectedObsArgs*>(args)) {
            banked += got->ExperiencePoint;
        }
    }
    long dropped = 0;
    long banked = 0;
};

class ArenaPickups : public ::testing::Test {
protected:
    // Seed, paths and arena are set before the content boots, so the run starts from them; the
    // static registry and ads mode are reset because they outlive each test.
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(7);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "pickups_data_" + std::to_string(::getpid()), content);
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
    /// The pickups out in the arena (lying, flying or homing) and the points they carry.
    std::vector<CCollectableXP*> PickupsOut(long* points = nullptr) {
        std::vector<CCollectableXP*> out;
        long sum = 0;
        // Inactive objects are skipped, so pooled copies waiting for reuse add neither to the list
        // nor to the sum.
        for (const auto& o : engine.ActiveScene().Objects())
            if (o->GetActiveSelf())
                if (CCollectableXP* p = o->GetComponent<CCollectableXP>()) {
                    out.push_back(p);
                    sum += p->XP;
                }
        // The sum replaces whatever the caller's variable held; a caller that wants only the list
        // passes nothing.
        if (points) *points = sum;
        return out;
    }

    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
};

TEST_F(ArenaPickups, EveryPointDroppedIsBankedOrStillLyingWhenTheRunEnds) {
    XPLedger ledger;
    game::Autopilot pilot(engine, game::AutopilotSettings{});
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });
    ASSERT_TRUE(TickUntil(900.0f, [&] { return pilot.Finished(); })) << "the saw never died";
    ASSERT_TRUE(pilot.Stats());
    ASSERT_GT(pilot.Stats()->survival_seconds, 2.0f * 45.0f) << "long enough for pickups to outlive their lifetime";
    // The condition never holds, so this simply runs 150 ticks and the result is of no interest.
    TickUntil(3.0f, [] { return false; });  // the pickups already homing bank
    long lying = 0;
    const size_t out = PickupsOut(&lying).size();
    std::printf("dropped %ld, banked %ld, lying %ld in %zu pickups, after %.0f s\n", ledger.dropped, ledger.banked,
                lying, out, static_cast<double>(pilot.Stats()->survival_seconds));
    EXPECT_GT(ledger.dropped, 0);
    EXPECT_GT(lying, 0) << "some were left behind";
    // The balance must be exact: if 900 points were dropped and 840 banked, the pickups still out
    // must carry 60. A pickup that expired would leave the sum short, and one banked twice would
    // push it over.
    EXPECT_EQ(ledger.banked + lying, ledger.dropped);
    EXPECT_LE(out, 121u) << "the floor holds at most the bound (and one landing)";
}

TEST_F(ArenaPickups, TheMagnetDropsAtLevelFiveNearTheSawAndPullsEveryLyingPickupIn) {
    XPLedger ledger;
    game::Autopilot pilot(engine, game::AutopilotSettings{});
    engine.SetEventPump([&](engine::Input&) { pilot.Feed(ctx); });
    CCollectableDropManager* drops = nullptr;
    ASSERT_TRUE(TickUntil(900.0f, [&] {
        // The manager is searched for until the scene holds it and then kept, so later checks only
        // read its flag.
        if (!drops)
            if (engine::SceneObject* dc = engine.Find("DataContainer"))
                drops = dc->GetComponent<CCollectableDropManager>();
        return drops && drops->MagnetDropped;
    })) << "no magnet dropped";
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    ASSERT_NE(lp, nullptr);
    // The wait stops at the first check that sees the magnet, so the level is read before further
    // play can raise it.
    EXPECT_EQ(lp->GetCurrentLevel(), drops->MagnetDropLevel) << "it drops as the level reaches 5";
    engine::SceneObject* magnet = drops->DroppedMagnet.Get();
    ASSERT_NE(magnet, nullptr);
    EXPECT_TRUE(magnet->GetActiveSelf());
    CSawController* saw = lp->SawController.Get();
    ASSERT_NE(saw, nullptr);
    const float away = engine::Distance(magnet->GetTransform().GetPosition(), saw->GetTransform().GetPosition());
    EXPECT_LE(away, drops->MagnetDropDistance + 0.5f) << "within the saw's reach";
    EXPECT_TRUE(engine.Get<engine::NavWorld>().SamplePosition(magnet->GetTransform().GetPosition(), 0.3f))
        << "on the walkable floor";

    // Let pickups gather on the floor: the magnet lies there until the saw comes to it.
    ASSERT_TRUE(TickUntil(300.0f, [&] {
        int lying = 0;
        for (const auto& r : CCollectableXP::LyingPickups())
            if (r.Get() && r->GetSceneObject().GetActiveSelf()) ++lying;
        return lying >= 5 || saw->GetIsDied() || !magnet->GetActiveSelf();
    }));
    ASSERT_FALSE(saw->GetIsDied()) << "this seed keeps the saw alive until pickups lie about";
    ASSERT_TRUE(magnet->GetActiveSelf()) << "the autopilot ran over the magnet before pickups lay about";
    // A snapshot is needed because the shared list can change as pickups are taken. Their points
    // are summed now too, before a reused copy could carry a different amount.
    std::vector<engine::Ref<CCollectableXP>> lying;
    long lying_points = 0;
    for (const auto& r : CCollectableXP::LyingPickups())
        if (r.Get() && r->GetSceneObject().GetActiveSelf()) {
            lying.push_back(r);
            lying_points += r->XP;
        }
    // Taken before the magnet moves, so that only points banked from here on are compared.
    const long banked_before = ledger.banked;
    // The saw reaches the magnet.
    magnet->GetTransform().SetPosition(saw->GetTransform().GetPosition());
    // Each is taken (pooled copies may be handed out again at once, so each is seen taken once).
    std::vector<bool> taken(lying.size(), false);
    // A pickup counts as taken once it is gone, no longer takeable or inactive, and the mark then
    // stays, even if the pooled copy is lying again a tick later. The loop has no early exit:
    // stopping at the first untaken one could miss a brief change in those behind it.
    ASSERT_TRUE(TickUntil(3.0f, [&] {
        bool all = true;
        for (size_t i = 0; i < lying.size(); ++i) {
            CCollectableXP* p = lying[i].Get();
            if (!p || !p->GetIsTakeable() || !p->GetSceneObject().GetActiveSelf()) taken[i] = true;
            all = all && taken[i];
        }
        return all;
    })) << "a lying pickup stayed where it was";
    // Runs the full 10 s, 500 ticks, whatever happens; being taken only starts a pickup's flight,
    // and its points are banked later.
    TickUntil(10.0f, [] { return false; });  // their flights end (a level-up may pause them)
    EXPECT_FALSE(magnet->GetActiveSelf()) << "used up";
    // At least, not exactly, because other pickups may be banked in the same seconds: five pickups
    // of 2 points need 10, and 14 passes as well.
    EXPECT_GE(ledger.banked - banked_before, lying_points) << "every lying pickup was banked";
}

}  // namespace
