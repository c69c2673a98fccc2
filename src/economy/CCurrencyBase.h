// CCurrencyBase: one currency (coins, gems) as a scene component that owns its balance and keeps
// it in the preference store under "currency_" + id + "intval" / "centval".
#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

/// The balance is IntValue + CentValue * 0.01. Loads itself at Awake; every change is stored
/// at once. Balances stay >= 0 and saturate at the int32 maximum (stored values are outside
/// input and may be anything).
class CCurrencyBase : public engine::Component {
    SA_COMPONENT(CCurrencyBase)
public:
    CCurrencyBase() = default;
    /// A copy (Instantiate) is a new component: it loads again in its own Awake.
    CCurrencyBase(const CCurrencyBase& other)
        : Component(other),
          Description(other.Description),
          CurrencyId(other.CurrencyId),
          IntValue(other.IntValue),
          CentValue(other.CentValue),
          InitialValue(other.InitialValue) {}

    void VisitFields(engine::FieldVisitor& v) override {
        v("Description", Description);
        v("CurrencyId", CurrencyId);
        v("InitialValue", InitialValue);
    }

    void Awake() override;

    int32_t GetCurrencyId() const { return CurrencyId; }
    /// IntValue + CentValue * 0.01
    float GetValueF() const;
    int32_t GetIntValue() const { return IntValue; }
    int32_t GetInitialValue() const { return InitialValue; }
    /// Adds both parts; each part is floored at 0 afterwards. Negative values subtract without a
    /// balance check.
    void Add(int32_t intval, int32_t cent_value);
    /// False (and no change) when IntValue < val; otherwise subtracts, floored at 0.
    bool Consume(int32_t val);
    void SetValue(int32_t val, int32_t cent_val);
    /// Back to InitialValue with no hundredths.
    void Reset();

    virtual void Save();
    /// IntValue from the "intval" key (InitialValue when absent), CentValue from "centval" (0).
    virtual void Load();
    /// Loads once: the currency's own Awake and its manager's Awake may come in either order.
    void EnsureLoaded();
    bool IsLoaded() const { return Loaded; }

    /// The store keys, built once per id: the balance is saved at every change, which in play is
    /// every coin banked.
    const std::string& IntValueKey() const;
    const std::string& CentValueKey() const;

    /// human-readable name, not used by the logic
    std::string Description;
    /// a CCurrencyIdsBase id
    int32_t CurrencyId = 0;
    /// whole units of the balance
    int32_t IntValue = 0;
    /// hundredths of a unit, 0 .. 100
    int32_t CentValue = 0;
    /// the balance of a new player and after a reset, whole units
    int32_t InitialValue = 30;

private:
    void RefreshKeys() const;
    bool Loaded = false;
    mutable int32_t keys_id_ = -1;
    mutable bool keys_built_ = false;
    mutable std::string int_key_, cent_key_;
};
