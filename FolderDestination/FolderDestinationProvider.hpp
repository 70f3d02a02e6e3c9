#pragma once

#include "FolderDestination/FolderFileManager.hpp"
#include "FolderDestination/FolderLayout.hpp"

#include "TavoCore/ImportDestinationProvider.hpp"

#include <memory>
#include <string_view>

namespace tavo {

// Makes folder destinations: a configuration from the folder the user chose
// (with a bookmark of it), and a destination from a stored configuration.
// Immutable; use from any thread.
class FolderDestinationProvider final : public ImportDestinationProvider {
public:
    // The option key under which a configuration carries its layout.
    static constexpr std::string_view layoutOptionKey = "layout";

    explicit FolderDestinationProvider(FolderLayout layout = FolderLayout::byCaptureDay,
                                       std::shared_ptr<FolderFileManager> fileManager = nullptr);

    FolderLayout layout() const { return layout_; }

    ImportDestinationKind kind() const override;
    std::string displayName() const override { return "A folder"; }
    DestinationSetup setup() const override { return DestinationSetup::chooseDirectory; }

    // Fails with unavailable when the path is not a folder or no bookmark can
    // be made of it.
    DestinationConfiguration configuration(const std::filesystem::path& forDirectory) const override;
    // Touches no disk: the destination resolves its folder on first use.
    std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const override;

    // A folder's display name: its last path component, or the whole path for
    // the root of the file system.
    static std::string folderDisplayName(const std::filesystem::path& folder);

private:
    FolderLayout layout_;
    std::shared_ptr<FolderFileManager> fileManager_;
};

}  // namespace tavo
