/*
 * Reads the operating system version from os-release files. current opens the listed files in
 * order and uses only the first one that opens. versionID takes that file's last VERSION_ID
 * assignment, unquoted as a shell would, and parse keeps up to three leading dot-separated digit
 * runs as strings. A readable file without a usable version gives 0.0.0; later files are not
 * tried.
 */
#include "Platform/DeviceInfo/OperatingSystemVersion.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tavo {

namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// An os-release value: shell-style, either bare or in single or double quotes,
// with backslash escapes inside double quotes.
std::string unquoted(std::string_view value) {
    // Single-quoted values are taken literally, with no escapes.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string result;
        const std::string_view inner = value.substr(1, value.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            // A backslash is dropped and the character after it is kept, so "1\.2" gives "1.2". A
            // backslash at the very end is kept as written.
            if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
            result.push_back(inner[i]);
        }
        return result;
    }
    // A bare value, or one quoted at one end only, stays as written.
    return std::string(value);
}

}  // namespace

std::vector<std::filesystem::path> OperatingSystemVersion::defaultReleaseFiles() {
    return {"/etc/os-release", "/usr/lib/os-release"};
}

OperatingSystemVersion OperatingSystemVersion::current(const std::vector<std::filesystem::path>& releaseFiles) {
    for (const auto& file : releaseFiles) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (const auto id = versionID(text)) {
            if (const auto version = parse(*id)) return *version;
        }
        // The first file that opens decides, even when it yields no version.
        return {};
    }
    return {};
}

std::optional<OperatingSystemVersion> OperatingSystemVersion::parse(std::string_view versionText) {
    std::vector<std::string> components;
    std::size_t i = 0;
    // At most three components; a component starts only at a digit.
    while (components.size() < 3 && i < versionText.size() && isDigit(versionText[i])) {
        const std::size_t start = i;
        while (i < versionText.size() && isDigit(versionText[i])) ++i;
        components.emplace_back(versionText.substr(start, i - start));
        // The dot must be followed by a digit, so "40." ends after "40" and "13.1~beta" ends at
        // the "~".
        if (i + 1 < versionText.size() && versionText[i] == '.' && isDigit(versionText[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    if (components.empty()) return std::nullopt;
    OperatingSystemVersion version;
    version.majorVersion = components[0];
    if (components.size() > 1) version.minorVersion = components[1];
    if (components.size() > 2) version.patchVersion = components[2];
    return version;
}

std::optional<std::string> OperatingSystemVersion::versionID(std::string_view osReleaseText) {
    std::optional<std::string> result;
    // getline splits on "\n" only; a trailing "\r" is removed by trimmed below.
    std::istringstream lines{std::string(osReleaseText)};
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view entry = trimmed(line);
        if (entry.empty() || entry.front() == '#') continue;
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        // The whole trimmed key must match, so VERSION_ID_LIKE is passed over.
        if (trimmed(entry.substr(0, equals)) != "VERSION_ID") continue;
        // A later assignment wins, as when the file is sourced by a shell.
        result = unquoted(trimmed(entry.substr(equals + 1)));
    }
    return result;
}

}  // namespace tavo
