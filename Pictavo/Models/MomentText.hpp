#pragma once

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <QLocale>

#include <string>

namespace tavo {

// The time of `date` in the local time zone, in the locale's short time style
// (hours and minutes).
std::string shortTimeText(Date date, const QLocale& locale = QLocale());

// A moment as the panel tells it: the short time alone when `date` falls on
// the same local day as `now`, else the abbreviated date and the short time.
std::string momentText(Date date, Date now, const QLocale& locale = QLocale());

// The same short time, and the abbreviated date with it, in the zone of
// `calendar`. Every window tells a time in this one style, without seconds.
std::string shortTimeText(Date date, const Calendar& calendar, const QLocale& locale);
std::string abbreviatedDateTimeText(Date date, const Calendar& calendar, const QLocale& locale);

}  // namespace tavo
