#pragma once

// The JSON coding rules every coded value follows:
// - a record is an object with one member per field, named as the field; an
//   optional field is written only when present and reads as absent when its
//   member is missing or null; members with other names are ignored;
// - a tagged variant is an object with exactly one member named as the case,
//   whose value is an object holding the payload under its labels ("_0" for an
//   unlabelled value; an empty object for a case without payload).
//
// A type takes part by specialising JSONCoding<T> with
//   static Json encode(const T&, const Encoder&);
//   static T decode(const Decoder&);
//   static constexpr std::string_view typeName = "T";   // for error reports

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/DecodingError.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UUID.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavo {

namespace detail {
template <class T>
concept HasCodingTypeName = requires { JSONCoding<T>::typeName; };
}  // namespace detail

// The name an error report gives for T.
template <class T>
std::string codingTypeName() {
    if constexpr (detail::HasCodingTypeName<T>) {
        return std::string(JSONCoding<T>::typeName);
    } else {
        return "Value";
    }
}

// ---------------------------------------------------------------------------
// Encoding

class Encoder {
public:
    explicit Encoder(CodingOptions options = {}) : options_(options) {}

    const CodingOptions& options() const { return options_; }

    template <class T>
    Json encode(const T& value) const {
        return JSONCoding<std::remove_cvref_t<T>>::encode(value, *this);
    }

private:
    CodingOptions options_;
};

// Builds a record's object: fields always written, optional fields only when present.
class RecordEncoder {
public:
    explicit RecordEncoder(const Encoder& encoder) : encoder_(encoder), object_(Json::object()) {}

    template <class T>
    RecordEncoder& field(std::string_view key, const T& value) {
        object_[std::string(key)] = encoder_.encode(value);
        return *this;
    }

    template <class T>
    RecordEncoder& optionalField(std::string_view key, const std::optional<T>& value) {
        if (value) object_[std::string(key)] = encoder_.encode(*value);
        return *this;
    }

    Json json() && { return std::move(object_); }
    const Json& json() const& { return object_; }

private:
    const Encoder& encoder_;
    Json object_;
};

// A tagged variant's single-member object: { caseName: payload }.
Json taggedCase(std::string_view caseName, Json payload = Json::object());

// ---------------------------------------------------------------------------
// Decoding

class RecordDecoder;
struct TaggedCase;

// One JSON value at a coding path.
class Decoder {
public:
    Decoder(const Json& value, CodingPath path, const CodingOptions& options)
        : value_(&value), path_(std::move(path)), options_(&options) {}

    const Json& json() const { return *value_; }
    const CodingPath& codingPath() const { return path_; }
    const CodingOptions& options() const { return *options_; }
    bool isNull() const { return value_->is_null(); }

    template <class T>
    T decode() const {
        return JSONCoding<T>::decode(*this);
    }

    // The value as a record; a non-object fails with typeMismatch naming `typeName`.
    RecordDecoder record(std::string_view typeName = "Dictionary") const;

    // The value's elements; a non-array fails with typeMismatch.
    std::vector<Decoder> array() const;

    // The value as a tagged variant of `typeName` with the given case names.
    // Fails with typeMismatch "Invalid number of keys found, expected one." when
    // not exactly one case name is present, and with typeMismatch when the case's
    // value is not an object.
    TaggedCase tagged(std::string_view typeName, std::initializer_list<std::string_view> caseNames) const;
    TaggedCase tagged(std::string_view typeName, const std::vector<std::string_view>& caseNames) const;

    // Errors located at this value.
    DecodingError typeMismatch(std::string typeName, std::string debugDescription) const;
    DecodingError dataCorrupted(std::string debugDescription) const;
    // "Expected to decode <type> but found <kind> instead." (or valueNotFound for null).
    DecodingError unexpectedKind(std::string_view expectedTypeName) const;

    Decoder child(const Json& value, CodingKey key) const;

private:
    const Json* value_;
    CodingPath path_;
    const CodingOptions* options_;
};

// The members of one JSON object, read by the record rule.
class RecordDecoder {
public:
    explicit RecordDecoder(Decoder object) : object_(std::move(object)) {}

    const CodingPath& codingPath() const { return object_.codingPath(); }
    const Decoder& decoder() const { return object_; }

    // True when the member exists and is not null.
    bool contains(std::string_view key) const;
    std::vector<std::string> keys() const;

    // A required member: missing fails with keyNotFound, null with valueNotFound.
    Decoder member(std::string_view key) const;

    template <class T>
    T decode(std::string_view key) const {
        const Decoder value = member(key);
        if (value.isNull()) throwNull(codingTypeName<T>(), value);
        return value.decode<T>();
    }

    // An optional member: missing or null gives nullopt.
    template <class T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        if (!contains(key)) return std::nullopt;
        return member(key).decode<T>();
    }

private:
    [[noreturn]] static void throwNull(const std::string& typeName, const Decoder& value);
    Decoder object_;
};

// The case found in a tagged variant and its payload object.
struct TaggedCase {
    std::string name;
    RecordDecoder payload;
};

// ---------------------------------------------------------------------------
// Whole documents

struct OutputFormatting {
    bool prettyPrinted = false;           // two-space indent, "key" : value
    bool withoutEscapingSlashes = false;  // "/" written as is rather than "\/"
};
// Members are always written sorted by name.

std::string writeJSON(const Json& value, OutputFormatting formatting = {});

// Parses JSON text; invalid JSON fails with dataCorrupted "The given data was not valid JSON.".
Json parseJSON(std::string_view text);

template <class T>
Json encodeToJSON(const T& value, CodingOptions options = {}) {
    return Encoder(options).encode(value);
}

template <class T>
std::string encodeToJSONText(const T& value, CodingOptions options = {}, OutputFormatting formatting = {}) {
    return writeJSON(encodeToJSON(value, options), formatting);
}

template <class T>
T decodeFromJSON(const Json& value, CodingOptions options = {}) {
    return Decoder(value, {}, options).decode<T>();
}

// The default options are given with the declaration in JSONCodingFwd.hpp.
template <class T>
T decodeFromJSONText(std::string_view text, CodingOptions options) {
    const Json value = parseJSON(text);
    return decodeFromJSON<T>(value, options);
}

// ---------------------------------------------------------------------------
// Built-in codings

template <>
struct JSONCoding<bool> {
    static constexpr std::string_view typeName = "Bool";
    static Json encode(bool value, const Encoder&) { return value; }
    static bool decode(const Decoder& decoder);
};

template <>
struct JSONCoding<std::string> {
    static constexpr std::string_view typeName = "String";
    static Json encode(const std::string& value, const Encoder&) { return value; }
    static std::string decode(const Decoder& decoder);
};

namespace detail {
std::int64_t decodeSignedInteger(const Decoder& decoder, std::string_view typeName, std::int64_t min, std::int64_t max);
std::uint64_t decodeUnsignedInteger(const Decoder& decoder, std::string_view typeName, std::uint64_t max);
double decodeDouble(const Decoder& decoder);
}  // namespace detail

template <class T>
struct JSONCoding<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr std::string_view typeName = std::is_signed_v<T> ? "Int" : "UInt";
    static Json encode(T value, const Encoder&) { return value; }
    static T decode(const Decoder& decoder) {
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(detail::decodeSignedInteger(decoder, typeName, std::numeric_limits<T>::min(),
                                                              std::numeric_limits<T>::max()));
        } else {
            return static_cast<T>(detail::decodeUnsignedInteger(decoder, typeName, std::numeric_limits<T>::max()));
        }
    }
};

template <class T>
struct JSONCoding<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr std::string_view typeName = "Double";
    static Json encode(T value, const Encoder&) { return static_cast<double>(value); }
    static T decode(const Decoder& decoder) { return static_cast<T>(detail::decodeDouble(decoder)); }
};

// Dates follow the encoder's or decoder's DateCoding.
template <>
struct JSONCoding<Date> {
    static constexpr std::string_view typeName = "Date";
    static Json encode(Date value, const Encoder& encoder);
    static Date decode(const Decoder& decoder);
};

// Upper-case 36-character text.
template <>
struct JSONCoding<UUID> {
    static constexpr std::string_view typeName = "UUID";
    static Json encode(const UUID& value, const Encoder&) { return value.uuidString(); }
    static UUID decode(const Decoder& decoder);
};

// Bytes as a standard Base64 string.
template <>
struct JSONCoding<Bytes> {
    static constexpr std::string_view typeName = "Data";
    static Json encode(const Bytes& value, const Encoder&);
    static Bytes decode(const Decoder& decoder);
};

// Any JSON value, passed through.
template <>
struct JSONCoding<Json> {
    static constexpr std::string_view typeName = "JSON";
    static Json encode(const Json& value, const Encoder&) { return value; }
    static Json decode(const Decoder& decoder) { return decoder.json(); }
};

template <class T, class A>
struct JSONCoding<std::vector<T, A>, std::enable_if_t<!std::is_same_v<std::vector<T, A>, Bytes>>> {
    static constexpr std::string_view typeName = "Array";
    static Json encode(const std::vector<T, A>& values, const Encoder& encoder) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(encoder.encode(value));
        return array;
    }
    static std::vector<T, A> decode(const Decoder& decoder) {
        std::vector<T, A> values;
        for (const Decoder& element : decoder.array()) {
            if (element.isNull()) throw DecodingError::valueNotFound(codingTypeName<T>(), element.codingPath(),
                                                                     "Expected " + codingTypeName<T>() + " but found null value instead.");
            values.push_back(element.decode<T>());
        }
        return values;
    }
};

template <class T, class C, class A>
struct JSONCoding<std::set<T, C, A>> {
    static constexpr std::string_view typeName = "Set";
    static Json encode(const std::set<T, C, A>& values, const Encoder& encoder) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(encoder.encode(value));
        return array;
    }
    static std::set<T, C, A> decode(const Decoder& decoder) {
        std::set<T, C, A> values;
        for (const Decoder& element : decoder.array()) values.insert(element.decode<T>());
        return values;
    }
};

// A map with text keys is an object.
template <class T, class C, class A>
struct JSONCoding<std::map<std::string, T, C, A>> {
    static constexpr std::string_view typeName = "Dictionary";
    static Json encode(const std::map<std::string, T, C, A>& values, const Encoder& encoder) {
        Json object = Json::object();
        for (const auto& [key, value] : values) object[key] = encoder.encode(value);
        return object;
    }
    static std::map<std::string, T, C, A> decode(const Decoder& decoder) {
        const RecordDecoder record = decoder.record(typeName);
        std::map<std::string, T, C, A> values;
        for (const std::string& key : record.keys()) values.emplace(key, record.decode<T>(key));
        return values;
    }
};

}  // namespace tavo
