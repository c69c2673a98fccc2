// Kill tests of durable stores: a forked writer reports each value it has stored over a pipe,
// the parent kills it with SIGKILL at a chosen point and then checks that every reported value
// survived. Shared by the preference store's and the analytics queue's tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>

namespace test {

/// Where to kill the writer: after this many reports, then after a further pause.
struct KillCase {
    const char* label;
    int reports_before_kill;
    int then_wait_us;  // lets the kill land at an arbitrary point of a write
};

/// The child's side: reports that value `index` is stored. False when the parent is gone.
inline bool WriteReport(int fd, int index) {
    return ::write(fd, &index, sizeof index) == static_cast<ssize_t>(sizeof index);
}

/// The parent's side: reads one reported index; false at end of stream.
inline bool ReadReport(int fd, int& index) {
    char* out = reinterpret_cast<char*>(&index);
    std::size_t got = 0;
    while (got < sizeof index) {
        ssize_t n = ::read(fd, out + got, sizeof index - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

/// Forks `writer(report_fd)`, which writes and reports until killed and must end with _exit;
/// kills it as `c` says and returns the last index it reported (-1 for none). Use with
/// ASSERT_NO_FATAL_FAILURE: a child that ends on its own fails the test.
inline void RunAndKill(const KillCase& c, const std::function<void(int report_fd)>& writer, int& last_reported) {
    last_reported = -1;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        writer(fds[1]);
        ::_exit(6);  // the writer must not return into the test framework
    }
    ::close(fds[1]);
    int index = 0;
    while (last_reported + 1 < c.reports_before_kill && ReadReport(fds[0], index)) last_reported = index;
    if (c.then_wait_us > 0) ::usleep(static_cast<useconds_t>(c.then_wait_us));
    ::kill(child, SIGKILL);
    while (ReadReport(fds[0], index)) last_reported = index;  // reports already in the pipe
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended on its own with status " << WEXITSTATUS(status);
    ASSERT_GE(last_reported, c.reports_before_kill - 1);
}

}  // namespace test
