#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavo {

// A file of Pictavo's own that could not be used at start: which file, where,
// and why. Its texts name the file and what it means for the user, for the
// start-up note and the tray panel alike.
struct DamagedFileNotice {
    enum class File : std::uint8_t {
        ledger,       // "ledger.sqlite": imports and runs are kept in memory only
        cameras,      // "cameras.json": cameras are kept in memory only
        destination,  // "destination.json": imports wait until a destination is chosen
    };

    File file;
    std::filesystem::path path;
    // The error's description.
    std::string reason;

    // The start-up note: the fixed opening of its kind, the reason, then the
    // file and what it means for the user.
    std::string note() const;
    // The panel's shorter line: the file and what it means, without the reason.
    std::string panelMessage() const;

    friend bool operator==(const DamagedFileNotice&, const DamagedFileNotice&) = default;
};

}  // namespace tavo
