#pragma once

#include "FolderDestination/FolderFileManager.hpp"

#include "Platform/Trash/Trash.hpp"

#include <memory>

namespace tavo {

// The folder destination's file operations on the real file system. Removed
// files go to the given Trash. Holds no state beyond it; use from any thread.
class SystemFolderFileManager : public FolderFileManager {
public:
    SystemFolderFileManager();
    explicit SystemFolderFileManager(Trash trash);

    // One shared instance on the user's Trash.
    static std::shared_ptr<FolderFileManager> shared();

    Bytes bookmarkData(const std::filesystem::path& folder) override;
    ResolvedBookmark resolveBookmarkData(const Bytes& bookmark) override;
    bool startAccessingSecurityScopedResource(const std::filesystem::path& folder) override;

    bool fileExists(const std::filesystem::path& path) override;
    ItemKind itemKind(const std::filesystem::path& path) override;
    bool isWritableFile(const std::filesystem::path& path) override;
    std::optional<std::filesystem::path> resolvingSymlinks(const std::filesystem::path& path) override;
    std::optional<std::vector<FolderItem>> enumerate(const std::filesystem::path& root) override;

    void createDirectory(const std::filesystem::path& folder) override;
    void removeItem(const std::filesystem::path& path) override;
    void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void copyItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void applyNewFileMode(const std::filesystem::path& path) override;
    void setDates(const std::filesystem::path& path, Date date) override;
    void synchronizeFile(const std::filesystem::path& path) override;
    std::vector<std::filesystem::path> partialFiles(const std::filesystem::path& folder) override;
    std::string contentDigest(const std::filesystem::path& path) override;
    std::optional<std::int64_t> fileSize(const std::filesystem::path& path) override;
    std::optional<std::string> importKey(const std::filesystem::path& path) override;
    bool setImportKey(const std::filesystem::path& path, const std::string& key) override;
    void trashItem(const std::filesystem::path& path) override;

    // The extended attribute that holds a delivered file's import key.
    static constexpr const char* importKeyAttribute = "user.pictavo.import-key";

private:
    Trash trash_;
};

}  // namespace tavo
