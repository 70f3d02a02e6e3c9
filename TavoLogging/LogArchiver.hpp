#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace tavo {

class LogArchiverError : public std::exception {
public:
    enum class Case { coordination, copy };

    LogArchiverError(Case which, std::string description);
    Case which() const { return case_; }
    const std::string& description() const { return description_; }
    // "Could not build the zip file: …" / "Could not save the zip file: …"
    const char* what() const noexcept override { return text_.c_str(); }

private:
    Case case_;
    std::string description_;
    std::string text_;
};

// Zips a folder for export.
struct LogArchiver {
    // Writes a zip archive of `folder` (its files and sub-folders under
    // "<folder name>/<relative path>") to `destination`. The archive is built
    // beside the destination and renamed over it only when complete, so an
    // existing file there survives any failure. Throws LogArchiverError:
    // coordination when the archive cannot be built, copy when it cannot be
    // put in place.
    static void zip(const std::filesystem::path& folder, const std::filesystem::path& destination);
};

}  // namespace tavo
