// A scene of the content that fails to load, from outside the program: a copied content folder
// with one broken arena or template file. The run stops on a readable error screen (the message
// on a plain plate, a close button), exits with code 4, and the next launch resumes the last
// scene that loaded (or the first), never the broken one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stb_image.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/LoadErrorScreen.h"
#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;

std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "load_error_" + std::to_string(::getpid()) + "_" + name;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Menu, play, win (the debug key), then the next level's button: the run reaches Arena2.
constexpr const char* kToSecondArena =
    "{\"at\":0.5,\"press\":\"TabToPlayButton\"}\n"
    "{\"at\":1.0,\"pointer\":\"down\",\"pos\":[0.5,0.4]}\n"
    "{\"at\":1.2,\"pointer\":\"up\"}\n"
    "{\"at\":3.0,\"key\":\"LeftMeta+LeftShift+W\"}\n"
    "{\"at\":11.0,\"press\":\"NextLevelButton\"}\n";

struct Rgb {
    int r, g, b;
};

/// Pixels of the picture near `c` (each channel within 12), and pixels brighter than 220.
struct Counts {
    long near = 0, light = 0;
};

Counts CountPixels(const std::string& png, Rgb c) {
    Counts counts;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
    if (!px) return counts;
    for (long i = 0; i < static_cast<long>(w) * h; ++i) {
        const unsigned char* p = px + i * 3;
        if (std::abs(p[0] - c.r) <= 12 && std::abs(p[1] - c.g) <= 12 && std::abs(p[2] - c.b) <= 12) ++counts.near;
        if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++counts.light;
    }
    stbi_image_free(px);
    return counts;
}

TEST(LoadError, ABrokenSceneShowsTheErrorScreenExitsWith4AndIsNeverResumed) {
    struct Case {
        const char* name;
        const char* file;      // in the content folder
        std::string from, to;  // the text replaced (empty: the file is cut in half)
        bool script;           // reach the second arena first
        const char* says;      // in the error line
        int resume_position;   // the play-list position stored to resume
    };
    const std::vector<Case> cases = {
        {"a field of the wrong type in the second arena", "scenes/arena2.json", "\"InitialValue\": 30",
         "\"InitialValue\": \"thirty\"", true, "Scene 'Arena2' failed to load: scenes/arena2.json: Controller:", 1},
        {"a cut second arena", "scenes/arena2.json", "", "", true, "Scene 'Arena2' failed to load: scenes/arena2.json",
         1},
        {"an unknown component in a template of every arena", "templates/pickups.json", "\"SphereCollider\"",
         "\"NoSuchCollider\"", false,
         "Scene 'Arena1' failed to load: templates/pickups.json: ExperiencePickup: unknown component type", 1},
    };
    const fs::path shipped = fs::path(SA_SOURCE_DIR) / "content";
    const std::string script = Temp("to_arena2.jsonl");
    std::ofstream(script) << kToSecondArena;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = Temp("content"), data = Temp("data"), shot = Temp("error.png"),
                          summary = Temp("summary.json");
        fs::remove_all(content);
        fs::remove_all(data);
        fs::remove(shot);
        fs::copy(shipped, content, fs::copy_options::recursive);
        std::string text = ReadText(shipped / c.file);
        if (c.from.empty()) {
            text.resize(text.size() / 2);
        } else {
            const size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            text.replace(at, c.from.size(), c.to);
        }
        std::ofstream(fs::path(content) / c.file, std::ios::trunc) << text;

        const std::string common = "--headless --content " + content + " --data-dir " + data;
        testsupport::SawarenaResult r = testsupport::RunShellCommand(
            "LP_NUM_THREADS=0 " + std::string(SA_SAWARENA_BIN) + " " + common + " --seconds 20 --screenshot " + shot +
            " --summary-json " + summary + (c.script ? " --input " + script : std::string()));
        EXPECT_EQ(r.exit_code, 4) << r.output;
        EXPECT_NE(r.output.find("sawarena: " + std::string(c.says)), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("scene " + std::string(game::kLoadErrorScreenName)), std::string::npos) << r.output;

        // The picture: the plate (#1E2230) over a good part of the screen, light text on it.
        const Counts counts = CountPixels(shot, {0x1E, 0x22, 0x30});
        EXPECT_GT(counts.near, 720L * 1280 / 3) << "no plate on the error screen: " << shot;
        EXPECT_GT(counts.light, 2000) << "no message drawn on the plate: " << shot;

        const nlohmann::json stored = nlohmann::json::parse(ReadText(summary), nullptr, false);
        ASSERT_TRUE(stored.is_object()) << summary;
        EXPECT_EQ(stored["prefs"].value("LastSceneInd", -1), c.resume_position) << stored.dump();
        EXPECT_EQ(stored["prefs"].value("IsPreviousLevelCompleted", -1), 0) << stored.dump();

        // Launched again over the same broken content: the scene that loaded (or the first).
        if (c.resume_position >= 0 && c.script) {
            testsupport::SawarenaResult again = testsupport::RunSawarena(common + " --seconds 1");
            EXPECT_EQ(again.exit_code, 0) << again.output;
            EXPECT_NE(again.output.find("scene Arena1"), std::string::npos) << again.output;
        }
    }
}

TEST(LoadError, TheMessageIsWrappedAtSpacesIntoLinesThatFit) {
    struct Case {
        const char* text;
        size_t width, max_lines;
        const char* wrapped;
    };
    const Case cases[] = {
        {"scenes/a.json: Controller: bad field", 15, 10, "scenes/a.json:\nController: bad\nfield"},
        {"one  two\nthree", 20, 10, "one two\nthree"},
        {"abcdefghij", 4, 10, "abcd\nefgh\nij"},  // a word longer than a line is cut
        {"a b c d e f", 5, 1, "a ..."},           // lines past the limit are dropped, the last ends in "..."
        {"aa bb cc dd", 5, 1, "aa..."},
        {"", 10, 3, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(game::WrapText(c.text, c.width, c.max_lines), c.wrapped) << c.text;
}

}  // namespace
