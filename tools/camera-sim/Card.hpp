#pragma once
// The simulated memory card: day folders holding files. Files come from a
// folder on disk, or are generated: a generated file's body is a pure function
// of its name and the offset, so cards of many gigabytes need no disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace camsim {

struct CardFile {
    std::uint32_t handle = 0;
    std::uint32_t folderHandle = 0;
    std::string name;
    std::uint64_t bodySize = 0;      // bytes the body really has
    std::uint64_t reportedSize = 0;  // bytes the camera claims (differs only under a fault)
    std::string captureDate;         // "YYYYMMDDThhmmss"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t format = 0;
    std::optional<std::filesystem::path> path; // none: generated body
};

struct CardFolder {
    std::uint32_t handle = 0;
    std::string name; // "YYYY-MM-DD"
    std::vector<std::uint32_t> files;
};

class CardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GenerateOptions {
    std::uint32_t count = 0;
    std::uint32_t filesPerDay = 10;
    std::optional<std::uint64_t> fileSize; // every generated file this large
    std::optional<std::uint64_t> bigFile;  // one more file of this size
};

class Card {
public:
    // Folder handles start here; file handles count from 1.
    static constexpr std::uint32_t kFirstFolderHandle = 0x80000001;

    // Each sub-folder of root is a day folder; its regular files are its
    // contents. Anything else is skipped. Throws CardError when root cannot be read.
    static Card fromFolder(const std::filesystem::path& root);
    static Card generate(const GenerateOptions& options);
    // One line per file: "FOLDER/NAME SIZE [YYYYMMDDThhmmss]"; bodies generated.
    static Card fromManifest(const std::filesystem::path& manifest);

    // Adds files whose names try to escape a download folder.
    void addHostileNames();
    // Makes every file claim more bytes than its body has.
    void misreportSizes(std::uint64_t extra);

    const std::vector<CardFolder>& folders() const { return folders_; }
    const std::vector<CardFile>& files() const { return files_; }
    const CardFolder* folder(std::uint32_t handle) const;
    const CardFile* file(std::uint32_t handle) const;

    // Copies up to out.size() bytes of the body from offset; answers the count
    // (0 at or past the end). Throws CardError when a file on disk cannot be read.
    std::size_t read(const CardFile& file, std::uint64_t offset, std::span<std::uint8_t> out) const;

    // Writes the whole card as day folders under dir (for cross-checks).
    void exportTo(const std::filesystem::path& dir) const;

private:
    CardFolder& folderNamed(const std::string& name);
    void addFile(CardFolder& folder, CardFile file);

    std::vector<CardFolder> folders_;
    std::vector<CardFile> files_;
};

// The generated body byte stream of a file name.
void generateBody(const std::string& name, std::uint64_t offset, std::span<std::uint8_t> out);

std::uint16_t formatForName(const std::string& name);

} // namespace camsim
