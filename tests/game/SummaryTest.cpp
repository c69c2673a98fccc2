// The run summary: its fields and value forms, keys that are not UTF-8, and a store with many keys.
#include <gtest/gtest.h>

#include "engine/content/Json.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "game/Summary.h"

namespace {

// These tests store preferences through an engine context, turn a run state into the summary's
// JSON text and read that text back. Build does the round trip, so most checks look at parsed
// values, while the checks on how a number is spelled search the raw text. The members are built
// from top to bottom: the context has to exist before the scope and the engine that take it, and
// it outlives both.
class Summary : public ::testing::Test {
protected:
    engine::json::Value Build(const game::RunState& state = {}) {
        const std::string text = game::BuildSummaryJson(engine, state);
        EXPECT_EQ(text.back(), '\n');
        engine::Result<engine::json::Value> parsed = engine::json::Parse(text);
        EXPECT_TRUE(parsed) << parsed.Message();
        return parsed ? std::move(parsed).Value() : engine::json::Value();
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
};

TEST_F(Summary, ReportsStatesCoinsAndEveryKeyInItsOwnType) {
    ctx.prefs->SetInt("currency_0intval", 250);
    ctx.prefs->SetFloat("ratio", 0.1f);
    ctx.prefs->SetFloat("whole", 2.0f);
    ctx.prefs->SetString("name", "saw \"blade\"\n");
    ctx.prefs->SetString(std::string("bad\xff") + "key", "x");
    game::RunState state;
    state.app_state = "Playing";
    state.game_manager_state = "Running";
    state.level = 3;
    const engine::json::Value s = Build(state);
    // The text is built a second time because a parsed number no longer shows how it was written,
    // and the two float checks need the written digits.
    const std::string text = game::BuildSummaryJson(engine, state);

    EXPECT_EQ(s.Find("appState")->AsString(), "Playing");
    EXPECT_EQ(s.Find("gameManagerState")->AsString(), "Running");
    EXPECT_EQ(s.Find("level")->AsInt(), 3);
    EXPECT_EQ(s.Find("coins")->AsInt(), 250);
    EXPECT_TRUE(s.Find("settings")->Find("sound")->AsBool());
    EXPECT_EQ(s.Find("wheel"), nullptr) << "no result screen, no wheel";
    const engine::json::Value& prefs = *s.Find("prefs");
    EXPECT_TRUE(prefs.Find("currency_0intval")->IsInteger());
    // The ends of the two searched strings also pin the order. The comma says another key follows
    // ratio, and the bare newline says whole comes last, although name and the bad key were stored
    // after it.
    EXPECT_NE(text.find("\"ratio\": 0.1,"), std::string::npos) << "the float's digits, not 0.10000000149011612";
    EXPECT_NE(text.find("\"whole\": 2.0\n"), std::string::npos) << "a float stays a float for the reader";
    EXPECT_EQ(prefs.Find("name")->AsString(), "saw \"blade\"\n");
    EXPECT_TRUE(prefs.Contains("bad\xEF\xBF\xBDkey")) << "a byte that is not UTF-8 is replaced, not fatal";
}

TEST_F(Summary, AbsentStatesAndCoinsAreNull) {
    const engine::json::Value s = Build();
    for (const char* field : {"appState", "gameManagerState", "level", "coins"}) {
        // The assert tells a missing field from a null one, and it stops the test before the next
        // line would go through a null pointer.
        ASSERT_NE(s.Find(field), nullptr) << field;
        EXPECT_TRUE(s.Find(field)->IsNull()) << field;
    }
    EXPECT_TRUE(s.Find("scenes")->IsArray());
    EXPECT_EQ(s.Find("prefs")->Size(), 0u);
}

// Building the object once searched every earlier key for each new one: 200,000 keys took
// minutes. Linear now, this finishes in well under a second (not timed: the CTest time-out is
// the guard).
TEST_F(Summary, AStoreWithManyKeysIsSummarisedWhole) {
    constexpr int kKeys = 200'000;
    for (int i = 0; i < kKeys; ++i) ctx.prefs->SetInt("key_" + std::to_string(i), i);
    const engine::json::Value s = Build();
    const engine::json::Value& prefs = *s.Find("prefs");
    // An equal count shows that no key was dropped or merged.
    ASSERT_EQ(prefs.Size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(prefs.Find("key_199999")->AsInt(), 199999);
}

}  // namespace
