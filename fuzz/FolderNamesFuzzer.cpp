// Runs the folder destination's name rules on arbitrary identifiers and names,
// as a revert hands them back from the ledger. A safe identifier never climbs
// out of the root, and a name always matches itself.

#include "FolderDestination/FolderDestination.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\n');
    const std::string_view first = text.substr(0, split);
    const std::string_view second = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

    if (tavo::FolderDestination::isSafeRelativePath(first)) {
        const std::filesystem::path joined = std::filesystem::path("/root") / std::string(first);
        const auto relative = tavo::FolderDestination::relativePath(joined.lexically_normal(), "/root");
        if (!relative || relative->empty()) std::abort();
    }
    if (tavo::FolderDestination::isValidFileName(first) && !tavo::FolderDestination::nameMatches(first, first)) std::abort();
    (void)tavo::FolderDestination::nameMatches(first, second);
    return 0;
}
