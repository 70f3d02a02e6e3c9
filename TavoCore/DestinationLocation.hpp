/*
 * Holds a destination location as a two-case variant behind a small class. Named constructors
 * build it, caseOf and getIf read it, and JSON coding and hashing are specialized for it. Equality
 * works per case, with directory paths compared as text.
 */
#pragma once

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace tavo {

// Where a destination lives: built in (the photo library), or a folder kept
// as a bookmark with the path it had when chosen (for display and messages).
class DestinationLocation {
public:
    struct BuiltIn {
        friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
    };
    struct Directory {
        Bytes bookmark;
        std::string path;
        friend bool operator==(const Directory& a, const Directory& b) {
            return a.bookmark == b.bookmark && textEqual(a.path, b.path);
        }
    };
    // The cases are listed in the variant's alternative order, and caseOf casts the index
    // directly, so the two must stay aligned.
    enum class Case : std::uint8_t { builtIn, directory };
    using Value = std::variant<BuiltIn, Directory>;

    // These constructors are not explicit, so a BuiltIn or a Directory converts implicitly;
    // builtIn() and directory() rely on this.
    DestinationLocation(BuiltIn v) : value_(v) {}
    DestinationLocation(Directory v) : value_(std::move(v)) {}

    static DestinationLocation builtIn() { return BuiltIn{}; }
    static DestinationLocation directory(Bytes bookmark, std::string path) { return Directory{std::move(bookmark), std::move(path)}; }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }

    // Defaulted equality compares the variants: different cases are unequal, and same cases use
    // their own operator==.
    friend bool operator==(const DestinationLocation&, const DestinationLocation&) = default;

private:
    Value value_;
};

template <>
struct JSONCoding<DestinationLocation> {
    static constexpr std::string_view typeName = "DestinationLocation";
    static Json encode(const DestinationLocation& value, const Encoder& encoder);
    static DestinationLocation decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DestinationLocation> {
    std::size_t operator()(const tavo::DestinationLocation& value) const noexcept;
};
