// The workshop on the shipped arena, headless, through the real flow: on the main menu the shop
// is opened and upgrades are bought by pressing its buttons by name, play is pressed, and the
// saw starts the run from the bought values (cooling, damage, speed, pickup reach, a second
// chance); a level-up card of a bought kind offers its step from the bought value and applies
// it on top; the second chance vents one full heat and the next one explodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/CAppBase.h"
#include "economy/CProductSpecificUpgradableObject.h"
#include "economy/CWorkshop.h"
#include "engine/content/ContentLoader.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "framework/EUpgradeItemType.h"
#include "game/Program.h"
#include "gameplay/CNavMeshDriver.h"
#include "gameplay/CProductSpecificLevelProcessor.h"
#include "gameplay/CSaw.h"
#include "gameplay/CSawController.h"
#include "services/SimulatedAdsProvider.h"
#include "ui/CUpgradeUI.h"

#include "support/ContentBoot.h"

namespace {

constexpr float kDt = 0.02f;

namespace fs = std::filesystem;

/// The shipped content with every gameplay scene in `mode`: "InstantGameplayLoad" starts the
/// level behind the menu (its GameStarted comes before the shop opens), "LateGameplayLoad" when
/// play is pressed.
std::string ContentInMode(const std::string& mode) {
    const fs::path src = fs::path(SA_SOURCE_DIR) / "content";
    if (mode == "LateGameplayLoad") return src.string();  // as shipped
    const fs::path dst =
        fs::path(::testing::TempDir()) / ("workshop_content_" + mode + "_" + std::to_string(::getpid()));
    fs::remove_all(dst);
    fs::copy(src, dst, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(dst / "scenes")) {
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        text = std::regex_replace(text, std::regex("\"LateGameplayLoad\""), "\"" + mode + "\"");
        std::ofstream(entry.path()) << text;
    }
    return dst.string();
}

class WorkshopPlay : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        SimulatedAdsProvider::Mode = ESimulatedAdsMode::Fill;
        ctx.random.Seed(5);
        ctx.paths = engine::Paths::From(::testing::TempDir() + "workshop_data_" + std::to_string(::getpid()), content);
        testsupport::ResumeAtArena(ctx, 1);
        ctx.prefs->SetInt("currency_0intval", 5000);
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
    std::string Press(const std::string& name) {
        const std::string why = engine::PressButtonByName(engine, name).Message();
        engine.Tick(kDt);
        return why;
    }
    template <class T>
    T* Get(const std::string& name) {
        engine::SceneObject* o = engine.Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    /// the authored value at level 0 of the run upgradable of the arena's card `name`
    float RunBase(const std::string& name) {
        auto* u = Get<CUpgradableObjectBase>(name);
        EXPECT_NE(u, nullptr) << name;
        return u ? u->GetValueAtLevel(0) : 0.0f;
    }

    const std::string content = ContentInMode(GetParam());
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    engine::UiSystem ui{engine};
};

TEST_P(WorkshopPlay, TheRunStartsFromTheBoughtLevelsTheCardsBuildOnThemAndTheSecondChanceVentsOnce) {
    ASSERT_TRUE(TickUntil(
        10.0f, [] { return CAppBase::Instance && CAppBase::Instance->AppState == EAppState::MainMenuEntered; }));
    const float cooling = RunBase("UpgradableDurability");
    const float damage = RunBase("UpgradableDamage");
    const float speed = RunBase("UpgradableSpeed");

    CWorkshop* workshop = Get<CWorkshop>("WorkshopUpgrades");
    ASSERT_NE(workshop, nullptr);
    // Behind the menu the level has started already: the purchases below apply as they are made.
    EXPECT_EQ(workshop->IsAppliedToRun(), std::string(GetParam()) == "InstantGameplayLoad");
    ASSERT_EQ(Press("WorkshopButton"), "");
    for (const char* buy : {"WorkshopBuyCooling", "WorkshopBuyCooling", "WorkshopBuyDamage", "WorkshopBuySpeed",
                            "WorkshopBuyReach", "WorkshopBuySecondChance"})
        ASSERT_EQ(Press(buy), "") << buy;
    ASSERT_EQ(Press("WorkshopCloseButton"), "");
    EXPECT_FALSE(engine.Find("WorkshopPanel")->GetActiveSelf());
    auto bonus = [&](const char* name) { return workshop->Find(name)->GetValue(); };
    EXPECT_FLOAT_EQ(bonus("WorkshopCooling"), 0.02f);
    EXPECT_EQ(ctx.prefs->GetInt("pubworkshopCoolingpriv0currlevel", -1), 2);
    EXPECT_EQ(ctx.prefs->GetInt("currency_0intval", -1), 5000 - (60 + 120) - 50 - 40 - 40 - 300);

    ASSERT_EQ(Press("TabToPlayButton"), "");
    ASSERT_TRUE(TickUntil(5.0f, [] { return CAppBase::Instance->AppState == EAppState::WaitLevelFinish; }));
    auto* lp = CProductSpecificLevelProcessor::ProductSpecificLevelProcessorInstance;
    ASSERT_NE(lp, nullptr);
    CSawController* saw = lp->SawController.Get();
    ASSERT_NE(saw, nullptr);
    CSaw* blade = saw->MainSaw.Get();
    ASSERT_TRUE(blade && blade->SawReddening && saw->NavMeshDriver && saw->XPCollector);
    EXPECT_FLOAT_EQ(blade->SawReddening->DecreaseSpeedPerSec, cooling + bonus("WorkshopCooling"));
    EXPECT_FLOAT_EQ(blade->DamageAmountPerSec, damage + bonus("WorkshopDamage"));
    EXPECT_FLOAT_EQ(saw->NavMeshDriver->MaxSpeed, speed + bonus("WorkshopSpeed"));
    EXPECT_FLOAT_EQ(saw->XPCollector->GetTransform().GetLocalScale().x,
                    saw->XPCollectorInitialScale.x * (1.0f + bonus("WorkshopReach")));
    EXPECT_EQ(saw->SecondChances, 1);
    // What the shop showed as the bought level ("0.10 » 0.11 heat/s") is what the run started from.
    struct Shown {
        const char* effect;
        float start;
    };
    for (const Shown& row : {Shown{"WorkshopEffectCooling", blade->SawReddening->DecreaseSpeedPerSec},
                             Shown{"WorkshopEffectDamage", blade->DamageAmountPerSec},
                             Shown{"WorkshopEffectSpeed", saw->NavMeshDriver->MaxSpeed}}) {
        const auto* text = Get<engine::Text>(row.effect);
        ASSERT_NE(text, nullptr) << row.effect;
        const size_t arrow = text->text.find(" \u00bb ");
        ASSERT_NE(arrow, std::string::npos) << row.effect << ": " << text->text;
        EXPECT_NEAR(std::stof(text->text.substr(0, arrow)), row.start, 0.005f) << row.effect << ": " << text->text;
    }

    // The first touch starts the run; level-ups until the cooling card is dealt.
    ctx.input.PointerDown({540.0f, 700.0f});
    engine.Tick(kDt);
    ctx.input.PointerUp();
    CUpgradeUI* choice = Get<CUpgradeUI>("UpgradeUI");
    ASSERT_NE(choice, nullptr);
    CUpgradeButton* card = nullptr;
    for (int tries = 0; tries < 10 && !card; ++tries) {
        saw->PublishLevelUp();
        ASSERT_TRUE(TickUntil(2.0f, [&] { return choice->GetSceneObject().GetActiveInHierarchy(); }));
        TickUntil(0.5f, [] { return false; });  // past the cards' tap guard
        for (const auto& r : choice->DealtButtons)
            if (r && r->ItemType == static_cast<int32_t>(EUpgradeItemType::Durability)) card = r.Get();
        if (!card) {
            ASSERT_EQ(Press(choice->DealtButtons.front()->BuyButton->GetName()), "");
        }
        ASSERT_TRUE(card || TickUntil(1.0f, [&] { return !choice->GetSceneObject().GetActiveInHierarchy(); }));
    }
    ASSERT_NE(card, nullptr) << "no cooling card in ten level-ups";
    const float bought = cooling + bonus("WorkshopCooling");
    // the card's own step (its range is the authored one, raised as a whole)
    const float step = card->Upgradable->GetValueAtLevel(1) - card->Upgradable->GetValueAtLevel(0);
    EXPECT_GT(step, 0.0f);
    const std::string expected = engine::FixedText(bought, 2) + " \u00bb " + engine::FixedText(bought + step, 2);
    ASSERT_NE(card->EffectText.Get(), nullptr);
    EXPECT_NE(card->EffectText->text.find(expected), std::string::npos)
        << "the card offers its step from the bought value: " << card->EffectText->text;
    ASSERT_EQ(Press(card->BuyButton->GetName()), "");
    EXPECT_FLOAT_EQ(blade->SawReddening->DecreaseSpeedPerSec, bought + step);

    // Full heat: the bought second chance vents it, the next full heat explodes.
    ASSERT_TRUE(TickUntil(1.0f, [&] { return ctx.time.GetTimeScale() == 1.0f; }));
    blade->SawReddening->CurrentLerpProgress = 1.5f;
    engine.Tick(kDt);
    engine.Tick(kDt);
    EXPECT_FALSE(saw->GetIsDied());
    EXPECT_EQ(saw->SecondChances, 0);
    EXPECT_LT(saw->GetHeat(), 0.5f);
    const engine::Text* caption = Get<engine::Text>("AchivementObject");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, CSawController::SecondChanceCaption) << "the HUD says what happened";
    blade->SawReddening->CurrentLerpProgress = 1.5f;
    engine.Tick(kDt);
    engine.Tick(kDt);
    EXPECT_TRUE(saw->GetIsDied());
}

INSTANTIATE_TEST_SUITE_P(LaunchModes, WorkshopPlay, ::testing::Values("LateGameplayLoad", "InstantGameplayLoad"));

}  // namespace
