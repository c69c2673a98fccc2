// The command line: the input is split at NUL bytes and newlines into arguments after the
// program name, and parsed as main() does.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "game/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    std::vector<std::string> args{"sawarena"};
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find_first_of(std::string_view("\0\n", 2), start);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    game::ParseResult parsed = game::ParseOptions(static_cast<int>(argv.size()), argv.data());
    // Either options to run with (exit code 0), or a message for the console.
    if (parsed.options) {
        if (parsed.exit_code != 0) __builtin_trap();
        // The frame step is used as a float: it must stay a positive step after the conversion.
        const float dt = static_cast<float>(parsed.options->dt);
        if (!(dt > 0 && dt <= 1) || !(parsed.options->seconds > 0)) __builtin_trap();
    } else if (parsed.message.empty()) {
        __builtin_trap();
    }
    return 0;
}
