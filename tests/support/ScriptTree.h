// A scratch source tree for the tests of the repository's check scripts: files written into it,
// and one of scripts/ run on it with its output and exit code.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace testsupport {

class ScriptTree : public ::testing::Test {
protected:
    /// `script` is a file of scripts/, `name` tells this test's tree from the others'.
    ScriptTree(std::string script, const std::string& name)
        : root(std::filesystem::path(::testing::TempDir()) / (name + "_" + std::to_string(::getpid()))),
          script_(std::move(script)) {}
    void TearDown() override { std::filesystem::remove_all(root); }

    void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    /// Runs the script on the tree; returns its exit code and fills `output` (stdout and stderr).
    int Run(std::string& output) {
        const std::string command = std::string(SA_SOURCE_DIR) + "/scripts/" + script_ + " " + root.string() + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::filesystem::path root;

private:
    std::string script_;
};

}  // namespace testsupport
