#include "camera-sdk/include/DZSDK/DzSDK.hpp"

// The core's operating-system query; the fuzzers do not load the core.
namespace DZSDK {
DZSDK_EXTERN_C DzOsInfo GetOsInfo() { return {0xFF02, 0}; }
}  // namespace DZSDK
