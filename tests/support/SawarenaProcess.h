// Runs the real sawarena program (SA_SAWARENA_BIN, set by the test build) with arguments and
// collects its exit code and output, for the tests that drive it from outside.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testsupport {

struct SawarenaResult {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

inline SawarenaResult RunSawarena(const std::string& args) {
    const std::string cmd = std::string(SA_SAWARENA_BIN) + " " + args + " 2>&1";
    SawarenaResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
