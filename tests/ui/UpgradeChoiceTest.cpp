// The level-up choice on the shipped canvas: each appearance deals min(3, kinds not full)
// different cards laid out side by side; a card is picked by pressing its control by name; a
// refused pick shakes and buzzes; a delivered upgrade video pays the price and upgrades 0.2 s
// later even while game time stands still; an ability switch announces its ability.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CGenericUpgradeCostCalculator.h"
#include "economy/CUpgradableObjectContainer.h"
#include "framework/CGameSubjects.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
#include "framework/CSubjectCreator.h"
#include "services/CAdsObserverArgs.h"
#include "services/CVibrationManager.h"
#include "services/IVibrationImplementor.h"
#include "ui/CUIAnimations.h"
#include "ui/CUpgradeUI.h"
#include "ui/UiFixture.h"

namespace uitest {
namespace {

// Exercises the upgrade panel on a copy of the canvas template, from the deal through the press to
// the upgrade and its announcement. The fixture creates the subjects, subscribes a recorder and
// only then brings up the canvas; opening and closing the container makes the panel deal again.
// Picks reach a card through a named button, a simulated touch or a direct call, and their results
// are read from the upgradables, the card texts and the recorder. Since the deal varies, tests
// that need certain cards first fill up the other kinds.
class Recorder : public IObserver {
public:
    std::vector<int32_t> upgraded;
    std::vector<CUpgradableObjectBase*> abilities;
    void UpdateObserver(CObserverArgs* obj) override {
        if (auto* u = dynamic_cast<CUpgradableObserverArgs*>(obj)) upgraded.push_back(u->Upgradable->GetItemType());
        if (auto* a = dynamic_cast<CAbilityActivatedObsArgs*>(obj)) abilities.push_back(a->Upgradable);
    }
};

// Takes the place of the device's vibration and keeps the requested types in order, so a test can
// compare the whole sequence.
class HapticsProbe : public engine::Component, public IVibrationImplementor {
    SA_COMPONENT(HapticsProbe)
public:
    std::vector<EHapticTypes> played;
    void Haptic(EHapticTypes type) override { played.push_back(type); }
};

// These are the suffixes of the canvas object names, as in UpgradeDamage or UpgradeDamageBuy.
// Shown() walks them in this order, so lists expected from it must follow it too.
const char* const kKinds[] = {"Durability", "Damage", "Size", "BounceableSaw", "RotatingSaw", "Drone", "Speed"};

class UpgradeChoice : public UiFixture {
protected:
    void SetUp() override {
        // The base comes first because it creates the scene into which the subject creator is
        // placed.
        UiFixture::SetUp();
        CSubjectCreator::ResetForTests();
        engine.ActiveScene().CreateObject("creator").AddComponent<CSubjectCreator>();
        CSOA::Subscribe(CGameSubjects::UpgradableUpgraded, &recorder, false);
        CSOA::Subscribe(CProductSpecificGameSubjects::OnAbilityActivated, &recorder, false);
        Ui();
        // One frame lets the canvas components run their Start before a test touches them.
        Step();
    }
    void TearDown() override {
        // Unsubscribing comes before the base teardown, and the recorder is destroyed with this
        // fixture.
        CSOA::Unsubscribe(CGameSubjects::UpgradableUpgraded, &recorder);
        CSOA::Unsubscribe(CProductSpecificGameSubjects::OnAbilityActivated, &recorder);
        UiFixture::TearDown();
    }

    /// The level-up: the container shown, as the arena level processor does it.
    void Open() {
        // The frame after the change lets the panel deal and lay out its cards before a test looks
        // at them.
        Ui().SetUpgradableVisiblity(true);
        Step();
    }
    void Close() {
        Ui().SetUpgradableVisiblity(false);
        Step();
    }
    /// The level-up, then the cards' tap guard waited out, so a press is taken.
    void OpenForAPick() {
        Open();
        // Without this wait a press by name would fall within the guard and be ignored.
        StepSeconds(Panel().TapGuardSec);
    }
    CUpgradeUI& Panel() { return *Obj("UpgradeUI").GetComponent<CUpgradeUI>(); }
    CUpgradeButton& Card(const std::string& kind) { return *Obj("Upgrade" + kind).GetComponent<CUpgradeButton>(); }
    // Follows the card's own reference, so tests change the same object that the card upgrades.
    CUpgradableObjectBase& Upgradable(const std::string& kind) { return *Card(kind).Upgradable; }
    /// the kinds on screen, in hierarchy order
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (const char* k : kKinds)
            if (Obj(std::string("Upgrade") + k).GetActiveInHierarchy()) out.emplace_back(k);
        return out;
    }
    // The anchor is a fraction of the parent's width, which makes the expected positions
    // independent of the screen size.
    float AnchorMinX(const std::string& kind) {
        return Obj("Upgrade" + kind).GetComponent<engine::RectTransform>()->GetAnchorMin().x;
    }
    // Full kinds are left out of the deal. With at most three kinds open, exactly those are shown,
    // which makes the outcome predictable.
    void FillAllBut(const std::vector<std::string>& open) {
        for (const char* k : kKinds)
            if (std::find(open.begin(), open.end(), k) == open.end()) Upgradable(k).SetToMax();
    }

    Recorder recorder;
};

TEST_F(UpgradeChoice, TheChoiceIsHiddenUntilALevelUpAndItsUpgradablesAreFreeAndForTheRunOnly) {
    EXPECT_FALSE(On("UpgradableUIContainer")) << "not over the menus";
    // An assertion, since the loop goes through this pointer.
    ASSERT_NE(CUpgradableObjectContainer::Instance, nullptr);
    for (const char* k : kKinds) {
        CUpgradableObjectBase* u = CUpgradableObjectContainer::Instance->GetUpgradable(Card(k).ItemType);
        ASSERT_NE(u, nullptr) << k;
        EXPECT_EQ(u->GetCost(), 0) << k;
        EXPECT_FALSE(u->IsPersistent) << k;
        EXPECT_GE(u->GetMaxLevel(), 2) << k;
    }
}

TEST_F(UpgradeChoice, EachLevelUpDealsThreeDifferentKindsSpreadAcrossThePanel) {
    std::set<std::string> seen;
    for (int round = 0; round < 12; ++round) {
        Open();
        // The three entries are distinct by construction, as Shown() visits each kind once; a kind
        // dealt twice would give fewer than three.
        const std::vector<std::string> shown = Shown();
        ASSERT_EQ(shown.size(), 3u) << "round " << round;
        std::vector<float> xs;
        for (const std::string& k : shown) xs.push_back(AnchorMinX(k));
        // Cards may be dealt in another order than Shown() lists them, so only the sorted
        // positions can be compared.
        std::sort(xs.begin(), xs.end());
        // The outer cards keep a margin of 0.04 and a card is 0.3 wide, so the last starts at 1 -
        // 0.04 - 0.3 = 0.66. The middle one is halfway, at 0.35.
        EXPECT_NEAR(xs[0], 0.04f, 1e-5f);
        EXPECT_NEAR(xs[1], 0.35f, 1e-5f);
        EXPECT_NEAR(xs[2], 0.66f, 1e-5f);
        seen.insert(shown.begin(), shown.end());
        Close();
    }
    EXPECT_EQ(seen.size(), 7u) << "every kind comes up sooner or later";
}

TEST_F(UpgradeChoice, FewerOpenKindsGiveFewerCardsAndNoneLeftGivesAnEmptyPanel) {
    FillAllBut({"Damage", "Speed"});
    Open();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Damage", "Speed"}));
    // Two cards take the outer places and leave the middle free: 0.04 and 0.66.
    std::vector<float> xs = {AnchorMinX("Damage"), AnchorMinX("Speed")};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.04f, 1e-5f);
    EXPECT_NEAR(xs[1], 1.0f - 0.04f - 0.3f, 1e-5f);
    Close();

    // Filling a kind shows only in the next deal, so the panel is closed before and opened again
    // after each change.
    Upgradable("Damage").SetToMax();
    Open();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Speed"}));
    // A single card starts at the left margin and is not centred; there is no gap to divide.
    EXPECT_NEAR(AnchorMinX("Speed"), 0.04f, 1e-5f);
    Close();

    Upgradable("Speed").SetToMax();
    Open();
    // With every kind full the panel itself still appears, only without cards.
    EXPECT_TRUE(On("UpgradeUI"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(UpgradeChoice, PressingACardByNameUpgradesItsKindOnceAndKeepsTheHand) {
    FillAllBut({"Damage", "Size", "Drone"});
    // Cleared after the filling, so that only the pick made below is counted.
    recorder.upgraded.clear();
    OpenForAPick();
    EXPECT_EQ(TextOf("UpgradeDamageLevel"), "LV.1") << "level 0 reads as the first";
    const engine::Status pressed = engine::PressButtonByName(engine, "UpgradeDamageBuy");
    ASSERT_TRUE(pressed.IsOk()) << pressed.Message();
    // The level rises within the press, whereas the label is refreshed by the next frame.
    EXPECT_EQ(Upgradable("Damage").GetLevel(), 1);
    EXPECT_EQ(recorder.upgraded, (std::vector<int32_t>{static_cast<int32_t>(EUpgradeItemType::Damage)}));
    Step();
    EXPECT_EQ(TextOf("UpgradeDamageLevel"), "LV.2");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Damage", "Size", "Drone"})) << "a pick does not re-deal";
    EXPECT_EQ(Card("Damage").RefusedCount(), 0);
}

TEST_F(UpgradeChoice, ARefusedPickShakesTheCardAndPlaysTheSoftImpact) {
    engine::SceneObject& vib_obj = engine.ActiveScene().CreateObject("Vibration");
    // The object stays inactive while its parts are added and linked, so the manager starts with
    // its implementor set.
    vib_obj.SetActive(false);
    auto& probe = vib_obj.AddComponent<HapticsProbe>();
    auto& vibration = vib_obj.AddComponent<CVibrationManager>();
    vibration.VibrationImplemtorComponent.Reset(&probe);
    vib_obj.SetActive(true);
    FillAllBut({"Size"});
    Open();
    CUpgradeButton& card = Card("Size");
    Upgradable("Size").SetToMax();  // full while shown: the pick is refused
    recorder.upgraded.clear();
    // Calls the card directly, which is not held back by the tap guard; that is why a plain Open()
    // is enough here.
    card.OnUpgradeClick();
    EXPECT_TRUE(recorder.upgraded.empty());
    EXPECT_EQ(card.RefusedCount(), 1);
    // A refusal has three traces: the card's count, the shaker and the vibration. The upgrade
    // announcement must stay absent.
    EXPECT_TRUE(card.Shaker->IsShaking());
    EXPECT_EQ(probe.played, (std::vector<EHapticTypes>{EHapticTypes::SoftImpact}));
}

TEST_F(UpgradeChoice, ADeliveredVideoPaysThePriceAndUpgradesAFifthOfASecondLaterWhilePaused) {
    // Built inactive, so the manager and its currency come up together with the id and starting
    // balance already set.
    engine::SceneObject& money = engine.ActiveScene().CreateObject("Money");
    money.SetActive(false);
    auto& coin = money.AddComponent<CCurrencyBase>();
    coin.CurrencyId = 0;
    coin.InitialValue = 0;
    auto& currencies = money.AddComponent<CCurrencyManagerBase>();
    money.SetActive(true);
    auto& priced = Obj("UpgradeChoiceUpgradables").AddComponent<CGenericUpgradeCostCalculator>();
    // The first level gets no special price, so the upgrade from level 0 costs 50 too.
    priced.OverrideFirstLevelUpgradeCost = false;
    priced.UpgradeCost = 50;
    Upgradable("BounceableSaw").UpgradeCostCalculator.Reset(&priced);
    // The card compares this number with the ItemType of a delivered video to know whether the
    // reward is its own.
    Card("BounceableSaw").RewardedAdItemType = 104;
    FillAllBut({"BounceableSaw"});
    Open();
    engine::Ctx().time.SetTimeScale(0.0f);  // the choice is shown while game time stands still
    recorder.upgraded.clear();

    CAdsObserverArgs other;
    other.AdType = EAdType::RewardedVideo;
    other.AdsDeliveryStatus = EAdsDeliveryStatus::SuccessfullyDelivered;
    other.PlacementId = static_cast<int32_t>(EPlacementId::ItemUpgradeRewardedVideo);
    // Type, status and placement all match; the item number alone makes this the video of another
    // card.
    other.ItemType = 105;
    CSOA::Publish(CGameSubjects::AdsStatus, &other);
    // Longer than the 0.2 s delay, so an upgrade wrongly started by this video would have happened
    // by now.
    StepSeconds(0.5f);
    EXPECT_EQ(currencies.GetValue(0), 0) << "another card's video pays nothing here";
    EXPECT_EQ(Upgradable("BounceableSaw").GetLevel(), 0);

    CAdsObserverArgs ours = other;
    ours.ItemType = 104;
    CSOA::Publish(CGameSubjects::AdsStatus, &ours);
    // The coins arrive within the publish call, before a frame has run; only the upgrade is
    // delayed.
    EXPECT_EQ(currencies.GetValue(0), 50) << "exactly the price";
    // 8 frames are 0.16 s and 13 are 0.26 s, on either side of the 0.2 s delay. The time scale is
    // zero, so the delay has to count real time.
    StepSeconds(0.16f);
    EXPECT_EQ(Upgradable("BounceableSaw").GetLevel(), 0) << "not before 0.2 s";
    StepSeconds(0.1f);
    EXPECT_EQ(Upgradable("BounceableSaw").GetLevel(), 1);
    // The upgrade costs 50 and the video paid 50, so the balance ends where it began.
    EXPECT_EQ(currencies.GetValue(0), 0) << "the coins went into the upgrade";
    EXPECT_EQ(recorder.upgraded, (std::vector<int32_t>{104}));
    engine::Ctx().time.SetTimeScale(1.0f);
}

TEST_F(UpgradeChoice, AnAbilitySwitchAnnouncesItsAbilityThenOffersThePrice) {
    FillAllBut({"Drone"});
    // Set before opening, so the card is already a switch when it is dealt.
    Card("Drone").UseActivateButton = true;
    OpenForAPick();
    Obj("UpgradeDroneActivate").SetActive(true);  // as a card authored as a switch shows it
    const engine::Status pressed = engine::PressButtonByName(engine, "UpgradeDroneActivate");
    ASSERT_TRUE(pressed.IsOk()) << pressed.Message();
    ASSERT_EQ(recorder.abilities.size(), 1u);
    // Compares addresses: the announcement carries the card's own upgradable, not a copy.
    EXPECT_EQ(recorder.abilities[0], &Upgradable("Drone"));
    // The two buttons change places, so the same card can then be bought as usual.
    EXPECT_FALSE(On("UpgradeDroneActivate"));
    EXPECT_TRUE(On("UpgradeDroneBuy"));
}

// What a card says it does comes from its content caption and its upgradable's range: the value
// now and at the next level with the unit; abilities (no unit) and full upgrades keep the caption.
TEST_F(UpgradeChoice, EachCardSaysWhatItsNextLevelDoesFromItsUpgradable) {
    FillAllBut({"Durability", "Damage", "Drone"});
    Open();
    EXPECT_EQ(TextOf("UpgradeDurabilityEffect"), "Cools the\nblade\n0.08 \u00bb 0.09\nheat/s");
    EXPECT_EQ(TextOf("UpgradeDamageEffect"), "Cuts\nfaster\n300 \u00bb 360\ndamage/s");
    EXPECT_EQ(TextOf("UpgradeDroneEffect"), "A drone\nthrows saws");
    Close();
    // Raises the level by one without a press, so no tap guard has to be waited out.
    Upgradable("Durability").UpgradeTrigger(Card("Durability").ItemType);
    Open();
    Step();
    // The old next value, 0.09, is now the current one. The figures are shown with two decimals.
    EXPECT_EQ(TextOf("UpgradeDurabilityEffect"), "Cools the\nblade\n0.09 \u00bb 0.11\nheat/s")
        << "the text follows the level";
    Close();
    // Two below the maximum still leaves a next level, so the card keeps its pair of numbers. In
    // steps of 60, 540 lies four above the starting 300.
    Upgradable("Damage").CurrentLevel = Upgradable("Damage").GetMaxLevel() - 2;
    Open();
    Step();
    EXPECT_EQ(TextOf("UpgradeDamageEffect"), "Cuts\nfaster\n540 \u00bb 600\ndamage/s");
}

// A thumb that was steering when the choice opened must not pick a card: taps at a card's
// centre are ignored for the guard's real time (game time stands still meanwhile), then taken.
TEST_F(UpgradeChoice, CardsIgnoreTapsForAMomentAfterEachAppearance) {
    FillAllBut({"Damage", "Size", "Drone"});
    // Touches go through real screen positions here, so the canvas needs a definite size in
    // pixels.
    ctx.screen.width = 720;
    ctx.screen.height = 1280;
    recorder.upgraded.clear();
    const auto tap_card = [&](const std::string& kind) {
        // The centre is looked up on each tap, because a new deal may have moved the card.
        const engine::Vec2 centre =
            Obj("Upgrade" + kind + "Buy").GetComponent<engine::RectTransform>()->GetScreenRect().Center();
        engine.SetEventPump([centre](engine::Input& in) { in.PointerDown(centre); });
        Step();
        engine.SetEventPump([](engine::Input& in) { in.PointerUp(); });
        Step();
        engine.SetEventPump(nullptr);
    };
    // Makes sure that the early tap, 0.06 s after the cards appear, falls well within the guard.
    ASSERT_GE(Panel().TapGuardSec, 0.3f);
    // The second round shows that the guard starts again with each appearance and is not used up
    // by the first.
    for (int appearance = 0; appearance < 2; ++appearance) {
        Open();
        engine::Ctx().time.SetTimeScale(0.0f);  // as the arena pauses for the choice
        tap_card("Damage");                     // 0.06 s after the cards appeared
        EXPECT_TRUE(recorder.upgraded.empty()) << "appearance " << appearance;
        EXPECT_EQ(Card("Damage").RefusedCount(), 0) << "an ignored tap is not a refused pick";
        // Game time is stopped, so the guard can only run out if it counts real time.
        StepSeconds(Panel().TapGuardSec);
        tap_card("Damage");
        EXPECT_EQ(recorder.upgraded, (std::vector<int32_t>{static_cast<int32_t>(EUpgradeItemType::Damage)}))
            << "appearance " << appearance;
        recorder.upgraded.clear();
        // Game time runs again before closing, so the next round opens under the same conditions
        // as the first.
        engine::Ctx().time.SetTimeScale(1.0f);
        Close();
    }
}

TEST_F(UpgradeChoice, TheGridPlacesRectanglesByGapsWhenItDoesNotFitTheParent) {
    CManuelUIGrid& grid = *Obj("UpgradeUI").GetComponent<CManuelUIGrid>();
    // Both settings must be in place before Open(), since the grid lays out the cards when they
    // appear.
    grid.FitTheSizeOfTheParent = false;
    grid.AnchorGapBetweenObjects = 0.3f;
    FillAllBut({"Damage", "Size", "Speed"});
    Open();
    std::vector<float> xs;
    // DealtButtons holds the cards in the order they are placed, so neighbouring differences are
    // positive without sorting.
    for (const auto& b : Panel().DealtButtons)
        xs.push_back(b->GetSceneObject().GetComponent<engine::RectTransform>()->GetAnchorMin().x);
    ASSERT_EQ(xs.size(), 3u);
    // In this mode the gap is the distance between the left anchors of neighbours, not the free
    // space between their edges.
    EXPECT_NEAR(xs[1] - xs[0], 0.3f, 1e-5f);
    EXPECT_NEAR(xs[2] - xs[1], 0.3f, 1e-5f);
}

}  // namespace
}  // namespace uitest
