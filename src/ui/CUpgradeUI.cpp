// The upgrade choice: dealing, the horizontal anchor layout, the cards' controls and bus
// handling, and the tabs.
#include "ui/CUpgradeUI.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/CGameSounds.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "economy/CUpgradableObjectBase.h"
#include "economy/CUpgradableObjectContainer.h"
#include "engine/core/Format.h"
#include "engine/scene/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectables.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CUserPersistentData.h"
#include "services/CAdsManager.h"
#include "services/CAdsObserverArgs.h"
#include "services/CVibrationManager.h"
#include "ui/CUIAnimations.h"
#include "ui/IGameplayUIParts.h"
#include "util/CEngineUtil.h"

namespace {

void SetActive(const engine::Ref<engine::SceneObject>& object, bool active) {
    CEngineUtil::SetActive(object.Get(), active);
}

/// Binds a control's Button to `on_click`; a control without one is left alone.
template <class F>
void Bind(const engine::Ref<engine::SceneObject>& control, F on_click) {
    if (!control) return;
    if (auto* button = control->GetComponent<engine::Button>()) button->on_click.AddListener(std::move(on_click));
}

/// The upgradable's value at a level, by the rule of its GetValue (level fraction, optional curve).
float ValueAtLevel(const CUpgradableObjectBase& u, int32_t level) {
    // Levels run from 0 to MaxLevel - 1, so MaxLevel 6 has 5 steps: level 2 gives 2 / 5 = 0.4, and
    // a range of 10 to 20 then yields 14. With a single level there are no steps, and the fraction
    // is 0 instead of a division by zero.
    const int32_t steps = u.MaxLevel - 1;
    float tf = steps > 0 ? static_cast<float>(level) / static_cast<float>(steps) : 0.0f;
    if (u.UseAnimationCurveTf) tf = engine::Clamp01(u.TfCurve.Evaluate(tf));
    const CRangedFloatParam& r = u.GetResourceProcessingRates();
    // The clamp also covers the path without a curve: a level past the last one stays at MaxVal.
    return r.MinVal + engine::Clamp01(tf) * (r.MaxVal - r.MinVal);
}

/// The saved coin total, as the buttons' price check reads it.
int32_t SavedTotalCoins() {
    // The user's saved data takes precedence and the currency manager is the fallback. With
    // neither present the total is 0, so OnEnable treats any positive cost as out of reach.
    if (CUserPersistentData* user = CUserPersistentData::Instance) return user->GetTotalCoins();
    if (CCurrencyManagerBase* currencies = CCurrencyManagerBase::Instance)
        return currencies->GetValue(CCurrencyIdsBase::Coin);
    return 0;
}

}  // namespace

// ---- CManuelUIGrid ----------------------------------------------------------------------------

void CManuelUIGrid::VisitFields(engine::FieldVisitor& v) {
    v("XOffset", XOffset);
    v("YOffset", YOffset);
    v("AnchorWidth", AnchorWidth);
    v("AnchorHeight", AnchorHeight);
    v("SetXAnchors", SetXAnchors);
    v("SetYAnchors", SetYAnchors);
    v("FitTheSizeOfTheParent", FitTheSizeOfTheParent);
    v("AnchorGapBetweenObjects", AnchorGapBetweenObjects);
}

// Positions come from the index in ObjectsRecTransform, so the order of that list is the order
// from left to right. Call it after SetObjects; an empty list changes nothing.
void CManuelUIGrid::SetXAnchorPositions() {
    const size_t n = ObjectsRecTransform.size();
    if (n == 0) return;
    if (FitTheSizeOfTheParent) {
        // What remains after both margins and all widths is shared among the n - 1 gaps. Three
        // rectangles with XOffset 0.1 and AnchorWidth 0.2 leave 0.2, so each gap is 0.1 and they
        // start at 0.1, 0.4 and 0.7, the last ending at 0.9. A single rectangle has no gap and
        // starts at XOffset. If the widths exceed the space, the gap turns negative and neighbours
        // overlap.
        const float gap =
            n > 1 ? (1.0f - 2.0f * XOffset - static_cast<float>(n) * AnchorWidth) / static_cast<float>(n - 1) : 0.0f;
        for (size_t i = 0; i < n; ++i) {
            engine::RectTransform* rect = ObjectsRecTransform[i].Get();
            // A missing rectangle still uses up its slot, because min_x depends on the index
            // alone.
            if (!rect) continue;
            const float min_x = XOffset + static_cast<float>(i) * (gap + AnchorWidth);
            rect->SetAnchors({min_x, rect->GetAnchorMin().y}, {min_x + AnchorWidth, rect->GetAnchorMax().y});
        }
        return;
    }
    // Each rectangle copies both x anchors of its predecessor, shifted, so the loop must run
    // upwards and the first one sets the width for the rest. The shift is measured from left edge
    // to left edge: a first rectangle at 0.1 to 0.3 with a shift of 0.25 puts the second at 0.35
    // to 0.55 and the third at 0.6 to 0.8.
    for (size_t i = 1; i < n; ++i) {
        engine::RectTransform* prev = ObjectsRecTransform[i - 1].Get();
        engine::RectTransform* rect = ObjectsRecTransform[i].Get();
        // A missing entry also leaves its successor where it was, as there is no predecessor to
        // measure from.
        if (!prev || !rect) continue;
        rect->SetAnchors({prev->GetAnchorMin().x + AnchorGapBetweenObjects, rect->GetAnchorMin().y},
                         {prev->GetAnchorMax().x + AnchorGapBetweenObjects, rect->GetAnchorMax().y});
    }
}

// ---- CUpgradeButton ---------------------------------------------------------------------------

void CUpgradeButton::VisitFields(engine::FieldVisitor& v) {
    v("LevelText", LevelText);
    v("BuyButton", BuyButton);
    v("ActivateButton", ActivateButton);
    v("AdButton", AdButton);
    v("BuyWithAdEnabled", BuyWithAdEnabled);
    v("ShakerEnabled", ShakerEnabled);
    v("InsufficentMoneyHapticEnabled", InsufficentMoneyHapticEnabled);
    v("InsufficentMoneyHaptic", InsufficentMoneyHaptic);
    v("UseActivateButton", UseActivateButton);
    v("Upgradable", Upgradable);
    v("ItemType", ItemType);
    v("RewardedAdItemType", RewardedAdItemType);
    v("EffectText", EffectText);
    v("EffectCaption", EffectCaption);
}

// The listeners are added here and not in OnEnable, which runs again when a card is dealt again:
// each extra listener would turn one press into one more upgrade.
void CUpgradeButton::Awake() {
    Shaker = GetSceneObject().GetComponent<CUIShaker>();
    SetActive(ActivateButton, UseActivateButton);
    SetActive(BuyButton, !UseActivateButton);
    // The listeners hold handles: a card destroyed before a click is simply not reached.
    engine::Ref<CUpgradeButton> self(this);
    Bind(BuyButton, [self] {
        if (self) self->OnUpgradeClick();
    });
    Bind(ActivateButton, [self] {
        if (self) self->OnActivateButtonClicked();
    });
    Bind(AdButton, [self] {
        if (self) self->OnAdButtonClicked();
    });
}

void CUpgradeButton::OnEnable() {
    // An upgradable that is already set is kept. If the container has none yet, the card stays
    // without one until a registration arrives in UpdateObserver.
    if (!Upgradable)
        if (CUpgradableObjectContainer* container = CUpgradableObjectContainer::Instance)
            Upgradable = container->GetUpgradable(ItemType);
    // The video replaces the pay control only when the price is strictly above the saved coins: at
    // a cost of 50, 50 coins keep the pay control and 49 bring up the video. A card that knows no
    // upgradable shows the pay control. The choice is made only here, so coins gained while the
    // card is up do not switch the controls.
    const bool offer_video = Upgradable && BuyWithAdEnabled && Upgradable->GetCost() > SavedTotalCoins();
    SetActive(AdButton, offer_video);
    SetActive(BuyButton, !offer_video);
    // Scene-bound; the bus ignores a repeated subscription, so re-enabling adds nothing.
    CSOA::Subscribe(CGameSubjects::AdsStatus, this, true);
    CSOA::Subscribe(CGameSubjects::UpgradableRegister, this, true);
}

// The caption is rewritten each frame, the effect text only when the level differs from the one it
// was written for. effect_level_ starts at -1, so the first pass at level 0 writes it too.
// CurrentLevel counts from 0 and the caption from 1.
void CUpgradeButton::Update() {
    if (const CUpgradableObjectBase* upgradable = Upgradable.Get()) {
        WriteCaption(upgradable->CurrentLevel + 1);
        if (upgradable->CurrentLevel != effect_level_) WriteEffect(*upgradable);
    }
}

void CUpgradeButton::WriteEffect(const CUpgradableObjectBase& upgradable) {
    // The level is noted before the early returns; otherwise a card without an EffectText would
    // come back here every frame.
    effect_level_ = upgradable.CurrentLevel;
    engine::Text* text = EffectText.Get();
    if (!text) return;
    text->text = EffectCaption;
    const CRangedFloatParam& range = upgradable.GetResourceProcessingRates();
    // Abilities are switches (a value without a unit): the caption says it all.
    if (range.Unit.empty() || upgradable.IsFull()) return;
    // The line break is added only after a caption, so without one the values start on the first
    // line.
    if (!text->text.empty()) text->text += '\n';
    const float now = ValueAtLevel(upgradable, upgradable.CurrentLevel);
    const float next = ValueAtLevel(upgradable, upgradable.CurrentLevel + 1);
    // whole numbers for counts (1 saw) and large rates (300 damage/s), two decimals for small ones
    // (0.08 heat/s)
    const bool whole = now == std::round(now) && next == std::round(next);
    // Both values share one format so they can be compared: 1 and 2 print without decimals, 0.08
    // and 0.1 as 0.08 and 0.10, and 2.5 and 3 as 2.50 and 3.00. Once the larger magnitude reaches
    // 10, decimals are dropped even for fractions.
    const int decimals = whole || std::max(std::fabs(now), std::fabs(next)) >= 10.0f ? 0 : 2;
    // the unit on a line of its own: a card is narrow, and its text is never shrunk to fit
    text->text += engine::FixedText(now, decimals) + " \u00bb " + engine::FixedText(next, decimals) + "\n" + range.Unit;
}

void CUpgradeButton::WriteCaption(int32_t shown_level) {
    if (!LevelText) return;
    // Written every frame while the choice is open: reuse the label's storage.
    char buf[16] = {'L', 'V', '.'};
    // An int32_t takes at most 11 characters with its sign, so prefix and number need 14 of the 16
    // bytes and the conversion cannot run out of room. to_chars writes no terminator, which is why
    // the length is taken from end.
    const auto end = std::to_chars(buf + 3, buf + sizeof buf, shown_level).ptr;
    LevelText->text.assign(buf, static_cast<size_t>(end - buf));
}

void CUpgradeButtonScrollable::WriteCaption(int32_t shown_level) {
    if (!LevelText) return;
    // The longer prefix needs 6 + 11 = 17 characters, hence the larger buffer; a longer prefix has
    // to grow it again.
    char buf[20] = {'L', 'E', 'V', 'E', 'L', ' '};
    const auto end = std::to_chars(buf + 6, buf + sizeof buf, shown_level).ptr;
    LevelText->text.assign(buf, static_cast<size_t>(end - buf));
}

// Both the pay control and the delayed call after a delivered video end up here, so a video
// upgrade goes through the same acceptance and gives the same feedback as a paid one. A card
// without an upgradable counts as refused.
void CUpgradeButton::OnUpgradeClick() {
    CUpgradableObjectBase* upgradable = Upgradable.Get();
    if (upgradable && upgradable->UpgradeTrigger(ItemType)) {
        CGameSounds::Play(EGameSound::Card);
        return;
    }
    // Counted before the feedback switches are read, so a refusal counts even with shaking and
    // haptics turned off.
    ++refused_;
    if (ShakerEnabled && Shaker) Shaker->Shake();
    if (InsufficentMoneyHapticEnabled)
        if (CVibrationManager* vibration = CVibrationManager::Instance) vibration->Haptic(InsufficentMoneyHaptic);
}

void CUpgradeButton::OnActivateButtonClicked() {
    CGameSounds::Play(EGameSound::Card);
    // The arguments live on this stack frame: an observer has to copy what it needs and must not
    // keep the pointer.
    CAbilityActivatedObsArgs args;
    args.Upgradable = Upgradable.Get();
    CSOA::Publish(CProductSpecificGameSubjects::OnAbilityActivated, &args);
    // Within this class only Awake shows the ability control, so after one press it stays hidden.
    SetActive(ActivateButton, false);
    SetActive(BuyButton, true);
}

// This only asks for the video. The upgrade follows in UpdateObserver, once the ads status reports
// the reward as delivered for the same item type.
void CUpgradeButton::OnAdButtonClicked() {
    if (RewardedAdItemType == 0) return;
    if (CAdsManager* ads = CAdsManager::Instance) ads->ShowUpgradeItemRewardedVideoAd(RewardedAdItemType);
}

void CUpgradeButton::UpdateObserver(CObserverArgs* args) {
    if (!args) return;
    if (args->Key == CGameSubjects::AdsStatus) {
        const auto* ad = dynamic_cast<const CAdsObserverArgs*>(args);
        // Item type 0 means "no video" for this card, so a video for 0 is never ours.
        if (!ad || RewardedAdItemType == 0 ||
            !ad->IsRewardedAdDelivered(EPlacementId::ItemUpgradeRewardedVideo, RewardedAdItemType))
            return;
        // The upgradable is needed for its price, so without one neither coins nor an upgrade are
        // given.
        CUpgradableObjectBase* upgradable = Upgradable.Get();
        if (!upgradable) return;
        // The reward is paid out as the price in coins, and the ordinary purchase follows after
        // the delay. With 30 coins and a cost of 120 the balance first rises to 150, which covers
        // the price when OnUpgradeClick runs. The coins must therefore come before the call is
        // scheduled.
        if (CCurrencyManagerBase* currencies = CCurrencyManagerBase::Instance)
            currencies->Add(CCurrencyIdsBase::Coin, upgradable->GetCost());
        // The card may be gone before the delay ends, so the call holds a handle and checks it
        // first.
        engine::Ref<CUpgradeButton> self(this);
        ad_upgrade_ = GetEngine()
                          .Get<engine::TweenManager>()
                          .DelayedCall(
                              AdRewardUpgradeDelaySec,
                              [self] {
                                  if (self) self->OnUpgradeClick();
                              },
                              true)
                          .SetTarget(*this);
        return;
    }
    if (args->Key == CGameSubjects::UpgradableRegister) {
        const auto* reg = dynamic_cast<const CUpgradableRegisterObserverArgs*>(args);
        // A matching registration replaces whatever upgradable the card had, including one set in
        // the scene; other item types pass by.
        if (reg && reg->Upgradable && reg->Upgradable->GetItemType() == ItemType) Upgradable = reg->Upgradable;
    }
}

// ---- CUpgradeUI -------------------------------------------------------------------------------

void CUpgradeUI::VisitFields(engine::FieldVisitor& v) {
    v("UseAnimation", UseAnimation);
    v("TapGuardSec", TapGuardSec);
    v("CloseButton", CloseButton);
    v("ShowCloseButton", ShowCloseButton);
    v("ScaleAnim", ScaleAnim);
}

// Collects the cards once; dealing later only picks from this list, so it has to contain the cards
// that are switched off as well. The grid is looked up on the panel's own object and may be
// absent, in which case the dealt cards keep their authored places.
void CUpgradeUI::Awake() {
    SetActive(CloseButton, ShowCloseButton);
    std::vector<CUpgradeButton*> found;
    GetSceneObject().GetComponentsInChildren(found, true);
    UpgradeButtons.clear();
    for (CUpgradeButton* b : found) UpgradeButtons.emplace_back(b);
    ManuelUIGrid = GetSceneObject().GetComponent<CManuelUIGrid>();
    Bind(CloseButton, [self = engine::Ref<CUpgradeUI>(this)] {
        if (self) self->OnExitButtonClicked();
    });
}

void CUpgradeUI::OnEnable() {
    // ScaleAnim is held as a plain component, so the cast finds out whether it can play clips; one
    // that cannot is passed over.
    if (UseAnimation)
        if (auto* anim = dynamic_cast<IClipAnimation*>(ScaleAnim.Get())) {
            anim->Stop();
            anim->Play();
        }
    SetUIManually();
    IsFirstEnable = false;
    // This has to follow SetUIManually, which has just replaced DealtButtons; run earlier, it
    // would guard the previous hand. All three controls are covered because any of them may be the
    // one showing.
    for (const auto& card : DealtButtons)
        if (CUpgradeButton* c = card.Get())
            for (const auto* control : {&c->BuyButton, &c->ActivateButton, &c->AdButton})
                if (engine::SceneObject* o = control->Get())
                    if (auto* button = o->GetComponent<engine::Button>()) button->IgnoreClicksFor(TapGuardSec);
}

void CUpgradeUI::SetAllDisabled() {
    for (const auto& b : UpgradeButtons)
        if (b) b->GetSceneObject().SetActive(false);
}

// Deals in three stages: switch every card off, gather those that can still be upgraded, then draw
// from them and hand their rectangles to the grid.
void CUpgradeUI::SetUIManually() {
    // Without this, a card of the last hand that is not drawn again would stay visible beside the
    // new one.
    SetAllDisabled();
    std::vector<CUpgradeButton*> candidates;
    for (const auto& b : UpgradeButtons) {
        CUpgradeButton* button = b.Get();
        if (!button) continue;
        // A card only learns its upgradable when it is enabled; look it up for the draw too.
        if (!button->Upgradable)
            if (CUpgradableObjectContainer* container = CUpgradableObjectContainer::Instance)
                button->Upgradable = container->GetUpgradable(button->ItemType);
        // A card without an upgradable is left out just like a full one, as it would have nothing
        // to sell.
        if (button->Upgradable && !button->Upgradable->IsFull()) candidates.push_back(button);
    }
    DealtButtons.clear();
    std::vector<engine::Ref<engine::RectTransform>> hand;
    // The hand shrinks with the supply: five cards of which three are full give a hand of two, and
    // none left gives an empty panel.
    for (int32_t i = 0; i < HandSize && !candidates.empty(); ++i) {
        CUpgradeButton* pick = CEngineUtil::PickRandomObjectInList(candidates);
        // Drawn cards leave the pool, so a hand never holds the same card twice.
        std::erase(candidates, pick);
        DealtButtons.emplace_back(pick);
        // Filled in step with DealtButtons, so the picking order is also the order from left to
        // right.
        hand.emplace_back(pick->GetSceneObject().GetComponent<engine::RectTransform>());
        pick->GetSceneObject().SetActive(true);
    }
    if (CManuelUIGrid* grid = ManuelUIGrid.Get()) {
        // The new rectangles must be in place before the positions are computed, or the grid would
        // lay out the previous hand.
        grid->SetObjects(std::move(hand));
        grid->SetXAnchorPositions();
    }
}

// Reaches every card of that item type. Passing null clears them, and the next deal looks the
// upgradable up in the container again.
void CUpgradeUI::SetUpgradableObjectBase(CUpgradableObjectBase* upgradable, int32_t item_type) {
    for (const auto& b : UpgradeButtons)
        if (b && b->ItemType == item_type) b->Upgradable = upgradable;
}

// Switching the panel off is all that closing takes; OnEnable deals a new hand the next time it is
// switched on.
void CUpgradeUI::OnExitButtonClicked() { GetSceneObject().SetActive(false); }

// ---- tabs -------------------------------------------------------------------------------------

void CUpgradeTab::VisitFields(engine::FieldVisitor& v) {
    v("ActiveTab", ActiveTab);
    v("PassiveTab", PassiveTab);
    v("UpgradePanel", UpgradePanel);
}

// The two looks exclude each other, and the panel follows the selected one.
void CUpgradeTab::ShowThisTabAsActive(bool on) {
    SetActive(ActiveTab, on);
    SetActive(PassiveTab, !on);
    SetActive(UpgradePanel, on);
}

void CUpgradeTabManager::Awake() {
    std::vector<CUpgradeTab*> found;
    GetSceneObject().GetComponentsInChildren(found, true);
    UpgradeTabs.clear();
    for (CUpgradeTab* t : found) UpgradeTabs.emplace_back(t);
}

// Whatever state the scene was authored in, the tabs start from one known state with a single
// panel open.
void CUpgradeTabManager::Start() {
    for (const auto& t : UpgradeTabs)
        if (t) t->ShowThisTabAsActive(false);
    if (!UpgradeTabs.empty() && UpgradeTabs.front()) UpgradeTabs.front()->ShowThisTabAsActive(true);
}

// The clicked tab must come last, since the loop switches it off with the others. A tab missing
// from UpgradeTabs would open, but a click on another tab would not close it again.
void CUpgradeTabManager::OnTabClicked(CUpgradeTab& tab) {
    for (const auto& t : UpgradeTabs)
        if (t) t->ShowThisTabAsActive(false);
    tab.ShowThisTabAsActive(true);
}
