// scripts/check-sources.sh run on a small tree: a source file that its folder's CMakeLists.txt
// does not list fails the check, named with the list it is missing from.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CheckSources : public ::testing::Test {
protected:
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
    void TearDown() override { fs::remove_all(root); }
    void Write(const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    int Run(std::string& output) {
        const std::string command = std::string(SA_SOURCE_DIR) + "/scripts/check-sources.sh " + root.string() + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const fs::path root = fs::path(::testing::TempDir()) / ("check_sources_" + std::to_string(::getpid()));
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
