#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

bool releaseAnswer = true;
int releaseCalls = 0;

bool fakeReleaseConnection(DZSDK::IDeviceConnection** connection) {
    ++releaseCalls;
    if (!releaseAnswer || !connection || !*connection) return false;
    *connection = nullptr;
    return true;
}

DZSDK::DzOsInfo fixedOsInfo() { return {0xFF02, (1u << 24) | (5u << 16) | (14u << 8)}; }

// The core's operating-system query, which the proxy uses unless told
// otherwise; the tests do not load the core library.
namespace DZSDK {
DZSDK_EXTERN_C DzOsInfo GetOsInfo() { return {0xFF02, 0}; }
}  // namespace DZSDK
