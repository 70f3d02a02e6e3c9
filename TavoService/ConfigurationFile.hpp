#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// True when something exists at `path`. A path that cannot be examined (a
// folder without search permission, say) counts as existing, so that the read
// reports why instead of the store starting empty and overwriting the file.
bool configurationFileExists(const std::filesystem::path& path);

// The whole file. Throws std::filesystem::filesystem_error naming the path.
std::string readConfigurationFile(const std::filesystem::path& path);

// How a store's log lines name it and its file.
struct ConfigurationFileWording {
    std::string_view subject;       // "camera": "Camera store", "No camera file at …", "Camera file at …"
    std::string_view whenNoFile;    // what the store starts with when the file is missing
};

// The store's start-up read: logs under `function` that the store is kept in
// memory (no path) or that no file is there, and returns false; otherwise reads
// the file, hands its text to `decode` and returns true. A read or decode
// failure is logged with the path and rethrown, so a file that exists but
// cannot be used is never silently replaced.
bool loadConfigurationFile(const std::optional<std::filesystem::path>& path, const ConfigurationFileWording& wording,
                           const char* function, const std::function<void(std::string_view contents)>& decode);

}  // namespace tavo
