// Runs the real sawarena program (SA_SAWARENA_BIN, set by the test build) with arguments and
// collects its exit code and output, for the tests that drive it from outside. Every run is
// bounded by a wall-clock limit: a program that never ends (a saw that never dies, a wait that
// never returns) is killed with its whole process group and fails the calling test with a message,
// rather than holding the test run until CTest's own time-out.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace testsupport {

/// Wall-clock seconds one program run may take by default; a sanitizer build on a loaded
/// two-core machine plays the longest runs of the tests in well under this.
constexpr double kProgramTimeLimitSec = 240.0;

struct SawarenaResult {
    int exit_code = -1;  // the exit code; 128 + N when signal N ended the program
    std::string output;  // stdout and stderr together
    bool timed_out = false;
};

/// Runs `command` through /bin/sh (stdout and stderr captured together) in a process group of
/// its own; past `limit_sec` the group is killed and the test fails naming the command.
inline SawarenaResult RunShellCommand(const std::string& command, double limit_sec = kProgramTimeLimitSec) {
    SawarenaResult r;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return r;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        const std::string line = command + " 2>&1";
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also here: the group exists whichever side runs first
    ::close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_sec);
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every writer closed its end: the program (and what it started) ended
        r.output.append(buf, static_cast<size_t>(n));
    }
    if (r.timed_out) ::kill(-pid, SIGKILL);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    if (r.timed_out) {
        ADD_FAILURE() << "the program ran over its time limit of " << limit_sec << " s and was killed: " << command
                      << "\n--- its output so far (last 3000 bytes):\n"
                      << (r.output.size() > 3000 ? r.output.substr(r.output.size() - 3000) : r.output);
    }
    return r;
}

/// sawarena with `args` (shell words), under the time limit.
inline SawarenaResult RunSawarena(const std::string& args, double limit_sec = kProgramTimeLimitSec) {
    return RunShellCommand(std::string(SA_SAWARENA_BIN) + " " + args, limit_sec);
}

}  // namespace testsupport
