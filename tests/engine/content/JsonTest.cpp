// JSON values: what parses into which kind, the limits checked before parsing, and the text
// written back (number forms, escapes, text that is not UTF-8).
#include "engine/content/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using engine::json::Parse;
using engine::json::Value;

TEST(Json, ParsesEveryKindAndKeepsMemberOrder) {
    auto v = Parse(R"({"z": null, "b": true, "i": -7, "u": 18446744073709551615, "d": 2.0, "s": "a\u00e9\n",
                      "a": [1, [2], {}], "o": {"k": "v"}})");
    ASSERT_TRUE(v) << v.Message();
    ASSERT_TRUE(v->IsObject());
    std::vector<std::string> keys;
    for (const auto& [k, value] : v->Members()) keys.push_back(k);
    // The keys are compared as a list, not a set, because members keep the order of the text: "a"
    // and "o" stay last although they would sort earlier.
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "b", "i", "u", "d", "s", "a", "o"}));
    EXPECT_TRUE(v->Find("z")->IsNull());
    EXPECT_TRUE(v->Find("b")->AsBool());
    EXPECT_EQ(v->Find("i")->AsInt(), -7);
    EXPECT_FALSE(v->Find("u")->IsInteger()) << "beyond int64: a double";
    // 2^64 - 1 has no exact double, so the parsed number and this literal both round to 2^64 and
    // still compare equal.
    EXPECT_DOUBLE_EQ(v->Find("u")->AsDouble(), 18446744073709551615.0);
    EXPECT_FALSE(v->Find("d")->IsInteger()) << "2.0 is written as a non-integer";
    EXPECT_EQ(v->Find("s")->AsString(), "a\xC3\xA9\n");
    EXPECT_EQ((*v->Find("a"))[1][0].AsInt(), 2);
    EXPECT_EQ(v->Find("o")->Find("k")->AsString(), "v");
    EXPECT_EQ(v->Find("missing"), nullptr);
    EXPECT_EQ(v->Find("i")->Find("x"), nullptr) << "Find on a non-object finds nothing";
}

TEST(Json, RefusesBadTextWithItsPlace) {
    struct Case {
        std::string text;
        const char* error;
    };
    // Lines and columns count from 1 and point at the offending character: in {"a": } the closing
    // brace is the seventh. A key may repeat in a nested object, so only the second outer "a" is
    // refused. In the last case two spaces precede the brackets, which puts the 65th at column 2 +
    // 65 = 67.
    const Case cases[] = {
        {"", "parse error at line 1, column 1"},
        {"{\"a\": }", "parse error at line 1, column 7"},
        {"[1] 2", "parse error at line 1, column 5"},
        {"{\"a\": 1, \"b\": {\"a\": 1}, \"a\": 2}", "key \"a\" given twice"},
        {"\n  " + std::string(65, '['), "line 2, column 67: nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        auto v = Parse(c.text);
        ASSERT_FALSE(v) << c.text;
        EXPECT_NE(v.Message().find(c.error), std::string::npos) << v.Message();
    }
    EXPECT_TRUE(Parse(std::string(64, '[') + std::string(64, ']'))) << "64 levels is the limit, not past it";

    auto small = Parse("[1, 2, 3]", {.max_bytes = 8});
    ASSERT_FALSE(small);
    EXPECT_EQ(small.Message(), "the text is 9 bytes, more than the limit of 8");
    // The outer array is level 1 and the inner one level 2, so a limit of 1 refuses this text.
    EXPECT_FALSE(Parse("[[1]]", {.max_depth = 1}));
}

TEST(Json, DumpWritesCompactAndIndentedText) {
    Value o = Value::Object();
    o.Append("list", Value::Array());
    Value items = Value::Array();
    items.Push(1);
    items.Push(Value::Object());
    o.Append("items", std::move(items));
    // Set on a key that is already there replaces the value in place, so "list" stays ahead of
    // "items" in the output.
    o.Set("list", "replaced");
    EXPECT_EQ(o.Dump(), R"({"list":"replaced","items":[1,{}]})");
    EXPECT_EQ(o.Dump(2), "{\n  \"list\": \"replaced\",\n  \"items\": [\n    1,\n    {}\n  ]\n}");
    // An empty container stays on one line even when indenting, as the nested {} above does.
    EXPECT_EQ(Value::Array().Dump(2), "[]");
}

TEST(Json, NumbersAndStringsAreWrittenSoTheyReadBackTheSame) {
    struct Case {
        Value value;
        const char* text;
    };
    // Whole doubles keep a ".0" so that they read back as non-integers. The broken strings are
    // split into pieces because a hex escape would swallow a following b, c or d as another digit.
    // Each byte that fits no sequence becomes one EF BF BD: two for C0 AF, three for ED A0 80.
    const Case cases[] = {
        {Value(0.1f), "0.1"},  // the float's digits, not 0.10000000149011612
        {Value(0.1), "0.1"},
        {Value(2.0f), "2.0"},
        {Value(-0.0), "-0.0"},
        {Value(1e20), "1e+20"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Value(-std::numeric_limits<float>::infinity()), "null"},
        {Value(int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
        {Value(uint64_t{18446744073709551615u}), "18446744073709551616.0"},  // beyond int64: a double
        {Value("q\"b\\s/\t\x01"), R"("q\"b\\s/\t\u0001")"},
        {Value("\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
        {Value("a\x80"
               "b\xC3"
               "c\xC0\xAF"
               "d\xED\xA0\x80"),
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD"
         "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Dump(), c.text);
        auto back = Parse(c.value.Dump());
        ASSERT_TRUE(back) << c.text << ": " << back.Message();
        // Texts are compared rather than values, since NaN and infinity come back as null and only
        // their text can match.
        EXPECT_EQ(back->Dump(), c.value.Dump()) << "the text is stable";
    }
}

}  // namespace
