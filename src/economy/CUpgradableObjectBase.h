// CUpgradableObjectBase: one thing the player improves step by step (a saw stat, an ability,
// a collector radius). It keeps its level in the preference store, asks its cost calculator
// for prices, pays in coins and announces every level change on UpgradableUpgraded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "economy/CGenericUpgradeIncrementCalculator.h"
#include "economy/CRangedFloatParam.h"
#include "economy/CUpgradeCostCalculatorBase.h"
#include "economy/IUpgradable.h"
#include "economy/IUpgradeListener.h"
#include "engine/math/Curve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

/// Abstract: subclasses set ItemType in SetItemType. Levels run 0 .. MaxLevel - 1 (MaxLevel
/// is expected to be at least 2; with fewer the level fraction is 0). The level is stored
/// under "pub" + PublicKey + "priv" + PrivateKeyInd + "currlevel"; two upgradables with the
/// same keys share a level.
///
/// Coins are read and spent through CUserPersistentData::Instance, or straight through
/// CCurrencyManagerBase::Instance when a scene has no user data; with neither the balance is 0.
class CUpgradableObjectBase : public engine::Component, public IUpgradable {
public:
    /// One listener taken from UpgradeListners. The handle lets a destroyed listener be skipped.
    struct SListener {
        engine::Ref<engine::Component> Owner;
        IUpgradeListener* Listener = nullptr;
        /// the listener, or nullptr once its component is gone
        IUpgradeListener* Get() const { return Owner ? Listener : nullptr; }
    };

    /// Param name of the stored level.
    static constexpr const char* LevelParam = "currlevel";

    void VisitFields(engine::FieldVisitor& v) override;

    /// SetItemType, gathers the listeners, loads the level (writing 0 on a first run), hands
    /// the listeners this upgradable and adds an increment calculator when none is set.
    void Awake() override;
    /// Publishes UpgradableRegister, then tells the listeners the current level.
    void Start() override;
    /// Copies the kind into ItemType. Called at creation, and early by a container that
    /// indexes this upgradable before it has awoken, so it must only copy authored data.
    virtual void SetItemType() = 0;

    // IUpgradable
    int32_t GetCost() const override;
    /// Returns false and changes nothing when full or when the coins do not cover GetCost().
    /// Otherwise: coins spent (a wallet that refuses them: false, nothing changes), level + 1,
    /// level stored (if IsPersistent), the spending and the level in one commit of the
    /// preference store; then listeners told, UpgradableUpgraded published, analytics told;
    /// true. A commit the store refuses undoes both (an error line, false, the level and the
    /// balance as before).
    bool Upgrade(int32_t item_type) override;
    int32_t GetLevel() const override { return CurrentLevel; }
    void SetUpgradeListner(UpgradeCallback callback) override { UpgradeListnerCallback = std::move(callback); }
    /// Stores CurrentLevel.
    void Save() override;
    int32_t GetMaxLevel() const override { return MaxLevel; }
    bool IsFull() const override { return CurrentLevel >= MaxLevel - 1; }
    bool UpgradeTrigger(int32_t item_type) override { return Upgrade(item_type); }
    /// MinVal + clamp01(GetTf()) * (MaxVal - MinVal) of ResourceProcessingRates
    float GetValue() const override;
    /// CurrentLevel / (MaxLevel - 1); through TfCurve (clamped to 0..1) if UseAnimationCurveTf
    float GetTf() const override;
    /// GetTf and GetValue as they would be at `level` (a shop shows the next level's value)
    float GetTfAtLevel(int32_t level) const;
    float GetValueAtLevel(int32_t level) const;
    std::string GetPublicKey() const override { return PublicKey; }
    int32_t GetPrivateKey() const override { return PrivateKeyInd; }

    /// Jump to the last level or to level 0 (debug keys): stored whatever IsPersistent says,
    /// listeners told, UpgradableUpgraded published. No coins change hands.
    void SetToMax();
    void SetToMin();
    float GetMinValue() const { return ResourceProcessingRates.MinVal; }
    float GetMaxValue() const { return ResourceProcessingRates.MaxVal; }
    /// the increment calculator's answer for the next step, percent; 0 without one
    virtual float GetUpgradeIncrementPercent() const;
    int32_t GetItemType() const { return ItemType; }
    const CRangedFloatParam& GetResourceProcessingRates() const { return ResourceProcessingRates; }
    /// ComputeTotalCost(MaxLevel) on the cost calculator (an editor aid; the sum includes a
    /// price for the last level, which has no step after it)
    void UpdateTotalCost();
    /// the preference key of the level
    std::string GetLevelKey() const;

    /// a label; not read by code
    std::string Description;
    /// an EUpgradeItemType value, set by SetItemType; the key in the container
    int32_t ItemType = 0;
    /// the value at level 0 (MinVal) and at the last level (MaxVal)
    CRangedFloatParam ResourceProcessingRates;
    bool UseAnimationCurveTf = false;
    /// maps the level fraction (0..1) to the value fraction; read only with UseAnimationCurveTf
    engine::AnimationCurve TfCurve;
    engine::Ref<CUpgradeCostCalculatorBase> UpgradeCostCalculator;
    std::string PublicKey;
    int32_t PrivateKeyInd = 0;
    /// number of levels, typically 5..20
    int32_t MaxLevel = 0;
    /// components implementing IUpgradeListener (or sitting on an object that has one)
    std::vector<engine::Ref<engine::Component>> UpgradeListners;
    /// store the level on each upgrade; off, upgrades last only until the scene reloads
    bool IsPersistent = true;
    /// built at creation from UpgradeListners
    std::vector<SListener> Listeners;
    /// 0 .. MaxLevel - 1
    int32_t CurrentLevel = 0;
    /// set per scene, else added to this object at creation
    engine::Ref<CGenericUpgradeIncrementCalculator> GenericUpgradeIncrementCalculator;
    /// kept for the framework's other modes; nothing in this game sets or calls it
    UpgradeCallback UpgradeListnerCallback;

protected:
    void NotifyListeners();
    void PublishUpgraded();

private:
    void GatherListeners();
    void LoadLevel();
};
