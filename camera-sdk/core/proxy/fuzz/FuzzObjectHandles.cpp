/*
 * Gives the same bytes to the handle-array parser and, with a reported byte count that may be
 * false, to the proxy as the camera's answer.
 */
#include "camera-sdk/core/proxy/PTPContentsParser.hpp"
#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The object handle array of one folder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // This reader starts at offset 0, so its selector comes from the same first bytes that also
    // form the handle data.
    FuzzInput lengths(data, size);
    FuzzProxy f;
    f.connection.handles.bytes.assign(data, data + size);
    f.connection.handles.reportedLength = lengths.reportedLength(size);
    parsePTPObjectHandles(data, size);
    std::uint32_t* handles = nullptr;
    std::uint32_t count = 0;
    // On success the caller owns the returned array and frees it with delete[]; summing reads
    // every one of the count entries.
    if (f.proxy.GetContentsList(0x10001, 1, &handles, &count) == 0) {
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) sum += handles[i];
        delete[] handles;
        (void)sum;
    }
    return 0;
}
