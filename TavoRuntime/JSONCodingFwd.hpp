#pragma once

// The names a value's header needs to declare its JSON coding, without the JSON
// library itself: a header declares
//   template <> struct JSONCoding<T> {
//       static constexpr std::string_view typeName = "T";
//       static Json encode(const T&, const Encoder&);
//       static T decode(const Decoder&);
//   };
// and its .cpp, which includes "TavoRuntime/JSONCoding.hpp", defines them.
// Keeping the library out of the headers keeps it out of the many files that
// only pass such values around.

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace tavo {

using Json = nlohmann::json;

// How dates are written and read; fixed by the file or message that holds them.
enum class DateCoding {
    secondsSinceReferenceDate,     // a number: seconds since 2001-01-01 00:00:00 UTC
    secondsSince1970,              // a number: seconds since 1970
    iso8601,                       // "2025-03-07T14:05:09Z", whole seconds
    iso8601WithFractionalSeconds,  // "2025-03-07T14:05:09.123456Z"
};

struct CodingOptions {
    DateCoding dates = DateCoding::secondsSinceReferenceDate;
};

template <class T, class Enable = void>
struct JSONCoding;

class Encoder;
class Decoder;

// Declared here so that templates which decode an answer (defined in headers
// that only see this file) can name it; their callers include JSONCoding.hpp.
template <class T>
T decodeFromJSONText(std::string_view text, CodingOptions options = {});

}  // namespace tavo
