#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// The web service's answer to a diagnostic upload. All texts are the
// service's own and never interpreted.
struct DiagnosticReceipt {
    std::string id;          // the upload's identifier
    std::string reference;   // what the user quotes to support
    std::string receivedAt;  // the service's time of receipt, as sent

    friend bool operator==(const DiagnosticReceipt&, const DiagnosticReceipt&) = default;
};

template <>
struct JSONCoding<DiagnosticReceipt> {
    static constexpr std::string_view typeName = "DiagnosticReceipt";
    static Json encode(const DiagnosticReceipt& receipt, const Encoder& encoder);
    static DiagnosticReceipt decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DiagnosticReceipt> {
    std::size_t operator()(const tavo::DiagnosticReceipt& receipt) const noexcept;
};
