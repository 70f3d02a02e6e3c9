#pragma once

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <optional>
#include <string_view>

namespace tavo {

// The camera writes its dates without a time zone; they are read in the
// current time zone. A text that does not parse gives no date and one
// warning line, never an error.

// A day folder "YYYY-MM-DD" (field lengths free): local midnight of that day.
std::optional<Date> dateFromFolderName(std::string_view name);

// An item date "YYYYMMDDTHHMMSS" (anything after it ignored): that local time.
std::optional<Date> dateFromCompact(std::string_view text);

// The same item date as the camera's clock reading, field by field, without
// a zone; absent (with the same warning) where dateFromCompact gives no date.
std::optional<DateComponents> clockReadingFromCompact(std::string_view text);

// The local time of a reading from clockReadingFromCompact.
std::optional<Date> dateOfClockReading(const DateComponents& reading);

}  // namespace tavo
