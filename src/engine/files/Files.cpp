// File helpers on POSIX: atomic replacement through a synced temporary file and rename.
#include "engine/files/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

Status Failure(std::string_view what, const std::string& path, int err) {
    return Status::Error(std::string(what) + " '" + path + "': " + ErrnoText(err));
}

/// Writes all of `bytes`, going on after short writes and signals.
int WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

/// Makes the rename durable. Some file systems cannot sync a folder (EINVAL); the file itself is
/// already synced there, which is the best they offer.
int SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
    ::close(fd);
    return err;
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    if (target.filename().empty()) return Status::Error("cannot write '" + path + "': not a file name");
    std::string folder = target.parent_path().string();
    if (folder.empty()) folder = ".";
    if (Status made = CreateDirectories(folder); !made) {
        return Status::Error("cannot write '" + path + "': " + made.Message());
    }

    // Same folder as the target, so the rename stays within one file system and is atomic.
    std::string temp = folder + "/." + target.filename().string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failure("cannot create a temporary file for", path, errno);

    auto abandon = [&](std::string_view what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Failure(what, path, err);
    };
    // mkostemp makes the file private (0600); a data file is normally readable by its owner's tools.
    if (::fchmod(fd, 0644) != 0) return abandon("cannot set the mode of", errno);
    if (int err = WriteAll(fd, bytes)) return abandon("cannot write", err);
    // Without this sync the rename may reach the disk before the data, leaving an empty file.
    if (::fsync(fd) != 0) return abandon("cannot flush", errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return Failure("cannot write", path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return Failure("cannot replace", path, err);
    }
    if (int err = SyncFolder(folder)) return Failure("cannot flush the folder of", path, err);
    return Status::Ok();
}

Result<std::string> ReadFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result<std::string>::Error(Failure("cannot open", path, errno));
    std::string contents;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) contents.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return Result<std::string>::Error(Failure("cannot read", path, err));
        }
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return contents;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status CreateDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return Status::Error("cannot create folder '" + path + "': " + ec.message());
    // create_directories reports success when `path` exists, even as a file.
    if (!std::filesystem::is_directory(path, ec)) {
        return Status::Error("cannot create folder '" + path + "': a file is in the way");
    }
    return Status::Ok();
}

std::string DefaultDataDir(std::string_view app_name) {
#ifdef __EMSCRIPTEN__
    // the page mounts its IndexedDB-backed folder at /data before the program starts
    return "/data/" + std::string(app_name);
#endif
    std::string base;
    // The XDG rules say a relative $XDG_DATA_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
            home = h;
        } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        } else {
            home = ".";
        }
        base = home + "/.local/share";
    }
    return base + "/" + std::string(app_name);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef __EMSCRIPTEN__
    // The page's file system has no hard links; it is one program's alone (a tab keeps its own
    // copy of the stored files), so nothing can come between the look and the rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) return errno;
    return 0;
}

#ifdef __EMSCRIPTEN__
// The page's Module.sawPersist (engine/platform/web/index.html) syncs the IDBFS folder to
// IndexedDB, one sync at a time, with one more queued when writes come during a sync.
void PersistFileWrites() {
    EM_ASM({
        if (Module.sawPersist) Module.sawPersist();
    });
}
#else
void PersistFileWrites() {}
#endif

}  // namespace engine
