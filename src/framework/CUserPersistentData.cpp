// CUserPersistentData: first-launch detection, resets and the debug keys.
#include "framework/CUserPersistentData.h"

#include "engine/context/Context.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"

namespace {

// Reads the pointer afresh on each call, since the currency manager installs itself only while it
// lives; callers must handle the null result after the logged error.
IWallet* FindWallet(const char* operation) {
    IWallet* balance = CUserPersistentData::Wallet;
    if (!balance)
        engine::Ctx().log.Error(std::string("CUserPersistentData.") + operation + ": no currency manager in the scene");
    return balance;
}

}  // namespace

CUserPersistentData::~CUserPersistentData() {
    // When a newer component has already awoken, Instance points to that one and must survive this
    // destructor.
    if (Instance == this) Instance = nullptr;
}

void CUserPersistentData::UpdateObserver(CObserverArgs* obj) {
    // Subscribed to ResetAllNonvolatileData only; a publisher may pass no record.
    if (!obj || obj->Key == CGameSubjects::ResetAllNonvolatileData) Reset();
}

void CUserPersistentData::Awake() {
    Instance = this;
    // Starts the R + T guard here, so the debug reset is refused for the first 5 game seconds as
    // well.
    Timer.Tick();
    if (ForceReset) {
        // Must run before the flag is read: Reset stores 0 under IsInitKey, so this same launch
        // then counts as the first.
        Reset();
        ForceReset = false;
    }
    int32_t is_init = 0;
    CPrefKeyManager::GetKeyVal(IsInitKey, is_init, 0);
    IsFirstTimeLaunch = is_init == 0;
    if (IsFirstTimeLaunch) {
        // Stored at once, so the next Awake reads 1; IsFirstTimeLaunch stays true on this
        // component.
        CPrefKeyManager::SetKeyVal(IsInitKey, 1);
        CPrefKeyManager::SetKeyVal(VibrationOffKey, 0);
        CPrefKeyManager::SetKeyVal(AdsOffKey, 0);
    }
}

void CUserPersistentData::Start() {
    Save();
    // The subject must exist by now, because subscribing to a key without one changes nothing.
    CSOA::Subscribe(CGameSubjects::ResetAllNonvolatileData, this, true);
}

void CUserPersistentData::Save() {
    if (IWallet* coins = FindWallet("Save")) coins->Save();
}

void CUserPersistentData::Reset() {
    if (IWallet* coins = FindWallet("Reset")) coins->SetCoins(0);
    // IsFirstTimeLaunch is left alone; the stored 0 takes effect when an Awake next reads it.
    CPrefKeyManager::SetKeyVal(IsInitKey, 0);
}

void CUserPersistentData::AddCoins(int32_t val) {
    if (IWallet* coins = FindWallet("AddCoins")) coins->AddCoins(val);
}

bool CUserPersistentData::SpendCoins(int32_t val) {
    IWallet* coins = FindWallet("SpendCoins");
    // A missing wallet short-circuits to false, so the caller sees a refused purchase.
    return coins && coins->ConsumeCoins(val);
}

int32_t CUserPersistentData::GetTotalCoins() {
    const IWallet* coins = FindWallet("GetTotalCoins");
    return coins ? coins->GetCoins() : 0;
}

int32_t CUserPersistentData::GetInitialCoinValue() const {
    const IWallet* coins = FindWallet("GetInitialCoinValue");
    return coins ? coins->GetInitialCoins() : 0;
}

void CUserPersistentData::Update() {
    const engine::Input& input = engine::Ctx().input;
    using engine::Key;

    // GetKey reports held keys, so the timer does the limiting: after an Awake at 0 s, holding
    // both resets just past 5 s and again just past 10 s.
    if (input.GetKey(Key::R) && input.GetKey(Key::T) && Timer.Tock() > DebugResetGuardSec) {
        Reset();
        Timer.Tick();
        engine::Ctx().log.Error("Persistent Data Reset with R & T Key press by user");
    }

    const bool shift = input.GetKey(Key::LeftShift);
    if (shift && input.GetKeyDown(Key::C)) AddCoins(DebugCurrencyGrant);
    if (shift && input.GetKeyDown(Key::G)) {
        if (IWallet* wallet = FindWallet("Update")) wallet->AddGems(DebugCurrencyGrant);
        // Comes after the grant so that the refresh sees the new total.
        if (RefreshGemTotal) RefreshGemTotal();
    }
    if (shift && input.GetKey(Key::LeftMeta) && input.GetKeyDown(Key::D)) DeleteAllKeys();
}

void CUserPersistentData::DeleteAllKeys() {
    engine::Ctx().prefs->DeleteAll();
    engine::Ctx().log.Info("-------- All Keys Deleted-------");
    CObserverArgs args;
    // Published after the deletion, so handlers find the keys gone. The record can live on the
    // stack because delivery finishes before Publish returns.
    CSOA::Publish(CGameSubjects::AllKeyDeleted, &args);
}
