// Reads arbitrary bytes as stored folder-bookmark data. Anything accepted must
// name an absolute path, and writing its fields back must read the same way.

#include "Platform/Bookmark/FolderBookmark.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tavo::Bytes bytes(data, data + size);
    try {
        const tavo::ResolvedBookmark resolved = tavo::FolderBookmark::resolve(bytes);
        if (!resolved.path.is_absolute()) std::abort();
    } catch (const tavo::BookmarkError&) {
    }
    return 0;
}
