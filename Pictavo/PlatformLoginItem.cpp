/*
 * Keeps an XDG autostart entry, pictavo.desktop, that launches the program. The default
 * constructor takes the folder from the environment and the executable from the running process.
 * registerItem writes the entryText output atomically, unregisterItem deletes it, and isRegistered
 * reads it back.
 */
#include "Pictavo/PlatformLoginItem.hpp"

#include "TavoRuntime/AtomicFile.hpp"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tavo {
namespace {

// XDG_CONFIG_HOME counts only as an absolute path: a value such as cfg falls through to
// HOME/.config/autostart.
std::filesystem::path defaultAutostartFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::filesystem::path(config) / "autostart";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "autostart";
}

// The /proc/self/exe link names the running binary; if it cannot be read, Qt's application path is
// used.
std::filesystem::path currentProgram() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return exe;
    return QCoreApplication::applicationFilePath().toStdString();
}

}  // namespace

PlatformLoginItem::PlatformLoginItem() : PlatformLoginItem(defaultAutostartFolder(), currentProgram()) {}

PlatformLoginItem::PlatformLoginItem(std::filesystem::path autostartFolder, std::filesystem::path program)
    : entry_(std::move(autostartFolder) / "pictavo.desktop"), program_(std::move(program)) {}

std::string PlatformLoginItem::quoteExecArgument(std::string_view argument) {
    // Desktop entry Exec rules: the argument goes in double quotes with ", `, $
    // and \ escaped by a backslash; a literal % is written %%. The key's value
    // is then escaped once more as a string value, which doubles each backslash.
    std::string quoted = "\"";
    for (char c : argument) {
        // Under the Exec rules a backslash needs a backslash, and string-value escaping doubles
        // both, so one becomes four.
        if (c == '\\') {
            quoted += "\\\\\\\\";
            continue;
        }
        // Example: the input a"b% comes out as "a\\"b%%", with two backslashes before the quote
        // and the percent doubled.
        if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
        if (c == '%') quoted += '%';
        // A line break cannot stay inside one Exec line, so it becomes a space.
        if (c == '\n' || c == '\r') {
            quoted += ' ';
            continue;
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string PlatformLoginItem::entryText(const std::filesystem::path& program) {
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=Pictavo\n"
         << "Comment=Imports photos and videos from your cameras\n"
         << "Exec=" << quoteExecArgument(program.string()) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    return text.str();
}

void PlatformLoginItem::registerItem() const {
    std::error_code error;
    std::filesystem::create_directories(entry_.parent_path(), error);
    if (error) throw std::system_error(error, "Could not create " + entry_.parent_path().string());
    const auto text = entryText(program_);
    writeFileAtomically(entry_, text);
}

void PlatformLoginItem::unregisterItem() const {
    std::error_code error;
    // remove with an error code reports no error for a missing file, so an absent entry is not an
    // error here.
    std::filesystem::remove(entry_, error);
    if (error) throw std::system_error(error, "Could not remove " + entry_.string());
}

bool PlatformLoginItem::isRegistered() const {
    std::ifstream in(entry_);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Only these exact lines count; any other readable entry means registered.
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

}  // namespace tavo
