// The workshop's shop panel on the shipped canvas: the main menu's button opens it by name, it
// shows the balance and each upgrade's name, level, effect and price, a buy button is greyed and
// refuses presses while the coins are short or the level is the last, a purchase rewrites every
// row, and the close button closes it. The sizes meet the touch and text minimums at 720 wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "UiFixture.h"
#include "economy/CCostSpecifiedUpgradeCostCalculator.h"
#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CWorkshop.h"
#include "engine/core/Format.h"
#include "engine/ui/UiSystem.h"
#include "framework/CSubjectCreator.h"
#include "ui/CWorkshopUI.h"

namespace {

/// The contrast ratio of two colours (relative luminance of sRGB, as accessibility guides define it).
float Contrast(const engine::Color& a, const engine::Color& b) {
    auto channel = [](float c) { return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    auto luminance = [&](const engine::Color& c) {
        return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
    };
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

/// The upgrades the shipped workshop sells, by the suffix of their controls' names.
const char* const kUpgrades[] = {"Cooling", "Damage", "Speed", "Reach", "SecondChance"};

class WorkshopUITest : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        CSubjectCreator::ResetForTests();
        engine.ActiveScene().CreateObject("bus").AddComponent<CSubjectCreator>();
        engine::SceneObject& wallet = engine.ActiveScene().CreateObject("wallet");
        wallet.SetActive(false);
        coin_ = &wallet.AddComponent<CCurrencyBase>();
        coin_->CurrencyId = CCurrencyIdsBase::Coin;
        coin_->InitialValue = 45;
        wallet.AddComponent<CCurrencyManagerBase>();
        wallet.SetActive(true);
        Ui();
        Step();
    }
    engine::Status Press(const std::string& name) { return engine::PressButtonByName(engine, name); }
    engine::Button& Buy(const std::string& key) { return *Obj("WorkshopBuy" + key).GetComponent<engine::Button>(); }
    CWorkshopUpgradable& Upgrade(const std::string& key) {
        return *Obj("Workshop" + key).GetComponent<CWorkshopUpgradable>();
    }
    CCurrencyBase* coin_ = nullptr;
};

TEST_F(WorkshopUITest, TheMenuButtonOpensTheShopByNameAndCloseClosesIt) {
    EXPECT_FALSE(On("WorkshopPanel"));
    ASSERT_TRUE(Obj("WorkshopButton").GetActiveInHierarchy()) << "the button sits on the main menu";
    ASSERT_EQ(Press("WorkshopButton").Message(), "");
    EXPECT_TRUE(Obj("WorkshopPanel").GetActiveInHierarchy());
    EXPECT_EQ(TextOf("WorkshopBalance"), "45");
    for (const char* key : kUpgrades) {
        SCOPED_TRACE(key);
        const CWorkshopUpgradable& u = Upgrade(key);
        EXPECT_EQ(TextOf(std::string("WorkshopTitle") + key), u.Title);
        EXPECT_EQ(TextOf(std::string("WorkshopLevel") + key), "Level 0/" + engine::NumberText(u.GetMaxLevel() - 1));
        EXPECT_EQ(TextOf(std::string("WorkshopPrice") + key), engine::NumberText(u.GetCost()));
        EXPECT_NE(TextOf(std::string("WorkshopEffect") + key).find(" \u00bb "), std::string::npos);
    }
    ASSERT_EQ(Press("WorkshopCloseButton").Message(), "");
    EXPECT_FALSE(On("WorkshopPanel"));
    EXPECT_TRUE(Obj("WorkshopButton").GetActiveInHierarchy());
}

// The shipped tables: a price for every step, growing per level; no bonus before the first
// purchase; a run upgradable with a unit to show the value in; a row in the shop.
TEST_F(WorkshopUITest, EveryShippedUpgradeHasGrowingPricesNoBonusAtLevelZeroAndARow) {
    const CWorkshopUI& shop = *Obj("Workshop").GetComponent<CWorkshopUI>();
    ASSERT_NE(shop.Workshop.Get(), nullptr);
    ASSERT_EQ(shop.Workshop->Upgrades.size(), std::size(kUpgrades));
    for (const char* key : kUpgrades) {
        SCOPED_TRACE(key);
        const CWorkshopUpgradable& u = Upgrade(key);
        const auto* prices = dynamic_cast<const CCostSpecifiedUpgradeCostCalculator*>(u.UpgradeCostCalculator.Get());
        ASSERT_NE(prices, nullptr);
        ASSERT_EQ(prices->LevelCostList.size(), static_cast<size_t>(u.GetMaxLevel() - 1)) << "one price per step";
        for (size_t i = 1; i < prices->LevelCostList.size(); ++i)
            EXPECT_GT(prices->LevelCostList[i], prices->LevelCostList[i - 1]) << "step " << i;
        EXPECT_GT(prices->LevelCostList.front(), 0);
        EXPECT_EQ(u.GetValueAtLevel(0), 0.0f);
        EXPECT_GT(u.GetValueAtLevel(u.GetMaxLevel() - 1), 0.0f);
        ASSERT_NE(u.RunUpgradable.Get(), nullptr);
        EXPECT_FALSE(u.RunUnit().empty());
        EXPECT_EQ(u.GetItemType(), 0) << "no card, saw or collector takes a purchase for its own";
        int rows = 0;
        for (const auto& r : shop.Rows) rows += r && r->Upgrade.Get() == &u ? 1 : 0;
        EXPECT_EQ(rows, 1);
    }
    EXPECT_FALSE(log.ContainsError("CWorkshop")) << "no upgrade or row is missing its parts";
}

// A finger, not a press by name: the taps land on the controls drawn on top.
TEST_F(WorkshopUITest, TapsAtTheButtonsOpenTheShopBuyAndCloseIt) {
    Ui().EnterMainMenu();  // the menu as the application shows it: the play panel's stick away
    Step();
    auto tap = [&](const std::string& name) {
        const engine::Vec2 centre = Obj(name).GetComponent<engine::RectTransform>()->GetScreenRect().Center();
        engine::SceneObject* hit = ui_system.PointerTargetAt(centre);
        EXPECT_EQ(hit ? hit->GetName() : "nothing", name) << "the control on top at its own centre";
        // Input comes in at the start of a frame, from the engine's event pump, as a window's does.
        engine.SetEventPump([centre](engine::Input& in) { in.PointerDown(centre); });
        Step();
        engine.SetEventPump([](engine::Input& in) { in.PointerUp(); });
        Step();
        engine.SetEventPump([](engine::Input&) {});
    };
    tap("WorkshopButton");
    EXPECT_TRUE(On("WorkshopPanel"));
    tap("WorkshopBuySpeed");
    EXPECT_EQ(Upgrade("Speed").GetLevel(), 1);
    tap("WorkshopCloseButton");
    EXPECT_FALSE(On("WorkshopPanel"));
}

TEST_F(WorkshopUITest, BuyButtonsAreGreyedAndRefuseWhileTheCoinsAreShortOrTheLevelIsTheLast) {
    ASSERT_EQ(Press("WorkshopButton").Message(), "");
    CWorkshopUI& shop = *Obj("Workshop").GetComponent<CWorkshopUI>();
    // 45 coins: speed and reach (40) can be bought, cooling (60), damage (50) and the second
    // chance (300) cannot.
    for (const char* key : kUpgrades) {
        SCOPED_TRACE(key);
        const bool affordable = Upgrade(key).GetCost() <= 45;
        EXPECT_EQ(Buy(key).interactable, affordable);
        const engine::Color plate = Obj(std::string("WorkshopBuy") + key).GetComponent<engine::Image>()->color;
        EXPECT_EQ(plate, affordable ? shop.BuyColor : shop.GreyedColor);
    }
    const engine::Status refused = Press("WorkshopBuyCooling");
    EXPECT_NE(refused.Message().find("not interactable"), std::string::npos) << refused.Message();
    EXPECT_EQ(Upgrade("Cooling").GetLevel(), 0);

    // One purchase leaves 5 coins: every row is rewritten and greyed.
    ASSERT_EQ(Press("WorkshopBuySpeed").Message(), "");
    EXPECT_EQ(Upgrade("Speed").GetLevel(), 1);
    EXPECT_EQ(coin_->GetIntValue(), 5);
    EXPECT_EQ(TextOf("WorkshopBalance"), "5");
    EXPECT_EQ(TextOf("WorkshopLevelSpeed"), "Level 1/5");
    EXPECT_EQ(TextOf("WorkshopPriceSpeed"), engine::NumberText(Upgrade("Speed").GetCost()));
    for (const char* key : kUpgrades) EXPECT_FALSE(Buy(key).interactable) << key;

    // Coins arriving while the shop is open (a reward, the debug key) enable what they cover.
    CCurrencyManagerBase::Instance->Add(CCurrencyIdsBase::Coin, 5000);
    Step();
    EXPECT_EQ(TextOf("WorkshopBalance"), "5005");
    for (const char* key : kUpgrades) EXPECT_TRUE(Buy(key).interactable) << key;

    // The last level: "MAX", no coin beside it, greyed whatever the balance.
    ASSERT_EQ(Press("WorkshopBuySecondChance").Message(), "");
    ASSERT_EQ(Press("WorkshopBuySecondChance").Message(), "");
    EXPECT_TRUE(Upgrade("SecondChance").IsFull());
    EXPECT_EQ(TextOf("WorkshopPriceSecondChance"), "MAX");
    EXPECT_FALSE(On("WorkshopPriceCoinSecondChance"));
    EXPECT_FALSE(Buy("SecondChance").interactable);
    EXPECT_EQ(TextOf("WorkshopLevelSecondChance"), "Level 2/2");
}

TEST_F(WorkshopUITest, TheShopsControlsAndTextsMeetTheMinimumSizesAndContrastAt720Wide) {
    ASSERT_EQ(Press("WorkshopButton").Message(), "");
    // The canvas is 1080 wide: 720 / 1080 of each size is what a 720-wide screen shows.
    constexpr float kScale = 720.0f / 1080.0f;
    std::vector<std::string> targets = {"WorkshopButton", "WorkshopCloseButton"};
    for (const char* key : kUpgrades) targets.push_back(std::string("WorkshopBuy") + key);
    for (const std::string& name : targets) {
        const engine::Vec2 size = Obj(name).GetComponent<engine::RectTransform>()->GetSizeDelta() * kScale;
        EXPECT_GE(size.x, 90.0f) << name;
        EXPECT_GE(size.y, 90.0f) << name;
    }
    std::vector<engine::Text*> texts;
    Obj("Workshop").GetComponentsInChildren(texts, true);
    Obj("WorkshopButton").GetComponentsInChildren(texts, true);
    ASSERT_GT(texts.size(), 20u);
    for (const engine::Text* t : texts) {
        const std::string& name = t->GetSceneObject().GetName();
        EXPECT_GE(static_cast<float>(t->font_size) * kScale, 28.0f) << name;
        // Against the plate it is drawn on (the nearest image under it: a button, a row, the
        // panel), buyable and greyed alike: 45 coins leave both kinds of buy button on show.
        const engine::Image* plate = nullptr;
        for (const engine::SceneObject* o = t->GetSceneObject().GetTransform().GetParent(); o && !plate;
             o = o->GetTransform().GetParent())
            plate = o->GetComponent<engine::Image>();
        ASSERT_NE(plate, nullptr) << name;
        EXPECT_GE(plate->color.a, 0.9f) << name << ": its plate hides what is behind it";
        EXPECT_GE(Contrast(t->color, plate->color), 4.5f) << name << " on " << plate->GetSceneObject().GetName();
    }
}

}  // namespace
