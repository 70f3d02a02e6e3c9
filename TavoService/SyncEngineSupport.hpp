#pragma once

// Helpers shared by the engine's source files; not part of its interface.

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/Date.hpp"

#include <exception>
#include <string>

namespace tavo::engine {

// The engine's one logger, category "engine".
const AppLogger& logger();

// An instant of the monotonic clock that keeps counting while suspended.
Date monotonicNow();
// The elapsed-time text from `start` (monotonic) to now.
std::string elapsedSince(Date monotonicStart);
// The elapsed-time text of a span between two dates.
std::string elapsedText(Date from, Date to);

// The task-cancellation error, or a camera source's own cancellation.
bool isCancellation(const std::exception_ptr& error);
// The camera errors after which a job closes the camera's session.
bool isSessionError(const std::exception_ptr& error);

}  // namespace tavo::engine

#define ENGINE_LOG_DEBUG(function, message) TAVO_LOG_DEBUG(::tavo::engine::logger(), function, message)
#define ENGINE_LOG_INFO(function, message) TAVO_LOG_INFO(::tavo::engine::logger(), function, message)
#define ENGINE_LOG_NOTICE(function, message) TAVO_LOG_NOTICE(::tavo::engine::logger(), function, message)
#define ENGINE_LOG_WARNING(function, message) TAVO_LOG_WARNING(::tavo::engine::logger(), function, message)
#define ENGINE_LOG_ERROR(function, message) TAVO_LOG_ERROR(::tavo::engine::logger(), function, message)
