#pragma once

#include "TavoCore/DayKey.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace tavo {

struct DaySummary;

// Which capture days a run takes. A first import needs one; later runs use it
// only to narrow the folders of that run. Calendar decisions use the calendar
// given at the call (the current one by default), never a cached one.
class ImportSelection {
public:
    struct Everything {
        friend bool operator==(const Everything&, const Everything&) = default;
    };
    // The days from this instant on (an instant, not a day).
    struct From {
        Date start;
        friend bool operator==(const From&, const From&) = default;
    };
    // Exactly these calendar days.
    struct Days {
        std::set<DayKey> days;
        friend bool operator==(const Days&, const Days&) = default;
    };

    enum class Case : std::uint8_t { everything, from, days };
    using Value = std::variant<Everything, From, Days>;

    static ImportSelection everything() { return ImportSelection(Everything{}); }
    static ImportSelection from(Date start) { return ImportSelection(From{start}); }
    static ImportSelection days(std::set<DayKey> days) { return ImportSelection(Days{std::move(days)}); }

    // `from` the start of the day `n` days before today (n = 0: start of today).
    static ImportSelection lastDays(std::int64_t n, const Clock& clock = *Clock::system(),
                                    const Calendar& calendar = Calendar::current());

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }

    // The payload of `from`; absent for the other cases.
    std::optional<Date> startDate() const;

    // Whether an item or folder with that capture date is taken; an absent date always is.
    bool includes(const std::optional<Date>& date, const Calendar& calendar = Calendar::current()) const;

    // Item count and byte total of the rows taken. A day is represented by its
    // start, so `from` an instant after midnight leaves that whole day out.
    std::pair<std::int64_t, std::int64_t> totals(const std::vector<DaySummary>& in,
                                                 const Calendar& calendar = Calendar::current()) const;

    friend bool operator==(const ImportSelection&, const ImportSelection&) = default;

private:
    explicit ImportSelection(Value value) : value_(std::move(value)) {}
    Value value_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportSelection> {
    std::size_t operator()(const tavo::ImportSelection& s) const noexcept {
        tavo::Hasher hasher;
        hasher.combine(s.caseOf());
        if (const auto* from = std::get_if<tavo::ImportSelection::From>(&s.value())) hasher.combine(from->start);
        if (const auto* days = std::get_if<tavo::ImportSelection::Days>(&s.value())) hasher.combine(days->days);
        return hasher.finalize();
    }
};
