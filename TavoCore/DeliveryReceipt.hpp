#pragma once

#include "TavoCore/ImportDestinationKind.hpp"
#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// What a destination reports after delivering a file.
struct DeliveryReceipt {
    ImportDestinationKind destinationKind;
    std::optional<std::string> externalIdentifier;
    // In companion order; may be shorter than the list of companions.
    std::vector<std::string> companionIdentifiers;
    Date deliveredAt;

    // The identifier of the companion at `forCompanion` (from 0) when the
    // list has one there; otherwise the main item's identifier.
    std::optional<std::string> identifier(std::int64_t forCompanion) const {
        if (forCompanion >= 0 && static_cast<std::uint64_t>(forCompanion) < companionIdentifiers.size()) {
            return companionIdentifiers[static_cast<std::size_t>(forCompanion)];
        }
        return externalIdentifier;
    }

    friend bool operator==(const DeliveryReceipt& a, const DeliveryReceipt& b) {
        return a.destinationKind == b.destinationKind && optionalTextEqual(a.externalIdentifier, b.externalIdentifier) &&
               textListEqual(a.companionIdentifiers, b.companionIdentifiers) && a.deliveredAt == b.deliveredAt;
    }
};

template <>
struct JSONCoding<DeliveryReceipt> {
    static constexpr std::string_view typeName = "DeliveryReceipt";
    static Json encode(const DeliveryReceipt& value, const Encoder& encoder);
    static DeliveryReceipt decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DeliveryReceipt> {
    std::size_t operator()(const tavo::DeliveryReceipt& r) const noexcept {
        return tavo::Hasher().combineAll(r.destinationKind, r.externalIdentifier, r.companionIdentifiers, r.deliveredAt).finalize();
    }
};
