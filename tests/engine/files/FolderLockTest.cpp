// FolderLock: one holder at a time, across processes, named in the refusal; released by exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/files/FolderLock.h"
#include "engine/prefs/PrefTestSupport.h"

namespace engine {
namespace {

/// Runs `body` in a child process and returns its exit code (-1 when it did not exit).
template <class Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(FolderLock, ASecondHolderIsRefusedWithTheFolderAndTheHolderNamed) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    Result<FolderLock> first = FolderLock::Acquire(folder);
    ASSERT_TRUE(first) << first.Message();

    // Another process, as a second program would be.
    const std::string want =
        "the folder " + folder + " is in use by another program (process " + std::to_string(::getpid()) + ")";
    EXPECT_EQ(InChild([&] {
                  Result<FolderLock> second = FolderLock::Acquire(folder);
                  if (second) return 1;
                  return second.Message().find(want) == std::string::npos ? 2 : 0;
              }),
              0);
    // Within one process too: a second lock is a second open of the file.
    EXPECT_FALSE(FolderLock::Acquire(folder));

    FolderLock moved = std::move(first).Value();
    EXPECT_TRUE(moved.IsHeld());
    moved = FolderLock();  // released
    EXPECT_EQ(InChild([&] { return FolderLock::Acquire(folder) ? 0 : 1; }), 0);
}

TEST(FolderLock, AHolderThatDiesLeavesNoStaleLock) {
    test::TempDir dir;
    const std::string folder = dir.Path().string();
    // The child takes the lock and ends without releasing it.
    EXPECT_EQ(InChild([&] {
                  Result<FolderLock> lock = FolderLock::Acquire(folder);
                  if (!lock) return 1;
                  new FolderLock(std::move(lock).Value());  // never destroyed: only the exit drops it
                  return 0;
              }),
              0);
    EXPECT_TRUE(FolderLock::Acquire(folder));
}

TEST(FolderLock, AMissingFolderIsAnErrorNamingIt) {
    test::TempDir dir;
    const std::string folder = dir.File("no/such");
    Result<FolderLock> lock = FolderLock::Acquire(folder);
    ASSERT_FALSE(lock);
    EXPECT_NE(lock.Message().find(folder), std::string::npos) << lock.Message();
}

}  // namespace
}  // namespace engine
