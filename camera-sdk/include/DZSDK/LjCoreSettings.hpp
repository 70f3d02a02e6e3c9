#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// The sixteen millisecond timings of a session's worker thread, in the order
// the plug-in's GetCoreSettings fills them. A field left at kKeep keeps the
// session's current value.
struct LjCoreSettings {
  static constexpr std::uint64_t kKeep = ~std::uint64_t{0};

  std::uint64_t propertyInterval;
  std::uint64_t liveViewInterval;
  std::uint64_t commandInterval;
  std::uint64_t capturedImageInterval;
  std::uint64_t loopWait;
  std::uint64_t retryWait;
  std::uint64_t reconnectTimeout;
  std::uint64_t errorGrace;
  std::uint64_t forcedReadWait;
  std::uint64_t keepAliveInterval;
  std::uint64_t reservedInterval;
  std::uint64_t osdInterval;
  std::uint64_t remoteTransferInterval;
  std::uint64_t altRetryWait;
  std::uint64_t altReconnectTimeout;
  std::uint64_t uploadInterval;
};

static_assert(sizeof(LjCoreSettings) == 128);
static_assert(offsetof(LjCoreSettings, propertyInterval) == 0);
static_assert(offsetof(LjCoreSettings, errorGrace) == 56);
static_assert(offsetof(LjCoreSettings, osdInterval) == 88);
static_assert(offsetof(LjCoreSettings, uploadInterval) == 120);

}  // namespace DZSDK
