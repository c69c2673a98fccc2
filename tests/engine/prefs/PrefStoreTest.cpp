// The behaviour both preference backends share, run against each; the SQLite backend also
// reopens its file between steps so every check covers what was stored, not only the cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PrefTestSupport.h"
#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"

namespace engine {
namespace {

using test::SameValue;
using test::SetValue;

// The `persistent` flag decides both which store `Open` builds and whether `Reopen` does anything,
// while `name` becomes the test name suffix, so it must be unique and made of letters, digits or
// underscores.
struct Backend {
    const char* name;
    bool persistent;
};

class PrefStoreBehaviour : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The sink is attached before the store opens, so whatever opening logs is captured too
        // and counts in the checks for an empty log.
        log_.AddSink(&sink_);
        Open();
    }

    void Open() {
        store_ = GetParam().persistent ? test::OpenOrNull(dir_.File("prefs.db"), log_) : MakeMemoryPrefStore();
        ASSERT_NE(store_, nullptr);
    }

    /// Closes and opens the file again; the memory store has nothing to reopen and is kept.
    void Reopen() {
        if (!GetParam().persistent) return;
        // The old store is released first because the assignment in `Open` builds the new store
        // before it drops the old one, which would leave two stores on one file.
        store_.reset();
        Open();
    }

    // Copies the pairs in the order `ForEach` visits them, without sorting, since the key order
    // test judges exactly that order.
    std::vector<std::pair<std::string, PrefValue>> AllEntries() const {
        std::vector<std::pair<std::string, PrefValue>> entries;
        store_->ForEach([&](const std::string& key, const PrefValue& value) { entries.emplace_back(key, value); });
        return entries;
    }

    // Members are destroyed in reverse order: the store goes before the log it was opened with,
    // and the folder is removed last, once the file is closed.
    test::TempDir dir_;
    Log log_;
    CaptureLogSink sink_;
    std::unique_ptr<PrefStore> store_;
};

struct ValueCase {
    const char* label;
    std::string key;
    PrefValue value;
};

const std::vector<ValueCase>& ValueCases() {
    // Keys must differ from one another, because all cases go into one store and the entry count
    // is compared with the number of cases. Strings holding a NUL are built with an explicit
    // length, as a plain literal would stop at the NUL: "a\0b \xc3\xa9" is 6 bytes, not 1.
    static const std::vector<ValueCase> cases = {
        {"int", "coins", 1250},
        {"int minimum", "min", std::numeric_limits<int>::min()},
        {"int maximum", "max", std::numeric_limits<int>::max()},
        {"float", "volume", 0.75f},
        {"float with no short decimal form", "third", 1.0f / 3.0f},
        {"float negative zero", "neg zero", -0.0f},
        {"float smallest denormal", "tiny", std::numeric_limits<float>::denorm_min()},
        {"float infinity", "inf", -std::numeric_limits<float>::infinity()},
        {"float NaN", "nan", std::numeric_limits<float>::quiet_NaN()},
        {"string", "name", std::string("Player One")},
        {"empty string", "empty", std::string()},
        {"string with NUL and UTF-8", "bytes", std::string("a\0b \xc3\xa9", 6)},
        {"key that is SQL", "'); DROP TABLE prefs; --", 7},
        {"empty key", "", 3},
        {"key with NUL", std::string("k\0y", 3), 4},
    };
    return cases;
}

/// The value reads back under its own type; the other typed getters give their defaults.
void ExpectHolds(const PrefStore& store, const ValueCase& c) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(store.HasKey(c.key));
    const PrefValue* found = store.Find(c.key);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(SameValue(*found, c.value));

    // Just one of these three pointers is non-null, the one for the type the case holds. For
    // "coins" = 1250, `GetInt` must give 1250, while `GetFloat` gives -9.5 and `GetString` gives
    // "default".
    const int* i = std::get_if<int>(&c.value);
    const float* f = std::get_if<float>(&c.value);
    const std::string* s = std::get_if<std::string>(&c.value);
    EXPECT_EQ(store.GetInt(c.key, -99), i ? *i : -99);
    // Compared by bits, since an ordinary comparison would fail for NaN and could not tell -0 from
    // 0.
    EXPECT_TRUE(SameValue(store.GetFloat(c.key, -9.5f), f ? *f : -9.5f));
    EXPECT_EQ(store.GetString(c.key, "default"), s ? *s : "default");
}

TEST_P(PrefStoreBehaviour, EachValueReadsBackExactlyUnderItsOwnTypeOnly) {
    for (const ValueCase& c : ValueCases()) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(SetValue(*store_, c.key, c.value));
        ExpectHolds(*store_, c);
    }
    Reopen();
    // Checked again after all the writes and a reopen, so a case that overwrote or disturbed an
    // earlier one shows up here even though it passed right after its own write.
    for (const ValueCase& c : ValueCases()) ExpectHolds(*store_, c);
    EXPECT_EQ(AllEntries().size(), ValueCases().size());
    EXPECT_TRUE(store_->Sync());
    EXPECT_TRUE(sink_.Entries().empty());
}

TEST_P(PrefStoreBehaviour, MissingKeyReadsAsDefaults) {
    EXPECT_FALSE(store_->HasKey("absent"));
    EXPECT_EQ(store_->Find("absent"), nullptr);
    EXPECT_EQ(store_->GetInt("absent", 5), 5);
    EXPECT_EQ(store_->GetFloat("absent", 2.5f), 2.5f);
    EXPECT_EQ(store_->GetString("absent", "fallback"), "fallback");
    EXPECT_EQ(store_->GetInt("absent"), 0);
}

TEST_P(PrefStoreBehaviour, SettingAnotherTypeReplacesValueAndType) {
    ASSERT_TRUE(store_->SetInt("level", 3));
    ASSERT_TRUE(store_->SetFloat("level", 3.5f));
    EXPECT_EQ(store_->GetInt("level", -1), -1);
    EXPECT_EQ(store_->GetFloat("level"), 3.5f);
    ASSERT_TRUE(store_->SetString("level", "boss"));
    Reopen();
    EXPECT_EQ(store_->GetFloat("level", -1.0f), -1.0f);
    EXPECT_EQ(store_->GetString("level"), "boss");
    // A single entry shows that each change of type replaced the row instead of adding another
    // under the same key.
    EXPECT_EQ(AllEntries().size(), 1u);
}

TEST_P(PrefStoreBehaviour, DeleteKeyRemovesThatKeyOnly) {
    ASSERT_TRUE(store_->SetInt("a", 1));
    ASSERT_TRUE(store_->SetString("b", "two"));
    ASSERT_TRUE(store_->DeleteKey("a"));
    EXPECT_FALSE(store_->HasKey("a"));
    EXPECT_EQ(store_->GetInt("a", -1), -1);
    // Deleting a key that is not there counts as success, so callers need not check `HasKey`
    // first.
    EXPECT_TRUE(store_->DeleteKey("never stored"));
    Reopen();
    EXPECT_FALSE(store_->HasKey("a"));
    EXPECT_EQ(store_->GetString("b"), "two");
}

TEST_P(PrefStoreBehaviour, DeleteAllEmptiesTheStoreWhichStaysUsable) {
    for (const ValueCase& c : ValueCases()) ASSERT_TRUE(SetValue(*store_, c.key, c.value));
    ASSERT_TRUE(store_->DeleteAll());
    EXPECT_TRUE(AllEntries().empty());
    EXPECT_FALSE(store_->HasKey("coins"));
    // This reopen shows that the emptiness itself was stored; the one after `SetInt` shows that a
    // write following `DeleteAll` is stored as well.
    Reopen();
    EXPECT_TRUE(AllEntries().empty());
    ASSERT_TRUE(store_->SetInt("coins", 9));
    Reopen();
    EXPECT_EQ(store_->GetInt("coins"), 9);
}

TEST_P(PrefStoreBehaviour, ForEachVisitsKeysInAscendingByteOrder) {
    // Inserted out of order; upper case sorts before lower case, a prefix before its extensions.
    for (const char* key : {"b", "\xc3\xa9t\xc3\xa9", "ab", "B", "a", ""}) ASSERT_TRUE(store_->SetString(key, key));
    // Bytes compare as unsigned values: 'B' is 0x42, 'a' is 0x61 and the accented key starts with
    // 0xc3, so it comes last. Compared as signed chars it would come before "B".
    const std::vector<std::string> expected = {"", "B", "a", "ab", "b", "\xc3\xa9t\xc3\xa9"};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as stored" : "after reopen");
        std::vector<std::string> keys;
        for (const auto& [key, value] : AllEntries()) {
            keys.push_back(key);
            // Every value was stored equal to its key, so a value paired with the wrong key is
            // caught along with a wrong order.
            EXPECT_TRUE(SameValue(value, PrefValue(key)));
        }
        EXPECT_EQ(keys, expected);
        Reopen();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefStoreBehaviour,
                         ::testing::Values(Backend{"Memory", false}, Backend{"Sqlite", true}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return info.param.name; });

}  // namespace
}  // namespace engine
