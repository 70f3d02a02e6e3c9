#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// One notable file of a run: a warning, a failure, or a file a revert left alone.
struct RunItem {
    enum class Kind : std::uint8_t { warning, failure, leftAlone };

    std::string runID;
    // The item's position in its run, from 0 in the order the items arose.
    std::int64_t sequence = 0;
    Kind kind = Kind::warning;
    std::string filename;
    std::string message;

    // runID + "#" + sequence.
    std::string id() const { return runID + "#" + std::to_string(sequence); }

    friend bool operator==(const RunItem& a, const RunItem& b) {
        return textEqual(a.runID, b.runID) && a.sequence == b.sequence && a.kind == b.kind &&
               textEqual(a.filename, b.filename) && textEqual(a.message, b.message);
    }
};

constexpr std::string_view rawValue(RunItem::Kind kind) {
    switch (kind) {
        case RunItem::Kind::warning: return "warning";
        case RunItem::Kind::failure: return "failure";
        case RunItem::Kind::leftAlone: return "leftAlone";
    }
    return {};
}

// Exact comparison, letter case included.
std::optional<RunItem::Kind> runItemKindFromRawValue(std::string_view text);

template <>
struct JSONCoding<RunItem::Kind> {
    static constexpr std::string_view typeName = "RunItem.Kind";
    static Json encode(RunItem::Kind value, const Encoder& encoder);
    static RunItem::Kind decode(const Decoder& decoder);
};

template <>
struct JSONCoding<RunItem> {
    static constexpr std::string_view typeName = "RunItem";
    static Json encode(const RunItem& value, const Encoder& encoder);
    static RunItem decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::RunItem> {
    std::size_t operator()(const tavo::RunItem& v) const noexcept {
        return tavo::Hasher().combineAll(v.runID, v.sequence, v.kind, v.filename, v.message).finalize();
    }
};
