#pragma once

#include <filesystem>

namespace tavo {

// The folders the application keeps its files in. Each call creates the folder
// when missing (with its missing parents), owner-only (0700).
struct ApplicationFolders {
    // $XDG_DATA_HOME/Pictavo (default ~/.local/share/Pictavo): configuration
    // files, the ledger, "Staging" and "Logs".
    static std::filesystem::path applicationSupport();

    // $XDG_CONFIG_HOME (default ~/.config): the user's preferences folder, where
    // other components keep their own preference folders.
    static std::filesystem::path preferences();

    // $XDG_CONFIG_HOME/Pictavo: the application's own settings (user defaults).
    static std::filesystem::path configuration();

    // $XDG_RUNTIME_DIR/Pictavo, or $XDG_CACHE_HOME/Pictavo (default
    // ~/.cache/Pictavo) without a runtime folder: short-lived work files that
    // may hold the user's data, such as a log archive on its way to support.
    // Never the shared temporary folder, where others could read or plant them.
    static std::filesystem::path temporary();

    // For files that must live somewhere even when `preferred` (one of the
    // folders above) cannot be made: `preferred`, else "Pictavo-<uid>" in the
    // system's temporary folder when that is this user's own, else a new
    // folder made there for this process. Always owner-only, never a folder
    // another user made. Throws only when not even that can be made.
    static std::filesystem::path orPrivateTemporary(std::filesystem::path (*preferred)());

    // Creates `folder` and its missing parents; the folders this call creates are
    // owner-only and `folder` itself is made owner-only. A `folder` that belongs
    // to another user is refused. Throws filesystem_error.
    static void createPrivateFolder(const std::filesystem::path& folder);
};

}  // namespace tavo
