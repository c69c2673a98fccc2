// CUserPersistentData: first-launch detection, resets and the debug keys.
#include "framework/CUserPersistentData.h"

#include "economy/CCurrencyIdsBase.h"
#include "economy/CCurrencyManagerBase.h"
#include "engine/core/Context.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"

namespace {

// Callers test the result for null and fall back to doing nothing, false or 0; the operation name
// tells the log which of them was refused.
CCurrencyManagerBase* Currencies(const char* operation) {
    CCurrencyManagerBase* manager = CCurrencyManagerBase::Instance;
    if (!manager)
        engine::Ctx().log.Error(std::string("CUserPersistentData.") + operation + ": no currency manager in the scene");
    return manager;
}

}  // namespace

CUserPersistentData::~CUserPersistentData() {
    // A later Awake may have put another object in Instance, and that one must stay registered.
    if (Instance == this) Instance = nullptr;
}

void CUserPersistentData::UpdateObserver(CObserverArgs* obj) {
    // Subscribed to ResetAllNonvolatileData only; a publisher may pass no record.
    if (!obj || obj->Key == CGameSubjects::ResetAllNonvolatileData) Reset();
}

void CUserPersistentData::Awake() {
    Instance = this;
    Timer.Tick();
    // This runs before the marker is read: Reset stores 0 there, so a forced reset makes the
    // current run count as a first launch.
    if (ForceReset) {
        Reset();
        ForceReset = false;
    }
    // The answer of GetKeyVal is not needed, since an absent marker and a stored 0 both mean a
    // first launch.
    int32_t is_init = 0;
    CPrefKeyManager::GetKeyVal(IsInitKey, is_init, 0);
    IsFirstTimeLaunch = is_init == 0;
    if (IsFirstTimeLaunch) {
        CPrefKeyManager::SetKeyVal(IsInitKey, 1);
        CPrefKeyManager::SetKeyVal(VibrationOffKey, 0);
        CPrefKeyManager::SetKeyVal(AdsOffKey, 0);
    }
}

void CUserPersistentData::Start() {
    Save();
    // The subject must exist by now (CSubjectCreator::Awake makes it). Otherwise the call logs an
    // error and resets published on the bus do not arrive here.
    CSOA::Subscribe(CGameSubjects::ResetAllNonvolatileData, this, true);
}

void CUserPersistentData::Save() {
    if (CCurrencyManagerBase* manager = Currencies("Save")) manager->Save();
}

// Sets Coin to 0 and clears the launch marker, which is written even without a currency manager.
// IsFirstTimeLaunch keeps its value until the next Awake reads the marker.
void CUserPersistentData::Reset() {
    if (CCurrencyManagerBase* manager = Currencies("Reset")) manager->SetValue(CCurrencyIdsBase::Coin, 0);
    CPrefKeyManager::SetKeyVal(IsInitKey, 0);
}

void CUserPersistentData::AddCoins(int32_t val) {
    if (CCurrencyManagerBase* manager = Currencies("AddCoins")) manager->Add(CCurrencyIdsBase::Coin, val);
}

// False covers both a missing manager and a refused Consume.
bool CUserPersistentData::SpendCoins(int32_t val) {
    CCurrencyManagerBase* manager = Currencies("SpendCoins");
    return manager && manager->Consume(CCurrencyIdsBase::Coin, val);
}

int32_t CUserPersistentData::GetTotalCoins() {
    CCurrencyManagerBase* manager = Currencies("GetTotalCoins");
    return manager ? manager->GetValue(CCurrencyIdsBase::Coin) : 0;
}

int32_t CUserPersistentData::GetInitialCoinValue() const {
    CCurrencyManagerBase* manager = Currencies("GetInitialCoinValue");
    return manager ? manager->GetInitialValue(CCurrencyIdsBase::Coin) : 0;
}

void CUserPersistentData::Update() {
    const engine::Input& input = engine::Ctx().input;
    using engine::Key;

    // GetKey reports held keys, so without the timer the reset would repeat on every frame while R
    // and T are down. Awake starts the timer and each reset restarts it.
    if (input.GetKey(Key::R) && input.GetKey(Key::T) && Timer.Tock() > DebugResetGuardSec) {
        Reset();
        Timer.Tick();
        engine::Ctx().log.Error("Persistent Data Reset with R & T Key press by user");
    }

    // The grants below need Shift held and react to the press of the letter, so holding C adds the
    // amount once.
    const bool shift = input.GetKey(Key::LeftShift);
    if (shift && input.GetKeyDown(Key::C)) AddCoins(DebugCurrencyGrant);
    if (shift && input.GetKeyDown(Key::G)) {
        if (CCurrencyManagerBase* manager = Currencies("Update"))
            manager->Add(CCurrencyIdsBase::Gem, DebugCurrencyGrant);
        // The callback is optional, and it runs even when no manager took the grant.
        if (RefreshGemTotal) RefreshGemTotal();
    }
    if (shift && input.GetKey(Key::LeftMeta) && input.GetKeyDown(Key::D)) DeleteAllKeys();
}

// The store is emptied before the publication, so observers that reread their keys get the
// defaults. The launch marker goes too, and the next Awake sees a first launch.
void CUserPersistentData::DeleteAllKeys() {
    engine::Ctx().prefs->DeleteAll();
    engine::Ctx().log.Info("-------- All Keys Deleted-------");
    // A local record is enough because Publish returns only after the observers have run.
    CObserverArgs args;
    CSOA::Publish(CGameSubjects::AllKeyDeleted, &args);
}
