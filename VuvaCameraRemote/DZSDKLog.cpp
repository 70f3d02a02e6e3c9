/*
 * Keeps the one process-wide log handler behind a mutex and hands it out as a shared pointer, so a
 * line in progress keeps the handler it started with while another thread replaces it.
 */
#include "VuvaCameraRemote/DZSDKLog.hpp"

#include <mutex>

namespace tavo {
namespace {

std::mutex& logHandlerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<const DZSDKLogHandler>& logHandler() {
    static auto* handler = new std::shared_ptr<const DZSDKLogHandler>;
    return *handler;
}

}  // namespace

void DZSDKSetLogHandler(DZSDKLogHandler handler) {
    // An empty function is stored as null, which lets DZSDKLog skip formatting altogether.
    auto replacement = handler ? std::make_shared<const DZSDKLogHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(logHandlerMutex());
    logHandler().swap(replacement);
    // The old handler goes when its last user finishes, outside the lock.
}

std::shared_ptr<const DZSDKLogHandler> DZSDKCurrentLogHandler() {
    std::lock_guard lock(logHandlerMutex());
    return logHandler();
}

double DZSDKMilliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace tavo
