#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// Handed to the plug-in's Connect and CancelConnection; lives in the session
// for the session's whole life.
struct LjCoreInfo {
  void* session;              // opaque to the plug-in
  std::uint32_t logSettings;
};

static_assert(sizeof(LjCoreInfo) == 16);
static_assert(offsetof(LjCoreInfo, session) == 0);
static_assert(offsetof(LjCoreInfo, logSettings) == 8);

}  // namespace DZSDK
