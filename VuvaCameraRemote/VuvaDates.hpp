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

// An item date as the camera's clock read it, field by field and without a
// zone, and the local time that reading names.
struct ListedCaptureTime {
    DateComponents reading;
    Date date;
};
// Both from one item date; absent (with the same warning) where
// dateFromCompact gives no date.
std::optional<ListedCaptureTime> captureTimeFromCompact(std::string_view text);

// The reading alone.
std::optional<DateComponents> clockReadingFromCompact(std::string_view text);

}  // namespace tavo
