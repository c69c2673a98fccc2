// The workshop's shop panel on the main menu: the balance, and one row per permanent upgrade
// with its icon, name, level, what the next level does ("0.10 » 0.12 heat/s"), and a buy button
// showing the price that is greyed and refuses taps while the coins are short or the level is
// the last.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine
class CWorkshop;
class CWorkshopUpgradable;

/// One row of the shop: the controls that show one upgrade.
class CWorkshopRow : public engine::Component {
    SA_COMPONENT(CWorkshopRow)
public:
    void VisitFields(engine::FieldVisitor& v) override;

    /// Writes the texts from the upgrade and sets the buy button's state and colours.
    void Refresh(const engine::Color& buy_color, const engine::Color& greyed_color, const engine::Color& label_color,
                 const engine::Color& greyed_label_color);
    /// what the buy button shows and does now
    bool IsBuyable() const { return buyable_; }

    engine::Ref<CWorkshopUpgradable> Upgrade;
    engine::Ref<engine::Image> Icon;
    engine::Ref<engine::Text> TitleText;
    engine::Ref<engine::Text> LevelText;
    engine::Ref<engine::Text> EffectText;
    engine::Ref<engine::Button> BuyButton;
    /// the price on the buy button ("MAX" at the last level)
    engine::Ref<engine::Text> PriceText;
    /// the coin beside the price, hidden at the last level
    engine::Ref<engine::SceneObject> PriceCoin;

private:
    bool buyable_ = false;
};

/// Sits on an always-active object: binds the main menu's workshop button (opens the panel),
/// the panel's close button and each row's buy button, and keeps the panel's texts current
/// while it is open.
class CWorkshopUI : public engine::Component {
    SA_COMPONENT(CWorkshopUI)
public:
    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Start() override;
    /// While open: rewrites the rows when the balance changed (the debug coins, a reward).
    void Update() override;

    void Open();
    void Close();
    bool IsOpen() const;
    /// A row's buy button: one purchase, then every row again (the balance changed for all).
    void OnBuyClicked(CWorkshopRow& row);
    /// Rewrites the balance and every row.
    void Refresh();

    engine::Ref<CWorkshop> Workshop;
    /// the main menu's control that opens the panel
    engine::Ref<engine::Button> OpenButton;
    engine::Ref<engine::SceneObject> Panel;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::Text> BalanceText;
    /// the buy button's plate and label, buyable and greyed
    engine::Color BuyColor{0.18f, 0.49f, 0.196f, 1.0f};
    engine::Color GreyedColor{0.239f, 0.263f, 0.329f, 1.0f};
    engine::Color LabelColor{0.961f, 0.969f, 0.98f, 1.0f};
    engine::Color GreyedLabelColor{0.78f, 0.8f, 0.83f, 1.0f};

    /// the rows under the panel, found at creation
    std::vector<engine::Ref<CWorkshopRow>> Rows;

private:
    int32_t shown_balance_ = -1;
};
