// Loads arbitrary bytes as a property-list document from a memory file, as
// the SDK's settings and camera records are read. Refusing a document is an
// answer; a crash, a leak or a hang is a fault. Whatever loaded and could be
// written must load back from what was written and write the same text again.

#include "camera-sdk/portability/XpErrors.hpp"
#include "camera-sdk/portability/XpIniDict.hpp"
#include "camera-sdk/portability/XpMemoryFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The dictionary written as text, or nothing when it cannot be written.
bool written(XpIniDict& dict, std::string& text) {
    void* saved = nullptr;
    if (dict.SaveToMemFile(&saved) != 0) return false;
    if (saved == nullptr) std::abort();
    const auto* file = static_cast<XpMemoryFile*>(saved);
    text.assign(static_cast<const char*>(file->GetBuffer()), static_cast<std::size_t>(file->GetDataSize()));
    return true;
}

XpResult load(XpIniDict& dict, std::vector<char>& bytes) {
    XpMemoryFile file(bytes.data(), static_cast<long long>(bytes.size()), false);
    return dict.LoadFromMemFile(&file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char> bytes(data, data + size);
    XpIniDict dict;
    const XpResult loaded = load(dict, bytes);
    // A document is read, refused as no dictionary, or holds a string with no text form.
    if (loaded != 0 && loaded != xperr::Dict_NotADictionary && loaded != xperr::Api_Insufficient) std::abort();
    std::string first;
    if (!written(dict, first)) return 0;

    std::vector<char> again(first.begin(), first.end());
    XpIniDict reloaded;
    if (load(reloaded, again) != 0) std::abort();
    if (reloaded.GetSize() != dict.GetSize()) std::abort();
    std::string second;
    if (!written(reloaded, second) || second != first) std::abort();
    return 0;
}
