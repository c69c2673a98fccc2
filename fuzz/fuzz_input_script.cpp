// Input scripts (--input): the JSON-lines parser, then the parsed events played into an engine's
// input frame by frame, as a headless run does.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/context/Context.h"
#include "game/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto events = game::ParseInputScript(fuzz::AsText(data, size), "fuzz.jsonl");
    if (!events) return 0;
    engine::EngineContext ctx;
    engine::ScopedContext scope(ctx);
    const double end = events->empty() ? 0.0 : events->back().at;
    game::InputScriptPlayer player(std::move(events).Value(), [](std::string_view) { return engine::Status::Ok(); });
    // A few frames spread over the script's length, then one past its end: every event is fed.
    for (int frame = 0; frame <= 8 && !player.Done(); ++frame) {
        player.Feed(ctx, frame == 8 ? end + 1.0 : end * frame / 8.0);
        player.RunPresses(ctx);
    }
    return 0;
}
