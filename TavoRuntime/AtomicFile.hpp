#pragma once

#include <filesystem>
#include <string_view>

namespace tavo {

// Replaces `path` with `contents` so that a reader sees either the old or the
// new file, never a mix, and the new one survives a crash once this returns:
// a temporary file in the same folder is written, synchronised to disk and
// renamed over the target, then the folder is synchronised. The temporary file
// is removed on failure. New files get `permissions` (owner read/write by default).
// Throws std::filesystem::filesystem_error naming the failed step.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);

// Creates `path` as an empty owner-only (0600) file unless something is there
// already, so that a library which would create it readable by everyone
// (SQLite for a database and its -wal and -shm files) opens ours instead.
// Failures are left to the library's own open, which reports them.
void createPrivateFileIfMissing(const std::filesystem::path& path);

}  // namespace tavo
