/*
 * Formats the logging texts with Qt: a Date becomes a local QDateTime and is printed with patterns
 * built from the default QLocale's long date and short time formats. Character counts walk
 * grapheme boundaries, and the usage line joins the byte-size and file-count texts. Each function
 * is stateless and reads the locale again on every call.
 */
#include "Pictavo/Models/LoggingTexts.hpp"

#include "Pictavo/Models/RunFormatting.hpp"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>

#include <fmt/format.h>

#include <cctype>
#include <cmath>

namespace tavo {
namespace {

QDateTime localDateTime(Date date) {
    // Whole milliseconds since the epoch; the cast drops anything finer toward zero.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    // Qt::LocalTime shows the wall-clock time in the user's current time zone.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

// The locale's long date pattern without the weekday and with short month
// names: "dddd, MMMM d, yyyy" becomes "MMM d, yyyy".
QString abbreviatedDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Removes "dddd" and any commas or spaces after it, so dropping the weekday leaves no stray
    // separator at the front.
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,\\s]*")));
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

QString longDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // Drops the weekday the same way but keeps the full month name: "dddd, MMMM d, yyyy" becomes
    // "MMMM d, yyyy".
    pattern.remove(QRegularExpression(QStringLiteral("d{4}[,\\s]*")));
    return pattern.trimmed();
}

// The locale's short time with seconds added after the minutes.
QString standardTimePattern(const QLocale& locale) {
    QString pattern = locale.timeFormat(QLocale::ShortFormat);
    // A pattern that already has an 's' is left alone; otherwise "HH:mm" becomes "HH:mm:ss" and
    // "h:mm AP" becomes "h:mm:ss AP".
    if (!pattern.contains(QLatin1Char('s'))) pattern.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return pattern;
}

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

std::string LoggingTexts::longDateTime(Date date) {
    const QLocale locale;
    const QDateTime dt = localDateTime(date);
    return text(locale.toString(dt.date(), longDatePattern(locale)) + QLatin1Char(' ') +
                locale.toString(dt.time(), standardTimePattern(locale)));
}

std::string LoggingTexts::abbreviatedDateTime(Date date) {
    const QLocale locale;
    const QDateTime dt = localDateTime(date);
    return text(locale.toString(dt.date(), abbreviatedDatePattern(locale)) + QLatin1Char(' ') +
                locale.toString(dt.time(), standardTimePattern(locale)));
}

std::string LoggingTexts::abbreviatedDateShortTime(Date date) {
    const QLocale locale;
    const QDateTime dt = localDateTime(date);
    // QLocale::ShortFormat keeps the locale's time without seconds, unlike the two functions
    // above.
    return text(locale.toString(dt.date(), abbreviatedDatePattern(locale)) + QLatin1Char(' ') +
                locale.toString(dt.time(), QLocale::ShortFormat));
}

std::string LoggingTexts::relativeDate(Date date, Date now, bool capitalized) {
    // The same words and time style as the Activity window.
    return relativeDateText(date, capitalized, now, Calendar::current());
}

std::string LoggingTexts::durationText(double seconds) {
    return tavo::durationText(std::chrono::duration<double>(seconds));
}

std::int64_t LoggingTexts::characterCount(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::int64_t count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::string LoggingTexts::prefixCharacters(std::string_view text, std::int64_t limit) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::int64_t count = 0;
    // end is an index in UTF-16 code units of the QString, not a byte offset into text.
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
        ++count;
    }
    // With fewer clusters than the limit, the text comes back unchanged. With limit 3 and "héllo",
    // the boundaries 1, 2 and 3 give end 3 and the result "hél"; limit 0 gives an empty string.
    if (count < limit) return std::string(text);
    return string.left(end).toStdString();
}

std::string LoggingTexts::trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string LoggingTexts::fileCountText(std::int64_t count) {
    return count == 1 ? std::string("1 file") : fmt::format("{} files", count);
}

std::string LoggingTexts::usageLine(bool isEnabled, std::optional<Date> enabledAt, std::int64_t fileCount,
                                    std::int64_t diskUsage, Date now) {
    const std::string size = byteCountText(diskUsage);
    const std::string files = fileCountText(fileCount);
    // The "since" line needs both the flag and a start date; in every other case the file count
    // chooses between the other two lines.
    if (isEnabled && enabledAt) {
        return "Logging since " + relativeDate(*enabledAt, now, false) + " \u00B7 " + size + " in " + files;
    }
    if (fileCount != 0) return "Logging is off \u00B7 " + size + " in " + files;
    return "No log files on this computer";
}

}  // namespace tavo
