#pragma once

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// One calendar day. It has no time zone of its own: the calendar that made it
// decided on which day a moment falls. No range is enforced on the fields.
struct DayKey {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;

    // The day on which `date` falls in `calendar`'s zone; a component the
    // calendar leaves out becomes 1970, 1 or 1.
    static DayKey from(Date date, const Calendar& calendar);

    // Reads "yyyy-MM-dd" and looser forms ("2024-3-7", "+2024-03-07"); nullopt
    // for anything else, and for months outside 1-12 or days outside 1-31.
    static std::optional<DayKey> parse(std::string_view text);

    // The first moment of the day in `in`'s zone; the distant past when the
    // calendar forms no date from the three numbers.
    Date date(const Calendar& in = Calendar::current()) const;

    // "%04d-%02d-%02d"; stored in the ledger's list of excluded days.
    std::string description() const;

    friend bool operator==(const DayKey&, const DayKey&) = default;
    friend auto operator<=>(const DayKey&, const DayKey&) = default;
};

template <>
struct JSONCoding<DayKey> {
    static constexpr std::string_view typeName = "DayKey";
    static Json encode(const DayKey& value, const Encoder& encoder);
    static DayKey decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DayKey> {
    std::size_t operator()(const tavo::DayKey& day) const noexcept;
};
