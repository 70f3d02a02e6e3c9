/*
 * Formats and writes the SDK core's diagnostic lines. Each message is capped at kMaxMessage
 * characters and gets a prefix built from the line's type bits, the settings and the device id.
 * The line then goes to the registered sink, or to syslog at notice level when no sink is set. The
 * sink is one process-wide atomic pointer. A separate list of property codes, parsed from text,
 * picks which property lines are logged.
 */
#include "camera-sdk/core/LjLogUtil.hpp"

#include <syslog.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

namespace DZSDK {

namespace {

// Null means syslog; the pointer is stored and loaded atomically, so it can be swapped while other
// threads write.
std::atomic<LjLogUtil::LineSink> g_lineSink{nullptr};

std::string format(const char* fmt, auto... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), fmt, args...);
  return buffer;
}

// Decimal, or hexadecimal after "0x"; stops at the first other character.
long parseCode(const std::string& field) {
  std::size_t pos = 0;
  int base = 10;
  if (field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) {
    base = 16;
    pos = 2;
  }
  long value = 0;
  // Example: "0x1A2B" gives 0x1A2B, "5003x" gives 5003, and both "" and "0x" give 0.
  for (; pos < field.size(); ++pos) {
    const char c = field[pos];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

void LjLogUtil::SetLineSink(LineSink sink) noexcept { g_lineSink.store(sink); }

std::string LjLogUtil::MakePrefix(std::uint32_t logType) const {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  const int millis = static_cast<int>(now.tv_usec / 1000);

  // Short form takes precedence over every other bit. It writes only minutes, seconds,
  // milliseconds and the device id in decimal, separated by commas, e.g. "07:42.015,3,".
  if (logType & kShortForm) {
    return format("%02d:%02d.%03d,%lld,", local.tm_min, local.tm_sec, millis, static_cast<long long>(deviceId_));
  }
  std::string prefix;
  // Core bits win when a type has both core and adaptor bits; a type with neither gets no tag.
  if (logType & kCoreBits) prefix = "[Ziroro Raruze ZUD -Core]";
  else if (logType & kAdaptorBits) prefix = "[Ziroro Raruze ZUD -Adaptor]";
  // Epoch milliseconds are added when either the line's type or the settings ask for them, while
  // the clock time below needs both.
  if ((logType & kTypeTimestamp) || (logSettings_ & kSettingsTimestamp)) {
    const unsigned long long sinceEpoch =
        static_cast<unsigned long long>(now.tv_sec) * 1000ULL + static_cast<unsigned long long>(now.tv_usec) / 1000ULL;
    prefix += format("[%llu]", sinceEpoch);
  }
  if ((logType & kClockTime) && (logSettings_ & kClockTime)) {
    prefix += format("[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min, local.tm_sec, millis);
  }
  // Device id 0 adds no field, and a non-zero id is printed in hexadecimal, unlike the decimal of
  // the short form.
  if (deviceId_ != 0) prefix += format("[Dev:%lx]", static_cast<unsigned long>(deviceId_));
  prefix += ' ';
  return prefix;
}

std::string LjLogUtil::MinutesSecondsNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char minutesSeconds[16];
  std::strftime(minutesSeconds, sizeof minutesSeconds, "%M:%S", &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s.%03hd", minutesSeconds, static_cast<short>(now.tv_usec / 1000));
  return stamp;
}

void LjLogUtil::OutputLjLogFile(std::uint32_t logType, const char* format, ...) const {
  if (!IsEnabled(logType)) return;
  va_list args;
  va_start(args, format);
  vOutputLjLogFile(logType, format, args);
  va_end(args);
}

void LjLogUtil::vOutputLjLogFile(std::uint32_t logType, const char* format, va_list args) const {
  if (!IsEnabled(logType) || !format) return;
  // Allocated for each line with nothrow: when memory is short the line is dropped instead of an
  // exception leaving a logging call.
  std::unique_ptr<char[]> message(new (std::nothrow) char[kMaxMessage + 1]);
  if (!message) return;
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(message.get(), kMaxMessage + 1, format, copy);
  va_end(copy);
  const std::string line = MakePrefix(logType) + message.get();
  if (LineSink sink = g_lineSink.load()) {
    sink(line.c_str());
    return;
  }
  syslog(LOG_NOTICE, "%s", line.c_str());
}

void LjLogUtil::SetLjLogProperties(const std::string& text) {
  // Calls add to the list and keep duplicates. Example: "0x5007, 20481" reads "0x5007" at 0 and
  // "20481" at 8. Each field is cut to 6 characters, and the cast keeps the low 16 bits.
  for (std::size_t pos = 0; pos < text.size(); pos += 8) {
    propertyFilter_.push_back(static_cast<std::uint16_t>(parseCode(text.substr(pos, 6))));
  }
}

bool LjLogUtil::IsPropertyLogged(std::uint16_t code) const noexcept {
  return propertyFilter_.empty() ||
         std::find(propertyFilter_.begin(), propertyFilter_.end(), code) != propertyFilter_.end();
}

}  // namespace DZSDK
