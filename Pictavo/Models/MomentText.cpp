#include "Pictavo/Models/MomentText.hpp"

#include <QDateTime>
#include <QRegularExpression>

namespace tavo {

namespace {

QDateTime localDateTime(Date date) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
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

}  // namespace

std::string shortTimeText(Date date, const QLocale& locale) { return timeText(localDateTime(date), locale).toStdString(); }

std::string momentText(Date date, Date now, const QLocale& locale) {
    const QDateTime moment = localDateTime(date);
    const QString time = timeText(moment, locale);
    if (moment.date() == localDateTime(now).date()) return time.toStdString();
    return (locale.toString(moment.date(), abbreviatedDatePattern(locale)) + QStringLiteral(" ") + time).toStdString();
}

}  // namespace tavo
