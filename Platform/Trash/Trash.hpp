#pragma once

#include "TavoRuntime/Clock.hpp"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavo {

// Why an item could not be moved to the Trash; what() is the text shown.
class TrashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's Trash as desktops share it: a "files" folder holding the trashed
// items and an "info" folder holding one "<name>.trashinfo" record per item
// (its original path, percent-encoded, and the local deletion time). Items on
// the file system of the home trash go there; items on another file system go
// to that volume's "$topdir/.Trash/$uid" (when the administrator made a sticky
// ".Trash") or "$topdir/.Trash-$uid", so that trashing never copies data
// across file systems. Stateless apart from its settings; use from any thread.
class Trash {
public:
    // The home trash "$XDG_DATA_HOME/Trash" (default ~/.local/share/Trash).
    Trash();
    // A trash rooted at `homeTrash`, dating records with `clock` (tests).
    explicit Trash(std::filesystem::path homeTrash, std::shared_ptr<Clock> clock = Clock::system());

    const std::filesystem::path& homeTrash() const { return homeTrash_; }

    // Moves the item (a file, link or folder; a link is trashed itself, not its
    // target) into the trash of its file system and answers where it went.
    // Throws TrashError when the item is missing, when its file system offers
    // no usable trash, or when the move fails; the item then stays in place.
    std::filesystem::path trashItem(const std::filesystem::path& item) const;

    // The "Path=" value of a record: bytes other than unreserved characters and
    // "/" percent-encoded.
    static std::string encodePath(std::string_view path);

private:
    std::filesystem::path homeTrash_;
    std::shared_ptr<Clock> clock_;
};

}  // namespace tavo
