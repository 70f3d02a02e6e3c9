#include "camera-sdk/core/proxy/PTPContentsParser.hpp"
#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The five object property values of one content: file name, size, date,
// width and height, each with the byte count the camera reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    FuzzProxy f;
    for (std::uint32_t property : {0xDC07u, 0xDC04u, 0xDC08u, 0xDC87u, 0xDC88u}) {
        auto bytes = input.piece();
        auto length = input.reportedLength(bytes.size());
        parsePTPNarrowString(bytes.data(), bytes.size());
        parsePTPUnsignedValue(bytes.data(), bytes.size(), 1, 8);
        f.connection.propValues[property] = {std::move(bytes), length, 0};
    }
    DZSDK::DzMtpContentsInfo info;
    f.proxy.GetContentsInfo(0x101, &info, 0);
    if (info.GetFileName()) (void)std::strlen(info.GetFileName());
    (void)std::strlen(info.GetCreationDate());
    return 0;
}
