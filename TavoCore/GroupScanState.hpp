#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// A settled day folder of a camera and destination: a run decided every item
// in it, so a later run listing newest first may stop at the first known item.
struct GroupScanState {
    std::string cameraKey;
    std::string destinationKey;
    std::string groupName;
    std::int64_t itemCount = 0;
    // Videos left out because the run did not take videos.
    std::int64_t videosLeftOut = 0;
    Date settledAt;

    friend bool operator==(const GroupScanState& a, const GroupScanState& b) {
        return textEqual(a.cameraKey, b.cameraKey) && textEqual(a.destinationKey, b.destinationKey) &&
               textEqual(a.groupName, b.groupName) && a.itemCount == b.itemCount && a.videosLeftOut == b.videosLeftOut &&
               a.settledAt == b.settledAt;
    }
};

template <>
struct JSONCoding<GroupScanState> {
    static constexpr std::string_view typeName = "GroupScanState";
    static Json encode(const GroupScanState& value, const Encoder& encoder);
    static GroupScanState decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::GroupScanState> {
    std::size_t operator()(const tavo::GroupScanState& v) const noexcept {
        return tavo::Hasher().combineAll(v.cameraKey, v.destinationKey, v.groupName, v.itemCount, v.videosLeftOut, v.settledAt).finalize();
    }
};
