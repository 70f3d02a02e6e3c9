/*
 * Converts folder layouts to and from their raw text. Parsing compares the text with the raw value
 * of each listed layout, so unknown text, or text in another letter case, gives no layout.
 */
#include "FolderDestination/FolderLayout.hpp"

namespace tavo {

std::string_view rawValue(FolderLayout layout) {
    switch (layout) {
        case FolderLayout::byCaptureDay: return "byCaptureDay";
        case FolderLayout::flat: return "flat";
    }
    return "byCaptureDay";
}

std::optional<FolderLayout> folderLayoutFromRawValue(std::string_view text) {
    for (const FolderLayout layout : kAllFolderLayouts) {
        if (rawValue(layout) == text) return layout;
    }
    return std::nullopt;
}

}  // namespace tavo
