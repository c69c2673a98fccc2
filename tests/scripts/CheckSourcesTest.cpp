// scripts/check-sources.sh run on a small tree: a source file that its folder's CMakeLists.txt
// does not list fails the check, named with the list it is missing from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ScriptTree.h"

namespace {

namespace fs = std::filesystem;

class CheckSources : public testsupport::ScriptTree {
protected:
    CheckSources() : ScriptTree("check-sources.sh", "check_sources") {}
    void SetUp() override {
        fs::remove_all(root);
        Write("src/ui/CMakeLists.txt", "sa_layer_library(ui\n  CHud.cpp\n  parts/CBar.cpp\n)\n");
        Write("src/ui/CHud.cpp", "");
        Write("src/ui/parts/CBar.cpp", "");
        Write("src/engine/CMakeLists.txt", "add_library(engine STATIC\n  core/Log.cpp\n)\n");
        Write("src/engine/core/Log.cpp", "");
        Write("tests/CMakeLists.txt", "set(SA_TESTS_ui\n  ui/HudTest.cpp\n)\n");
        Write("tests/ui/HudTest.cpp", "");
        Write("tests/support/TestMain.cpp", "");  // support files are named where they are used
    }
};

TEST_F(CheckSources, ATreeWhoseFilesAreAllListedPasses) {
    std::string output;
    EXPECT_EQ(Run(output), 0) << output;
}

TEST_F(CheckSources, AnUnlistedFileFailsNamingItsList) {
    const struct {
        const char* file;
        const char* list;
    } cases[] = {
        {"src/ui/CNew.cpp", "src/ui/CMakeLists.txt"},
        {"src/ui/parts/CHud.cpp", "src/ui/CMakeLists.txt"},  // the same name in another folder
        {"src/engine/nav/Nav.cpp", "src/engine/CMakeLists.txt"},
        {"tests/ui/NewTest.cpp", "tests/CMakeLists.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        Write(c.file, "");
        std::string output;
        EXPECT_EQ(Run(output), 1) << output;
        EXPECT_NE(output.find(std::string(c.file) + " (not in " + c.list + ")"), std::string::npos) << output;
    }
}

}  // namespace
