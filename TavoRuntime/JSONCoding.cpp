/*
 * Implements the out-of-line parts of the JSON coding layer. Decoder and RecordDecoder walk a
 * parsed document and raise DecodingError at the failing value. This file also holds the built-in
 * codings for bool, text, numbers, dates, UUIDs and bytes, plus the writer and parser for whole
 * documents. Each step down creates a child Decoder carrying its parent's path plus one key, so an
 * error thrown anywhere names the full location. Decoders keep pointers to the Json and the
 * options, so both must outlive every Decoder made from them.
 */
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/Base64.hpp"
#include "TavoRuntime/ISO8601.hpp"

#include <cmath>
#include <cstdio>
#include <string>

namespace tavo {
namespace {

// Signed, unsigned and floating numbers are all reported alike. Binary and discarded values leave
// the switch and get the generic phrase.
std::string describeKind(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "a dictionary";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::binary:
        case Json::value_t::discarded: break;
    }
    return "an unsupported value";
}

// Works on a copy, so the parent Decoder's path is unchanged after making a child.
CodingPath appended(const CodingPath& path, CodingKey key) {
    CodingPath out = path;
    out.push_back(std::move(key));
    return out;
}

}  // namespace

Json taggedCase(std::string_view caseName, Json payload) {
    Json object = Json::object();
    object[std::string(caseName)] = std::move(payload);
    return object;
}

// ---------------------------------------------------------------------------
// Decoder

Decoder Decoder::child(const Json& value, CodingKey key) const {
    return Decoder(value, appended(path_, std::move(key)), *options_);
}

DecodingError Decoder::typeMismatch(std::string typeName, std::string debugDescription) const {
    return DecodingError::typeMismatch(std::move(typeName), path_, std::move(debugDescription));
}

DecodingError Decoder::dataCorrupted(std::string debugDescription) const {
    return DecodingError::dataCorrupted(path_, std::move(debugDescription));
}

DecodingError Decoder::unexpectedKind(std::string_view expectedTypeName) const {
    const std::string type(expectedTypeName);
    // Null is reported as valueNotFound rather than typeMismatch, e.g. "Expected Bool value but
    // found null instead."
    if (isNull()) return DecodingError::valueNotFound(type, path_, "Expected " + type + " value but found null instead.");
    return typeMismatch(type, "Expected to decode " + type + " but found " + describeKind(*value_) + " instead.");
}

RecordDecoder Decoder::record(std::string_view typeName) const {
    if (!value_->is_object()) throw unexpectedKind(typeName);
    return RecordDecoder(*this);
}

std::vector<Decoder> Decoder::array() const {
    if (!value_->is_array()) throw unexpectedKind("Array");
    std::vector<Decoder> elements;
    elements.reserve(value_->size());
    std::int64_t index = 0;
    // Indexes start at 0, so a failure in the third element reports index 2.
    for (const Json& element : *value_) elements.push_back(child(element, CodingKey::index(index++)));
    return elements;
}

TaggedCase Decoder::tagged(std::string_view typeName, std::initializer_list<std::string_view> caseNames) const {
    return tagged(typeName, std::vector<std::string_view>(caseNames));
}

TaggedCase Decoder::tagged(std::string_view typeName, const std::vector<std::string_view>& caseNames) const {
    if (!value_->is_object()) throw unexpectedKind(typeName);
    const std::string_view* found = nullptr;
    std::size_t count = 0;
    // Every listed case name present is counted, and names not in the list are ignored. So
    // {"a":{},"extra":1} with cases {a} passes, but {"a":{},"b":{}} fails. A member holding null
    // still counts.
    for (const std::string_view& name : caseNames) {
        if (value_->contains(name)) {
            ++count;
            found = &name;
        }
    }
    if (count != 1) throw typeMismatch(std::string(typeName), "Invalid number of keys found, expected one.");
    std::string name(*found);
    const Decoder payload = child(value_->at(name), CodingKey::member(name));
    // The payload is read with the default name "Dictionary", so a non-object payload reports that
    // name, and a null payload gives valueNotFound.
    return TaggedCase{name, payload.record()};
}

// ---------------------------------------------------------------------------
// RecordDecoder

bool RecordDecoder::contains(std::string_view key) const {
    const Json& object = object_.json();
    const auto found = object.find(key);
    // Treating an explicit null as absent is what lets decodeIfPresent give nullopt for null
    // members.
    return found != object.end() && !found->is_null();
}

std::vector<std::string> RecordDecoder::keys() const {
    std::vector<std::string> out;
    for (const auto& item : object_.json().items()) out.push_back(item.key());
    return out;
}

Decoder RecordDecoder::member(std::string_view key) const {
    const Json& object = object_.json();
    const auto found = object.find(key);
    // The keyNotFound error is located at the record's own path, with the missing key given
    // separately.
    if (found == object.end()) {
        throw DecodingError::keyNotFound(CodingKey::member(std::string(key)), codingPath(),
                                         "No value associated with key \"" + std::string(key) + "\".");
    }
    // A null member is still returned here. The typed decode checks for null and reports
    // valueNotFound.
    return object_.child(*found, CodingKey::member(std::string(key)));
}

void RecordDecoder::throwNull(const std::string& typeName, const Decoder& value) {
    throw DecodingError::valueNotFound(typeName, value.codingPath(), "Expected " + typeName + " value but found null instead.");
}

// ---------------------------------------------------------------------------
// Built-in codings

bool JSONCoding<bool>::decode(const Decoder& decoder) {
    // No conversion is attempted: 1 or "true" fails with typeMismatch.
    if (!decoder.json().is_boolean()) throw decoder.unexpectedKind(typeName);
    return decoder.json().get<bool>();
}

std::string JSONCoding<std::string>::decode(const Decoder& decoder) {
    if (!decoder.json().is_string()) throw decoder.unexpectedKind(typeName);
    return decoder.json().get<std::string>();
}

namespace detail {

std::int64_t decodeSignedInteger(const Decoder& decoder, std::string_view typeName, std::int64_t min, std::int64_t max) {
    const Json& value = decoder.json();
    auto doesNotFit = [&] {
        return decoder.dataCorrupted("Parsed JSON number <" + value.dump() + "> does not fit in " + std::string(typeName) + ".");
    };
    // The unsigned value is compared with max widened to unsigned, which is exact because max is
    // non-negative. For example, 200 read as an 8-bit signed integer exceeds 127 and gives
    // dataCorrupted.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max)) throw doesNotFit();
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < min || v > max) throw doesNotFit();
        return v;
    }
    if (value.is_number_float()) {
        // A number written with a fraction part is accepted when it is whole.
        const double v = value.get<double>();
        // The upper bound is max + 1.0, exclusive, because max may round up as a double. For
        // 64-bit max it becomes 2^63, and a value equal to it is rejected, so the cast stays in
        // range. 3.0 gives 3 and 3.5 fails.
        if (std::trunc(v) != v || v < static_cast<double>(min) || v >= static_cast<double>(max) + 1.0) throw doesNotFit();
        return static_cast<std::int64_t>(v);
    }
    throw decoder.unexpectedKind(typeName);
}

std::uint64_t decodeUnsignedInteger(const Decoder& decoder, std::string_view typeName, std::uint64_t max) {
    const Json& value = decoder.json();
    auto doesNotFit = [&] {
        return decoder.dataCorrupted("Parsed JSON number <" + value.dump() + "> does not fit in " + std::string(typeName) + ".");
    };
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > max) throw doesNotFit();
        return v;
    }
    // Negative input for an unsigned type is dataCorrupted rather than typeMismatch, because it is
    // still a number.
    if (value.is_number_integer()) throw doesNotFit();  // negative
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (std::trunc(v) != v || v < 0 || v >= static_cast<double>(max) + 1.0) throw doesNotFit();
        return static_cast<std::uint64_t>(v);
    }
    throw decoder.unexpectedKind(typeName);
}

double decodeDouble(const Decoder& decoder) {
    // Every numeric kind is accepted. Integers are converted to double, so very large ones can
    // lose precision.
    if (!decoder.json().is_number()) throw decoder.unexpectedKind("Double");
    return decoder.json().get<double>();
}

}  // namespace detail

Json JSONCoding<Date>::encode(Date value, const Encoder& encoder) {
    // All four settings return inside the switch. The final return is reached only for a value
    // outside the enumeration.
    switch (encoder.options().dates) {
        case DateCoding::secondsSinceReferenceDate: return secondsSinceReferenceDate(value);
        case DateCoding::secondsSince1970: return secondsSince1970(value);
        case DateCoding::iso8601: return formatISO8601(value);
        case DateCoding::iso8601WithFractionalSeconds: return formatISO8601WithFractionalSeconds(value);
    }
    return secondsSinceReferenceDate(value);
}

namespace {

// A stored number of seconds far outside any calendar is damage; refusing it
// here keeps it from every later date calculation.
void requireCalendarDate(const Decoder& decoder, double secondsSince1970, double stored) {
    // The accepted range is half-open: the end constant itself is rejected.
    if (secondsSince1970 >= kEarliestStoredSecondsSince1970 && secondsSince1970 < kEndOfStoredSecondsSince1970) return;
    char text[64];
    // Seventeen significant digits show the value exactly as stored rather than a rounded form.
    std::snprintf(text, sizeof text, "%.17g", stored);
    throw decoder.dataCorrupted(std::string("Date ") + text + " lies outside the years 1 to 9999.");
}

}  // namespace

Date JSONCoding<Date>::decode(const Decoder& decoder) {
    switch (decoder.options().dates) {
        case DateCoding::secondsSinceReferenceDate: {
            const double seconds = detail::decodeDouble(decoder);
            // The check is made in seconds since 1970, but the error message shows the seconds as
            // they were stored.
            requireCalendarDate(decoder, seconds + static_cast<double>(kReferenceDateOffsetSeconds), seconds);
            return dateFromSecondsSinceReferenceDate(seconds);
        }
        case DateCoding::secondsSince1970: {
            const double seconds = detail::decodeDouble(decoder);
            requireCalendarDate(decoder, seconds, seconds);
            return dateFromSecondsSince1970(seconds);
        }
        case DateCoding::iso8601:
        case DateCoding::iso8601WithFractionalSeconds: break;
    }
    // Both ISO settings fall through to here. A non-string value fails inside decode<std::string>
    // with typeMismatch.
    const std::string text = decoder.decode<std::string>();
    // One ISO setting rejects a fraction and the other requires one, so text written under one
    // setting fails to read under the other.
    const std::optional<Date> date = decoder.options().dates == DateCoding::iso8601 ? parseISO8601(text)
                                                                                    : parseISO8601WithFractionalSeconds(text);
    if (!date) throw decoder.dataCorrupted("Expected date string to be ISO8601-formatted.");
    return *date;
}

UUID JSONCoding<UUID>::decode(const Decoder& decoder) {
    const std::string text = decoder.decode<std::string>();
    const std::optional<UUID> uuid = UUID::fromString(text);
    // Any text UUID::fromString refuses becomes dataCorrupted at this value's path.
    if (!uuid) throw decoder.dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *uuid;
}

Json JSONCoding<Bytes>::encode(const Bytes& value, const Encoder&) { return base64Encode(value); }

Bytes JSONCoding<Bytes>::decode(const Decoder& decoder) {
    const std::string text = decoder.decode<std::string>();
    std::optional<Bytes> bytes = base64Decode(text);
    if (!bytes) throw decoder.dataCorrupted("Encountered Data is not valid Base64.");
    return std::move(*bytes);
}

// ---------------------------------------------------------------------------
// Whole documents

namespace {

void writeString(std::string& out, const std::string& text, const OutputFormatting& formatting) {
    // The library dump adds the quotes and escapes, keeps non-ASCII as UTF-8, and replaces invalid
    // UTF-8 with U+FFFD instead of throwing.
    std::string dumped = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (formatting.withoutEscapingSlashes) {
        out += dumped;
        return;
    }
    // Backslashes are already doubled by the dump, so each remaining '/' is literal and becomes
    // the valid escape "\/": "a/b" is written as "a\/b".
    for (char c : dumped) {
        if (c == '/') out += '\\';
        out += c;
    }
}

void writeValue(std::string& out, const Json& value, const OutputFormatting& formatting, int depth) {
    // In compact mode this adds nothing, so the output has no whitespace at all.
    const auto newline = [&](int level) {
        if (!formatting.prettyPrinted) return;
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
        case Json::value_t::object: {
            // Empty containers are written as {} or [] with no inner line, even when
            // pretty-printed.
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& item : value.items()) {  // std::map: sorted by key
                if (!first) out += ',';
                first = false;
                // Each member sits on its own line, indented two spaces per level, and the closing
                // brace returns to the parent's level. For example, {"a":1} at depth 0 becomes
                // "{", then "  \"a\" : 1", then "}".
                newline(depth + 1);
                writeString(out, item.key(), formatting);
                out += formatting.prettyPrinted ? " : " : ":";
                writeValue(out, item.value(), formatting, depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const Json& element : value) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                writeValue(out, element, formatting, depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case Json::value_t::string: writeString(out, value.get_ref<const std::string&>(), formatting); return;
        // Numbers, booleans and null take the library's own text, including its floating-point
        // formatting.
        default: out += value.dump(-1, ' ', false, Json::error_handler_t::replace); return;
    }
}

}  // namespace

std::string writeJSON(const Json& value, OutputFormatting formatting) {
    std::string out;
    writeValue(out, value, formatting, 0);
    return out;
}

Json parseJSON(std::string_view text) {
    // With exceptions off, bad input yields a discarded value rather than throwing. The error
    // carries an empty path because no value is located yet.
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
    return value;
}

}  // namespace tavo
