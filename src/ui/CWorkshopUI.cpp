// The workshop's shop panel.
#include "ui/CWorkshopUI.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "economy/CWorkshop.h"
#include "engine/context/Context.h"
#include "engine/core/Format.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Selectables.h"

namespace {

// Accepts null, so a scene may leave PriceCoin or Panel unset.
void SetActive(engine::SceneObject* o, bool on) {
    if (o) o->SetActive(on);
}

/// Whole numbers for counts (1 save) and large rates (300 damage/s), two decimals for small ones
/// (0.10 heat/s), as the level-up cards write them.
int DecimalsFor(float a, float b) {
    // Both values get the same format: 0.1 and 0.12 take two decimals, 1 and 2 none, and 9.5 and
    // 10 none because the larger one reaches 10.
    const bool whole = a == std::round(a) && b == std::round(b);
    return whole || std::max(std::fabs(a), std::fabs(b)) >= 10.0f ? 0 : 2;
}

}  // namespace

// ---- CWorkshopRow ---------------------------------------------------------------------------

void CWorkshopRow::VisitFields(engine::FieldVisitor& v) {
    v("Upgrade", Upgrade);
    v("Icon", Icon);
    v("TitleText", TitleText);
    v("LevelText", LevelText);
    v("EffectText", EffectText);
    v("BuyButton", BuyButton);
    v("PriceText", PriceText);
    v("PriceCoin", PriceCoin);
}

// CWorkshopUI::Refresh passes the colours in, so all rows share one palette. A row without an
// upgrade returns at once and keeps its authored contents.
void CWorkshopRow::Refresh(const engine::Color& buy_color, const engine::Color& greyed_color,
                           const engine::Color& label_color, const engine::Color& greyed_label_color) {
    const CWorkshopUpgradable* u = Upgrade.Get();
    if (!u) return;
    const bool full = u->IsFull();
    // Decided once per refresh; the price colour, the plate and the button's response to taps all
    // use this one result and so cannot disagree.
    buyable_ = CWorkshop::CanBuy(*u);
    if (TitleText) TitleText->text = u->Title;
    // An upgrade without an icon leaves the sprite from the scene in place.
    if (Icon && !u->Icon.empty()) Icon->sprite = u->Icon;
    // The maximum counts level 0 as well, so the last reachable level is one lower: with a maximum
    // of 11, level 3 reads "Level 3/10".
    if (LevelText)
        LevelText->text = "Level " + engine::NumberText(u->GetLevel()) + "/" + engine::NumberText(u->GetMaxLevel() - 1);
    if (EffectText) {
        const float now = u->RunStartValueAt(u->GetLevel());
        const std::string& unit = u->RunUnit();
        // The space belongs to the unit, so a value without one gets no trailing blank.
        const std::string suffix = unit.empty() ? std::string() : " " + unit;
        // At the last level there is no next value to ask for, so only the current one is shown
        // and it alone sets the decimals.
        if (full) {
            EffectText->text = engine::FixedText(now, DecimalsFor(now, now)) + suffix;
        } else {
            const float next = u->RunStartValueAt(u->GetLevel() + 1);
            const int decimals = DecimalsFor(now, next);
            EffectText->text =
                engine::FixedText(now, decimals) + " \u00bb " + engine::FixedText(next, decimals) + suffix;
        }
    }
    if (PriceText) {
        // The last level and a lack of coins both grey the button, but only the last level
        // replaces the price; a price out of reach stays readable.
        PriceText->text = full ? "MAX" : engine::NumberText(u->GetCost());
        PriceText->color = buyable_ ? label_color : greyed_label_color;
    }
    SetActive(PriceCoin.Get(), !full);
    if (engine::Button* b = BuyButton.Get()) {
        b->interactable = buyable_;
        if (auto* plate = b->GetSceneObject().GetComponent<engine::Image>())
            plate->color = buyable_ ? buy_color : greyed_color;
    }
}

// ---- CWorkshopUI ----------------------------------------------------------------------------

void CWorkshopUI::VisitFields(engine::FieldVisitor& v) {
    v("Workshop", Workshop);
    v("OpenButton", OpenButton);
    v("Panel", Panel);
    v("CloseButton", CloseButton);
    v("BalanceText", BalanceText);
    v("BuyColor", BuyColor);
    v("GreyedColor", GreyedColor);
    v("LabelColor", LabelColor);
    v("GreyedLabelColor", GreyedLabelColor);
}

void CWorkshopUI::Awake() {
    Rows.clear();
    std::vector<CWorkshopRow*> found;
    // The rows are searched under Panel, not under this object, because the panel is a separate
    // object that is switched on and off.
    if (engine::SceneObject* panel = Panel.Get()) panel->GetComponentsInChildren(found, true);
    for (CWorkshopRow* row : found) {
        Rows.emplace_back(row);
        // Such a row stays in the list; refreshing and buying both skip it, and the log entry
        // names it.
        if (!row->Upgrade)
            engine::Ctx().log.Error("CWorkshopUI: the row '" + row->GetSceneObject().GetName() + "' shows no upgrade");
    }
    if (!Workshop) engine::Ctx().log.Error("CWorkshopUI: no Workshop is set; the shop cannot sell anything");
}

// Buttons are bound in code in this engine: the menu's button opens the panel, the panel's
// close button closes it, and each row's buy button buys that row's upgrade.
void CWorkshopUI::Start() {
    if (engine::Button* b = OpenButton.Get()) b->on_click.AddListener([this] { Open(); });
    if (engine::Button* b = CloseButton.Get()) b->on_click.AddListener([this] { Close(); });
    for (const auto& r : Rows)
        if (CWorkshopRow* row = r.Get())
            if (engine::Button* b = row->BuyButton.Get()) {
                // The listener holds the row by handle, so a row destroyed in the meantime is
                // passed over.
                engine::Ref<CWorkshopRow> ref(row);
                b->on_click.AddListener([this, ref] {
                    if (CWorkshopRow* target = ref.Get()) OnBuyClicked(*target);
                });
            }
    // The panel starts closed even if the scene was saved with it open.
    SetActive(Panel.Get(), false);
}

// Compares the coins with the balance last written, so the texts are rebuilt once per change and
// not every frame. Nothing is done while the panel is closed, as Open refreshes anyway.
void CWorkshopUI::Update() {
    if (IsOpen() && CWorkshop::Coins() != shown_balance_) Refresh();
}

bool CWorkshopUI::IsOpen() const {
    const engine::SceneObject* panel = Panel.Get();
    return panel && panel->GetActiveSelf();
}

// Refreshes before showing, so the panel never appears with a balance from before it was closed.
void CWorkshopUI::Open() {
    Refresh();
    SetActive(Panel.Get(), true);
}

void CWorkshopUI::Close() { SetActive(Panel.Get(), false); }

void CWorkshopUI::OnBuyClicked(CWorkshopRow& row) {
    CWorkshop* workshop = Workshop.Get();
    CWorkshopUpgradable* upgrade = row.Upgrade.Get();
    // The result is dropped on purpose: accepted or refused, the refresh below shows the state
    // that resulted.
    if (workshop && upgrade) (void)workshop->Buy(*upgrade);
    Refresh();
}

void CWorkshopUI::Refresh() {
    // Noting the balance here also keeps Update from repeating the work after a purchase.
    shown_balance_ = CWorkshop::Coins();
    if (BalanceText) BalanceText->text = engine::NumberText(shown_balance_);
    // One purchase can change the other rows too: with 100 coins and prices of 60 and 70 both can
    // be bought, but paying 60 leaves 40 and the second row has to turn grey.
    for (const auto& r : Rows)
        if (CWorkshopRow* row = r.Get()) row->Refresh(BuyColor, GreyedColor, LabelColor, GreyedLabelColor);
}
