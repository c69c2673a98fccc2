// Tests of CPrefKeyManager's stored forms and defaults, the array helpers and entity keys, on
// the memory preference store of a fresh engine context.
#include "framework/CPrefKeyManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "engine/context/Context.h"

namespace {

// Writes values through the key manager and reads them from the preference store, and the other
// way round, which pins down both the stored form and the result of a read. A read returns whether
// the key gave a usable value, and fills the output with the default if not. The array helpers
// build on the same store, with one key per element and a marker key per array. Each test has its
// own context, so keys don't carry over, and a capture sink collects the error lines that refused
// values cause.
class PrefKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ctx_.log.AddSink(&log_); }
    engine::PrefStore& Prefs() { return *ctx_.prefs; }

    engine::CaptureLogSink log_;  // outlives ctx_, which points at it
    engine::EngineContext ctx_;
    engine::ScopedContext scope_{ctx_};
};

TEST_F(PrefKeyManagerTest, BoolIsTrueOnlyForAStoredOne) {
    // One stored state and the read it should give; an empty `stored` leaves the key absent.
    struct Case {
        const char* what;
        std::optional<int> stored;
        bool default_value;
        bool expect_found;
        bool expect_val;
    };
    const Case cases[] = {
        {"absent gives the default", std::nullopt, true, false, true},
        {"absent gives the default (false)", std::nullopt, false, false, false},
        {"1 is true", 1, false, true, true},
        {"0 is false", 0, true, true, false},
        {"2 is false, not 'non-zero'", 2, true, true, false},
        {"-1 is false", -1, true, true, false},
    };
    for (const Case& c : cases) {
        Prefs().DeleteAll();
        if (c.stored) Prefs().SetInt("flag", *c.stored);
        // Starts as the opposite of the expected value, so a read that leaves the output untouched
        // fails.
        bool val = !c.expect_val;
        EXPECT_EQ(CPrefKeyManager::GetKeyVal("flag", val, c.default_value), c.expect_found) << c.what;
        EXPECT_EQ(val, c.expect_val) << c.what;
    }

    ASSERT_TRUE(CPrefKeyManager::SetKeyVal("flag", true));
    // The fallback -7 is neither 0 nor 1, so a write that stored nothing would be noticed.
    EXPECT_EQ(Prefs().GetInt("flag", -7), 1);
    ASSERT_TRUE(CPrefKeyManager::SetKeyVal("flag", false));
    EXPECT_EQ(Prefs().GetInt("flag", -7), 0);
}

TEST_F(PrefKeyManagerTest, AStoredFloatThatIsNoNumberReadsAsAbsentWithAnErrorLine) {
    // A NaN best time would never be beaten (every comparison with it is false) and would show
    // as a nonsense record; every non-finite value is refused the same way, per key.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, -nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        log_.Clear();
        Prefs().DeleteAll();
        Prefs().SetFloat("Record_Duration", bad);
        Prefs().SetFloat("pos.x", 1.0f);
        Prefs().SetFloat("pos.y", bad);
        Prefs().SetFloat("pos.z", 3.0f);
        // Differs from the default 0, which shows that a refused read still assigns the output.
        float f = -1.0f;
        EXPECT_FALSE(CPrefKeyManager::GetKeyVal("Record_Duration", f, 0.0f));
        EXPECT_EQ(f, 0.0f);
        engine::Vec3 v;
        EXPECT_FALSE(CPrefKeyManager::GetKeyVal("pos", v, engine::Vec3(9.0f, 9.0f, 9.0f)));
        // x was read before the bad y was met and keeps its stored 1, while y falls back to the
        // default 9.
        EXPECT_EQ(v.x, 1.0f);
        EXPECT_EQ(v.y, 9.0f);
        // One error line per refused read, with the full key in quotes; for a vector that is the
        // component's key, not "pos".
        EXPECT_EQ(log_.Count("'Record_Duration'"), 1);
        EXPECT_EQ(log_.Count("'pos.y'"), 1);
        EXPECT_TRUE(log_.ContainsError("not a finite float"));
        // A finite value written over it reads again.
        ASSERT_TRUE(CPrefKeyManager::SetKeyVal("Record_Duration", 12.5f));
        EXPECT_TRUE(CPrefKeyManager::GetKeyVal("Record_Duration", f, 0.0f));
        EXPECT_EQ(f, 12.5f);
    }
    // The largest finite values are still numbers.
    Prefs().SetFloat("big", std::numeric_limits<float>::max());
    float f = 0.0f;
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("big", f, 0.0f));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
}

TEST_F(PrefKeyManagerTest, ScalarsRoundTripAndAbsentKeysGiveTheDefault) {
    int32_t i = 0;
    float f = 0.0f;
    std::string s;
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("i", i, 42));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("f", f, 1.5f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("s", s, "none"));
    EXPECT_EQ(s, "none");

    CPrefKeyManager::SetKeyVal("i", int32_t{-3});
    CPrefKeyManager::SetKeyVal("f", 0.25f);
    // C++ prefers the built-in conversion from pointer to bool over the one to std::string, so a
    // literal needs an overload of its own to be stored as text.
    CPrefKeyManager::SetKeyVal("s", "text");  // a literal must not be stored as a bool
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("i", i, 42));
    EXPECT_EQ(i, -3);
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("f", f, 1.5f));
    EXPECT_EQ(f, 0.25f);
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("s", s, "none"));
    EXPECT_EQ(s, "text");
    EXPECT_EQ(Prefs().GetString("s"), "text");

    // Keys are case-sensitive.
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("I", i, 7));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(log_.ContainsError(""));
}

TEST_F(PrefKeyManagerTest, StringDefaultMayBeTheOutputItself) {
    std::string s = "keep";
    // Output and default are the same object here, so clearing the output before the default is
    // copied would lose "keep".
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("absent", s, s));
    EXPECT_EQ(s, "keep");
}

TEST_F(PrefKeyManagerTest, AValueOfAnotherTypeReadsAsAbsentAndIsLogged) {
    Prefs().SetString("coins", "lots");
    int32_t coins = 0;
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("coins", coins, 30));
    EXPECT_EQ(coins, 30);
    EXPECT_TRUE(log_.ContainsError("coins"));

    // An int is not converted for a float read: the result is the default 0.5, not 3.0.
    Prefs().SetInt("ratio", 3);
    float ratio = 0.0f;
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("ratio", ratio, 0.5f));
    EXPECT_EQ(ratio, 0.5f);
}

TEST_F(PrefKeyManagerTest, VectorIsThreeSuffixedFloats) {
    // The vector has no key of its own form; each component goes under the name plus ".x", ".y" or
    // ".z".
    ASSERT_TRUE(CPrefKeyManager::SetKeyVal("pos", engine::Vec3{1, 2, 3}));
    EXPECT_EQ(Prefs().GetFloat("pos.x"), 1.0f);
    EXPECT_EQ(Prefs().GetFloat("pos.y"), 2.0f);
    EXPECT_EQ(Prefs().GetFloat("pos.z"), 3.0f);

    engine::Vec3 v;
    EXPECT_TRUE(CPrefKeyManager::GetKeyVal("pos", v, engine::Vec3{9, 9, 9}));
    EXPECT_EQ(v, (engine::Vec3{1, 2, 3}));
}

TEST_F(PrefKeyManagerTest, VectorStopsAtTheFirstMissingComponent) {
    CPrefKeyManager::SetKeyVal("pos", engine::Vec3{1, 2, 3});
    // Leaves x and z stored with a gap between them, so the read ends at y.
    Prefs().DeleteKey("pos.y");
    engine::Vec3 v;
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("pos", v, engine::Vec3{7, 8, 9}));
    // z is stored but not read: the components after the gap keep the default.
    EXPECT_EQ(v, (engine::Vec3{1, 8, 9}));

    // With the first component already missing, the whole default is returned, and nothing of the
    // earlier result stays in v.
    EXPECT_FALSE(CPrefKeyManager::GetKeyVal("other", v, engine::Vec3{7, 8, 9}));
    EXPECT_EQ(v, (engine::Vec3{7, 8, 9}));
}

TEST_F(PrefKeyManagerTest, IntegerArrayOnAnEmptyStore) {
    CIntegerKeySaverLoader array;
    // Init sets the marker "P_inited" to 1 and loads "P0" to "P2", taking 0 for absent elements.
    // It doesn't write the elements themselves.
    array.Init("P", 3);
    EXPECT_EQ(Prefs().GetInt("P_inited", -1), 1);
    EXPECT_EQ(array.MaxKey, 3);
    EXPECT_EQ(array.Keys, (std::vector<int32_t>{0, 0, 0}));

    // The new value is stored at once under prefix plus index, so 0 + 5 appears as "P1" without a
    // separate save call.
    array.IncreaseBy(1, 5);
    EXPECT_EQ(array.GetKey(1), 5);
    EXPECT_EQ(Prefs().GetInt("P1", -1), 5);
    EXPECT_FALSE(Prefs().HasKey("P0")) << "only the changed element is stored";

    // The next run loads what was stored.
    CIntegerKeySaverLoader again;
    // A second object with the same prefix and size finds the 5 in the store, not in memory shared
    // with the first.
    again.Init("P", 3);
    EXPECT_EQ(again.Keys, (std::vector<int32_t>{0, 5, 0}));
}

TEST_F(PrefKeyManagerTest, IntegerArrayKeepsAnExistingMarkerAndSaturates) {
    // 4 instead of the usual 1 makes it visible if Init overwrites a marker that is already there.
    Prefs().SetInt("gen_inited", 4);
    Prefs().SetInt("gen0", std::numeric_limits<int32_t>::max());
    CIntegerKeySaverLoader array;
    array.Init("gen", 1);
    EXPECT_EQ(Prefs().GetInt("gen_inited"), 4);
    // 2147483647 + 10 doesn't fit in 32 bits; the element stays at the maximum instead of wrapping
    // to a negative number.
    array.IncreaseBy(0, 10);
    EXPECT_EQ(array.GetKey(0), std::numeric_limits<int32_t>::max());
}

TEST_F(PrefKeyManagerTest, BinaryArrayStoresOnesAndZeros) {
    // Stored before Init, which loads the elements: 1 gives true, 2 gives false, and the absent
    // third gives false.
    Prefs().SetInt("unlock0", 1);
    Prefs().SetInt("unlock1", 2);
    CBinaryKeySaverLoader array;
    array.Init("unlock", 3);
    EXPECT_EQ(Prefs().GetInt("unlock_inited"), 1);
    EXPECT_TRUE(array.GetKey(0));
    EXPECT_FALSE(array.GetKey(1)) << "only an exact 1 is true";
    EXPECT_FALSE(array.GetKey(2));

    array.SetKey(2, true);
    // False is written as a 0 and the key isn't deleted, otherwise the read below would return its
    // fallback of -1.
    array.SetKey(0, false);
    EXPECT_EQ(Prefs().GetInt("unlock2", -1), 1);
    EXPECT_EQ(Prefs().GetInt("unlock0", -1), 0);
}

TEST_F(PrefKeyManagerTest, EntityKeyJoinsItsParts) {
    CEntityPrefsKey key;
    // The parts are joined as "pub", public key, "priv", index and the name passed in, without
    // separators.
    key.PublicKey = "Gate";
    key.PrivateKeyInd = 12;
    EXPECT_EQ(key.GetKey("Unlocked"), "pubGatepriv12Unlocked");
    // A negative index is accepted and keeps its minus sign in the key.
    key.PrivateKeyInd = -1;
    EXPECT_EQ(key.GetKey(""), "pubGatepriv-1");
}

}  // namespace
