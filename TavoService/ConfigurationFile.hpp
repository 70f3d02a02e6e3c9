#pragma once

#include <filesystem>
#include <string>

namespace tavo {

// True when something exists at `path`. A path that cannot be examined (a
// folder without search permission, say) counts as existing, so that the read
// reports why instead of the store starting empty and overwriting the file.
bool configurationFileExists(const std::filesystem::path& path);

// The whole file. Throws std::filesystem::filesystem_error naming the path.
std::string readConfigurationFile(const std::filesystem::path& path);

}  // namespace tavo
