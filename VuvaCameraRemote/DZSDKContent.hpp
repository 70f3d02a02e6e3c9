#pragma once

#include <cstdint>
#include <string>

namespace DZSDK {
class DzMtpContentsInfo;
}

namespace tavo {

// One content item of the card, copied out of the SDK's details record.
struct DZSDKContent {
    std::uint32_t handle = 0;
    std::uint32_t parentFolderHandle = 0;
    std::uint64_t byteCount = 0;
    std::string fileName;
    std::string dateString;  // "YYYYMMDDTHHMMSS" as the camera wrote it
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;

    static DZSDKContent fromInfo(const DZSDK::DzMtpContentsInfo& info);

    friend bool operator==(const DZSDKContent&, const DZSDKContent&) = default;
};

}  // namespace tavo
