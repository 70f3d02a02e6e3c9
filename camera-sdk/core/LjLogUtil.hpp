#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace DZSDK {

// The SDK core's diagnostic writer. A line is written only when its log
// type shares a bit of the low 24 with the writer's settings, so a core
// initialised with log type 0 writes nothing. Lines go to the system log.
// Takes no lock: lines from several threads are each one syslog call.
class LjLogUtil {
 public:
  // Bits of a line's type and of the settings.
  static constexpr std::uint32_t kCoreBits = 0x000FFF;
  static constexpr std::uint32_t kAdaptorBits = 0xFFF000;
  static constexpr std::uint32_t kEnableMask = 0xFFFFFF;
  static constexpr std::uint32_t kTypeTimestamp = 0x40;
  static constexpr std::uint32_t kSettingsTimestamp = 0x1000000;
  static constexpr std::uint32_t kClockTime = 0x2000000;
  static constexpr std::uint32_t kShortForm = 0x4000000;
  static constexpr std::size_t kMaxMessage = 16383;

  // Receives every written line instead of the system log (tests).
  using LineSink = void (*)(const char* line);
  static void SetLineSink(LineSink sink) noexcept;

  void SetDeviceId(std::uint64_t id) noexcept { deviceId_ = id; }
  std::uint64_t GetDeviceId() const noexcept { return deviceId_; }
  void SetLogSettings(std::uint32_t settings) noexcept { logSettings_ = settings; }
  std::uint32_t GetLogSettings() const noexcept { return logSettings_; }

  bool IsEnabled(std::uint32_t logType) const noexcept { return (logType & logSettings_ & kEnableMask) != 0; }

  void OutputLjLogFile(std::uint32_t logType, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));
  void vOutputLjLogFile(std::uint32_t logType, const char* format, va_list args) const;

  // Appends property codes from text: every 8 characters, the 6 at the
  // position read as a decimal or "0x" hexadecimal number.
  void SetLjLogProperties(const std::string& text);
  // Codes whose property lines are written; empty means all.
  const std::vector<std::uint16_t>& GetPropertyFilter() const noexcept { return propertyFilter_; }
  bool IsPropertyLogged(std::uint16_t code) const noexcept;

  // The local time now as event lines write it: "%M:%S" and ".%03hd"
  // milliseconds.
  static std::string MinutesSecondsNow();

  // The prefix of a line of this type written now (exposed for tests).
  std::string MakePrefix(std::uint32_t logType) const;

 private:
  std::uint64_t deviceId_ = 0;
  std::uint32_t logSettings_ = 0;
  std::vector<std::uint16_t> propertyFilter_;
};

}  // namespace DZSDK
