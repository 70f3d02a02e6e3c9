#pragma once

// The application as a login item: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/pictavo.desktop) that starts the program when
// the user logs in.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavo {

class PlatformLoginItem {
public:
    // `autostartFolder` defaults to $XDG_CONFIG_HOME/autostart, `program` to
    // this process's executable.
    PlatformLoginItem();
    PlatformLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program);

    // Writes the entry; throws std::system_error when it cannot.
    void registerItem() const;
    // Removes the entry (an absent entry is no error); throws std::system_error
    // when it cannot.
    void unregisterItem() const;
    // True when the entry exists and is not hidden.
    bool isRegistered() const;

    const std::filesystem::path& entryFile() const { return entry_; }

    // The entry's text for `program`.
    static std::string entryText(const std::filesystem::path& program);
    // A path as one argument of a desktop entry's Exec key.
    static std::string quoteExecArgument(std::string_view argument);

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
};

}  // namespace tavo
