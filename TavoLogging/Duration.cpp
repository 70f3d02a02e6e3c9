#include "TavoLogging/Duration.hpp"

#include <fmt/format.h>

namespace tavo {

std::string logDescription(double seconds) {
    // {fmt} formats without the C locale: always a point as decimal separator.
    if (seconds >= 1.0) return fmt::format("{:.3f} s", seconds);
    return fmt::format("{:.0f} ms", seconds * 1000.0);
}

}  // namespace tavo
