#pragma once

#include "TavoRuntime/Hasher.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// How far one file transfer has come.
struct TransferProgress {
    std::int64_t bytesTransferred = 0;
    std::optional<std::int64_t> totalBytes;

    // Absent without a total of at least 1 byte; otherwise the share done,
    // capped at 1.0 (no lower cap).
    std::optional<double> fractionCompleted() const {
        if (!totalBytes || *totalBytes < 1) return std::nullopt;
        return std::min(1.0, static_cast<double>(bytesTransferred) / static_cast<double>(*totalBytes));
    }

    friend bool operator==(const TransferProgress&, const TransferProgress&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::TransferProgress> {
    std::size_t operator()(const tavo::TransferProgress& v) const noexcept {
        return tavo::Hasher().combineAll(v.bytesTransferred, v.totalBytes).finalize();
    }
};
