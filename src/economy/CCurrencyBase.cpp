// CCurrencyBase: balance arithmetic and its keys in the preference store.
#include "economy/CCurrencyBase.h"

#include <algorithm>
#include <limits>

#include "framework/CPrefKeyManager.h"

namespace {

/// a + b floored at 0 and capped at the int32 maximum, without overflowing on the way
int32_t AddFloored(int32_t a, int64_t b) {
    // Widening before the addition lets 2147483647 + 1 be clamped to 2147483647 instead of
    // overflowing; 5 + -8 becomes 0.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void CCurrencyBase::Awake() { EnsureLoaded(); }

float CCurrencyBase::GetValueF() const { return static_cast<float>(IntValue) + static_cast<float>(CentValue) * 0.01f; }

void CCurrencyBase::Add(int32_t intval, int32_t cent_value) {
    IntValue = AddFloored(IntValue, intval);
    CentValue = AddFloored(CentValue, cent_value);
    Save();
}

bool CCurrencyBase::Consume(int32_t val) {
    // Only whole units pay: a balance of 4 with 90 hundredths cannot cover a price of 5.
    if (IntValue < val) return false;
    // The negation is done in 64 bits, where every int32 value has a negative.
    IntValue = AddFloored(IntValue, -static_cast<int64_t>(val));
    Save();
    return true;
}

void CCurrencyBase::SetValue(int32_t val, int32_t cent_val) {
    IntValue = val;
    CentValue = cent_val;
    Save();
}

void CCurrencyBase::Reset() { SetValue(InitialValue, 0); }

void CCurrencyBase::Save() {
    CPrefKeyManager::SetKeyVal(IntValueKey(), IntValue);
    CPrefKeyManager::SetKeyVal(CentValueKey(), CentValue);
}

void CCurrencyBase::Load() {
    CPrefKeyManager::GetKeyVal(IntValueKey(), IntValue, InitialValue);
    CPrefKeyManager::GetKeyVal(CentValueKey(), CentValue, 0);
}

void CCurrencyBase::EnsureLoaded() {
    // Later calls stop here, so a second Awake-time request cannot overwrite the balance in memory
    // with a fresh read.
    if (Loaded) return;
    Load();
    Loaded = true;
}

void CCurrencyBase::RefreshKeys() const {
    // The separate flag is needed because an id of -1 would match the initial keys_id_ while both
    // strings are still empty. A changed CurrencyId rebuilds both keys; id 0 gives
    // "currency_0intval".
    if (keys_built_ && keys_id_ == CurrencyId) return;
    int_key_ = "currency_" + std::to_string(CurrencyId) + "intval";
    cent_key_ = "currency_" + std::to_string(CurrencyId) + "centval";
    keys_id_ = CurrencyId;
    keys_built_ = true;
}

const std::string& CCurrencyBase::IntValueKey() const {
    RefreshKeys();
    return int_key_;
}

const std::string& CCurrencyBase::CentValueKey() const {
    RefreshKeys();
    return cent_key_;
}
