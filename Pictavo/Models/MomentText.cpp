#include "Pictavo/Models/MomentText.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

namespace tavo {

namespace {

qint64 millisecondsOf(Date date) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

QDateTime localDateTime(Date date) { return QDateTime::fromMSecsSinceEpoch(millisecondsOf(date)); }

QDateTime zonedDateTime(Date date, const Calendar& calendar) {
    return QDateTime::fromMSecsSinceEpoch(millisecondsOf(date), QTimeZone(calendar.secondsFromGMT(date)));
}

// The locale's long date pattern without the weekday and with short month
// names ("MMM d, yyyy" in English, "d. MMM yyyy" in German): Qt has no
// abbreviated date style of its own.
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    pattern.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
    return pattern.trimmed();
}

// The locale's short time pattern, hours and minutes only (some locales'
// short pattern carries seconds).
QString shortTimePattern(const QLocale& locale) {
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    pattern.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    return pattern;
}

QString timeText(const QDateTime& moment, const QLocale& locale) {
    return locale.toString(moment.time(), shortTimePattern(locale));
}

QString dateAndTimeText(const QDateTime& moment, const QLocale& locale) {
    return locale.toString(moment.date(), abbreviatedDatePattern(locale)) + QStringLiteral(" ") + timeText(moment, locale);
}

}  // namespace

std::string shortTimeText(Date date, const QLocale& locale) { return timeText(localDateTime(date), locale).toStdString(); }

std::string momentText(Date date, Date now, const QLocale& locale) {
    const QDateTime moment = localDateTime(date);
    const QString time = timeText(moment, locale);
    if (moment.date() == localDateTime(now).date()) return time.toStdString();
    return dateAndTimeText(moment, locale).toStdString();
}

std::string shortTimeText(Date date, const Calendar& calendar, const QLocale& locale) {
    return timeText(zonedDateTime(date, calendar), locale).toStdString();
}

std::string abbreviatedDateTimeText(Date date, const Calendar& calendar, const QLocale& locale) {
    return dateAndTimeText(zonedDateTime(date, calendar), locale).toStdString();
}

}  // namespace tavo
