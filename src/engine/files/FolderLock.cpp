// FolderLock over flock(2) on "<folder>/.lock".
#include "engine/files/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace engine {

namespace {

/// The process id the holder wrote into the lock file, or "" when there is none to read.
std::string HolderOf(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return {};
    std::string text(buffer, static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
    return text;
}

}  // namespace

Result<FolderLock> FolderLock::Acquire(const std::string& folder) {
    const std::string path = folder + "/.lock";
    // No O_TRUNC: a second program must not touch the holder's file before it knows.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return Result<FolderLock>::Error("cannot lock the folder " + folder + ": cannot open " + path + ": " +
                                         std::strerror(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        std::string message;
        if (err == EWOULDBLOCK) {
            const std::string holder = HolderOf(fd);
            message = "the folder " + folder + " is in use by another program" +
                      (holder.empty() ? std::string() : " (process " + holder + ")") +
                      "; only one program may use it at a time";
        } else {
            message = "cannot lock the folder " + folder + ": " + std::strerror(err);
        }
        ::close(fd);
        return Result<FolderLock>::Error(std::move(message));
    }
    // Ours now: say who holds it, for the message of the next one to try.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds without the note; only the other program's message is poorer.
    }
    return FolderLock(fd);
}

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FolderLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // drops the flock; the file stays (removing it would race the next holder)
    fd_ = -1;
}

}  // namespace engine
