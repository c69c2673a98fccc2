// The workshop between runs: permanent upgrades bought with coins on the main menu. Each is a
// stored upgradable (CWorkshopUpgradable) whose value is a bonus to one of the run's
// upgradables; when a run starts, the workshop raises that run upgradable's whole range by the
// bonus, so the run starts from the bought value and the level-up cards build on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "economy/CUpgradableObjectBase.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "framework/CSubject.h"

/// One permanent upgrade. Its level is stored like every persistent upgradable's; its value
/// (ResourceProcessingRates, MinVal 0 at level 0) is what it adds to RunUpgradable's values.
class CWorkshopUpgradable : public CUpgradableObjectBase {
    SA_COMPONENT(CWorkshopUpgradable)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        CUpgradableObjectBase::VisitFields(v);
        v("Title", Title);
        v("Icon", Icon);
        v("RunUpgradable", RunUpgradable);
    }
    /// Of no run kind: the level-up cards, the saw and the collectors take upgradables by kind,
    /// and a purchase on the menu must not reach them as if it were a card picked in a run.
    void SetItemType() override { ItemType = 0; }

    /// The run value this upgrade gives at `level`: the run upgradable's own level-0 value (as
    /// authored, before any bonus) plus this upgrade's value at `level`. 0 without a run upgradable.
    float RunStartValueAt(int32_t level) const;
    /// what the shop and the cards name the value in ("heat/s"): the run upgradable's unit
    const std::string& RunUnit() const;
    /// the bonus now added to the run upgradable's range (0 until a run started)
    float GetAppliedBonus() const { return applied_bonus_; }

    /// the shop's name for it ("Cooling")
    std::string Title;
    /// the sprite drawn beside it in the shop
    std::string Icon;
    /// the run's upgradable whose values this one raises (a level-up card's, or one of its own)
    engine::Ref<CUpgradableObjectBase> RunUpgradable;

private:
    friend class CWorkshop;
    float applied_bonus_ = 0.0f;
};

/// The workshop: its upgrades (the CWorkshopUpgradable components under its object, in
/// hierarchy order), what they cost and what a run takes from them. At GameStarted it applies
/// the bought bonuses to the run; a purchase after that applies at once.
class CWorkshop : public engine::Component, public IObserver {
    SA_COMPONENT(CWorkshop)
public:
    /// Gathers the upgrades and subscribes to GameStarted and AllKeyDeleted (scene-bound); the
    /// latter puts every level back to 0, as the store now holds it.
    void Awake() override;
    void UpdateObserver(CObserverArgs* obj) override;

    /// the balance the prices are paid from
    static int32_t Coins();
    /// not at its last level, and the coins cover its price
    static bool CanBuy(const CWorkshopUpgradable& upgrade);
    /// Pays and takes one level (one stored change, see CUpgradableObjectBase::Upgrade); once a
    /// run has started, the run gets the new bonus at once. False when refused.
    bool Buy(CWorkshopUpgradable& upgrade);
    /// the affordable upgrade with the lowest price (the first of equals), or nullptr
    CWorkshopUpgradable* CheapestAffordable() const;
    /// the upgrade whose Title or object name is `name`, or nullptr
    CWorkshopUpgradable* Find(const std::string& name) const;
    /// Adds every bought bonus to its run upgradable's range (only what was not added yet) and
    /// announces each raised run upgradable on UpgradableUpgraded, so the saw starts from it.
    void ApplyToRun();
    bool IsAppliedToRun() const { return applied_to_run_; }

    std::vector<engine::Ref<CWorkshopUpgradable>> Upgrades;

private:
    /// Raises `upgrade`'s run upgradable by what is not applied yet; true when its bonus is not 0.
    static bool ApplyOne(CWorkshopUpgradable& upgrade);
    bool applied_to_run_ = false;
};
