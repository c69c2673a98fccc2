// The arena layout check at scene load: every shipped arena starts its saw in the open, and a
// scene whose saw stands in an obstacle fails to load with both objects named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content/ContentLoader.h"
#include "engine/content/TypeRegistry.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CSubjectCreator.h"
#include "game/Program.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, which the caller
// notices when its search text is not found.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ArenaLayout : public ::testing::Test {
protected:
    void SetUp() override {
        CSubjectCreator::ResetForTests();
        game::RegisterGameComponents(engine::TypeRegistry::Global());
        // The process id keeps test processes running at the same time from sharing a data folder.
        ctx.paths = engine::Paths::From(::testing::TempDir() + "arena_layout_" + std::to_string(::getpid()),
                                        std::string(SA_SOURCE_DIR) + "/content");
    }
    /// Loads scene `index` of the build list of `content` through the game's loader.
    engine::Status Load(const std::string& content, int index) {
        auto list = engine::LoadBuildList(content);
        if (!list) return list.AsStatus();
        // The list and the loader must both be in place before the load, because the index means
        // nothing without them. They are set on each call, so a test can switch to another content
        // folder.
        engine.SetBuildList(*list);
        engine.SetSceneLoader(game::MakeGameSceneLoader(content, engine::TypeRegistry::Global()));
        return engine.LoadSceneNow(index);
    }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
};

TEST_F(ArenaLayout, EveryShippedSceneLoadsWithItsSawInTheOpen) {
    const std::string content = std::string(SA_SOURCE_DIR) + "/content";
    auto list = engine::LoadBuildList(content);
    ASSERT_TRUE(list) << list.Message();
    for (int i = 0; i < static_cast<int>(list->size()); ++i) {
        const engine::Status s = Load(content, i);
        // A failed expectation does not end the loop, so one bad scene does not hide the state of
        // the others.
        EXPECT_TRUE(s.IsOk()) << (*list)[static_cast<size_t>(i)].path << ": " << s.Message();
        engine.Tick(0.02f);
    }
}

TEST_F(ArenaLayout, ASawStartingInsideAnObstacleFailsTheLoadNamingBoth) {
    // The second arena with its saw put back over the central wall.
    const std::string src = std::string(SA_SOURCE_DIR) + "/content";
    const std::string dir = ::testing::TempDir() + "arena_layout_bad_" + std::to_string(::getpid());
    // A run that stopped at a failed assertion leaves its copy behind, and copying over existing
    // files would be an error.
    std::filesystem::remove_all(dir);
    std::filesystem::copy(src, dir, std::filesystem::copy_options::recursive);
    std::string text = ReadText(dir + "/scenes/arena2.json");
    // Matched to the letter, line breaks and indentation included, so reformatting the scene file
    // or moving the saw makes the search fail and this text must follow.
    const std::string moved = "\"instance\": \"Saw\",\n      \"position\": [\n        0,\n        0,\n        -10\n";
    const size_t at = text.find(moved);
    ASSERT_NE(at, std::string::npos) << "the saw's authored position in arena2.json";
    text.replace(at, moved.size(),
                 "\"instance\": \"Saw\",\n      \"position\": [\n        0.5,\n        0,\n        3\n");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader reads it.
    std::ofstream(dir + "/scenes/arena2.json") << text;

    auto list = engine::LoadBuildList(dir);
    ASSERT_TRUE(list) << list.Message();
    // Looked up by path, so reordering the build list does not load a different arena; -1 means it
    // is not listed.
    int arena2 = -1;
    for (int i = 0; i < static_cast<int>(list->size()); ++i)
        if ((*list)[static_cast<size_t>(i)].path == "scenes/arena2.json") arena2 = i;
    ASSERT_GE(arena2, 0);
    const engine::Status s = Load(dir, arena2);
    ASSERT_FALSE(s.IsOk());
    EXPECT_NE(s.Message().find("scenes/arena2.json: object 'Saw' starts inside the obstacle 'Obstacles/Obstacle0'"),
              std::string::npos)
        << s.Message();
    std::filesystem::remove_all(dir);
}

}  // namespace
