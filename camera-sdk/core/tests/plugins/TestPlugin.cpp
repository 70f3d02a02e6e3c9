// A tiny adaptor plug-in for the loader's tests. Compile definitions choose
// its connection type, adaptor name and which entry points it has.
#include <cstring>
#include <new>

#include "camera-sdk/core/tests/plugins/TestPluginControl.hpp"
#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"

// C linkage and default visibility let the core bind each entry point by its plain name in this
// library's handle.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// There is one zero-initialised block for each loaded copy of the library. The test reaches it
// through TestPlugin_Control on a handle to the same file, so the counts and records it sets are
// what the core sees.
TestPluginControl g_control{};

// Copies at most size - 1 bytes and always NUL-terminates; a null buffer or a size of zero answers
// false.
bool writeText(char* buffer, std::uint32_t size, const char* text) {
  if (!buffer || size == 0) return false;
  std::strncpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
  return true;
}

}  // namespace

PLUGIN_EXPORT TestPluginControl* TestPlugin_Control() { return &g_control; }

PLUGIN_EXPORT bool GetConnectionTypeName(char* buffer, std::uint32_t size) {
  return writeText(buffer, size, PLUGIN_TYPE);
}

PLUGIN_EXPORT bool GetAdaptorName(char* buffer, std::uint32_t size) { return writeText(buffer, size, PLUGIN_ADAPTOR); }

#ifdef WITH_INIT_RELEASE
PLUGIN_EXPORT void Init() { ++g_control.initCalls; }
PLUGIN_EXPORT void Release() { ++g_control.releaseCalls; }
#endif

#ifdef WITH_ENUM
PLUGIN_EXPORT std::uint32_t EnumCameraObjects(DZSDK::CameraObjectInfo** records, std::uint8_t waitTime,
                                              std::uint8_t flag, std::uint32_t) {
  ++g_control.enumCalls;
  g_control.lastWaitTime = waitTime;
  g_control.lastFlag = flag;
  const std::uint32_t count = g_control.recordCount;
  if (count == 0) {
    *records = nullptr;
    return 0;
  }
  auto* out = new DZSDK::CameraObjectInfo[count];
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = g_control.records[i];
    out[i].idSize = g_control.idSizes[i];
    // At least one byte is allocated, so a record with idSize 0 still gets its own id, which
    // ReleaseEnum can delete[] like any other.
    out[i].id = new std::uint8_t[g_control.idSizes[i] ? g_control.idSizes[i] : 1];
    std::memcpy(out[i].id, g_control.ids[i], g_control.idSizes[i]);
  }
  *records = out;
  return count;
}

PLUGIN_EXPORT void ReleaseEnum(DZSDK::CameraObjectInfo* records, std::uint32_t count) {
  ++g_control.releaseEnumCalls;
  // Frees each record's id and then the array, matching the new[] calls in EnumCameraObjects.
  for (std::uint32_t i = 0; i < count; ++i) delete[] records[i].id;
  delete[] records;
}
#endif

#ifdef WITH_FINGERPRINT
PLUGIN_EXPORT std::uint32_t GetFingerprint(std::uint32_t ipv4, std::uint16_t port, char* buffer, std::uint32_t size,
                                           std::uint32_t* length, std::uint32_t) {
  ++g_control.fingerprintCalls;
  g_control.lastIpv4 = ipv4;
  g_control.lastPort = port;
  g_control.lastBufferSize = size;
  // A non-zero fingerprintResult is answered before anything is written, so tests can see a
  // failure code pass through.
  if (g_control.fingerprintResult != 0) return g_control.fingerprintResult;
  const std::size_t text = std::strlen(g_control.fingerprint);
  // At most size bytes are copied and no NUL is added; a non-zero reportedLength replaces the true
  // length in *length.
  std::memcpy(buffer, g_control.fingerprint, text < size ? text : size);
  *length = g_control.reportedLength ? g_control.reportedLength : static_cast<std::uint32_t>(text);
  return 0;
}
#endif

#ifdef WITH_SESSION
PLUGIN_EXPORT DZSDK::IDeviceConnection* Connect(DZSDK::CameraObjectInfo*, DZSDK::LjCoreInfo*,
                                                DZSDK::ConnectionInfo** info, std::uint32_t, const char*,
                                                const char*, const char*, std::uint32_t, std::uint16_t) {
  // Every connect fails, writing Connect_ConnectIP (0x8202) into the info block when one is given.
  if (info && *info) (*info)->error = 0x8202;
  return nullptr;
}

PLUGIN_EXPORT bool ReleaseConnection(DZSDK::IDeviceConnection** connection) {
  if (!connection || !*connection) return false;
  delete *connection;
  *connection = nullptr;
  return true;
}

PLUGIN_EXPORT bool CancelConnection(bool, DZSDK::LjCoreInfo*) { return true; }
#endif
