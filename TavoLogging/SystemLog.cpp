#include "TavoLogging/SystemLog.hpp"

#include <syslog.h>

#include <mutex>
#include <set>

namespace tavo {
namespace {

// Never destroyed: other threads may log while static destructors run at exit.
std::mutex gSharedMutex;
std::shared_ptr<SystemLog>& sharedSlot() {
    static auto* slot = new std::shared_ptr<SystemLog>();
    return *slot;
}

int priority(SystemLogType type) {
    switch (type) {
        case SystemLogType::debug: return LOG_DEBUG;
        case SystemLogType::info: return LOG_INFO;
        case SystemLogType::defaultType: return LOG_NOTICE;
        case SystemLogType::error: return LOG_ERR;
        case SystemLogType::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

}  // namespace

std::string SystemLog::makeTag(std::string_view subsystem, std::string_view category) {
    std::string tag(subsystem);
    tag += '/';
    tag += category;
    return tag;
}

std::shared_ptr<SystemLog> SystemLog::shared() {
    std::lock_guard lock(gSharedMutex);
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_shared<Syslog>();
    return slot;
}

void SystemLog::setShared(std::shared_ptr<SystemLog> systemLog) {
    std::lock_guard lock(gSharedMutex);
    sharedSlot() = std::move(systemLog);
}

bool Syslog::isEnabled(std::string_view, SystemLogType type) {
    return (setlogmask(0) & LOG_MASK(priority(type))) != 0;  // setlogmask(0) only reads the mask
}

void Syslog::write(std::string_view tag, SystemLogType type, std::string_view line) {
    // openlog keeps the identifier's pointer, so tags are kept for the life of
    // the process; the lock pairs each openlog with its syslog call.
    static std::mutex mutex;
    static auto& tags = *new std::set<std::string, std::less<>>();
    const std::string message(line);
    std::lock_guard lock(mutex);
    auto found = tags.find(tag);
    if (found == tags.end()) found = tags.emplace(tag).first;
    openlog(found->c_str(), LOG_PID, LOG_USER);
    syslog(priority(type), "%s", message.c_str());
}

}  // namespace tavo
