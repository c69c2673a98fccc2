// File helpers of the engine: whole-file reads, crash-safe whole-file replacement, folders, and
// the user's data folder. POSIX only (the desktop build); every error message names the path.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Status.h"

namespace engine {

/// Replaces the file at `path` with `bytes` so that a crash or kill at any moment leaves either
/// the old file or the new one, never a mix: writes a temporary file in the same folder, flushes
/// it to disk, renames it over `path`, then flushes the folder. Creates missing parent folders.
/// A killed writer may leave a stray ".<name>.tmp-XXXXXX" file beside the target; it is never
/// read. New files get mode 0644. Concurrent writers of one path each replace it whole.
Status WriteFileAtomic(const std::string& path, std::string_view bytes);

/// The whole file as bytes (no newline conversion).
Result<std::string> ReadFile(const std::string& path);

/// True when `path` names a regular file (symbolic links followed); folders give false.
bool FileExists(const std::string& path);

/// Creates `path` and its missing parents; an existing folder is fine.
Status CreateDirectories(const std::string& path);

/// The folder of the user's data for `app_name`: $XDG_DATA_HOME/app_name when that is an
/// absolute path, else $HOME/.local/share/app_name (e.g. "/home/ann/.local/share/SawArena").
/// Only computes the path; does not create it.
std::string DefaultDataDir(std::string_view app_name);

/// rename() that fails with EEXIST instead of replacing `to`: 0, or the errno of the failure.
/// Linux's renameat2 where the file system has it, else a hard link and an unlink (the
/// browser's file system, some network file systems).
int RenameNoReplace(const std::string& from, const std::string& to);

/// Makes the files written so far durable where the platform does not on its own: nothing on
/// the desktop (the OS keeps what a program wrote); in a browser the page's stored files
/// (IndexedDB) are brought up to date. The database helper calls it after every commit.
void PersistFileWrites();

}  // namespace engine
