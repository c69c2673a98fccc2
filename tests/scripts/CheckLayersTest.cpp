// scripts/check-layers.sh run on a small tree: it fails on each kind of offending include (an
// upward one in the folders' chain among them), names the file and line, and passes a tree that
// keeps the layering.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CheckLayers : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(root);
        Write("src/engine/core/Ok.h", "#include \"engine/core/Status.h\"\n#include <sqlite3.h>\n");
        Write("src/app/Ok.cpp", "#include \"app/CAppBase.h\"\n#include \"engine/xml/Xml.h\"\n#include <vector>\n");
        // down the chain, and the game on top of it all
        Write("src/gameplay/Ok.cpp", "#include \"ui/CArenaHUD.h\"\n#include \"framework/CSOA.h\"\n");
        Write("src/game/Ok.cpp", "#include \"gameplay/CSaw.h\"\n");
        Write("tests/app/Ok.cpp", "#include <nlohmann/json.hpp>\n");  // tests are not checked
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    /// Runs the script on the tree; returns its exit code and fills `output` (stdout and stderr).
    int Run(std::string& output) {
        const std::string command = std::string(SA_SOURCE_DIR) + "/scripts/check-layers.sh " + root.string() + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const fs::path root = fs::path(::testing::TempDir()) / ("check_layers_" + std::to_string(::getpid()));
};

TEST_F(CheckLayers, ATreeThatKeepsTheLayersPasses) {
    std::string output;
    EXPECT_EQ(Run(output), 0) << output;
}

TEST_F(CheckLayers, EveryKindOfOffenderFailsWithItsFileAndLine) {
    struct Case {
        const char* file;
        const char* include;
    };
    const Case cases[] = {
        {"src/engine/scene/Bad.cpp", "#include \"app/CAppBase.h\""},
        {"src/engine/ui/Bad.h", "#  include \"services/CAdsManager.h\""},
        {"src/services/Bad.cpp", "#include <sqlite3.h>"},
        {"src/game/Bad.cpp", "#include <nlohmann/json.hpp>"},
        {"src/framework/Bad.h", "#include <pugixml.hpp>"},
        {"src/ui/Bad.cpp", "#include <SDL.h>"},
        {"src/gameplay/Bad.cpp", "#include <btBulletDynamicsCommon.h>"},
        {"src/gameplay/Bad2.cpp", "#include <DetourCrowd.h>"},
        {"src/character/Bad.cpp", "#include <GLES3/gl3.h>"},
        {"src/util/Bad.cpp", "#include <curl/curl.h>"},
        {"src/services/Bad.h", "#include <netdb.h>"},
        {"src/gameplay/Bad3.cpp", "#include <btBulletCollisionCommon.h>"},
        // a folder including one above it in the chain
        {"src/ui/Up.cpp", "#include \"gameplay/CSaw.h\""},
        {"src/framework/Up.h", "#include \"util/CEngineUtil.h\""},
        {"src/services/Up.cpp", "#include \"app/CSceneManagerBase.h\""},
        {"src/gameplay/Up.cpp", "#include \"game/Autopilot.h\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        Write(c.file, std::string("// one line first\n") + c.include + "\n");
        std::string output;
        EXPECT_EQ(Run(output), 1) << output;
        EXPECT_NE(output.find(std::string(c.file) + ":2:"), std::string::npos) << output;
    }
}

}  // namespace
