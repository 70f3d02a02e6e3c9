#pragma once

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/LedgerStatus.hpp"
#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// What the import ledger keeps per asset, camera and destination.
struct LedgerRecord {
    std::string cameraKey;
    std::string destinationKey;
    AssetFingerprint fingerprint;
    LedgerStatus status = LedgerStatus::imported;
    // SHA-256 of the staged file in lower-case hex; absent when none was hashed.
    std::optional<std::string> contentHash;
    // The destination's identifier of the item; a review needs it to remove the item.
    std::optional<std::string> externalIdentifier;
    // Imported although it may duplicate an item the destination held.
    bool flagged = false;
    std::optional<std::string> note;
    Date recordedAt;
    std::optional<std::string> runID;

    friend bool operator==(const LedgerRecord& a, const LedgerRecord& b) {
        return textEqual(a.cameraKey, b.cameraKey) && textEqual(a.destinationKey, b.destinationKey) &&
               a.fingerprint == b.fingerprint && a.status == b.status && optionalTextEqual(a.contentHash, b.contentHash) &&
               optionalTextEqual(a.externalIdentifier, b.externalIdentifier) && a.flagged == b.flagged &&
               optionalTextEqual(a.note, b.note) && a.recordedAt == b.recordedAt && optionalTextEqual(a.runID, b.runID);
    }
};

template <>
struct JSONCoding<LedgerRecord> {
    static constexpr std::string_view typeName = "LedgerRecord";
    static Json encode(const LedgerRecord& value, const Encoder& encoder);
    static LedgerRecord decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::LedgerRecord> {
    std::size_t operator()(const tavo::LedgerRecord& value) const noexcept;
};
