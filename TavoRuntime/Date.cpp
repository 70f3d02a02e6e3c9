#include "TavoRuntime/Date.hpp"

#include <cmath>
#include <limits>

namespace tavo {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

Date fromMicroseconds(double micros) {
    if (std::isnan(micros)) return Date{};
    // Clamp instead of overflowing: far-out doubles land on the representable ends.
    constexpr double kMax = 9.2e18;
    if (micros >= kMax) return Date{Microseconds{std::numeric_limits<std::int64_t>::max()}};
    if (micros <= -kMax) return Date{Microseconds{std::numeric_limits<std::int64_t>::min()}};
    return Date{Microseconds{std::llround(micros)}};
}

}  // namespace

Date dateFromSecondsSince1970(double seconds) { return fromMicroseconds(seconds * kMicrosPerSecond); }

double secondsSince1970(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / static_cast<double>(kMicrosPerSecond);
}

Date dateFromSecondsSinceReferenceDate(double seconds) {
    return fromMicroseconds(seconds * kMicrosPerSecond) + std::chrono::seconds{kReferenceDateOffsetSeconds};
}

double secondsSinceReferenceDate(Date date) {
    return secondsSince1970(date - std::chrono::seconds{kReferenceDateOffsetSeconds});
}

std::int64_t wholeSecondsSince1970(Date date) {
    return date.time_since_epoch().count() / kMicrosPerSecond;  // truncates toward zero
}

Date distantPast() { return Date{std::chrono::seconds{-62'135'596'800}}; }

Date distantFuture() { return Date{std::chrono::seconds{64'092'211'200}}; }

Date systemNow() { return std::chrono::time_point_cast<Microseconds>(std::chrono::system_clock::now()); }

}  // namespace tavo
