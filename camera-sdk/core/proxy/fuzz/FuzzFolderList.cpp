#include "camera-sdk/core/proxy/PTPContentsParser.hpp"
#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The object property list of the card's date folders, with the byte count
// the camera reports (sometimes more than it sent, or negative).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    FuzzProxy f;
    f.connection.propList.bytes = input.rest();
    FuzzInput lengths(data, size);
    f.connection.propList.reportedLength = lengths.reportedLength(f.connection.propList.bytes.size());
    parsePTPFolderPropList(f.connection.propList.bytes.data(), f.connection.propList.bytes.size());
    PTPFolderInfoList folders;
    f.proxy.GetDateFolderList(0, &folders);
    for (const auto& folder : folders) {
        // Every name handed on is a C string inside its buffer.
        if (folder->GetFolderName()) (void)std::strlen(folder->GetFolderName());
    }
    return 0;
}
