/*
 * Builds folder destination configurations from the folder the user chose, and builds destinations
 * back from stored configurations. configuration() standardizes the chosen path, requires that it
 * name a folder and yield a bookmark, then stores the kind, display name, bookmark with path, and
 * layout option. makeDestination() checks the kind and the directory location of a stored
 * configuration, reads the layout option back and builds a FolderDestination on this provider's
 * file manager. Each refusal is logged to the folder category and thrown as an unavailable
 * destination error.
 */
#include "FolderDestination/FolderDestinationProvider.hpp"

#include "FolderDestination/FolderDestination.hpp"
#include "FolderDestination/FolderDestinationLog.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"

#include "TavoLogging/AppLogger.hpp"

#include "TavoRuntime/UnicodeText.hpp"

namespace tavo {
namespace fs = std::filesystem;

namespace {

// An absolute path without "." and ".." components or a trailing "/".
fs::path standardized(const fs::path& folder) {
    // Falls back to the path as given when no absolute form can be made; "/media/card/Photos/./"
    // becomes "/media/card/Photos", and a lone "/" keeps its slash.
    std::error_code ignored;
    fs::path absolute = fs::absolute(folder, ignored);
    if (absolute.empty()) absolute = folder;
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

FolderDestinationProvider::FolderDestinationProvider(FolderLayout layout, std::shared_ptr<FolderFileManager> fileManager)
    : layout_(layout), fileManager_(fileManager ? std::move(fileManager) : SystemFolderFileManager::shared()) {}

ImportDestinationKind FolderDestinationProvider::kind() const { return ImportDestinationKind{std::string(FolderDestination::kindName)}; }

std::string FolderDestinationProvider::folderDisplayName(const fs::path& folder) {
    const std::string last = lastPathComponent(folder.string());
    // The file-system root has no useful last component, so its whole path is shown;
    // "/media/card/Photos" shows "Photos".
    return last.empty() || last == "/" ? folder.string() : last;
}

DestinationConfiguration FolderDestinationProvider::configuration(const fs::path& forDirectory) const {
    const fs::path folder = standardized(forDirectory);
    const std::string path = folder.string();
    // The kind check, which follows links, comes before the bookmark, so a plain file or a missing
    // path never gets one.
    if (fileManager_->itemKind(folder) != ItemKind::folder) {
        TAVO_LOG_ERROR(folderLog(), "configuration(forDirectory:)", path + " is not a folder; not configuring it as a destination");
        throw ImportDestinationError::unavailable(path + " is not a folder.");
    }
    Bytes bookmark;
    try {
        bookmark = fileManager_->bookmarkData(folder);
    } catch (const FileManagerError& error) {
        TAVO_LOG_ERROR(folderLog(), "configuration(forDirectory:)",
                       "Could not make a security-scoped bookmark for " + path + ": " + error.what());
        throw ImportDestinationError::unavailable("Pictavo could not keep access to " + lastPathComponent(path) + ": " +
                                                  error.what());
    }
    const std::string layout(rawValue(layout_));
    TAVO_LOG_NOTICE(folderLog(), "configuration(forDirectory:)",
                    "Configured folder destination " + path + " (" + std::to_string(bookmark.size()) + "-byte bookmark, layout " +
                        layout + ")");
    DestinationConfiguration configuration;
    configuration.kind = kind();
    configuration.displayName = folderDisplayName(folder);
    configuration.location = DestinationLocation::directory(std::move(bookmark), path);
    // The layout is stored by its raw value under layoutOptionKey; makeDestination reads it back.
    configuration.options = {{std::string(layoutOptionKey), layout}};
    return configuration;
}

std::shared_ptr<ImportDestination> FolderDestinationProvider::makeDestination(const DestinationConfiguration& configuration) const {
    const std::string& kindText = configuration.kind.rawValue;
    if (kindText != FolderDestination::kindName) {
        TAVO_LOG_ERROR(folderLog(), "makeDestination(for:)", "Asked to build a folder destination for a configuration of kind " + kindText);
        throw ImportDestinationError::unavailable(kindText + " is not " + std::string(FolderDestination::kindName));
    }
    const auto* directory = configuration.location.getIf<DestinationLocation::Directory>();
    if (directory == nullptr) {
        TAVO_LOG_ERROR(folderLog(), "makeDestination(for:)",
                       "Folder destination " + configuration.displayName + " has no folder in its configuration");
        throw ImportDestinationError::unavailable("The folder destination has no folder. Choose one in Settings.");
    }
    const auto option = configuration.options.find(std::string(layoutOptionKey));
    // Only the exact raw value of flat selects flat; a missing option or any other text gives
    // byCaptureDay, whatever this provider's own layout is.
    const FolderLayout layout =
        option != configuration.options.end() && option->second == rawValue(FolderLayout::flat) ? FolderLayout::flat
                                                                                                 : FolderLayout::byCaptureDay;
    TAVO_LOG_INFO(folderLog(), "makeDestination(for:)",
                  "Built folder destination " + configuration.displayName + " at " + directory->path + ", layout " +
                      std::string(rawValue(layout)));
    // The destination shares this provider's file manager and is given no clock.
    return std::make_shared<FolderDestination>(configuration.displayName, directory->bookmark, directory->path, layout,
                                               fileManager_);
}

}  // namespace tavo
