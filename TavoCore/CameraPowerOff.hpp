#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// How the step that turns the camera off after a run ended.
class CameraPowerOff {
public:
    enum class Case : std::uint8_t { turnedOff, failed };

    static CameraPowerOff turnedOff() { return CameraPowerOff(Case::turnedOff, {}); }
    // The camera stayed on; the message says why, in user-facing words.
    static CameraPowerOff failed(std::string message) { return CameraPowerOff(Case::failed, std::move(message)); }

    Case caseOf() const { return case_; }
    // The message of `failed`; empty for `turnedOff`.
    const std::string& message() const { return message_; }

    friend bool operator==(const CameraPowerOff& a, const CameraPowerOff& b) {
        return a.case_ == b.case_ && textEqual(a.message_, b.message_);
    }

private:
    CameraPowerOff(Case c, std::string message) : case_(c), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

template <>
struct JSONCoding<CameraPowerOff> {
    static constexpr std::string_view typeName = "CameraPowerOff";
    static Json encode(const CameraPowerOff& value, const Encoder& encoder);
    static CameraPowerOff decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraPowerOff> {
    std::size_t operator()(const tavo::CameraPowerOff& p) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(p.caseOf());
        if (p.caseOf() == tavo::CameraPowerOff::Case::failed) hasher.combine(p.message());
        return hasher.finalize();
    }
};
