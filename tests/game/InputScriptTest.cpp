// Input scripts: what parses, what is refused with its line number, and how playback feeds the
// engine's input frame by frame.
#include <gtest/gtest.h>

#include "engine/content/Json.h"
#include "engine/context/Context.h"
#include "game/InputScript.h"

using namespace game;

// The joystick event at 1 s is written after the pointer events at 1.5 s and 1.6 s but must come
// out first, so playback can walk the list forward.
TEST(InputScript, ParsesEveryEventKindInTimeOrder) {
    const char* text =
        "# comment\n"
        "{\"at\":1.5,\"pointer\":\"down\",\"pos\":[0.5,0.3]}\n"
        "\n"
        "{\"at\":1.6,\"pointer\":\"up\"}\n"
        "{\"at\":1,\"joystick\":[0,1]}\n"
        "{\"at\":3,\"key\":\"LeftShift+S\"}\n"
        "{\"at\":4,\"press\":\"TabToPlayButton\"}\n"
        "{\"at\":5,\"joystick\":null}\n";
    auto events = ParseInputScript(text, "s.jsonl");
    ASSERT_TRUE(events) << events.Message();
    // Eight lines give six events: the comment and the blank line yield none. The check is fatal
    // because the lines below index up to 5.
    ASSERT_EQ(events->size(), 6u);
    EXPECT_EQ((*events)[0].kind, ScriptEvent::Kind::Joystick);
    // Source lines are counted with comments and blanks included, and sorting must not renumber
    // them.
    EXPECT_EQ((*events)[0].line, 5);
    EXPECT_EQ((*events)[1].kind, ScriptEvent::Kind::PointerDown);
    EXPECT_EQ((*events)[1].pos, (engine::Vec2{0.5f, 0.3f}));
    EXPECT_EQ((*events)[3].keys, (std::vector<engine::Key>{engine::Key::LeftShift, engine::Key::S}));
    EXPECT_EQ((*events)[4].name, "TabToPlayButton");
    // A null joystick is still an event, told apart from a direction by its empty optional.
    EXPECT_FALSE((*events)[5].joystick.has_value());
}

TEST(InputScript, MalformedLinesNameTheLineAndTheFault) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"at\":1,\"pointer\":\"down\"", "not a JSON object"},
        {"[1,2]", "expected a JSON object"},
        {"{\"pointer\":\"up\"}", "needs a number \"at\""},
        {"{\"at\":-1,\"pointer\":\"up\"}", "\"at\" must be a number of seconds >= 0"},
        {"{\"at\":1}", "needs exactly one of"},
        {"{\"at\":1,\"pointer\":\"up\",\"press\":\"X\"}", "needs exactly one of"},
        {"{\"at\":1,\"pointer\":\"sideways\"}", "\"pointer\" must be"},
        {"{\"at\":1,\"pointer\":\"down\"}", "needs \"pos\""},
        {"{\"at\":1,\"pointer\":\"down\",\"pos\":[1]}", "\"pos\" must be [x, y]"},
        {"{\"at\":1,\"joystick\":[2,0]}", "each in [-1, 1]"},
        {"{\"at\":1,\"key\":\"LeftShift+Hyper\"}", "unknown key \"Hyper\""},
        {"{\"at\":1,\"key\":\"\"}", "\"key\" must be a text"},
        {"{\"at\":1,\"press\":7}", "\"press\" must be a button object name"},
        {"{\"at\":1,\"press\":\"A\",\"extra\":1}", "unknown key \"extra\""},
        {"{\"at\":1,\"at\":2,\"press\":\"A\"}", "key \"at\" given twice"},
    };
    for (const Case& c : cases) {
        std::string text = std::string("{\"at\":0,\"pointer\":\"up\"}\n") + c.line + "\n";
        auto events = ParseInputScript(text, "bad.jsonl");
        ASSERT_FALSE(events) << c.line;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(events.Message().rfind("bad.jsonl:2: ", 0), 0u) << events.Message();
        EXPECT_NE(events.Message().find(c.expected), std::string::npos) << c.line << " -> " << events.Message();
    }
}

TEST(InputScript, PlaybackPressesKeysForOneFrameAndMapsTheViewport) {
    engine::EngineContext ctx;
    // Unequal sides expose swapped axes: [0.25, 0.5] becomes 0.25 * 1000 = 250 and 0.5 * 2000 =
    // 1000.
    ctx.screen.width = 1000;
    ctx.screen.height = 2000;
    auto events = ParseInputScript(
        "{\"at\":0.04,\"key\":\"LeftShift+R\"}\n"
        "{\"at\":0.04,\"pointer\":\"down\",\"pos\":[0.25,0.5]}\n"
        "{\"at\":0.06,\"press\":\"Nope\"}\n",
        "s");
    ASSERT_TRUE(events);
    std::vector<std::string> pressed;
    // The events are moved into the player. The handler records the name and then fails, so both
    // the call and the report of its error can be checked.
    InputScriptPlayer player(std::move(events).Value(), [&](std::string_view name) {
        pressed.emplace_back(name);
        return engine::Status::Error("no active button named \"" + std::string(name) + "\"");
    });
    engine::CaptureLogSink log;
    ctx.log.AddSink(&log);

    double now = 0;
    // The input's frame must begin before Feed, or the down and up edges fed here would not belong
    // to the frame being checked. The time advances last, so the first call runs at 0.
    auto frame = [&] {
        ctx.input.BeginFrame();
        player.Feed(ctx, now);
        player.RunPresses(ctx);
        now += 0.02;
    };
    frame();  // 0.00
    frame();  // 0.02
    EXPECT_FALSE(ctx.input.GetKey(engine::Key::R));
    frame();  // 0.04: keys and pointer
    EXPECT_TRUE(ctx.input.GetKeyDown(engine::Key::LeftShift));
    EXPECT_TRUE(ctx.input.GetKey(engine::Key::R));
    EXPECT_TRUE(ctx.input.GetPointerDown());
    EXPECT_EQ(ctx.input.GetPointerPosition(), (engine::Vec2{250, 1000}));
    frame();  // 0.06: keys released, press attempted
    EXPECT_FALSE(ctx.input.GetKey(engine::Key::R));
    EXPECT_TRUE(ctx.input.GetKeyUp(engine::Key::R));
    EXPECT_TRUE(ctx.input.GetPointer()) << "the pointer stays down until an up event";
    EXPECT_EQ(pressed, (std::vector<std::string>{"Nope"}));
    // The handler's error holds only the button name; the line number comes from the event.
    EXPECT_TRUE(log.ContainsError("Input script line 3: no active button named \"Nope\""));
    // A failed press is used up, not retried, and a pointer still held does not keep the script
    // open.
    EXPECT_TRUE(player.Done());
}

TEST(InputScript, AnEventLongIntoTheRunFiresOnTheEngineClock) {
    // Fed from the engine's unscaled clock, as the program does: a float clock stopped at
    // 32,768 s at millisecond frames, so an event at 39,000 s never fired.
    engine::EngineContext ctx;
    auto events = ParseInputScript("{\"at\":39000,\"key\":\"LeftShift+S\"}\n", "s");
    ASSERT_TRUE(events);
    InputScriptPlayer player(std::move(events).Value(), [](std::string_view) { return engine::Status::Ok(); });
    // One large step leaves half a second to go, about 500 frames of 0.001 s. Floats near 39,000
    // are 1/256 s apart, so adding 0.001 to one would round back to the same value.
    ctx.time.BeginFrame(38999.5f);
    int frames = 0;
    // The frame cap turns an event that never fires into a failed count instead of an endless
    // loop.
    while (!ctx.input.GetKey(engine::Key::S) && frames < 1000) {
        ctx.time.BeginFrame(0.001f);
        ctx.input.BeginFrame();
        player.Feed(ctx, ctx.time.GetUnscaledTime());
        ++frames;
    }
    EXPECT_NEAR(frames, 500, 2);
    EXPECT_TRUE(player.Done());
}

TEST(InputScript, HostileLinesAreRefusedByTheContentLimitsBeforeParsing) {
    // Ten million '[' once took about 400 MB to refuse; the depth limit stops the scan at 65.
    const std::string deep = "{\"at\":1,\"press\":" + std::string(10'000'000, '[') + "\n";
    auto nested = ParseInputScript(deep, "deep.jsonl");
    ASSERT_FALSE(nested);
    // The prefix before the brackets is 16 characters and its object is level 1, so the 64th
    // bracket, at column 16 + 64 = 80, opens level 65. The inner line and column are relative to
    // the script line's own text.
    EXPECT_NE(nested.Message().find("deep.jsonl:1: not a JSON object: line 1, column 80: nested deeper than 64 levels"),
              std::string::npos)
        << nested.Message();

    const std::string long_line = "{\"at\":1,\"press\":\"" + std::string(engine::kMaxContentBytes, 'x') + "\"}\n";
    auto huge = ParseInputScript("{\"at\":0,\"pointer\":\"up\"}\n" + long_line, "huge.jsonl");
    ASSERT_FALSE(huge);
    EXPECT_NE(huge.Message().find("huge.jsonl:2: not a JSON object: the text is"), std::string::npos) << huge.Message();
    EXPECT_NE(huge.Message().find("more than the limit of 16777216"), std::string::npos) << huge.Message();
}
