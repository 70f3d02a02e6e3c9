#pragma once

// The log categories that several files of this module write to. Each logger is
// made on first use and never destroyed, so threads still logging at exit find it.

#include "TavoLogging/AppLogger.hpp"

namespace tavo {

inline const AppLogger& folderLog() {
    static const auto* instance = new AppLogger("folder");
    return *instance;
}

}  // namespace tavo
