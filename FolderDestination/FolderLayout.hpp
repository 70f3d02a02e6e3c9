#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

// How delivered files are arranged under a folder destination's root.
enum class FolderLayout : std::uint8_t {
    // One sub-folder per capture day, "Undated" for files without a capture date.
    byCaptureDay,
    // Every file directly in the root folder.
    flat,
};

inline constexpr std::array<FolderLayout, 2> kAllFolderLayouts = {FolderLayout::byCaptureDay, FolderLayout::flat};

// "byCaptureDay" or "flat".
std::string_view rawValue(FolderLayout layout);

// The layout whose raw value is exactly `text` (letter case counts).
std::optional<FolderLayout> folderLayoutFromRawValue(std::string_view text);

}  // namespace tavo
