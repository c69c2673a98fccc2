// Typed access to the engine's preference store (CPrefKeyManager) and the helpers that map
// arrays (CBinaryKeySaverLoader, CIntegerKeySaverLoader) and entity parameters (CEntityPrefsKey)
// onto groups of keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneFields.h"

/// Every framework read and write of the preference store goes through here. Keys are plain,
/// case-sensitive strings. A bool is stored as the int 1 or 0 and reads as true only for an
/// exact 1; a 3-vector is stored as three floats under key + ".x", ".y", ".z".
///
/// Each GetKeyVal first sets `val` to the default, then answers whether the key was stored:
/// callers use the answer to tell a first run from a later one. A key that holds a value of
/// another type (a corrupt or foreign store), or a float that is NaN or infinite, reads as
/// absent and logs an error naming the key.
/// Each SetKeyVal returns the store's answer (false after a failed write, already logged).
class CPrefKeyManager {
public:
    CPrefKeyManager() = delete;

    static bool SetKeyVal(std::string_view key, bool val);
    static bool GetKeyVal(std::string_view key, bool& val, bool default_value);

    static bool SetKeyVal(std::string_view key, int32_t val);
    static bool GetKeyVal(std::string_view key, int32_t& val, int32_t default_value);

    static bool SetKeyVal(std::string_view key, float val);
    static bool GetKeyVal(std::string_view key, float& val, float default_value);

    static bool SetKeyVal(std::string_view key, const std::string& val);
    /// A string literal would otherwise pick the bool overload.
    static bool SetKeyVal(std::string_view key, const char* val) { return SetKeyVal(key, std::string(val)); }
    static bool GetKeyVal(std::string_view key, std::string& val, const std::string& default_val);

    static bool SetKeyVal(std::string_view key, engine::Vec3 val);
    /// Reads x, y, z in turn and stops at the first absent component: the components read
    /// before it stay loaded, the rest keep the default, and the answer is false.
    static bool GetKeyVal(std::string_view key, engine::Vec3& val, engine::Vec3 default_value);
};

/// An array of bools mirrored in the store: element i under Prefix + i (decimal), and the
/// marker Prefix + "_inited" stored as 1 by the first Init.
class CBinaryKeySaverLoader {
public:
    /// Makes `max_key` elements (>= 0) and loads each one (absent reads as false).
    void Init(const std::string& prefix, int32_t max_key);
    /// Sets the element and stores it at once. `ind` in 0 .. MaxKey-1.
    void SetKey(int32_t ind, bool val);
    /// The element from memory. `ind` in 0 .. MaxKey-1.
    bool GetKey(int32_t ind) const;

    /// element count
    int32_t MaxKey = 0;
    std::vector<bool> Keys;
    std::string Prefix;
};

/// An array of int32 mirrored in the store, keyed as CBinaryKeySaverLoader.
class CIntegerKeySaverLoader {
public:
    /// Makes `max_key` elements (>= 0) and loads each one (absent reads as 0).
    void Init(const std::string& prefix, int32_t max_key);
    /// Sets the element and stores it at once. `ind` in 0 .. MaxKey-1.
    void SetKey(int32_t ind, int32_t val);
    /// The element from memory. `ind` in 0 .. MaxKey-1.
    int32_t GetKey(int32_t ind) const;
    /// SetKey(ind, GetKey(ind) + val), saturating at the int32 limits.
    void IncreaseBy(int32_t ind, int32_t val);

    /// element count
    int32_t MaxKey = 0;
    std::vector<int32_t> Keys;
    std::string Prefix;
};

/// Names the stored parameters of one entity (an unlockable of the arcade-idle kit, an
/// upgradable object): "pub" + PublicKey + "priv" + PrivateKeyInd + param_name. PublicKey
/// usually names the kind of entity, PrivateKeyInd tells apart entities of that kind.
class CEntityPrefsKey : public engine::Component {
    SA_COMPONENT(CEntityPrefsKey)
public:
    void VisitFields(engine::FieldVisitor& v) override {
        v("PublicKey", PublicKey);
        v("PrivateKeyInd", PrivateKeyInd);
    }

    std::string GetKey(std::string_view param_name) const;

    std::string PublicKey;
    int32_t PrivateKeyInd = 0;
};
