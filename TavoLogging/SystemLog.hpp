#pragma once

#include "TavoLogging/LogLevel.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace tavo {

// The platform's system log, reduced to what the logger needs: whether a
// message type is enabled for a tag, and the emission of one composed line.
// A tag names the subsystem and category: "com.kelstra.Pictavo/store".
class SystemLog {
public:
    virtual ~SystemLog() = default;

    virtual bool isEnabled(std::string_view tag, SystemLogType type) = 0;
    virtual void write(std::string_view tag, SystemLogType type, std::string_view line) = 0;

    static std::string makeTag(std::string_view subsystem, std::string_view category);

    // The process-wide system log: syslog(3) unless replaced.
    static std::shared_ptr<SystemLog> shared();
    // Replaces the process-wide system log (tests record what is emitted); nullptr
    // restores syslog. Existing loggers use the new one from their next call.
    static void setShared(std::shared_ptr<SystemLog> systemLog);
};

// syslog(3) with the tag as the message's identifier and the priority of the
// type (debug, info, notice, err, crit). A type is enabled when the process's
// log mask lets its priority through.
class Syslog final : public SystemLog {
public:
    bool isEnabled(std::string_view tag, SystemLogType type) override;
    void write(std::string_view tag, SystemLogType type, std::string_view line) override;
};

}  // namespace tavo
