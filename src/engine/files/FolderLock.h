// An exclusive lock on a folder for the life of a program, so that two programs never write one
// data folder at the same time.
#pragma once

#include <string>

#include "engine/core/Status.h"

namespace engine {

/// Holds the lock while it lives; the operating system drops it when the process ends, however
/// it ends (a killed program leaves no stale lock). Move-only. The lock is the file
/// "<folder>/.lock" (flock, exclusive), which also names the holder's process id.
class FolderLock {
public:
    /// Takes the lock at once or fails, naming the folder and, when known, the holder's process:
    /// a second program on the folder must stop rather than wait. The folder must exist. On
    /// failure nothing is written.
    [[nodiscard]] static Result<FolderLock> Acquire(const std::string& folder);

    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool IsHeld() const { return fd_ >= 0; }

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    void Release();

    int fd_ = -1;
};

}  // namespace engine
