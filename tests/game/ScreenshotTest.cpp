// The game drawn offscreen as a player would see it: screenshots of the main menu, the arena HUD
// and the result screen are not blank and differ from one another, the flow is walked by taps at
// button positions (not names), and bad screenshot flags are refused. Skips with a message where
// no GL ES 3.0 context can be made.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;

using ProgramRun = testsupport::SawarenaResult;

ProgramRun Sawarena(const std::string& args) {
    // Mesa's software rasteriser without driver threads: none left at exit for the leak
    // checker of a sanitizer build to stop
    return testsupport::RunShellCommand("LP_NUM_THREADS=0 " + std::string(SA_SAWARENA_BIN) + " " + args);
}

std::string Temp(const std::string& name) { return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name; }

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool Loaded() const { return !rgb.empty(); }
};

Picture Load(const std::string& path) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return p;
    p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
}

/// share of pixels that are not the most common colour (the background)
double Coverage(const Picture& p) {
    std::vector<uint32_t> colours;
    colours.reserve(p.rgb.size() / 3);
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        colours.push_back(uint32_t{p.rgb[i]} << 16 | uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2]);
    std::vector<uint32_t> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    size_t best = 0;
    for (size_t i = 0, j = 0; i < sorted.size(); i = j) {
        for (j = i; j < sorted.size() && sorted[j] == sorted[i]; ++j) {
        }
        best = std::max(best, j - i);
    }
    return 1.0 - static_cast<double>(best) / static_cast<double>(colours.size());
}

double Difference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return static_cast<double>(n) / static_cast<double>(a.rgb.size() / 3);
}

// Taps where the buttons are drawn on a 9:16 screen (viewport points, origin bottom left):
// PLAY on the main menu, then NEXT on the success panel after the level is won by shortcut.
constexpr const char* kWalk = R"({"at":1.5,"pointer":"down","pos":[0.5,0.209]}
{"at":1.6,"pointer":"up"}
{"at":4.0,"key":"LeftMeta+LeftShift+W"}
{"at":12.0,"pointer":"down","pos":[0.5,0.167]}
{"at":12.1,"pointer":"up"}
)";

TEST(Screenshots, EachScreenIsDrawnAndTheFlowIsWalkedByButtonPositions) {
    const std::string script = Temp("walk.jsonl");
    std::ofstream(script) << kWalk;
    const std::string dir = Temp("shots");
    const std::string last = Temp("last.png");
    const std::string summary = Temp("summary.json");
    fs::remove_all(dir);
    const ProgramRun r = Sawarena("--headless --seconds 12.5 --data-dir " + Temp("data") + " --log-out " +
                                  Temp("log.txt") + " --input " + script + " --screenshot-every 1 " + dir +
                                  " --screenshot " + last + " --summary-json " + summary);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("no screenshots") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL ES 3.0 context here:\n" << r.output;
    EXPECT_NE(r.output.find("12 screenshots in " + dir), std::string::npos) << r.output;

    const Picture menu = Load(dir + "/shot-0001.png");    // t = 1: before the tap on PLAY
    const Picture hud = Load(dir + "/shot-0003.png");     // t = 3: the level runs
    const Picture result = Load(dir + "/shot-0011.png");  // t = 11: the success panel
    const Picture final_frame = Load(last);
    for (const Picture* p : {&menu, &hud, &result, &final_frame}) {
        ASSERT_TRUE(p->Loaded());
        EXPECT_EQ(p->width, 720);
        EXPECT_EQ(p->height, 1280);
        EXPECT_GT(Coverage(*p), 0.02) << "a screen is (nearly) one flat colour";
    }
    EXPECT_GT(Difference(menu, hud), 0.01);
    EXPECT_GT(Difference(hud, result), 0.05);
    EXPECT_GT(Difference(menu, result), 0.05);

    // The taps at the drawn buttons' places worked: the level started, was won, and NEXT
    // loaded the next arena.
    std::ifstream in(summary);
    const nlohmann::json s = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["level"], 2);
    EXPECT_EQ(s["scenes"].back(), "Arena2");
}

// One run through every screen, tapping where the buttons are drawn on a 9:16 screen (viewport
// points): PLAY, the first touch and a drag, a level-up by its debug key, the first card, the
// settings button and its close button, then a won level with its ad.
constexpr const char* kEveryScreen = R"({"at":1.5,"pointer":"down","pos":[0.5,0.209]}
{"at":1.6,"pointer":"up"}
{"at":2.5,"pointer":"down","pos":[0.5,0.3]}
{"at":3.0,"pointer":"move","pos":[0.6,0.35]}
{"at":4.5,"pointer":"up"}
{"at":4.6,"key":"LeftShift+U"}
{"at":6.0,"pointer":"down","pos":[0.19,0.445]}
{"at":6.1,"pointer":"up"}
{"at":6.5,"pointer":"down","pos":[0.0926,0.927]}
{"at":6.6,"pointer":"up"}
{"at":7.5,"pointer":"down","pos":[0.5,0.37]}
{"at":7.6,"pointer":"up"}
{"at":8.0,"key":"LeftMeta+LeftShift+W"}
)";
// A second run over content that asks for the loading screen, ending in a lost level.
constexpr const char* kLoadingAndFail = R"({"at":2.5,"pointer":"down","pos":[0.5,0.209]}
{"at":2.6,"pointer":"up"}
{"at":3.0,"pointer":"down","pos":[0.5,0.3]}
{"at":3.5,"pointer":"up"}
{"at":4.0,"key":"LeftMeta+LeftShift+Escape"}
)";

TEST(Screenshots, EveryScreenIsDrawnAndDiffersFromTheOthers) {
    const std::string dir = Temp("every");
    fs::remove_all(dir);
    const std::string script = Temp("every.jsonl");
    std::ofstream(script) << kEveryScreen;
    ProgramRun r = Sawarena("--headless --seconds 18 --data-dir " + Temp("every_data") + " --log-out " +
                            Temp("every_log.txt") + " --input " + script + " --screenshot-every 0.5 " + dir);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("no screenshots") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL ES 3.0 context here:\n" << r.output;

    // The loading screen shows at a session start where a scene asks for it: a content copy that does.
    const fs::path content = Temp("loading_content");
    fs::remove_all(content);
    fs::copy(fs::path(SA_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
    {
        const fs::path arena = content / "scenes" / "arena1.json";
        std::ifstream in(arena);
        nlohmann::json scene = nlohmann::json::parse(in);
        in.close();
        bool set = false;
        for (auto& object : scene["objects"]) {
            if (!object.contains("components")) continue;
            for (auto& component : object["components"])
                if (component["type"] == "CProductSpecificApp") {
                    component["fields"]["LoadingScreenEnabled"] = true;
                    set = true;
                }
        }
        ASSERT_TRUE(set) << "no application controller in " << arena;
        std::ofstream(arena) << scene.dump(2);
    }
    const std::string dir2 = Temp("loading");
    fs::remove_all(dir2);
    const std::string script2 = Temp("loading.jsonl");
    std::ofstream(script2) << kLoadingAndFail;
    r = Sawarena("--headless --seconds 16 --content " + content.string() + " --data-dir " + Temp("loading_data") +
                 " --log-out " + Temp("loading_log.txt") + " --input " + script2 + " --screenshot-every 0.5 " + dir2);
    ASSERT_EQ(r.exit_code, 0) << r.output;

    struct Screen {
        const char* name;
        std::string path;
        double min_coverage = 0.02;  // the ad is a dark page with two lines of text
    };
    const auto shot = [](const std::string& d, double t) {
        char name[32];
        std::snprintf(name, sizeof name, "/shot-%04d.png", static_cast<int>(t / 0.5 + 0.5));
        return d + name;
    };
    const Screen screens[] = {
        {"main menu", shot(dir, 1.0)},      {"first-touch hint", shot(dir, 2.0)}, {"HUD", shot(dir, 4.0)},
        {"upgrade choice", shot(dir, 5.5)}, {"settings", shot(dir, 7.0)},         {"ad", shot(dir, 10.5), 0.005},
        {"success", shot(dir, 17.5)},       {"loading", shot(dir2, 0.5)},         {"fail", shot(dir2, 15.5)},
    };
    std::vector<Picture> pictures;
    for (const Screen& s : screens) {
        pictures.push_back(Load(s.path));
        ASSERT_TRUE(pictures.back().Loaded()) << s.name << ": " << s.path;
        EXPECT_GT(Coverage(pictures.back()), s.min_coverage) << s.name << " is (nearly) one flat colour";
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(Difference(pictures[i], pictures[j]), 0.005)
                << screens[i].name << " and " << screens[j].name << " look the same";
}

TEST(Screenshots, BadScreenshotFlagsAreRefusedAndAnUnwritablePathIsReported) {
    struct BadFlag {
        const char* args;
        const char* named;
    };
    for (const BadFlag& c : {BadFlag{"--headless --screenshot-every 0 x", "--screenshot-every"},
                             BadFlag{"--headless --screenshot-every abc x", "--screenshot-every"},
                             BadFlag{"--headless --screenshot-every 1", "--screenshot-every"},
                             BadFlag{"--headless --window-size 720", "--window-size"},
                             BadFlag{"--headless --window-size 720x0", "--window-size"},
                             BadFlag{"--headless --window-size 720x1280x3", "--window-size"},
                             BadFlag{"--headless --window-size 99999x1280", "--window-size"}}) {
        const ProgramRun r = Sawarena(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << c.args << "\n" << r.output;
    }
    const ProgramRun r = Sawarena("--headless --seconds 0.1 --data-dir " + Temp("data2") + " --log-out " +
                                  Temp("log2.txt") + " --screenshot /nonexistent/folder/shot.png");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("no screenshots") == std::string::npos) {
        EXPECT_NE(r.output.find("/nonexistent/folder/shot.png"), std::string::npos) << r.output;
    }
}

}  // namespace
