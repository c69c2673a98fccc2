// The level-up upgrade choice: the panel that deals a hand of at most three upgrade buttons
// among the kinds not yet full (CUpgradeUI), the buttons with their pay, ability and video
// controls (CUpgradeButton), the anchor grid that lays the hand out side by side
// (CManuelUIGrid), and the shop-style tabs the framework's other games use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "framework/CSubject.h"
#include "services/EHapticTypes.h"

class CUpgradableObjectBase;
class CUIShaker;
namespace engine {
class Text;
class RectTransform;
}  // namespace engine

/// Places rectangles by their x anchors (fractions 0..1 of the parent); y anchors are left as
/// authored.
class CManuelUIGrid : public engine::Component {
    SA_COMPONENT(CManuelUIGrid)
public:
    /// the rectangles to place, in order (the panel's hand)
    std::vector<engine::Ref<engine::RectTransform>> ObjectsRecTransform;
    /// fractions of the parent: margin on each side, and each rectangle's width
    float XOffset = 0.1f;
    float YOffset = 0.1f;
    float AnchorWidth = 0.01f;
    float AnchorHeight = 0.01f;
    bool SetXAnchors = true;
    bool SetYAnchors = false;
    /// spread the rectangles from XOffset to 1 - XOffset with equal gaps; otherwise each one
    /// after the first sits AnchorGapBetweenObjects to the right of its predecessor
    bool FitTheSizeOfTheParent = true;
    float AnchorGapBetweenObjects = 0.0f;

    void VisitFields(engine::FieldVisitor& v) override;
    void SetObjects(std::vector<engine::Ref<engine::RectTransform>> rects) { ObjectsRecTransform = std::move(rects); }
    void SetXAnchorPositions();
};

/// One upgrade kind's card. Its controls are child objects with a Button each, bound at
/// creation: BuyButton (pay, free in this game), ActivateButton (an ability switch) and
/// AdButton (a rewarded video instead of the price).
class CUpgradeButton : public engine::Component, public IObserver {
    SA_COMPONENT(CUpgradeButton)
public:
    /// seconds (unscaled: the choice is shown while game time stands still) between a
    /// delivered upgrade video and the upgrade it pays for
    static constexpr float AdRewardUpgradeDelaySec = 0.2f;

    engine::Ref<engine::Text> LevelText;
    engine::Ref<engine::SceneObject> BuyButton;
    engine::Ref<engine::SceneObject> ActivateButton;
    engine::Ref<engine::SceneObject> AdButton;
    bool BuyWithAdEnabled = false;
    bool ShakerEnabled = true;
    bool InsufficentMoneyHapticEnabled = true;
    EHapticTypes InsufficentMoneyHaptic = EHapticTypes::SoftImpact;
    /// the card is an ability switch: the ability control shows at creation, the pay control not
    bool UseActivateButton = false;
    /// the upgradable it drives: set per scene, or taken from the container or a registration
    engine::Ref<CUpgradableObjectBase> Upgradable;
    /// an EUpgradeItemType value
    int32_t ItemType = 0;
    /// item type sent with the upgrade video; 0 = no video
    int32_t RewardedAdItemType = 0;
    /// found at creation on this object
    engine::Ref<CUIShaker> Shaker;
    /// optional: the line on what the upgrade does, written from EffectCaption and, when the
    /// upgradable's value has a unit, its value now and at the next level ("0.08 » 0.10 heat/s")
    engine::Ref<engine::Text> EffectText;
    /// what the upgrade does, in a few words (content)
    std::string EffectCaption;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// Finds its upgradable, chooses between the pay and the video control, subscribes.
    void OnEnable() override;
    /// the level caption
    void Update() override;

    void OnUpgradeClick();
    void OnActivateButtonClicked();
    void OnAdButtonClicked();
    void UpdateObserver(CObserverArgs* args) override;

    /// how many presses were refused (shaken and buzzed) since creation
    int32_t RefusedCount() const { return refused_; }

protected:
    /// "LV." followed by the level the player has, counting from 1
    virtual void WriteCaption(int32_t shown_level);
    /// EffectText from EffectCaption and the upgradable's values
    void WriteEffect(const CUpgradableObjectBase& upgradable);

private:
    engine::TweenHandle ad_upgrade_;
    int32_t refused_ = 0;
    int32_t effect_level_ = -1;  // the level EffectText was written for
};

/// The scrollable shop's card: only its caption differs ("LEVEL 3").
class CUpgradeButtonScrollable : public CUpgradeButton {
    SA_COMPONENT(CUpgradeButtonScrollable)
protected:
    void WriteCaption(int32_t shown_level) override;
};

/// The choice panel. Each time it appears it deals a hand of at most three cards, picked at
/// random (the engine's seeded generator) among the cards whose upgradable is not full.
class CUpgradeUI : public engine::Component {
    SA_COMPONENT(CUpgradeUI)
public:
    static constexpr int32_t HandSize = 3;

    bool UseAnimation = false;
    /// unscaled seconds after each appearance in which the dealt cards ignore taps, so a thumb
    /// that was steering when the choice opened does not pick a card by accident
    float TapGuardSec = 0.4f;
    engine::Ref<engine::SceneObject> CloseButton;
    bool ShowCloseButton = true;
    /// the show animation (a component implementing IClipAnimation), replayed at each
    /// appearance when UseAnimation
    engine::Ref<engine::Component> ScaleAnim;
    /// found at creation: every card among the panel's children, in hierarchy order
    std::vector<engine::Ref<CUpgradeButton>> UpgradeButtons;
    /// found at creation on the panel
    engine::Ref<CManuelUIGrid> ManuelUIGrid;
    bool IsFirstEnable = true;
    /// the cards of the last hand, in picking order
    std::vector<engine::Ref<CUpgradeButton>> DealtButtons;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// The show animation; then a fresh hand (also at the first appearance: see the README).
    void OnEnable() override;

    void SetUIManually();
    void SetAllDisabled();
    void SetUpgradableObjectBase(CUpgradableObjectBase* upgradable, int32_t item_type);
    void OnExitButtonClicked();
    const std::vector<engine::Ref<CUpgradeButton>>& GetUpgradeButtons() const { return UpgradeButtons; }
};

/// A shop tab: its selected and unselected looks and the panel it opens.
class CUpgradeTab : public engine::Component {
    SA_COMPONENT(CUpgradeTab)
public:
    engine::Ref<engine::SceneObject> ActiveTab;
    engine::Ref<engine::SceneObject> PassiveTab;
    engine::Ref<engine::SceneObject> UpgradePanel;

    void VisitFields(engine::FieldVisitor& v) override;
    void ShowThisTabAsActive(bool on);
};

class CUpgradeTabManager : public engine::Component {
    SA_COMPONENT(CUpgradeTabManager)
public:
    /// found at creation among its children
    std::vector<engine::Ref<CUpgradeTab>> UpgradeTabs;

    void Awake() override;
    /// every tab inactive, then the first active
    void Start() override;
    void OnTabClicked(CUpgradeTab& tab);
    void ActivateTab(CUpgradeTab& tab) { tab.ShowThisTabAsActive(true); }
};
