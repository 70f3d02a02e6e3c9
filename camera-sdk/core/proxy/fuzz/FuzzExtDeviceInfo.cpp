/*
 * Feeds the same bytes to the standalone extension-code parser and, as the scripted camera's
 * answer, through the proxy, then looks up one code.
 */
#include "camera-sdk/core/proxy/PTPDeviceInfoParser.hpp"
#include "camera-sdk/core/proxy/fuzz/FuzzSupport.hpp"

// The extended device information: the vendor extension codes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    parsePTPExtDeviceInfo(data, size);
    FuzzProxy f;
    f.connection.extDeviceInfo.assign(data, data + size);
    f.proxy.RefExtDeviceInfo();
    f.proxy.IsExistSDIExtDeviceCode(0xD2C1);
    return 0;
}
