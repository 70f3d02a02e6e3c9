/*
 * Formats a date as zero-padded UTC calendar fields with a fixed "+0000" suffix. Any field the
 * calendar leaves empty prints as zero.
 */
#include "ImportPipeline/DateDescription.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <fmt/format.h>

namespace tavo {

std::string dateDescription(Date date) {
    const DateComponents c = Calendar::utc().components(date);
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} +0000", c.year.value_or(0), c.month.value_or(0),
                       c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
}

}  // namespace tavo
