// CCurrencyManagerBase: gathering, legacy migration and the id-based operations.
#include "economy/CCurrencyManagerBase.h"

#include <string>
#include <vector>

#include "economy/CCurrencyIdsBase.h"
#include "engine/context/Context.h"
#include "engine/scene/SceneObject.h"
#include "framework/CGameSubjects.h"
#include "framework/CPrefKeyManager.h"
#include "framework/CSOA.h"

// Serves as the player's wallet by passing id-based requests to the currency components on its own
// scene object. Awake registers it and fills the Currencies map, which the later operations search
// through FindCurrency; the wallet methods at the end are the same operations with a fixed id.
// Each currency stores its own changes, and the manager adds saves on pause and quit and a reset
// when the stored keys are deleted. On destruction it clears a global pointer only if that still
// points here, so a newer manager stays registered.
CCurrencyManagerBase::~CCurrencyManagerBase() {
    if (Instance == this) Instance = nullptr;
    if (CUserPersistentData::Wallet == this) CUserPersistentData::Wallet = nullptr;
}

void CCurrencyManagerBase::Awake() {
    Instance = this;
    CUserPersistentData::Wallet = this;
    // Gathering must come before migration, which looks up the coin currency in the map filled
    // here.
    GatherCurrencies();
    MigrateLegacyCoins();
}

void CCurrencyManagerBase::Start() { CSOA::Subscribe(CGameSubjects::AllKeyDeleted, this, true); }

void CCurrencyManagerBase::OnApplicationPause(bool /*paused*/) { Save(); }

void CCurrencyManagerBase::OnApplicationQuit() { Save(); }

void CCurrencyManagerBase::UpdateObserver(CObserverArgs* obj) {
    if (obj && obj->Key == CGameSubjects::AllKeyDeleted) Reset();
}

void CCurrencyManagerBase::GatherCurrencies() {
    // Starting from an empty map keeps a repeated gathering from reporting its own earlier entries
    // as duplicates.
    Currencies.clear();
    std::vector<CCurrencyBase*> found;
    GetSceneObject().GetComponents(found);
    for (CCurrencyBase* currency : found) {
        // A currency attached after the manager has not had its own Awake yet.
        currency->EnsureLoaded();
        const int32_t id = currency->GetCurrencyId();
        // emplace leaves an existing entry alone, so the first component found with an id keeps it
        // and a later one is only reported.
        if (!Currencies.emplace(id, engine::Ref<CCurrencyBase>(currency)).second) {
            engine::Ctx().log.Error("CCurrencyManagerBase: two currencies with id " + std::to_string(id) + " on '" +
                                    GetSceneObject().GetName() + "'; the second one ('" + currency->Description +
                                    "') is ignored");
        }
    }
}

void CCurrencyManagerBase::MigrateLegacyCoins() {
    int32_t legacy_coins = 0;
    if (!CPrefKeyManager::GetKeyVal(LegacyTotalCoinsKey, legacy_coins, 0)) return;
    CCurrencyBase* coin = FindCurrency(CCurrencyIdsBase::Coin);
    // Without a coin currency the old balance has nowhere to go: keep it for a later scene.
    if (!coin) return;
    // The new balance is stored before the old key goes, so stopping between the two steps does
    // not lose the coins. Deleting the key makes this a one-time move; otherwise the next Awake
    // would overwrite whatever had been earned since.
    coin->SetValue(legacy_coins, 0);
    engine::Ctx().prefs->DeleteKey(LegacyTotalCoinsKey);
}

CCurrencyBase* CCurrencyManagerBase::FindCurrency(int32_t currency) const {
    auto it = Currencies.find(currency);
    // An unknown id and a reference that no longer resolves both come back as null, so callers
    // need just one check.
    return it == Currencies.end() ? nullptr : it->second.Get();
}

float CCurrencyManagerBase::GetFValue(int32_t currency) const {
    const CCurrencyBase* c = FindCurrency(currency);
    return c ? c->GetValueF() : 0.0f;
}

int32_t CCurrencyManagerBase::GetValue(int32_t currency) const {
    const CCurrencyBase* c = FindCurrency(currency);
    return c ? c->GetIntValue() : 0;
}

bool CCurrencyManagerBase::CanConsume(int32_t currency, int32_t val) const {
    const CCurrencyBase* c = FindCurrency(currency);
    // The comparison uses whole units, matching what Consume accepts, and a missing currency
    // cannot pay even a price of 0.
    return c && c->GetIntValue() >= val;
}

bool CCurrencyManagerBase::Consume(int32_t currency, int32_t val) {
    CCurrencyBase* c = FindCurrency(currency);
    return c && c->Consume(val);
}

bool CCurrencyManagerBase::SetValue(int32_t currency, int32_t val) {
    CCurrencyBase* c = FindCurrency(currency);
    if (!c) return false;
    // Hundredths are cleared too: setting 20 on a balance of 7 and 50 hundredths leaves exactly
    // 20.
    c->SetValue(val, 0);
    return true;
}

bool CCurrencyManagerBase::Add(int32_t currency, int32_t val) {
    CCurrencyBase* c = FindCurrency(currency);
    if (!c) return false;
    c->Add(val, 0);
    return true;
}

int32_t CCurrencyManagerBase::GetInitialValue(int32_t currency_id) const {
    const CCurrencyBase* c = FindCurrency(currency_id);
    return c ? c->GetInitialValue() : 0;
}

void CCurrencyManagerBase::Save() {
    for (auto& [id, currency] : Currencies)
        if (CCurrencyBase* c = currency.Get()) c->Save();
}

void CCurrencyManagerBase::Reset() {
    // Each currency writes its initial balance to the store as it resets, so no separate Save is
    // needed.
    for (auto& [id, currency] : Currencies)
        if (CCurrencyBase* c = currency.Get()) c->Reset();
}

int32_t CCurrencyManagerBase::GetCoins() const { return GetValue(CCurrencyIdsBase::Coin); }
// The result is dropped here, so without a coin currency the call has no effect and the caller is
// not told.
void CCurrencyManagerBase::SetCoins(int32_t coins) { SetValue(CCurrencyIdsBase::Coin, coins); }
void CCurrencyManagerBase::AddCoins(int32_t coins) { Add(CCurrencyIdsBase::Coin, coins); }
bool CCurrencyManagerBase::ConsumeCoins(int32_t coins) { return Consume(CCurrencyIdsBase::Coin, coins); }
int32_t CCurrencyManagerBase::GetInitialCoins() const { return GetInitialValue(CCurrencyIdsBase::Coin); }
void CCurrencyManagerBase::AddGems(int32_t gems) { Add(CCurrencyIdsBase::Gem, gems); }
