// scripts/check-layers.sh run on a small tree: it fails on each kind of offending include (an
// upward one in the folders' chain or in the engine's module order among them), names the file
// and line, and passes a tree that keeps the layering.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ScriptTree.h"

namespace {

namespace fs = std::filesystem;

class CheckLayers : public testsupport::ScriptTree {
protected:
    CheckLayers() : ScriptTree("check-layers.sh", "check_layers") {}
    void SetUp() override {
        fs::remove_all(root);
        Write("src/engine/core/Ok.h", "#include \"engine/core/Status.h\"\n#include <sqlite3.h>\n");
        // down the engine's order: scene over context and core, the runtime over them all
        Write("src/engine/scene/Ok.cpp", "#include \"engine/context/Context.h\"\n#include \"engine/math/Math.h\"\n");
        Write("src/engine/runtime/Ok.cpp", "#include \"engine/nav/NavWorld.h\"\n#include \"engine/scene/Engine.h\"\n");
        Write("src/app/Ok.cpp", "#include \"app/CAppBase.h\"\n#include \"engine/xml/Xml.h\"\n#include <vector>\n");
        // down the chain, and the game on top of it all
        Write("src/gameplay/Ok.cpp", "#include \"ui/ArenaHUD.h\"\n#include \"framework/CSOA.h\"\n");
        Write("src/game/Ok.cpp", "#include \"gameplay/CSaw.h\"\n");
        Write("tests/app/Ok.cpp", "#include <nlohmann/json.hpp>\n");  // tests are not checked
    }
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

TEST_F(CheckLayers, AnEngineModuleIncludingOneAboveItFailsNamingBothAndTheLine) {
    struct Case {
        const char* file;
        const char* include;
        const char* message;
    };
    const Case cases[] = {
        {"src/engine/core/Up.h", "#include \"engine/scene/Ref.h\"", "engine module core includes engine module scene"},
        {"src/engine/scene/Up.cpp", "#include \"engine/physics/PhysicsWorld.h\"",
         "engine module scene includes engine module physics"},
        {"src/engine/context/Up.h", "# include <engine/platform/Window.h>",
         "engine module context includes engine module platform"},
        {"src/engine/audio/Up.cpp", "#include \"engine/sound/AudioSource.h\"",
         "engine module audio includes engine module sound"},
        // a folder nobody placed in the order
        {"src/engine/newthing/New.h", "#include \"engine/core/Status.h\"",
         "engine module newthing is not in the engine order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        Write(c.file, std::string("// one line first\n") + c.include + "\n");
        std::string output;
        EXPECT_EQ(Run(output), 1) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        if (std::string(c.message).find("not in") == std::string::npos) {
            EXPECT_NE(output.find(std::string(c.file) + ":2:"), std::string::npos) << output;
        }
    }
}

}  // namespace
