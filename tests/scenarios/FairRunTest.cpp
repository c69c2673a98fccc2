// A fair run on the shipped arenas, headless: every run of a session starts from the same first
// wave however long the player waited before touching the screen; every card's first level
// improves on the saw as it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "economy/CUpgradableObjectBase.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "framework/EUpgradeItemType.h"
#include "game/Program.h"
#include "gameplay/Abilities.h"
#include "gameplay/CHeatGauge.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "gameplay/CZombieContainer.h"
#include "services/SimulatedAdsProvider.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

/// The shipped game from its start-up scene on arena `arena`, driven by scripted input.
class ShippedArena : public ::testing::Test {
protected:
    void Load(int arena) {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(9);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "fairrun_data_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, arena);
        ASSERT_EQ(testsupport::BootContent(engine, content), "");
        engine.SetEventPump([this](engine::Input& in) {
            if (pump_) pump_(in);
            pump_ = nullptr;
        });
    }
    void TearDown() override { engine.Quit(); }

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) engine.Tick(dt);
    }
    /// Steps until `done` holds, at most `limit` seconds; whether it held.
    bool Until(const std::function<bool()>& done, float limit = 20.0f) {
        for (int i = 0; i < static_cast<int>(limit / kDt); ++i) {
            if (done()) return true;
            engine.Tick(kDt);
        }
        return done();
    }
    bool InState(EAppState s) const { return CAppBase::Instance && CAppBase::Instance->AppState == s; }
    void Press(const std::string& name) { EXPECT_EQ(engine::PressButtonByName(engine, name).Message(), ""); }
    /// A touch held a moment: the game manager starts play on it, the level on the next frames.
    void Tap() {
        pump_ = [](engine::Input& in) { in.PointerDown({540, 900}); };
        Frames(10);
        pump_ = [](engine::Input& in) { in.PointerUp(); };
        Frames(1);
    }
    void Keys(std::initializer_list<engine::Key> keys) {
        std::vector<engine::Key> k(keys);
        pump_ = [k](engine::Input& in) {
            for (engine::Key key : k) in.PressKey(key);
        };
        Frames(1);
        pump_ = [k](engine::Input& in) {
            for (engine::Key key : k) in.ReleaseKey(key);
        };
        Frames(1);
    }
    static CProductSpecificLevelProcessor* Level() {
        return CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    }
    /// From the menu or the waiting arena: play pressed when offered, then the first touch.
    void StartRun() {
        ASSERT_TRUE(Until([&] { return InState(EAppState::MainMenuEntered) || InState(EAppState::WaitLevelFinish); }));
        if (InState(EAppState::MainMenuEntered)) {
            Press("TabToPlayButton");
            ASSERT_TRUE(Until([&] { return InState(EAppState::WaitLevelFinish); })) << "the level did not start";
        }
        Tap();
        ASSERT_TRUE(Until([&] { return Level() && Level()->GameState == EGameStates::Running; }))
            << "the first touch did not start the fight";
    }
    /// Zombies spawned in the first `seconds` of play.
    int SpawnedIn(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) engine.Tick(kDt);
        CZombieContainer* zc = Level() ? Level()->ZombieContainer.Get() : nullptr;
        return zc ? zc->TotalSpawned : -1;
    }

    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};

private:
    std::function<void(engine::Input&)> pump_;
};

// A player who leaves the game waiting for ten minutes before the second run still meets the
// opening waves, not the six-times-larger, ten-times-faster waves of minute ten.
TEST_F(ShippedArena, ALongWaitBeforeTheSecondRunLeavesItsFirstWaveAsTheFirstRuns) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    EXPECT_LT(Level()->GetCurrentPlayedDurationInSeconds(), 1.0f);
    const int first = SpawnedIn(5.0f);
    ASSERT_GT(first, 0) << "the first run spawned no zombie";

    Keys({engine::Key::LeftMeta, engine::Key::LeftShift, engine::Key::Escape});  // lose at once
    ASSERT_TRUE(Until([&] { return InState(EAppState::Wait); })) << "no result screen";
    Press("RestartButton");
    ASSERT_TRUE(Until([&] { return InState(EAppState::MainMenuEntered) || InState(EAppState::WaitLevelFinish); }))
        << "state " << static_cast<int>(CAppBase::Instance ? CAppBase::Instance->AppState : EAppState::Init);
    Frames(static_cast<int>(700.0f / 0.25f), 0.25f);  // 700 s before the next touch
    ASSERT_NO_FATAL_FAILURE(StartRun());
    EXPECT_LT(Level()->GetCurrentPlayedDurationInSeconds(), 1.0f) << "the clock starts at the touch";
    const int second = SpawnedIn(5.0f);
    std::printf("zombies in the first 5 s: first run %d, second run after 700 s waiting %d\n", first, second);
    EXPECT_EQ(second, first) << "the same arena's opening waves, scaled by the played time alone";
}

/// What the saw of a freshly loaded arena has of what a card of `kind` sets; the abilities start
/// absent (0). nullopt for a kind this table does not know, so a new kind needs a row here.
std::optional<float> StartingValueOf(EUpgradeItemType kind, CSawController& saw) {
    CSaw* blade = saw.MainSaw.Get();
    if (!blade) return std::nullopt;
    switch (kind) {
        case EUpgradeItemType::Durability:
            return blade->SawReddening ? std::optional<float>(blade->SawReddening->DecreaseSpeedPerSec) : std::nullopt;
        case EUpgradeItemType::Damage: return blade->DamageAmountPerSec;
        case EUpgradeItemType::Size: return blade->GetTransform().GetLocalScale().x;
        case EUpgradeItemType::Speed:
            return saw.NavMeshDriver ? std::optional<float>(saw.NavMeshDriver->MaxSpeed) : std::nullopt;
        case EUpgradeItemType::RotatingSaw: {
            CRotatingSawAbility* ring = saw.RotatingSawAbility.Get();
            return ring ? std::optional<float>(static_cast<float>(ring->CurrentActiveSawCount)) : std::nullopt;
        }
        case EUpgradeItemType::Drone:
        case EUpgradeItemType::BounceableSaw: return 0.0f;
        default: return std::nullopt;
    }
}

class ShippedArenaCards : public ShippedArena, public ::testing::WithParamInterface<int> {};

// A card's level 0 is what the saw starts with, so its first pick (level 1) is a step up: a
// Speed card whose level 0 lay under the saw's own speed made the first pick slow the saw.
TEST_P(ShippedArenaCards, EveryCardsLevelZeroIsTheSawsStartingValue) {
    ASSERT_NO_FATAL_FAILURE(Load(GetParam()));
    ASSERT_NO_FATAL_FAILURE(StartRun());  // the arena's level is built when play is pressed
    ASSERT_NE(Level()->SawController.Get(), nullptr);
    CSawController& saw = *Level()->SawController.Get();
    engine::SceneObject* choices = engine.Find("UpgradeChoiceUpgradables");
    ASSERT_NE(choices, nullptr);
    std::vector<CUpgradableObjectBase*> cards;
    choices->GetComponentsInChildren(cards, true);
    ASSERT_FALSE(cards.empty());
    for (CUpgradableObjectBase* card : cards) {
        const auto kind = static_cast<EUpgradeItemType>(card->GetItemType());
        const std::string name(engine::EnumToName(kind));
        ASSERT_EQ(card->GetLevel(), 0) << name;
        const std::optional<float> start = StartingValueOf(kind, saw);
        ASSERT_TRUE(start) << "no starting value known for the " << name << " card";
        EXPECT_NEAR(card->GetValue(), *start, 1e-4f) << "the " << name << " card's level 0";
    }
}

INSTANTIATE_TEST_SUITE_P(Arenas, ShippedArenaCards, ::testing::Values(1, 2, 3));

// The HUD shows the blade's heat under the experience bar while the fight is on.
TEST_F(ShippedArena, TheHudsHeatGaugeFollowsTheBlade) {
    ASSERT_NO_FATAL_FAILURE(Load(1));
    ASSERT_NO_FATAL_FAILURE(StartRun());
    engine::SceneObject* obj = engine.Find("HeatGauge");
    ASSERT_NE(obj, nullptr) << "the HUD has a heat gauge";
    EXPECT_TRUE(obj->GetActiveInHierarchy());
    auto* gauge = obj->GetComponent<CHeatGauge>();
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(gauge->FillImage.Get(), nullptr);
    CSaw* blade = Level()->SawController->MainSaw.Get();
    ASSERT_TRUE(blade && blade->SawReddening);
    blade->SawReddening->CurrentLerpProgress = 0.7f;
    Frames(1);
    EXPECT_NEAR(gauge->FillImage->GetFillAmount(), 0.7f, 0.01f);
    EXPECT_GT(gauge->FillImage->color.r, gauge->FillImage->color.b + 0.5f) << "hot reads orange to red";
}

}  // namespace
