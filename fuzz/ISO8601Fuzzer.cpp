// Reads arbitrary text as an internet date-time, with and without a fraction
// of a second. What is accepted must write back as text that reads to the
// same instant.

#include "TavoRuntime/ISO8601.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Four-digit years only: an offset can move a date of year 0000 or 9999 out
// of the range the text form holds.
bool inFourDigitYears(tavo::Date date) {
    const auto since1970 = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return since1970 >= -62135596800LL && since1970 < 253402300800LL;  // 0001-01-01 ... 9999-12-31
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto whole = tavo::parseISO8601(text)) {
        if (whole->time_since_epoch().count() % 1'000'000 != 0) std::abort();
        if (inFourDigitYears(*whole)) {
            if (tavo::parseISO8601(tavo::formatISO8601(*whole)) != whole) std::abort();
        }
        if (tavo::parseISO8601WithFractionalSeconds(text)) std::abort();  // the forms exclude each other
    }

    if (const auto fractional = tavo::parseISO8601WithFractionalSeconds(text)) {
        if (inFourDigitYears(*fractional)) {
            const std::string written = tavo::formatISO8601WithFractionalSeconds(*fractional);
            if (tavo::parseISO8601WithFractionalSeconds(written) != fractional) std::abort();
            const auto truncated = tavo::parseISO8601(tavo::formatISO8601(*fractional));
            if (!truncated || *truncated > *fractional || *fractional - *truncated >= std::chrono::seconds(1)) std::abort();
        }
    }
    return 0;
}
