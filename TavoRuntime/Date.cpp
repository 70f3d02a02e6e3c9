/*
 * Converts between Date and seconds held as doubles, counted from 1970 or from the 2001 reference
 * date, by way of integer microseconds. Results are held at the int64 ends instead of overflowing.
 */
#include "TavoRuntime/Date.hpp"

#include <cmath>
#include <limits>

namespace tavo {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

Date fromMicroseconds(double micros) {
    // NaN has no position, so it gives the 1970 epoch.
    if (std::isnan(micros)) return Date{};
    // Clamp instead of overflowing: far-out doubles land on the representable ends.
    constexpr double kMax = 9.2e18;
    // 9.2e18 lies just under the int64 maximum (about 9.22e18), so llround below stays in range.
    if (micros >= kMax) return Date{Microseconds{std::numeric_limits<std::int64_t>::max()}};
    if (micros <= -kMax) return Date{Microseconds{std::numeric_limits<std::int64_t>::min()}};
    return Date{Microseconds{std::llround(micros)}};
}

// `date` moved by `seconds`, held at the representable ends instead of overflowing.
Date shiftedBy(Date date, std::int64_t seconds) {
    std::int64_t micros = 0;
    // The GCC/Clang builtin reports overflow instead of wrapping, and the sign of the shift
    // chooses which end is returned.
    if (__builtin_add_overflow(date.time_since_epoch().count(), seconds * kMicrosPerSecond, &micros)) {
        return Date{Microseconds{seconds > 0 ? std::numeric_limits<std::int64_t>::max()
                                             : std::numeric_limits<std::int64_t>::min()}};
    }
    return Date{Microseconds{micros}};
}

}  // namespace

Date dateFromSecondsSince1970(double seconds) { return fromMicroseconds(seconds * kMicrosPerSecond); }

double secondsSince1970(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / static_cast<double>(kMicrosPerSecond);
}

Date dateFromSecondsSinceReferenceDate(double seconds) {
    return shiftedBy(fromMicroseconds(seconds * kMicrosPerSecond), kReferenceDateOffsetSeconds);
}

double secondsSinceReferenceDate(Date date) {
    std::int64_t micros = 0;
    if (__builtin_sub_overflow(date.time_since_epoch().count(), kReferenceDateOffsetSeconds * kMicrosPerSecond, &micros)) {
        // When the integer subtraction would overflow, double arithmetic gives an approximate
        // answer instead.
        return secondsSince1970(date) - static_cast<double>(kReferenceDateOffsetSeconds);
    }
    return static_cast<double>(micros) / static_cast<double>(kMicrosPerSecond);
}

std::int64_t wholeSecondsSince1970(Date date) {
    // -1.5 s gives -1, not -2.
    return date.time_since_epoch().count() / kMicrosPerSecond;  // truncates toward zero
}

Date distantPast() { return Date{std::chrono::seconds{-62'135'596'800}}; }

Date distantFuture() { return Date{std::chrono::seconds{64'092'211'200}}; }

Date systemNow() { return std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now()); }

}  // namespace tavo
