// sawarena: the game's entry point.
#include <cstdio>

#include "game/Options.h"
#include "game/Program.h"

// Runs the program when parsing yields options; otherwise prints the parser's message, to stdout
// for exit code 0 and to stderr for others, and returns that code.
int main(int argc, char** argv) {
    game::ParseResult parsed = game::ParseOptions(argc, argv);
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exit_code == 0 ? stdout : stderr);
        std::fputc('\n', parsed.exit_code == 0 ? stdout : stderr);
        return parsed.exit_code;
    }
    return game::RunProgram(*parsed.options);
}
