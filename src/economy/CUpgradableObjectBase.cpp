// CUpgradableObjectBase: creation, the upgrade steps, the level store and the value rules.
#include "economy/CUpgradableObjectBase.h"

#include <algorithm>
#include <string>

#include "economy/CCurrencyBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/context/Context.h"
#include "engine/math/Math.h"
#include "engine/prefs/PrefStore.h"
#include "engine/scene/SceneObject.h"
#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"
#include "framework/CUserPersistentData.h"
#include "services/CAnalyticsManager.h"

namespace {

// The user data forwards to the currency manager; scenes without user data (tests, tools) pay
// the manager directly, so the price rule is the same either way.
int32_t TotalCoins() {
    // The user data wins when both singletons exist. With neither, the balance is 0, so Upgrade
    // refuses every positive price but still lets a free step through.
    if (CUserPersistentData* user = CUserPersistentData::Instance) return user->GetTotalCoins();
    if (CCurrencyManagerBase* manager = CCurrencyManagerBase::Instance)
        return manager->GetValue(CCurrencyIdsBase::Coin);
    return 0;
}

/// Whether the coins were taken.
bool SpendCoins(int32_t cost) {
    if (CUserPersistentData* user = CUserPersistentData::Instance) return user->SpendCoins(cost);
    if (CCurrencyManagerBase* manager = CCurrencyManagerBase::Instance)
        return manager->Consume(CCurrencyIdsBase::Coin, cost);
    return false;
}

// After a purchase the store refused: the balance goes back to what the store holds.
void ReloadCoins() {
    if (CCurrencyManagerBase* manager = CCurrencyManagerBase::Instance)
        if (CCurrencyBase* coin = manager->FindCurrency(CCurrencyIdsBase::Coin)) coin->Load();
}

}  // namespace

// Only authored data is visited. CurrentLevel comes from the preference store, and ItemType and
// Listeners are rebuilt in Awake.
void CUpgradableObjectBase::VisitFields(engine::FieldVisitor& v) {
    v("Description", Description);
    v("ResourceProcessingRates", ResourceProcessingRates);
    v("UseAnimationCurveTf", UseAnimationCurveTf);
    v("TfCurve", TfCurve);
    v("UpgradeCostCalculator", UpgradeCostCalculator);
    v("PublicKey", PublicKey);
    v("PrivateKeyInd", PrivateKeyInd);
    v("MaxLevel", MaxLevel);
    v("UpgradeListners", UpgradeListners);
    v("IsPersistent", IsPersistent);
    v("GenericUpgradeIncrementCalculator", GenericUpgradeIncrementCalculator);
}

// The order matters: listeners must be gathered before they can be handed this upgradable, and the
// level is loaded before that, so a listener calling GetLevel from SetUpgradable already reads the
// stored level.
void CUpgradableObjectBase::Awake() {
    SetItemType();
    GatherListeners();
    if (!UpgradeCostCalculator)
        engine::Ctx().log.Error("CUpgradableObjectBase '" + GetSceneObject().GetName() +
                                "' has no UpgradeCostCalculator; it cannot be upgraded");
    LoadLevel();
    for (const SListener& l : Listeners)
        if (IUpgradeListener* listener = l.Get()) listener->SetUpgradable(this);
    if (!GenericUpgradeIncrementCalculator)
        GenericUpgradeIncrementCalculator = &GetSceneObject().AddComponent<CGenericUpgradeIncrementCalculator>();
}

// The args live on the stack for this call only, so a subscriber may keep the upgradable but not
// the args pointer.
void CUpgradableObjectBase::Start() {
    CUpgradableRegisterObserverArgs args;
    args.Upgradable = this;
    CSOA::Publish(CGameSubjects::UpgradableRegister, &args);
    NotifyListeners();
}

// Resolves each authored reference to an interface pointer once, so that later notifications need
// no casts. Empty references are skipped silently, and an entry listed twice is told twice.
void CUpgradableObjectBase::GatherListeners() {
    Listeners.clear();
    for (const engine::Ref<engine::Component>& ref : UpgradeListners) {
        engine::Component* component = ref.Get();
        if (!component) continue;
        // A scene reference names an object's first component; the listener may be another
        // component of the same object.
        IUpgradeListener* listener = dynamic_cast<IUpgradeListener*>(component);
        engine::Component* owner = component;
        if (!listener) {
            for (const auto& other : component->GetSceneObject().Components()) {
                if ((listener = dynamic_cast<IUpgradeListener*>(other.get()))) {
                    // The handle must follow the component that implements the interface, not the
                    // one the scene named: SListener::Get trusts the raw pointer only while this
                    // owner is alive.
                    owner = other.get();
                    break;
                }
            }
        }
        if (!listener) {
            engine::Ctx().log.Error("CUpgradableObjectBase '" + GetSceneObject().GetName() + "': '" +
                                    component->GetSceneObject().GetName() + "' has no IUpgradeListener");
            continue;
        }
        Listeners.push_back({engine::Ref<engine::Component>(owner), listener});
    }
}

void CUpgradableObjectBase::LoadLevel() {
    CurrentLevel = 0;
    const std::string key = GetLevelKey();
    int32_t stored = 0;
    if (!CPrefKeyManager::GetKeyVal(key, stored, 0)) {
        // The first run writes the 0 whatever IsPersistent says.
        CPrefKeyManager::SetKeyVal(key, int32_t{0});
        return;
    }
    // The store is outside input, and MaxLevel may have shrunk since the level was stored.
    const int32_t last = std::max(MaxLevel - 1, 0);
    // With MaxLevel 5, a stored 9 becomes 4 and a stored -2 becomes 0. The floor of 0 on the upper
    // bound keeps the clamp range ordered when MaxLevel is 0. The corrected level is not written
    // back here; the next Save does that.
    CurrentLevel = std::clamp(stored, 0, last);
    if (CurrentLevel != stored)
        engine::Ctx().log.Error("CUpgradableObjectBase: stored level " + std::to_string(stored) + " under '" + key +
                                "' is outside 0.." + std::to_string(last) + "; using " + std::to_string(CurrentLevel));
}

// PublicKey "saw" with PrivateKeyInd 2 gives "pubsawpriv2currlevel". Changing this format orphans
// every level already stored.
std::string CUpgradableObjectBase::GetLevelKey() const {
    return "pub" + PublicKey + "priv" + std::to_string(PrivateKeyInd) + LevelParam;
}

int32_t CUpgradableObjectBase::GetCost() const {
    const CUpgradeCostCalculatorBase* calculator = UpgradeCostCalculator.Get();
    return calculator ? calculator->GetCost(CurrentLevel) : CUpgradeCostCalculatorBase::UnbuyableCost;
}

bool CUpgradableObjectBase::Upgrade(int32_t /*item_type*/) {
    if (IsFull()) return false;
    const int32_t cost = GetCost();
    if (TotalCoins() < cost) return false;
    // The payment and the new level are one stored change: a kill or a failed write between the
    // two would otherwise keep the coins spent without the level, or give the level for nothing.
    {
        engine::PrefBatch batch(*engine::Ctx().prefs);
        // A negative authored price would pay the player through Consume. A wallet that refuses
        // the payment (its balance is not the one the price was checked against) sells nothing.
        if (cost > 0 && !SpendCoins(cost)) return false;
        ++CurrentLevel;
        if (IsPersistent) Save();
        if (const engine::Status stored = batch.Commit(); !stored.IsOk()) {
            // The store is as it was; so must be what the game holds of it.
            --CurrentLevel;
            ReloadCoins();
            engine::Ctx().log.Error("CUpgradableObjectBase '" + GetSceneObject().GetName() +
                                    "': the upgrade was not stored, so it did not happen: " + stored.Message());
            return false;
        }
    }
    NotifyListeners();
    PublishUpgraded();
    if (CAnalyticsManager* analytics = CAnalyticsManager::AnalyticsManagerInstance)
        analytics->LogUpgrade("upgpub" + PublicKey + "pri" + std::to_string(PrivateKeyInd),
                              static_cast<float>(CurrentLevel));
    return true;
}

void CUpgradableObjectBase::Save() { CPrefKeyManager::SetKeyVal(GetLevelKey(), CurrentLevel); }

// Runs the whole sequence even when the level is already the last one, so listeners may be told a
// level they already have.
void CUpgradableObjectBase::SetToMax() {
    CurrentLevel = std::max(MaxLevel - 1, 0);
    Save();
    NotifyListeners();
    PublishUpgraded();
}

void CUpgradableObjectBase::SetToMin() {
    CurrentLevel = 0;
    Save();
    NotifyListeners();
    PublishUpgraded();
}

float CUpgradableObjectBase::GetTf() const { return GetTfAtLevel(CurrentLevel); }

float CUpgradableObjectBase::GetTfAtLevel(int32_t level) const {
    const int32_t steps = MaxLevel - 1;
    float tf = steps > 0 ? static_cast<float>(level) / static_cast<float>(steps) : 0.0f;
    if (UseAnimationCurveTf) tf = engine::Clamp01(TfCurve.Evaluate(tf));
    return tf;
}

float CUpgradableObjectBase::GetValue() const { return GetValueAtLevel(CurrentLevel); }

float CUpgradableObjectBase::GetValueAtLevel(int32_t level) const {
    const CRangedFloatParam& r = ResourceProcessingRates;
    return r.MinVal + engine::Clamp01(GetTfAtLevel(level)) * (r.MaxVal - r.MinVal);
}

float CUpgradableObjectBase::GetUpgradeIncrementPercent() const {
    const CGenericUpgradeIncrementCalculator* calculator = GenericUpgradeIncrementCalculator.Get();
    return calculator ? calculator->GetUpgradeIncrementPercent(*this) : 0.0f;
}

// Does nothing without a calculator. MaxLevel 3 with prices of 10 and then 250 totals 510.
void CUpgradableObjectBase::UpdateTotalCost() {
    if (CUpgradeCostCalculatorBase* calculator = UpgradeCostCalculator.Get()) calculator->ComputeTotalCost(MaxLevel);
}

// Walks Listeners directly, so a listener must not cause the list to be rebuilt from within
// Upgraded.
void CUpgradableObjectBase::NotifyListeners() {
    for (const SListener& l : Listeners)
        if (IUpgradeListener* listener = l.Get()) listener->Upgraded(CurrentLevel, this);
}

void CUpgradableObjectBase::PublishUpgraded() {
    CUpgradableObserverArgs args;
    args.Upgradable = this;
    args.ItemType = ItemType;
    CSOA::Publish(CGameSubjects::UpgradableUpgraded, &args);
}
