/*
 * Converts calendar days between dates, dash-separated text and JSON records. from and date go
 * through a Calendar for the zone. parse reads text loosely but checks the month and day ranges,
 * and description writes the zero-padded form that parse reads back.
 */
#include "TavoCore/DayKey.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

namespace tavo {

DayKey DayKey::from(Date date, const Calendar& calendar) {
    const DateComponents parts = calendar.components(date);
    return DayKey{parts.year.value_or(1970), parts.month.value_or(1), parts.day.value_or(1)};
}

namespace {

// "+"? then one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> readDecimal(std::string_view piece) {
    // A lone "+" leaves an empty piece and is rejected below. A "-" cannot reach here because
    // parse splits on it.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    // The digit check already rules out signs and spaces, so from_chars fails here only when the
    // value overflows 64 bits.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<DayKey> DayKey::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The loop runs one past the end so the last piece is flushed. Empty pieces from doubled,
    // leading or trailing dashes are dropped, so "2024--3-7" still parses, and a negative year
    // cannot be written.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '-') {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() != 3) return std::nullopt;
    const auto year = readDecimal(pieces[0]);
    const auto month = readDecimal(pieces[1]);
    const auto day = readDecimal(pieces[2]);
    if (!year || !month || !day) return std::nullopt;
    // This is only a coarse range check: "2024-02-31" passes here, and the calendar decides when
    // the day becomes a date.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return DayKey{*year, *month, *day};
}

Date DayKey::date(const Calendar& in) const {
    DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    return in.date(parts).value_or(distantPast());
}

Json JSONCoding<DayKey>::encode(const DayKey& value, const Encoder& encoder) {
    return RecordEncoder(encoder).field("year", value.year).field("month", value.month).field("day", value.day).json();
}

DayKey JSONCoding<DayKey>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    DayKey day;
    day.year = record.decode<std::int64_t>("year");
    day.month = record.decode<std::int64_t>("month");
    day.day = record.decode<std::int64_t>("day");
    return day;
}

std::string DayKey::description() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

}  // namespace tavo

std::size_t std::hash<tavo::DayKey>::operator()(const tavo::DayKey& day) const noexcept {
    return tavo::Hasher().combineAll(day.year, day.month, day.day).finalize();
}
