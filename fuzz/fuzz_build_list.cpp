// build.json and the program's start-up path: the input is written as the build list of a
// scratch content folder (its scene, template and resource folders are the shipped ones), and
// RunProgram starts from it on a first launch (a fresh data folder) for one headless frame. A
// refused list takes the early exit, an accepted one loads its start-up scene and whatever that
// loads; either way every return must tear down in order (no sanitizer report) and give an exit
// code the README names.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "FuzzSupport.h"
#include "game/Options.h"
#include "game/Program.h"

namespace {

namespace fs = std::filesystem;

const std::string& ContentDir() {
    static const std::string dir = [] {
        const std::string content = fuzz::ScratchDir() + "/content";
        fs::create_directories(content);
        const fs::path shipped = fs::path(SA_SOURCE_DIR) / "content";
        for (const auto& entry : fs::directory_iterator(shipped)) {
            if (entry.path().filename() == "build.json") continue;
            fs::create_symlink(entry.path(), fs::path(content) / entry.path().filename());
        }
        return content;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& content = ContentDir();
    fuzz::WriteScratchFile(content + "/build.json", fuzz::AsText(data, size));
    const std::string data_dir = fuzz::ScratchDir() + "/data";
    std::error_code ignored;
    fs::remove_all(data_dir, ignored);  // a first launch: the store is created during the run

    game::Options options;
    options.headless = true;
    options.seconds = 0.02;
    options.seconds_given = true;
    options.content_dir = content;
    options.data_dir = data_dir;
    options.log_out = fuzz::ScratchDir() + "/run.log";
    options.ads = "off";
    const int code = game::RunProgram(options);
    // 0: ran; 1: a refused build list or start-up; 4: a scene failed to load (README.md).
    if (code != 0 && code != 1 && code != 4) __builtin_trap();
    return 0;
}
